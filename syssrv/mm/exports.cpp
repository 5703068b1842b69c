// The exported memory functions: each picks the instance (the given one or
// the context's default "MEM ") and calls its slot. With neither there is
// nothing to call, and the answer is 0.
#include "framework/forward.h"
#include "mm/mm.h"

namespace {

// Every export answers 0 when there is no instance to call.
template <typename Fn, typename... Args>
auto Forward(void *instance, Fn MemServiceSlots::*slot, Args... args) {
    // The template argument selects the context member that supplies the default instance. The 0
    // is the fallback result and becomes a null pointer for exports that return one.
    return framework::Forward<&ServiceContext::mem>(instance, slot, 0, args...);
}

}  // namespace

extern "C" {

// A result of 0 must be tested before use: as a heap argument, 0 stands for the general heap, so
// later calls would quietly work on that one.
HeapHandle ORVAPI ORVMMHeapCreate(void *mem, const char *name, uint32_t flags) {
    return Forward(mem, &MemServiceSlots::HeapCreate, name, flags);
}

// In mm::HeapCreateEx a growth of 0 takes the default, and the small-block flag has no effect
// together with the no-overhead flag.
HeapHandle ORVAPI ORVMMHeapCreateEx(void *mem, const char *name, uint16_t flags,
                                    uint16_t initialSize, uint16_t growthSize) {
    return Forward(mem, &MemServiceSlots::HeapCreateEx, name, flags, initialSize, growthSize);
}

// mm::HeapDestroy refuses the internal heap while it still holds service objects, and reports that
// instead.
uint32_t ORVAPI ORVMMHeapDestroy(void *mem, HeapHandle heap) {
    return Forward(mem, &MemServiceSlots::HeapDestroy, heap);
}

void *ORVAPI ORVMMBlkAlloc(void *mem, HeapHandle heap, uint32_t size, uint32_t flags) {
    return Forward(mem, &MemServiceSlots::BlkAlloc, heap, size, flags);
}

uint32_t ORVAPI ORVMMBlkSize(void *mem, void *block) {
    return Forward(mem, &MemServiceSlots::BlkSize, block);
}

void *ORVAPI ORVMMBlkResize(void *mem, void *block, uint32_t newSize, uint32_t flags) {
    return Forward(mem, &MemServiceSlots::BlkResize, block, newSize, flags);
}

// mm::BlkFree reads the header just below the block, so a block from a no-overhead heap has to go
// through ORVMMBlkFreeEx.
uint32_t ORVAPI ORVMMBlkFree(void *mem, void *block) {
    return Forward(mem, &MemServiceSlots::BlkFree, block);
}

uint32_t ORVAPI ORVMMHeapInfo(void *mem, HeapHandle heap, uint16_t item, char *buffer,
                              uint32_t bufferLength) {
    return Forward(mem, &MemServiceSlots::HeapInfo, heap, item, buffer, bufferLength);
}

// The parameter reaches the callback as a plain 32-bit value; ShowStats passes the address of its
// counters this way.
uint32_t ORVAPI ORVMMHeapWalk(void *mem, HeapHandle heap, HeapWalkProc proc, uint32_t parameter) {
    return Forward(mem, &MemServiceSlots::HeapWalk, heap, proc, parameter);
}

HeapHandle ORVAPI ORVMMHeapFromBlk(void *mem, void *block) {
    return Forward(mem, &MemServiceSlots::HeapFromBlk, block);
}

uint32_t ORVAPI ORVMMHeapEnum(void *mem, HeapHandle previous, HeapEnumRec *record) {
    return Forward(mem, &MemServiceSlots::HeapEnum, previous, record);
}

uint32_t ORVAPI ORVMMIsFromHeap(void *mem, HeapHandle heap, const void *address) {
    return Forward(mem, &MemServiceSlots::IsFromHeap, heap, address);
}

uint32_t ORVAPI ORVMMHeapCompact(void *mem, HeapHandle heap) {
    return Forward(mem, &MemServiceSlots::HeapCompact, heap);
}

// The new size comes before the old one, and both have the same type, so swapped arguments would
// compile.
void *ORVAPI ORVMMBlkResizeEx(void *mem, HeapHandle heap, void *block, uint32_t newSize,
                              uint32_t oldSize, uint32_t flags) {
    return Forward(mem, &MemServiceSlots::BlkResizeEx, heap, block, newSize, oldSize, flags);
}

// The size matters only for a no-overhead heap, where mm::FreeBlock rebuilds the missing header
// from it. Other heaps ignore it, and an unknown heap frees nothing.
uint32_t ORVAPI ORVMMBlkFreeEx(void *mem, HeapHandle heap, void *block, uint32_t size) {
    return Forward(mem, &MemServiceSlots::BlkFreeEx, heap, block, size);
}

MemErrorProc ORVAPI ORVMMSetErrorProc(void *mem, MemErrorProc proc) {
    return Forward(mem, &MemServiceSlots::SetErrorProc, proc);
}

uint32_t ORVAPI ORVMMSetWoofProc(void *mem, WoofProc proc, uint32_t first, uint32_t second) {
    return Forward(mem, &MemServiceSlots::SetWoofProc, proc, first, second);
}

// The heap comes last here, not right after the instance as in the other calls that take one.
uint32_t ORVAPI ORVMMHeapGetSetParam(void *mem, uint32_t parameter, uint32_t value, uint32_t flags,
                                     HeapHandle heap) {
    return Forward(mem, &MemServiceSlots::HeapGetSetParam, parameter, value, flags, heap);
}

}  // extern "C"
