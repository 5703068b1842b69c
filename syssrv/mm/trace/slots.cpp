// The slots of an instance that records: each call goes to the slots the
// instance had (plain or guarded) and, when it made, moved or freed a
// block, is recorded after it. Only the calls that make, resize or free
// blocks, and those the guard code also replaces, are the recorder's; the
// rest are the instance's own.
#include "framework/registry.h"
#include "mm/trace/recorder.h"
#include "mm/trace/trace.h"

#include <windows.h>

namespace mm {

namespace {

constexpr const char kTraceValue[] = "HeapTrace";

MemService *Self(void *self) { return static_cast<MemService *>(self); }
TraceRecorder *TraceOf(void *self) { return Self(self)->trace; }
const MemServiceSlots *Inner(void *self) { return TraceOf(self)->inner; }

// The root a live heap handle names, as the recorder keeps it.
uint32_t RootOf(MemService *ms, HeapHandle heap) { return Addr(ResolveHeap(ms, heap)); }

uint32_t ORVAPI RecordedHeapDestroySlot(void *self, HeapHandle heap) {
    MemService *ms = Self(self);
    const uint32_t root = RootOf(ms, heap);
    const uint32_t answer = Inner(self)->HeapDestroy(self, heap);
    // A refused destruction leaves the heap and its blocks as they were.
    if (root != 0 && ResolveHeap(ms, root) == nullptr) RecordHeapGone(TraceOf(self), root);
    return answer;
}

void *ORVAPI RecordedBlkAllocSlot(void *self, HeapHandle heap, uint32_t size, uint32_t flags) {
    void *block = Inner(self)->BlkAlloc(self, heap, size, flags);
    if (block != nullptr) RecordAlloc(TraceOf(self), block, RootOf(Self(self), heap), size);
    return block;
}

uint32_t ORVAPI RecordedBlkSizeSlot(void *self, void *block) {
    return Inner(self)->BlkSize(self, block);
}

HeapHandle ORVAPI RecordedHeapFromBlkSlot(void *self, void *block) {
    return Inner(self)->HeapFromBlk(self, block);
}

void *ORVAPI RecordedBlkResizeSlot(void *self, void *block, uint32_t newSize, uint32_t flags) {
    void *moved = Inner(self)->BlkResize(self, block, newSize, flags);
    if (moved != nullptr)
        RecordResize(TraceOf(self), block, moved, Inner(self)->HeapFromBlk(self, moved), newSize);
    return moved;
}

void *ORVAPI RecordedBlkResizeExSlot(void *self, HeapHandle heap, void *block, uint32_t newSize,
                                     uint32_t oldSize, uint32_t flags) {
    void *moved = Inner(self)->BlkResizeEx(self, heap, block, newSize, oldSize, flags);
    if (moved != nullptr)
        RecordResize(TraceOf(self), block, moved, RootOf(Self(self), heap), newSize);
    return moved;
}

uint32_t ORVAPI RecordedBlkFreeSlot(void *self, void *block) {
    const uint32_t answer = Inner(self)->BlkFree(self, block);
    RecordFree(TraceOf(self), block);
    return answer;
}

uint32_t ORVAPI RecordedBlkFreeExSlot(void *self, HeapHandle heap, void *block, uint32_t size) {
    const uint32_t answer = Inner(self)->BlkFreeEx(self, heap, block, size);
    RecordFree(TraceOf(self), block);
    return answer;
}

// The path of HeapTrace, or false when there is none.
bool TracePath(char *path, size_t length) {
    return framework::ReadSwitch(kTraceValue, path, length) == framework::ValueRead::Read &&
           path[0] != '\0';
}

}  // namespace

void StartTraceIfAsked(MemService *ms) {
    char path[MAX_PATH];
    if (!TracePath(path, sizeof path)) return;
    // Others may read the file while it is written, not write it.
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    TraceRecorder *trace = NewRecorder(file);
    if (trace == nullptr) {
        CloseHandle(file);
        return;
    }
    trace->inner = ms->slots;
    trace->slots = *ms->slots;
    trace->slots.HeapDestroy = RecordedHeapDestroySlot;
    trace->slots.BlkAlloc = RecordedBlkAllocSlot;
    trace->slots.BlkSize = RecordedBlkSizeSlot;
    trace->slots.BlkResize = RecordedBlkResizeSlot;
    trace->slots.BlkFree = RecordedBlkFreeSlot;
    trace->slots.HeapFromBlk = RecordedHeapFromBlkSlot;
    trace->slots.BlkResizeEx = RecordedBlkResizeExSlot;
    trace->slots.BlkFreeEx = RecordedBlkFreeExSlot;
    ms->trace = trace;
    ms->slots = &trace->slots;
}

bool RecordThrough(MemService *ms, const MemServiceSlots *slots) {
    if (ms->trace == nullptr) return false;
    ms->trace->inner = slots;
    return true;
}

void EndTrace(MemService *ms) {
    if (ms->trace == nullptr) return;
    ms->slots = ms->trace->inner;
    CloseRecorder(ms->trace);
    ms->trace = nullptr;
}

}  // namespace mm
