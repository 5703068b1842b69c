// The exported memory functions: each picks the instance (the given one or
// the context's default "MEM ") and calls its slot. With neither there is
// nothing to call, and the answer is 0.
#include "mm/mm.h"

namespace {

// The slot table of whatever object is the instance: a replacement entered
// with ORVServiceOverride is reached through its own table.
const MemServiceSlots *SlotsOf(void *instance) {
    return framework::SlotsOf<MemServiceSlots>(instance);
}

}  // namespace

#define ZVS_MEM_FORWARD(slot, ...)                      \
    void *instance = mm::InstanceOrDefault(mem);        \
    if (instance == nullptr) return 0;                  \
    return SlotsOf(instance)->slot(instance, __VA_ARGS__)

extern "C" {

HeapHandle ORVAPI ORVMMHeapCreate(void *mem, const char *name, uint32_t flags) {
    ZVS_MEM_FORWARD(HeapCreate, name, flags);
}

HeapHandle ORVAPI ORVMMHeapCreateEx(void *mem, const char *name, uint16_t flags,
                                    uint16_t initialSize, uint16_t growthSize) {
    ZVS_MEM_FORWARD(HeapCreateEx, name, flags, initialSize, growthSize);
}

uint32_t ORVAPI ORVMMHeapDestroy(void *mem, HeapHandle heap) {
    ZVS_MEM_FORWARD(HeapDestroy, heap);
}

void *ORVAPI ORVMMBlkAlloc(void *mem, HeapHandle heap, uint32_t size, uint32_t flags) {
    ZVS_MEM_FORWARD(BlkAlloc, heap, size, flags);
}

uint32_t ORVAPI ORVMMBlkSize(void *mem, void *block) { ZVS_MEM_FORWARD(BlkSize, block); }

void *ORVAPI ORVMMBlkResize(void *mem, void *block, uint32_t newSize, uint32_t flags) {
    ZVS_MEM_FORWARD(BlkResize, block, newSize, flags);
}

uint32_t ORVAPI ORVMMBlkFree(void *mem, void *block) { ZVS_MEM_FORWARD(BlkFree, block); }

uint32_t ORVAPI ORVMMHeapInfo(void *mem, HeapHandle heap, uint16_t item, char *buffer,
                              uint32_t bufferLength) {
    ZVS_MEM_FORWARD(HeapInfo, heap, item, buffer, bufferLength);
}

uint32_t ORVAPI ORVMMHeapWalk(void *mem, HeapHandle heap, HeapWalkProc proc,
                              uint32_t parameter) {
    ZVS_MEM_FORWARD(HeapWalk, heap, proc, parameter);
}

HeapHandle ORVAPI ORVMMHeapFromBlk(void *mem, void *block) {
    ZVS_MEM_FORWARD(HeapFromBlk, block);
}

uint32_t ORVAPI ORVMMHeapEnum(void *mem, HeapHandle previous, HeapEnumRec *record) {
    ZVS_MEM_FORWARD(HeapEnum, previous, record);
}

uint32_t ORVAPI ORVMMIsFromHeap(void *mem, HeapHandle heap, const void *address) {
    ZVS_MEM_FORWARD(IsFromHeap, heap, address);
}

uint32_t ORVAPI ORVMMHeapCompact(void *mem, HeapHandle heap) {
    ZVS_MEM_FORWARD(HeapCompact, heap);
}

void *ORVAPI ORVMMBlkResizeEx(void *mem, HeapHandle heap, void *block, uint32_t newSize,
                              uint32_t oldSize, uint32_t flags) {
    ZVS_MEM_FORWARD(BlkResizeEx, heap, block, newSize, oldSize, flags);
}

uint32_t ORVAPI ORVMMBlkFreeEx(void *mem, HeapHandle heap, void *block, uint32_t size) {
    ZVS_MEM_FORWARD(BlkFreeEx, heap, block, size);
}

MemErrorProc ORVAPI ORVMMSetErrorProc(void *mem, MemErrorProc proc) {
    ZVS_MEM_FORWARD(SetErrorProc, proc);
}

uint32_t ORVAPI ORVMMSetWoofProc(void *mem, WoofProc proc, uint32_t first, uint32_t second) {
    ZVS_MEM_FORWARD(SetWoofProc, proc, first, second);
}

uint32_t ORVAPI ORVMMHeapGetSetParam(void *mem, uint32_t parameter, uint32_t value,
                                     uint32_t flags, HeapHandle heap) {
    ZVS_MEM_FORWARD(HeapGetSetParam, parameter, value, flags, heap);
}

}  // extern "C"
