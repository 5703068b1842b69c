// The slots of an instance with guard pages: those that make, free, resize
// or read blocks. They take the caller's stack for a guarded block, keep a
// freed guarded block's no-access header from being read, and otherwise do
// what the plain slots do.
#include "mm/guard/guard.h"

namespace mm {

namespace {

constexpr const char kFreedAgain[] = "Free memory block being freed again.";
constexpr const char kNoHeader[] = "Block has been corrupted or heap is NOOVERHEAD";

MemService *Self(void *self) { return static_cast<MemService *>(self); }

// A free that the guard code settles: a live guarded block freed (the stack
// of the free taken here, before anything else runs), or a pointer into a
// guard range that is no live block (one freed already, reported as any
// block freed twice). False for every other block: the allocator frees it.
bool FreedHere(MemService *ms, const void *block) {
    if (block == nullptr) return true;
    // Most blocks of a sampled heap are ordinary ones: one look settles it.
    if (RangeHolding(ms->guard, Addr(block)) == nullptr) return false;
    if (GuardSlot *slot = GuardedBlockAt(ms, block)) {
        CaptureStack(&slot->freed);
        FreeGuardedBlock(ms, slot);
        return true;
    }
    const void *header = reinterpret_cast<const void *>(Addr(block) - kBlockHeaderSize);
    return RefuseUnreadableGuarded(ms, block, kFreedAgain, header);
}

}  // namespace

uint32_t ORVAPI GuardedHeapDestroySlot(void *self, HeapHandle heap) {
    MemService *ms = Self(self);
    CaptureStack(&ms->guard->destroyed);
    HeapDestroy(ms, heap);
    return 0;
}

// BlkAlloc's steps, with the guarded block tried before the heap's own.
void *ORVAPI GuardedBlkAllocSlot(void *self, HeapHandle heap, uint32_t size, uint32_t flags) {
    MemService *ms = Self(self);
    SegmentHeader *root = ResolveHeap(ms, heap);
    if (root == nullptr) return nullptr;
    CheckReserveAge(ms);
    if (!WoofAllows(ms, WOOF_ALLOC, Addr(root), size, 0)) return nullptr;
    if (void *guarded = AllocGuarded(ms, root, size)) return guarded;
    return AllocBlock(ms, root, size, (flags & MM_ZERO_FILL) != 0);
}

// A guarded block's size and heap come from its record, never from the
// header in front of it.
uint32_t ORVAPI GuardedBlkSizeSlot(void *self, void *block) {
    if (const GuardSlot *slot = GuardedBlockAt(Self(self), block)) return slot->size;
    if (RefuseUnreadableGuarded(Self(self), block, kNoHeader, block)) return 0;
    return BlkSize(Self(self), block);
}

HeapHandle ORVAPI GuardedHeapFromBlkSlot(void *self, void *block) {
    if (const GuardSlot *slot = GuardedBlockAt(Self(self), block)) return slot->heap;
    if (RefuseUnreadableGuarded(Self(self), block, kNoHeader, block)) return 0;
    return Addr(HeapFromBlk(Self(self), block));
}

void *ORVAPI GuardedBlkResizeSlot(void *self, void *block, uint32_t newSize, uint32_t flags) {
    bool guarded = false;
    void *moved = ResizeGuarded(Self(self), block, newSize, flags, &guarded);
    return guarded ? moved : BlkResize(Self(self), block, newSize, flags);
}

// A guarded block is never in a NOOVERHEAD heap: for it this is BlkResize.
void *ORVAPI GuardedBlkResizeExSlot(void *self, HeapHandle heap, void *block, uint32_t newSize,
                                    uint32_t oldSize, uint32_t flags) {
    bool guarded = false;
    void *moved = ResizeGuarded(Self(self), block, newSize, flags, &guarded);
    return guarded ? moved : BlkResizeEx(Self(self), heap, block, newSize, oldSize, flags);
}

uint32_t ORVAPI GuardedBlkFreeSlot(void *self, void *block) {
    if (!FreedHere(Self(self), block)) BlkFree(Self(self), block);
    return 0;
}

uint32_t ORVAPI GuardedBlkFreeExSlot(void *self, HeapHandle heap, void *block, uint32_t size) {
    if (!FreedHere(Self(self), block)) BlkFreeEx(Self(self), heap, block, size);
    return 0;
}

}  // namespace mm
