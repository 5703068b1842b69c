// Allocation: large blocks in regions of their own, small ones from the
// heap's segments by a roving next-fit scan (ordinary heaps) or first fit
// on a free list (free-list heaps and small-block segments).
#include "mm/mm.h"


#include <cstring>

namespace mm {

namespace {

void CountOutOfEmpty(SegmentHeader *segment) {
    SegmentHeader *root = RootOf(segment);
    uint16_t &empty = (segment->flags & SEG_SMALLBLOCK) ? root->emptySmallBlock
                                                         : root->emptyOrdinary;
    if (empty > 0) --empty;
}

void ReportCorruption(MemService *ms, SegmentHeader *segment, uint32_t header) {
    MarkCorrupt(segment);
    Report(ms, "Heap Corruption", HeaderAt(header), RootOf(segment));
}

// First fit on a free list: the first block with `room` payload bytes.
// Yields the caller's pointer (the header itself in a NOOVERHEAD heap).
void *FirstFit(MemService *ms, SegmentHeader *segment, uint32_t room) {
    BlockHeader *taken = nullptr;
    uint32_t illFormed = 0;
    uint32_t largest = 0;
    const uint32_t badLink =
        ForEachFree(segment, [&](BlockHeader *block, BlockHeader *predecessor) {
            if (block->size < room) {
                if (block->size > largest) largest = block->size;
                return true;
            }
            if (block->type == BLK_FREE && BlockFitsSegment(segment, Addr(block))) {
                SplitFree(ms, segment, room + kBlockHeaderSize, block, predecessor, true);
                taken = block;
            } else {
                illFormed = Addr(block);
            }
            return false;
        });
    if (badLink != 0 || illFormed != 0) {
        ReportCorruption(ms, segment, badLink != 0 ? badLink : illFormed);
        return nullptr;
    }
    if (taken == nullptr) {
        // The whole list was seen: its largest block is known exactly.
        if (DescriptorLinks *links = LinksOf(ms, DescriptorOf(segment))) links->largestFree = largest;
        return nullptr;
    }
    return (segment->flags & SEG_NOOVERHEAD) ? static_cast<void *>(taken)
                                             : static_cast<void *>(taken + 1);
}

enum class ScanResult { found, none, corrupt };

// Scans headers from `from` up to `limit` for a free block of at least
// `rounded` bytes, merging each too-small free block with the free blocks
// that follow it.
ScanResult ScanRange(MemService *ms, SegmentHeader *segment, uint32_t from, uint32_t limit,
                     uint32_t rounded, BlockHeader **found) {
    uint32_t at = from;
    while (at < limit) {
        BlockHeader *block = HeaderAt(at);
        if (!IsWellFormedType(block->type) || !BlockFitsSegment(segment, at)) {
            ReportCorruption(ms, segment, at);
            return ScanResult::corrupt;
        }
        if (block->type != BLK_FREE) {
            at = NextHeader(block);
            continue;
        }
        if (block->size >= rounded) {
            *found = block;
            return ScanResult::found;
        }
        const uint32_t followerAt = NextHeader(block);
        if (BlockFitsSegment(segment, followerAt) && HeaderAt(followerAt)->type == BLK_FREE) {
            block->size = static_cast<uint16_t>(block->size + HeaderAt(followerAt)->size +
                                                kBlockHeaderSize);
            if (segment->checkLevel >= 1) FillPattern(HeaderAt(followerAt), kBlockHeaderSize);
            if (segment->firstSearch == followerAt) segment->firstSearch = at;
            continue;  // the merged block is looked at again
        }
        at = followerAt;
    }
    return ScanResult::none;
}

// Where a roving scan starts. A start outside the block area can only come
// from a stray write; scanning from the first block is always safe.
uint32_t ScanStart(const SegmentHeader *segment) {
    const uint32_t start = segment->firstSearch;
    if (start == 0 || start < FirstBlock(segment) || start > SegmentEnd(segment))
        return FirstBlock(segment);
    return start;
}

// Takes the free block a scan found: split when more than 16 bytes would
// be left over, the search going on behind it. Returns the payload bytes a
// zero request clears.
uint32_t TakeScanned(SegmentHeader *segment, BlockHeader *block, uint16_t rounded) {
    block->type = BLK_USED;
    block->link = Addr(segment);
    if (block->size > rounded + 16u) {
        BlockHeader *rest = HeaderAt(Addr(block) + kBlockHeaderSize + rounded);
        rest->type = BLK_FREE;
        rest->size = static_cast<uint16_t>(block->size - rounded - kBlockHeaderSize);
        rest->link = 0;
        block->size = rounded;
        segment->firstSearch = Addr(rest);
        return rounded;
    }
    segment->firstSearch = NextHeader(block);
    return block->size;
}

// A block the segment gave: cleared as asked and counted in.
void *Served(SegmentHeader *segment, void *block, uint32_t zeroBytes) {
    if (zeroBytes != 0) std::memset(block, 0, zeroBytes);
    if (segment->usedBlocks++ == 0) CountOutOfEmpty(segment);
    return block;
}

// The roving scan; *zeroBytes receives the payload to clear on request.
void *RovingScan(MemService *ms, SegmentHeader *segment, uint16_t rounded,
                 uint32_t *zeroBytes) {
    const uint32_t first = FirstBlock(segment);
    const uint32_t start = ScanStart(segment);

    BlockHeader *block = nullptr;
    ScanResult result = ScanRange(ms, segment, start, SegmentEnd(segment), rounded, &block);
    if (result == ScanResult::none && start != first)
        result = ScanRange(ms, segment, first, start, rounded, &block);
    if (result != ScanResult::found) return nullptr;
    *zeroBytes = TakeScanned(segment, block, rounded);
    return block + 1;
}

// The head segment tried in few steps, when it is an ordinary segment
// below level 2 whose search position holds a free block of the size: the
// walk would try it first and its scan would take that very block, so
// this places exactly as the walk does. Otherwise nothing is written and
// the answer is null, for the walk to decide.
void *TakeAtHead(SegmentDesc *head, uint32_t room, uint16_t rounded, bool zero) {
    if (head->failedSize <= room || head->segmentSize < room) return nullptr;
    SegmentHeader *segment = AsSegment(head->base);
    constexpr uint16_t kNotPlain = SEG_FREELIST | SEG_SMALLBLOCK | SEG_DEDICATED | SEG_CORRUPT;
    if ((segment->flags & kNotPlain) || segment->checkLevel >= 2 ||
        DescriptorOf(segment)->failedSize <= rounded)
        return nullptr;
    const uint32_t at = ScanStart(segment);
    if (at >= SegmentEnd(segment)) return nullptr;
    BlockHeader *block = HeaderAt(at);
    if (block->type != BLK_FREE || block->size < rounded || !BlockFitsSegment(segment, at))
        return nullptr;
    const uint32_t zeroBytes = TakeScanned(segment, block, rounded);
    return Served(segment, block + 1, zero ? zeroBytes : 0);
}

}  // namespace

uint32_t SplitFree(MemService *ms, SegmentHeader *segment, uint32_t take, BlockHeader *block,
                   BlockHeader *predecessor, bool markUsed) {
    (void)ms;
    // Read before writing: the remainder's header may overlap this one.
    const uint32_t total = block->size + kBlockHeaderSize;
    const uint32_t next = block->link;
    uint32_t replacement = next;
    uint32_t taken = total;
    if (total - take >= kBlockHeaderSize) {
        BlockHeader *rest = HeaderAt(Addr(block) + take);
        rest->type = BLK_FREE;
        rest->size = static_cast<uint16_t>(total - take - kBlockHeaderSize);
        rest->link = next;
        replacement = Addr(rest);
        taken = take;
    }
    if (predecessor != nullptr)
        predecessor->link = replacement;
    else
        segment->firstSearch = replacement;
    if (markUsed) {
        block->type = BLK_USED;
        block->size = static_cast<uint16_t>(taken - kBlockHeaderSize);
        block->link = Addr(segment);
    }
    return taken;
}

void *AllocInSegment(MemService *ms, SegmentHeader *segment, uint32_t rounded, bool zero) {
    if (segment->flags & SEG_CORRUPT) return nullptr;
    if (segment->checkLevel >= 2) {
        CheckSegment(ms, segment);
        if (segment->flags & SEG_CORRUPT) return nullptr;
    }
    SegmentDesc *descriptor = DescriptorOf(segment);
    if (descriptor->failedSize <= rounded) return nullptr;

    void *block;
    uint32_t zeroBytes = rounded;
    if (IsFreeListSegment(segment)) {
        const bool noOverhead = (segment->flags & SEG_NOOVERHEAD) != 0;
        const uint32_t room = noOverhead ? rounded - kBlockHeaderSize : rounded;
        // A walk that cannot succeed is skipped, as it fails: only at level
        // 0, where it could find nothing to report that a check would.
        const DescriptorLinks *links =
            segment->checkLevel == 0 && KeepsFreeBound(segment) ? LinksOf(ms, descriptor) : nullptr;
        if (links != nullptr && links->largestFree != kNoBound && links->largestFree < room)
            block = nullptr;
        else
            block = FirstFit(ms, segment, room);
    } else {
        block = RovingScan(ms, segment, static_cast<uint16_t>(rounded), &zeroBytes);
    }
    if (block == nullptr) {
        if (descriptor->failedSize > rounded) descriptor->failedSize = static_cast<uint16_t>(rounded);
        return nullptr;
    }
    return Served(segment, block, zero ? zeroBytes : 0);
}

void *AllocSmall(MemService *ms, SegmentHeader *heap, uint32_t size, bool zero) {
    if (IsFastHeap(heap)) return FastAllocSmall(ms, heap, size, zero);
    const bool smallBlock = ServedBySmallBlocks(heap, size);
    if (smallBlock) size = heap->smallBlockSize;
    const bool closeEmpty = smallBlock || (heap->flags & SEG_FREELIST);
    const uint16_t rounded = RoundSize(size, heap->flags);
    const uint32_t room = (heap->flags & SEG_NOOVERHEAD) ? rounded - kBlockHeaderSize : rounded;

    SegmentDesc **list = SegmentListOf(heap, smallBlock);
    // Most calls end here, before the walk.
    if (!closeEmpty && *list != nullptr)
        if (void *block = TakeAtHead(*list, room, rounded, zero)) return block;
    // The walk goes down the list itself for its first kLinearSteps
    // descriptors (small, they are quickly passed; but neighbours in a
    // list lie apart in memory, so the walk leaves the list early); a
    // longer walk goes on through the list's index, where a long list keeps
    // one, which leads from one segment the walk would try (or close) to
    // the next, each confirmed to be where the index says. Should the list
    // prove changed behind the manager's back, the index is given up and
    // the walk goes on down the list. The index's keys only have to be at
    // least the descriptors': a hint the walk lowers is put into it here.
    // Whether the list keeps an index is asked only once the walk needs
    // it: most calls are served by the first segment tried and never read
    // the root's links.
    constexpr uint32_t kLinearSteps = 16;
    SegmentDesc *previous = nullptr;
    uint32_t steps = 0;
    DescriptorLinks *tree = nullptr;
    enum class Index : uint8_t { unasked, kept, none } index = Index::unasked;
    const auto indexed = [&] {
        if (index == Index::unasked)
            index = SearchTree(ms, heap, smallBlock) != nullptr ? Index::kept : Index::none;
        return index == Index::kept;
    };
    for (SegmentDesc *d = *list; d != nullptr;) {
        // Skipped by the descriptor alone: no segment memory is touched.
        if (d->failedSize > room && d->segmentSize >= room) {
            SegmentHeader *segment = AsSegment(d->base);
            if (!(segment->flags & SEG_DEDICATED)) {
                if (closeEmpty && segment->firstSearch == 0) {
                    d->failedSize = kHintClosed;
                } else if (void *block = AllocInSegment(ms, segment, rounded, zero)) {
                    // The segment that served goes first.
                    if (previous != nullptr) MoveFirst(ms, heap, smallBlock, previous, d);
                    return block;
                }
                // Its hint fell: the index learns it now, so that a later
                // walk through the index is not led here in vain.
                if (indexed()) RefreshSearchKey(ms, d);
            }
        }
        if (tree == nullptr && ++steps >= kLinearSteps && indexed()) {
            tree = SearchTree(ms, heap, smallBlock);
            if (tree != nullptr && !InSearchTree(ms, d)) {
                DropSearchTree(ms, heap, smallBlock);
                tree = nullptr;
            }
        }
        if (tree == nullptr) {
            previous = d;
            d = reinterpret_cast<SegmentDesc *>(d->next);
            continue;
        }
        if (d->failedSize <= room || d->segmentSize < room) RefreshSearchKey(ms, d);
        SegmentDesc *next = NextAbove(ms, d, room);
        SegmentDesc *before = next != nullptr ? ListedBefore(ms, next) : nullptr;
        if (next == nullptr ? TreeEndsList(tree, smallBlock) : before != nullptr) {
            if (next == nullptr) break;
            previous = before;
            d = next;
            continue;
        }
        DropSearchTree(ms, heap, smallBlock);
        tree = nullptr;
        steps = 0;
        previous = d;
        d = reinterpret_cast<SegmentDesc *>(d->next);
    }


    SegmentHeader *segment = AddSegment(ms, heap, rounded, smallBlock);
    if (segment == nullptr) return nullptr;
    const bool dedicated = size > heap->dedicatedThreshold;
    if (dedicated) segment->flags |= SEG_DEDICATED;
    void *block = AllocInSegment(ms, segment, rounded, zero);
    if (dedicated) DescriptorOf(segment)->failedSize = kHintClosed;
    RefreshSearchKey(ms, DescriptorOf(segment));
    return block;
}

void *AllocLarge(MemService *ms, SegmentHeader *heap, uint32_t size, bool zero) {
    if (heap->flags & SEG_NOOVERHEAD) {
        Report(ms, "NOOVERHEAD blocks larger then 64K is not allowed", nullptr, heap);
        return nullptr;
    }
    if (IsFastHeap(heap)) return FastAllocLarge(ms, heap, size, zero);
    if (size > UINT32_MAX - kLargeRegionExtra) return nullptr;
    // The system's pages come zeroed; a kept region is cleared only for a
    // zero request (its header is written below).
    void *region = ObtainRegion(ms, size + kLargeRegionExtra, zero ? UINT32_MAX : 0);
    if (region == nullptr) return nullptr;
    *static_cast<uint32_t *>(region) = 0;  // the lead, as fresh pages hold
    return PlaceLargeBlock(
        ms, heap, reinterpret_cast<LargeBlockHeader *>(Addr(region) + kLargeLead), size);
}

void *PlaceLargeBlock(MemService *ms, SegmentHeader *heap, LargeBlockHeader *block,
                      uint32_t size) {
    block->next = heap->largeBlocks;
    block->region = Addr(LargeRegionOf(block));
    block->size = size;
    block->type = BLK_LARGE;
    block->zero = 0;
    block->heap = Addr(heap);
    heap->largeBlocks = Addr(block);
    if (heap->checkLevel >= 2 && !(heap->flags & SEG_CORRUPT)) CheckSegment(ms, heap);
    return block + 1;
}

}  // namespace mm
