// A heap's profile: a root becomes fast (or classic again) while the heap
// holds no block, and a fast heap's end gives its segments and spans back.
//
// A fast root keeps the region its classic life began with: its size field
// becomes 56, so that it holds no block, and its FastHeap record lies right
// behind its header. Going back to classic gives the region its one free
// block again.
#include "mm/fast/fast.h"

#include <cstring>

namespace mm {

static_assert(kSegmentHeaderSize + sizeof(FastHeap) <= kMinSegment,
              "a root of any size holds the fast heap's record");

namespace {

uint32_t RegionBytes(uint16_t storedSize) {
    return storedSize == kMaxSegmentStored ? 65536u : storedSize;
}

void RetireAllSegments(MemService *ms, SegmentHeader *root) {
    while (root->smallBlockSegs != 0) {
        auto *d = reinterpret_cast<SegmentDesc *>(root->smallBlockSegs);
        RetireSegment(ms, PageOf(AsSegment(d->base)));
    }
}

}  // namespace

bool HoldsNoBlock(SegmentHeader *root) {
    if (root->largeBlocks != 0) return false;
    bool none = true;
    ForEachSegment(root, [&none](SegmentHeader *segment, SegmentDesc *) {
        none = segment->usedBlocks == 0;
        return none;
    });
    return none;
}

bool MakeHeapFast(MemService *ms, SegmentHeader *root) {
    if (IsFast(root)) return true;
    if ((root->flags & (SEG_NOOVERHEAD | SEG_CORRUPT)) || !HoldsNoBlock(root)) return false;
    if (FastStateOf(ms) == nullptr) return false;
    // The classic heap's empty segments other than the root go first.
    for (uint32_t list : {root->ordinarySegs, root->smallBlockSegs}) {
        for (auto *d = reinterpret_cast<SegmentDesc *>(list); d != nullptr;) {
            auto *next = reinterpret_cast<SegmentDesc *>(d->next);
            if (AsSegment(d->base) != root) FreeSegment(ms, AsSegment(d->base), kSearchPredecessor);
            d = next;
        }
    }
    if (root->ordinarySegs != root->descriptor || root->smallBlockSegs != 0) return false;
    FastHeap *heap = FastHeapOf(root);
    const uint16_t regionSize = root->size;
    std::memset(heap, 0, sizeof(FastHeap));
    heap->regionSize = regionSize;
    heap->regionBytes = RegionBytes(regionSize);
    root->size = static_cast<uint16_t>(kSegmentHeaderSize);
    DescriptorOf(root)->segmentSize = root->size;
    DescriptorOf(root)->failedSize = kHintUnknown;
    root->firstSearch = 0;
    root->emptySmallBlock = 0;
    root->flags |= kSegFast;
    return true;
}

bool MakeHeapClassic(MemService *ms, SegmentHeader *root) {
    if (!IsFast(root)) return true;
    if (!HoldsNoBlock(root)) return false;
    RetireAllSegments(ms, root);
    const uint16_t regionSize = FastHeapOf(root)->regionSize;
    root->flags &= static_cast<uint16_t>(~kSegFast);
    root->size = regionSize;
    root->emptySmallBlock = 0;
    SegmentDesc *descriptor = DescriptorOf(root);
    descriptor->segmentSize = regionSize;
    descriptor->failedSize = kHintUnknown;
    BlockHeader *block = HeaderAt(FirstBlock(root));
    block->type = BLK_FREE;
    block->size = static_cast<uint16_t>(regionSize - kSegmentOverhead);
    block->link = 0;
    if (root->checkLevel >= 1) FillPattern(block + 1, block->size);
    root->firstSearch = Addr(block);
    if (DescriptorLinks *links = LinksOf(ms, descriptor)) links->largestFree = block->size;
    return true;
}

void ReleaseFastHeap(MemService *ms, SegmentHeader *root, uint32_t keep) {
    ReleaseSpans(ms, root);
    RetireAllSegments(ms, root);
    const uint32_t regionBytes = FastHeapOf(root)->regionBytes;
    ReturnDescriptor(ms, DescriptorOf(root));
    GiveBackRegion(ms, root, regionBytes, keep);
}

void FastCompact(MemService *ms) {
    GiveBackAllKept(ms);
    ReleaseIdleArenas(ms);
}

}  // namespace mm
