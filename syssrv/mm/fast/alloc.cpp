// The allocation path of the fast profile: the request's size class, the
// first segment on that class's queue, the head of its free list. A
// segment whose list runs dry is carved further; a full one leaves the
// queue, so the head of a queue always has room.
#include "mm/fast/fast.h"

#include <cstring>

namespace mm {

namespace {

// A segment that cannot serve leaves its queue; false when it was corrupt.
void *TakeFrom(MemService *ms, SegmentHeader *root, FastPage *page, bool zero) {
    SegmentHeader *segment = SegmentOf(page);
    if (segment->flags & SEG_CORRUPT) return nullptr;
    if (segment->checkLevel >= 2) {
        CheckSegment(ms, segment);
        if (segment->flags & SEG_CORRUPT) return nullptr;
    }
    // A kept segment taken into use again may follow an idle time: what
    // aged meanwhile goes back now, not after the next countdown.
    if (page->kept) {
        Unkeep(ms, page);
        GiveBackAged(ms);
    }
    if (segment->firstSearch == 0 && !CarveBlocks(ms, page)) return nullptr;
    const uint32_t at = segment->firstSearch;
    BlockHeader *block = HeaderAt(at);
    if (!InsideBlockArea(segment, at) || block->type != BLK_FREE ||
        block->size + kBlockHeaderSize != page->stride) {
        MarkCorrupt(segment);
        Report(ms, "Heap Corruption", block, root);
        return nullptr;
    }
    segment->firstSearch = block->link;
    block->type = BLK_USED;
    block->link = Addr(segment);
    if (segment->usedBlocks++ == 0 && root->emptySmallBlock > 0) --root->emptySmallBlock;
    // Full and carved to its end: it leaves the queue until a block comes back.
    if (segment->firstSearch == 0 && segment->size + page->stride > kFastSegmentMax)
        Dequeue(root, page);
    if (zero) std::memset(block + 1, 0, block->size);
    return block + 1;
}

}  // namespace

void *FastAllocSmall(MemService *ms, SegmentHeader *root, uint32_t size, bool zero) {
    if (ServedBySmallBlocks(root, size)) size = root->smallBlockSize;
    const uint16_t sizeClass = SizeClassOf(size, root->flags);
    FastPage **queue = &FastHeapOf(root)->queue[sizeClass];
    FastTick(ms);
    for (;;) {
        FastPage *page = *queue;
        if (page == nullptr) {
            // A new segment may follow an idle time too.
            GiveBackAged(ms);
            page = NewFastSegment(ms, root, sizeClass);
            if (page == nullptr) return nullptr;
        }
        if (void *block = TakeFrom(ms, root, page, zero)) return block;
        Dequeue(root, page);
    }
}

void *FastAlloc(MemService *ms, SegmentHeader *root, uint32_t size, bool zero) {
    return size > MM_MAX_SMALL ? FastAllocLarge(ms, root, size, zero)
                               : FastAllocSmall(ms, root, size, zero);
}

}  // namespace mm
