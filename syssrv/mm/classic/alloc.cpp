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

// The roving scan; *zeroBytes receives the payload to clear on request.
void *RovingScan(MemService *ms, SegmentHeader *segment, uint16_t rounded,
                 uint32_t *zeroBytes) {
    const uint32_t first = FirstBlock(segment);
    uint32_t start = segment->firstSearch;
    // A start outside the block area can only come from a stray write;
    // scanning from the first block is always safe.
    if (start == 0 || start < first || start > SegmentEnd(segment)) start = first;

    BlockHeader *block = nullptr;
    ScanResult result = ScanRange(ms, segment, start, SegmentEnd(segment), rounded, &block);
    if (result == ScanResult::none && start != first)
        result = ScanRange(ms, segment, first, start, rounded, &block);
    if (result != ScanResult::found) return nullptr;

    block->type = BLK_USED;
    block->link = Addr(segment);
    if (block->size > rounded + 16u) {
        BlockHeader *rest = HeaderAt(Addr(block) + kBlockHeaderSize + rounded);
        rest->type = BLK_FREE;
        rest->size = static_cast<uint16_t>(block->size - rounded - kBlockHeaderSize);
        rest->link = 0;
        block->size = rounded;
        segment->firstSearch = Addr(rest);
        *zeroBytes = rounded;
    } else {
        segment->firstSearch = NextHeader(block);
        *zeroBytes = block->size;
    }
    return block + 1;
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
    if (zero) std::memset(block, 0, zeroBytes);
    if (segment->usedBlocks++ == 0) CountOutOfEmpty(segment);
    return block;
}

void *AllocSmall(MemService *ms, SegmentHeader *heap, uint32_t size, bool zero) {
    if (IsFastHeap(heap)) return FastAllocSmall(ms, heap, size, zero);
    const bool smallBlock = ServedBySmallBlocks(heap, size);
    if (smallBlock) size = heap->smallBlockSize;
    const bool closeEmpty = smallBlock || (heap->flags & SEG_FREELIST);
    const uint16_t rounded = RoundSize(size, heap->flags);
    const uint32_t room = (heap->flags & SEG_NOOVERHEAD) ? rounded - kBlockHeaderSize : rounded;

    SegmentDesc **list = SegmentListOf(heap, smallBlock);
    // The walk goes down the list itself for its first kLinearSteps
    // descriptors (small and close together, they are quickly passed); a
    // longer walk goes on through the list's index, where a long list keeps
    // one, which leads from one segment the walk would try (or close) to
    // the next, each confirmed to be where the index says. Should the list
    // prove changed behind the manager's back, the index is given up and
    // the walk goes on down the list. The index's keys only have to be at
    // least the descriptors': a hint the walk lowers is put into it here.
    constexpr uint32_t kLinearSteps = 128;
    SegmentDesc *previous = nullptr;
    uint32_t steps = 0;
    DescriptorLinks *tree = nullptr;
    const bool indexed = *list != nullptr && SearchTree(ms, heap, smallBlock) != nullptr;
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
                if (indexed) RefreshSearchKey(ms, d);
            }
        }
        if (indexed && tree == nullptr && ++steps >= kLinearSteps) {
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
    if (size > UINT32_MAX - kLargeHeaderSize) return nullptr;
    // The system's pages come zeroed; a kept region is cleared only for a
    // zero request (its header is written below).
    void *region = ObtainRegion(ms, size + kLargeHeaderSize, zero ? UINT32_MAX : 0);
    if (region == nullptr) return nullptr;
    return PlaceLargeBlock(ms, heap, static_cast<LargeBlockHeader *>(region), size);
}

void *PlaceLargeBlock(MemService *ms, SegmentHeader *heap, LargeBlockHeader *block,
                      uint32_t size) {
    block->next = heap->largeBlocks;
    block->region = Addr(block);
    block->size = size;
    block->type = BLK_LARGE;
    block->zero = 0;
    block->heap = Addr(heap);
    heap->largeBlocks = Addr(block);
    if (heap->checkLevel >= 2 && !(heap->flags & SEG_CORRUPT)) CheckSegment(ms, heap);
    return block + 1;
}

void *AllocBlock(MemService *ms, SegmentHeader *heap, uint32_t size, bool zero) {
    return size > MM_MAX_SMALL ? AllocLarge(ms, heap, size, zero)
                               : AllocSmall(ms, heap, size, zero);
}

void *BlkAlloc(MemService *ms, HeapHandle heap, uint32_t size, uint32_t flags) {
    SegmentHeader *root = ResolveHeap(ms, heap);
    if (root == nullptr) return nullptr;
    CheckReserveAge(ms);
    if (!WoofAllows(ms, WOOF_ALLOC, Addr(root), size, 0)) return nullptr;
    if (IsFastHeap(root)) return FastAlloc(ms, root, size, (flags & MM_ZERO_FILL) != 0);
    return AllocBlock(ms, root, size, (flags & MM_ZERO_FILL) != 0);
}

}  // namespace mm
