// Freeing: a block is validated, marked free, put back on its segment's
// free list (or left for the roving scan), and a segment that empties is
// given back unless it is the heap's one empty segment of its kind.
#include "mm/mm.h"


#include <algorithm>

namespace mm {

namespace {

constexpr const char kNotThisHeap[] = "Memory block does not belong to this heap. Unable to free.";
constexpr const char kFreedAgain[] = "Free memory block being freed again.";
constexpr const char kOverwritten[] = "Memory block has been overwritten.";

// Unlinks a large block from its heap's list and gives its region back.
void FreeLarge(MemService *ms, BlockHeader *header, SegmentHeader *heapArgument) {
    auto *large = reinterpret_cast<LargeBlockHeader *>(Addr(header) + kBlockHeaderSize -
                                                       kLargeHeaderSize);
    // Only a block found on its heap's list is released: anything else
    // would hand the system a region that is not ours.
    if (IsLiveSegment(ms, large->heap)) {
        SegmentHeader *heap = AsSegment(large->heap);
        uint32_t *link = &heap->largeBlocks;
        while (*link != 0 && *link != Addr(large))
            link = &reinterpret_cast<LargeBlockHeader *>(*link)->next;
        if (*link == Addr(large)) {
            *link = large->next;
            if (IsFastHeap(heap)) return KeepFastLarge(ms, large);
            GiveBackRegion(ms, LargeRegionOf(large), LargeRegionBytes(large), heap->reserved);
            return;
        }
    }
    Report(ms, kNotThisHeap, header, heapArgument);
}

// A NOOVERHEAD block freed before is on its segment's free list, or lies
// inside the listed block that an address-ordered list merged it into.
bool AlreadyFree(const SegmentHeader *segment, uint32_t header) {
    bool found = false;
    ForEachFree(segment, [&](BlockHeader *listed, BlockHeader *) {
        found = header >= Addr(listed) && header < NextHeader(listed);
        return !found;
    });
    return found;
}

// Only a header left by a free (its own, or the pattern a merge wrote over
// it) can be one freed before; other blocks skip the list walk.
bool MayHaveBeenFreed(const BlockHeader *header) {
    return header->type == BLK_FREE || header->type == static_cast<uint16_t>(kFillWord);
}

// Inserts into a descending-address free list, merging with the listed
// neighbours that touch the block; the block it ends in, or null when the
// list is found broken.
const BlockHeader *InsertOrdered(MemService *ms, SegmentHeader *segment, BlockHeader *block) {
    BlockHeader *upper = nullptr;        // last listed block above the freed one
    BlockHeader *beforeUpper = nullptr;  // the one listed before it
    BlockHeader *lower = nullptr;        // first listed block below it
    const uint32_t badLink = ForEachFree(segment, [&](BlockHeader *listed, BlockHeader *) {
        if (Addr(listed) <= Addr(block)) {
            lower = listed;
            return false;
        }
        beforeUpper = upper;
        upper = listed;
        return true;
    });
    // Only a bad link above the block is met before its place is found.
    if (badLink > Addr(block)) {
        MarkCorrupt(segment);
        Report(ms, "Heap Corruption", HeaderAt(badLink), RootOf(segment));
        return nullptr;
    }
    if (badLink != 0 && InsideBlockArea(segment, badLink)) lower = HeaderAt(badLink);
    const bool fill = segment->checkLevel >= 1;

    BlockHeader *current;
    if (lower != nullptr && NextHeader(lower) == Addr(block)) {
        lower->size = static_cast<uint16_t>(lower->size + block->size + kBlockHeaderSize);
        if (fill) FillPattern(block, kBlockHeaderSize);
        current = lower;
    } else {
        block->link = Addr(lower);
        if (upper != nullptr)
            upper->link = Addr(block);
        else
            segment->firstSearch = Addr(block);
        current = block;
    }
    // The list now runs ... beforeUpper -> upper -> current -> ...
    if (upper != nullptr && NextHeader(current) == Addr(upper)) {
        current->size = static_cast<uint16_t>(current->size + upper->size + kBlockHeaderSize);
        if (beforeUpper != nullptr)
            beforeUpper->link = Addr(current);
        else
            segment->firstSearch = Addr(current);
        if (fill) FillPattern(upper, kBlockHeaderSize);
    }
    return current;
}

// After the free: count the block out and give an emptied segment back
// unless it is the heap's reserve (or the root).
void CountOutUsed(MemService *ms, SegmentHeader *segment) {
    if (segment->usedBlocks > 0) --segment->usedBlocks;
    const bool dedicated = (segment->flags & SEG_DEDICATED) != 0;
    if (segment->usedBlocks != 0) {
        if (dedicated) Report(ms, "Shouldnt be here", nullptr, nullptr);
        return;
    }
    SegmentHeader *root = RootOf(segment);
    const bool isRoot = segment == root;
    if (segment->flags & SEG_SMALLBLOCK) {
        if (++root->emptySmallBlock >= 2 && !isRoot) FreeSegment(ms, segment, kSearchPredecessor);
    } else {
        if ((++root->emptyOrdinary >= 2 || dedicated) && !isRoot)
            FreeSegment(ms, segment, kSearchPredecessor);
    }
}

}  // namespace

void InsertFree(MemService *ms, SegmentHeader *segment, BlockHeader *block) {
    if (segment->flags & SEG_ORDERED) {
        if (const BlockHeader *merged = InsertOrdered(ms, segment, block))
            RaiseFreeBound(ms, segment, merged->size);
        return;
    }
    block->link = segment->firstSearch;
    segment->firstSearch = Addr(block);
    RaiseFreeBound(ms, segment, block->size);
}

void FreeBlock(MemService *ms, BlockHeader *header, SegmentHeader *heap, uint32_t size,
               SegmentHeader *segment, bool tailOfUsedBlock) {
    if (heap != nullptr && (heap->flags & SEG_NOOVERHEAD)) {
        // No header in front: rebuild one over the block's first 8 bytes.
        if (size > MM_MAX_SMALL) {
            Report(ms, kNotThisHeap, header, heap);
            return;
        }
        const uint16_t rounded = RoundSize(size, heap->flags);
        if (segment == nullptr) {
            if (heap->ordinarySegs == 0) {
                Report(ms, "NOOVERHEAD Heap corrupted.", header, heap);
                return;
            }
            segment = NoOverheadSegmentOf(heap, Addr(header), rounded);
            if (segment == nullptr) {
                Report(ms, kNotThisHeap, header, heap);
                return;
            }
            if (MayHaveBeenFreed(header) && AlreadyFree(segment, Addr(header))) {
                Report(ms, kFreedAgain, header, heap);
                return;
            }
        }
        header->type = BLK_USED;
        header->size = static_cast<uint16_t>(rounded - kBlockHeaderSize);
        header->link = Addr(segment);
    } else {
        if (header->type == BLK_USED && IsFastHeap(AsSegment(header->link))) {
            FastFree(ms, header, heap);
            return;
        }
        if (header->type == BLK_LARGE) {
            FreeLarge(ms, header, heap);
            return;
        }
        // A used block names its segment; a free or overwritten header's
        // link may be anything, so it is only followed to a real segment.
        if (header->type != BLK_USED && !IsLiveSegment(ms, header->link)) {
            Report(ms, header->type == BLK_FREE ? kFreedAgain : kOverwritten, header, heap);
            return;
        }
        segment = AsSegment(header->link);
    }
    FreeInSegment(ms, header, heap, segment, tailOfUsedBlock);
}

void FreeInSegment(MemService *ms, BlockHeader *header, SegmentHeader *heap,
                   SegmentHeader *segment, bool tailOfUsedBlock) {
    if (!InsideBlockArea(segment, Addr(header))) {
        Report(ms, kNotThisHeap, header, heap);
        return;
    }
    if (segment->flags & SEG_CORRUPT) return;
    if (header->type == BLK_FREE) {
        Report(ms, kFreedAgain, header, heap);
        return;
    }
    if (header->type != BLK_USED || !BlockFitsSegment(segment, Addr(header))) {
        Report(ms, kOverwritten, header, heap);
        return;
    }

    if (!MarkFreeChecked(ms, segment, header)) return;

    if (IsFreeListSegment(segment)) {
        InsertFree(ms, segment, header);
    } else {
        const uint32_t at = Addr(header);
        const uint32_t reach = std::max<uint32_t>(256, header->size + kBlockHeaderSize);
        if (segment->firstSearch == 0 ||
            (segment->firstSearch > at && segment->firstSearch - at <= reach))
            segment->firstSearch = at;
    }
    SegmentDesc *descriptor = DescriptorOf(segment);
    if (descriptor->failedSize != kHintUnknown) {
        descriptor->failedSize = kHintUnknown;
        RefreshSearchKey(ms, descriptor);  // a key is raised at once
    }
    // A tail cut off a block that stays neither empties the segment nor is
    // a second block of a dedicated one.
    if (!tailOfUsedBlock) CountOutUsed(ms, segment);
}

void BlkFreeEx(MemService *ms, HeapHandle heap, void *block, uint32_t size) {
    if (block == nullptr) return;
    SegmentHeader *root = ResolveHeap(ms, heap);
    if (root == nullptr) return;  // no heap of this instance, or one destroyed
    if (root->flags & SEG_NOOVERHEAD) {
        CheckReserveAge(ms);
        FreeBlock(ms, static_cast<BlockHeader *>(block), root, size, nullptr);
        return;
    }
    BlkFree(ms, block);
}

}  // namespace mm
