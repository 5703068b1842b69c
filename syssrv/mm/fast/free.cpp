// The free path of the fast profile: a used block of a fast segment goes to
// the head of its segment's free list; a segment that had no room goes back
// on its class's queue, one that empties is kept for reuse (within the
// budget: the oldest kept memory goes back first).
#include "mm/fast/fast.h"

namespace mm {

void FastFree(MemService *ms, BlockHeader *header, SegmentHeader *heapArgument) {
    SegmentHeader *segment = AsSegment(header->link);
    if (!InsideBlockArea(segment, Addr(header))) {
        Report(ms, "Memory block does not belong to this heap. Unable to free.", header,
               heapArgument);
        return;
    }
    if (segment->flags & SEG_CORRUPT) return;
    FastPage *page = PageOf(segment);
    // Every block of the segment has its class's size: any other is a header
    // written over.
    if (header->size + kBlockHeaderSize != page->stride) {
        Report(ms, "Memory block has been overwritten.", header, heapArgument);
        return;
    }
    if (!MarkFreeChecked(ms, segment, header)) return;
    header->link = segment->firstSearch;
    segment->firstSearch = Addr(header);
    SegmentHeader *root = RootOf(segment);
    if (!page->queued) Enqueue(root, page);
    if (segment->usedBlocks > 0 && --segment->usedBlocks == 0) {
        ++root->emptySmallBlock;
        KeepEmpty(ms, page);
        // A wave of frees keeps within the budget as it goes; this may give
        // back the segment itself, so nothing of it is read after.
        if (ms->fast->keptBytes > FastBudget(ms)) KeepWithinBudget(ms);
    }
}

}  // namespace mm
