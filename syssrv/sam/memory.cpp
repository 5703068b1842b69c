// The service's memory operations: the memory service's, with failures
// raised as exception 7 and results recorded on the asset stack.
#include "sam/sam.h"

namespace sam {

namespace {

// Strips this service's own flag bits from a request, passes the rest to the memory service and
// then acts on the result. New heaps and blocks go through RecordResult, which raises or records;
// resizing and freeing go through AssetUpdate, so that a later Unwind does not act on a stale
// address.
constexpr uint32_t kBlockFlagsOwn = 0xFF;  // type, NoRaise and three unused bits
constexpr uint16_t kHeapFlagsOwn = 0x1F;   // type and NoRaise
// Clears bits 5 to 7, so 0x61 is recorded as 0x01 and stray block flags cannot turn a resource
// into a saved byte, word or long.
constexpr uint16_t kRecordFlags = 0xFF1F;  // a resource record: kind bits cleared

void RaiseUnlessNoRaise(AssertionService *s, uint32_t flags) {
    if (!(flags & NoRaise)) s->slots->Exception(s, ORV_EXCEPTION_NO_MEMORY);
}

uint32_t RecordResult(AssertionService *s, uint32_t result, uint32_t flags, uint32_t proc) {
    if (result == 0) {
        RaiseUnlessNoRaise(s, flags);
        return 0;
    }
    if (flags & kTypeMask) AssetSave(s, result, proc, static_cast<uint16_t>(flags & kRecordFlags));
    return result;
}

}  // namespace

HeapHandle HeapCreate(AssertionService *s, const char *name, uint16_t flags) {
    const HeapHandle heap = MemOf(s)->HeapCreate(s->mem, name, flags & ~kHeapFlagsOwn & 0xFFFF);
    return RecordResult(s, heap, flags & kHeapFlagsOwn, ASSET_PROC_HEAP);
}

HeapHandle HeapCreateEx(AssertionService *s, const char *name, uint16_t flags,
                        uint16_t initialSize, uint16_t growthSize) {
    const HeapHandle heap = MemOf(s)->HeapCreateEx(
        s->mem, name, static_cast<uint16_t>(flags & ~kHeapFlagsOwn), initialSize, growthSize);
    return RecordResult(s, heap, flags & kHeapFlagsOwn, ASSET_PROC_HEAP);
}

void HeapDestroy(AssertionService *s, HeapHandle heap) {
    // Marks the newest matching record ASSET_TYPE_DONE, so Unwind will not destroy the heap again.
    AssetUpdate(s, heap, 0, ASSET_PROC_HEAP);
    MemOf(s)->HeapDestroy(s->mem, heap);
}

void *BlkAlloc(AssertionService *s, HeapHandle heap, uint32_t size, uint32_t flags) {
    void *block = MemOf(s)->BlkAlloc(s->mem, heap, size, flags & ~kBlockFlagsOwn);
    return reinterpret_cast<void *>(
        RecordResult(s, reinterpret_cast<uint32_t>(block), flags, ASSET_PROC_BLOCK));
}

void *BlkResize(AssertionService *s, void *block, uint32_t size, uint32_t flags) {
    // On failure the record is left alone and still names the old block.
    void *moved = MemOf(s)->BlkResize(s->mem, block, size, flags & ~kBlockFlagsOwn);
    if (moved == nullptr) {
        RaiseUnlessNoRaise(s, flags);
        return nullptr;
    }
    // A block that stayed in place needs no update, and one that was not recorded matches nothing.
    if (moved != block)
        AssetUpdate(s, reinterpret_cast<uint32_t>(block), reinterpret_cast<uint32_t>(moved),
                    ASSET_PROC_BLOCK);
    return moved;
}

void BlkFree(AssertionService *s, void *block) {
    if (block == nullptr) return;
    AssetUpdate(s, reinterpret_cast<uint32_t>(block), 0, ASSET_PROC_BLOCK);
    MemOf(s)->BlkFree(s->mem, block);
}

}  // namespace sam
