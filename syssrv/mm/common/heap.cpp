// Heaps: creation with its flags, the instance's heap chain, names, and
// destruction.
#include "mm/guard/guard.h"
#include "mm/mm.h"


#include <cstring>

namespace mm {

SegmentHeader *ResolveHeap(MemService *ms, HeapHandle heap) {
    if (heap == HEAP_GENERAL) return ms->generalHeap;
    if (heap == HEAP_INTERNAL) return ms->internalHeap;
    if (heap == Addr(ms->lastResolved)) return ms->lastResolved;
    // A destroyed heap's memory is the system's again: only a heap of this
    // instance is read. Its chain holds every heap but one made after the
    // chain's head was destroyed, which the descriptors still know. A live
    // root is found first where the set of live segments answers at once.
    if (KnowsLiveSegments(ms) && IsLiveSegment(ms, heap) && AsSegment(heap)->heap == heap)
        return ms->lastResolved = AsSegment(heap);
    for (SegmentHeader *h = ms->internalHeap; h != nullptr; h = AsSegment(h->nextHeap))
        if (Addr(h) == heap) return h;
    if (IsLiveSegment(ms, heap) && AsSegment(heap)->heap == heap) return AsSegment(heap);
    return nullptr;
}

namespace {

uint16_t HeapFlagsFor(const MemService *ms, uint16_t creation) {
    uint16_t flags = 0;
    if (creation & MM_CREATE_FREELIST) flags = SEG_FREELIST;
    if (creation & MM_CREATE_ADD_FREELIST) flags |= SEG_FREELIST;
    if (creation & MM_CREATE_ORDERED) flags |= SEG_FREELIST | SEG_ORDERED;
    if (creation & MM_CREATE_NOOVERHEAD) flags |= SEG_NOOVERHEAD | SEG_FREELIST;
    if ((creation & MM_CREATE_MODEMARK) || ms->mode == 1) flags |= SEG_MODEMARK;
    if (creation & MM_CREATE_GRAN4) flags |= SEG_GRAN4;
    return flags;
}

void AppendToChain(MemService *ms, SegmentHeader *root) {
    SegmentHeader *last = ms->internalHeap;
    while (last->nextHeap != 0) last = AsSegment(last->nextHeap);
    last->nextHeap = Addr(root);
}

// The name lives in the internal heap; the internal heap's own name lives
// in itself. Asked of no Woof procedure: it is the manager's own memory.
void StoreName(MemService *ms, SegmentHeader *root, const char *name) {
    SegmentHeader *home = ms->internalHeap ? ms->internalHeap : root;
    // A header-less block could not be given back by BlkFree.
    if (home->flags & SEG_NOOVERHEAD) return;
    const size_t length = std::strlen(name) + 1;
    auto *copy = static_cast<char *>(AllocBlock(ms, home, length, false));
    if (copy == nullptr) return;
    std::memcpy(copy, name, length);
    root->name = Addr(copy);
}

// Service objects are blocks of the internal heap, beside the heap names it
// holds; destroying it under them would free every service at once.
bool HoldsObjects(MemService *ms, SegmentHeader *internal) {
    uint32_t blocks = 0;
    ForEachSegment(internal, [&](SegmentHeader *segment, SegmentDesc *) {
        blocks += segment->usedBlocks;
        return true;
    });
    if (internal->largeBlocks != 0) return true;
    uint32_t guarded = 0;
    if (ms->guard != nullptr) GuardedBlockBytes(ms, internal, &guarded);
    if (guarded != 0) return true;
    uint32_t names = 0;
    for (SegmentHeader *h = internal; h != nullptr; h = AsSegment(h->nextHeap))
        if (h->name != 0 && IsFromHeap(ms, Addr(internal), reinterpret_cast<void *>(h->name)))
            ++names;
    return blocks > names;
}

void ReleaseAllSegments(MemService *ms, uint32_t descriptor, uint32_t keep) {
    while (descriptor != 0) {
        auto *d = reinterpret_cast<SegmentDesc *>(descriptor);
        descriptor = d->next;
        ReleaseSegmentRegion(ms, AsSegment(d->base), keep);
        ReturnDescriptor(ms, d);
    }
}

}  // namespace

SegmentHeader *HeapCreateEx(MemService *ms, const char *name, uint16_t flags,
                            uint16_t initialSize, uint16_t growth) {
    // A fast root keeps the region a classic one would have, for the day
    // it goes back to classic.
    const bool fast = ms->defaultProfile == kProfileFast && !(flags & MM_CREATE_NOOVERHEAD);
    SegmentHeader *root = NewSegment(ms, initialSize, nullptr, false, true);
    if (root == nullptr) return nullptr;
    root->flags = HeapFlagsFor(ms, flags);
    root->dedicatedThreshold = ms->defaultDedicatedThreshold;
    root->growthSize = growth ? growth : kDefaultGrowth;
    root->reserved = ms->defaultReserve;
    if (fast) MakeHeapFast(ms, root);  // a heap the C runtime refuses this stays classic
    if (ms->guard != nullptr) GuardHeapCreated(ms, root);
    if (ms->internalHeap != nullptr) AppendToChain(ms, root);
    if (name != nullptr) StoreName(ms, root, name);
    const bool smallBlocks = (flags & MM_CREATE_SMALLBLOCKS) && !(flags & MM_CREATE_NOOVERHEAD);
    root->smallBlockSize = smallBlocks ? ms->defaultSmallBlockSize : 0;
    return root;
}

void HeapDestroy(MemService *ms, HeapHandle heap, bool instanceEnds) {
    SegmentHeader *root = ResolveHeap(ms, heap);
    if (root == nullptr) return;
    if (root == ms->internalHeap && !instanceEnds && HoldsObjects(ms, root)) {
        Report(ms, "The internal heap holds objects. Unable to destroy.", nullptr, root);
        return;
    }
    if (root->checkLevel >= 4) DestructionReport(ms, root);
    if (ms->guard != nullptr) GuardHeapDestroyed(ms, root);

    if (root == ms->internalHeap) {
        ms->internalHeap = AsSegment(root->nextHeap);
        // The names of the heaps that live on were blocks of this heap.
        for (SegmentHeader *h = ms->internalHeap; h != nullptr; h = AsSegment(h->nextHeap))
            if (h->name != 0 && IsFromHeap(ms, Addr(root), reinterpret_cast<void *>(h->name)))
                h->name = 0;
    } else {
        for (SegmentHeader *h = ms->internalHeap; h != nullptr; h = AsSegment(h->nextHeap)) {
            if (h->nextHeap == Addr(root)) {
                h->nextHeap = root->nextHeap;
                break;
            }
        }
    }
    // Heap argument 0 must not reach a released heap, nor its handle.
    if (root == ms->generalHeap) ms->generalHeap = nullptr;
    if (root == ms->lastResolved) ms->lastResolved = nullptr;

    if (root->name != 0) {
        const uint32_t name = root->name;
        root->name = 0;
        ms->slots->BlkFree(ms, reinterpret_cast<void *>(name));
    }

    if (IsFastHeap(root)) {
        ReleaseFastHeap(ms, root, root->reserved);
        return;
    }
    // Everything is read from the root before the root itself goes.
    const uint32_t ordinary = root->ordinarySegs;
    const uint32_t smallBlock = root->smallBlockSegs;
    const uint32_t keep = root->reserved;
    ForEachLarge(root, [ms, keep](LargeBlockHeader *large) {
        GiveBackRegion(ms, LargeRegionOf(large), LargeRegionBytes(large), keep);
        return true;
    });
    ReleaseAllSegments(ms, ordinary, keep);
    ReleaseAllSegments(ms, smallBlock, keep);
}

}  // namespace mm
