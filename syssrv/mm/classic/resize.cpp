// Resizing: in place when the block shrinks or its free follower has room,
// otherwise by moving; large blocks always move.
#include "mm/mm.h"

#include <algorithm>
#include <cstring>

namespace mm {

namespace {

constexpr uint32_t kSplitSlack = 16;  // a tail this small stays with the block

inline uint8_t *Bytes(void *p) { return static_cast<uint8_t *>(p); }

// The copy comes before the free, and callers allocate the new block first, so a failed allocation
// never costs them the old one. `bytes` must fit both blocks.
void *MoveBlock(MemService *ms, void *block, void *moved, uint32_t bytes) {
    std::memcpy(moved, block, bytes);
    BlkFree(ms, block);
    return moved;
}

// May leave the size as it is. BlkResize returns the same block either way, so shrinking an
// ordinary small block does not fail here.
void ShrinkInPlace(MemService *ms, SegmentHeader *segment, BlockHeader *header, uint16_t rounded) {
    const uint32_t old = header->size;
    if (old - rounded <= kSplitSlack || (segment->flags & (SEG_SMALLBLOCK | SEG_CORRUPT))) return;
    // The new size has to be stored first, because NextHeader uses it to find where the tail
    // begins.
    header->size = rounded;
    BlockHeader *rest = HeaderAt(NextHeader(header));
    rest->type = BLK_FREE;
    rest->size = static_cast<uint16_t>(old - rounded - kBlockHeaderSize);
    rest->link = 0;
    if (segment->checkLevel >= 1) FillPattern(rest + 1, rest->size);
    SegmentDesc *descriptor = DescriptorOf(segment);
    // The tail may now serve a request that failed here before. The key is refreshed with the hint
    // because tree searches skip subtrees whose maxKey is too low, and would pass over this
    // segment.
    if (descriptor->failedSize != kHintUnknown) {
        descriptor->failedSize = kHintUnknown;
        RefreshSearchKey(ms, descriptor);  // a key is raised at once
    }
    // The roving scan merges the tail with its neighbours when it meets it.
    if (segment->flags & SEG_FREELIST) InsertFree(ms, segment, rest);
    if (segment->checkLevel >= 2) CheckSegment(ms, segment);
}

// True means the block has grown where it stands. False leaves its size untouched, and BlkResize
// then tries to move it.
bool GrowInPlace(MemService *ms, SegmentHeader *segment, BlockHeader *header, uint16_t rounded,
                 bool zero) {
    if (segment->flags & (SEG_SMALLBLOCK | SEG_CORRUPT)) return false;
    const uint32_t old = header->size;
    const uint32_t followerAt = NextHeader(header);
    // The last block has nothing after it, so the address is checked before a header is read
    // there.
    if (!BlockFitsSegment(segment, followerAt)) return false;
    BlockHeader *follower = HeaderAt(followerAt);
    if (follower->type != BLK_FREE) return false;
    // The follower's header is absorbed too, so it counts as room.
    const uint32_t combined = old + follower->size + kBlockHeaderSize;
    if (combined < rounded) return false;

    if (segment->flags & SEG_FREELIST) {
        BlockHeader *predecessor = nullptr;
        bool listed = false;
        // The callback returns false to stop the walk. SplitFree needs the predecessor it finds,
        // and a block marked free but missing from the list means the segment is damaged.
        ForEachFree(segment, [&](BlockHeader *block, BlockHeader *before) {
            if (Addr(block) != followerAt) return true;
            listed = true;
            predecessor = before;
            return false;
        });
        if (!listed) {
            MarkCorrupt(segment);
            Report(ms, "Heap Corrupted", nullptr, RootOf(segment));
            return false;
        }
        // The size grows by what SplitFree reports as taken, not by what was asked for.
        const uint32_t taken = SplitFree(ms, segment, rounded - old, follower, predecessor, false);
        header->size = static_cast<uint16_t>(old + taken);
    } else {
        // This header becomes part of the block's contents and must no longer read as a free
        // block.
        follower->type = 0;
        // With rounded 100, a combined size of 116 goes to the block whole, while 140 leaves 40
        // bytes for the rest, its header included.
        if (combined > rounded + kSplitSlack) {
            header->size = rounded;
            BlockHeader *rest = HeaderAt(NextHeader(header));
            rest->type = BLK_FREE;
            rest->size = static_cast<uint16_t>(combined - rounded - kBlockHeaderSize);
            rest->link = 0;
        } else {
            header->size = static_cast<uint16_t>(combined);
        }
        // The search start must not point into the middle of the grown block.
        if (segment->firstSearch == followerAt) segment->firstSearch = NextHeader(header);
    }
    if (zero) std::memset(Bytes(header + 1) + old, 0, header->size - old);
    if (segment->checkLevel >= 2) CheckSegment(ms, segment);
    return true;
}

}  // namespace

// A null block gives null, not a new allocation. Outside FastResize, a null result leaves the old
// block allocated.
void *BlkResize(MemService *ms, void *block, uint32_t newSize, uint32_t flags) {
    if (block == nullptr) return nullptr;
    CheckReserveAge(ms);
    const bool zero = (flags & MM_ZERO_FILL) != 0;
    BlockHeader *header = HeaderAt(Addr(block) - kBlockHeaderSize);
    // Only a used or large header can be trusted to name its segment.
    if (header->type != BLK_USED && header->type != BLK_LARGE) {
        Report(ms, "Block has been corrupted or heap is NOOVERHEAD", block, nullptr);
        return nullptr;
    }
    const bool large = header->type == BLK_LARGE;
    // A large block's link names its heap directly, a used block's link names its segment.
    SegmentHeader *heap = large ? AsSegment(header->link) : RootOf(AsSegment(header->link));
    if (IsFastHeap(heap)) return FastResize(ms, block, header, heap, newSize, flags);

    if (newSize > MM_MAX_SMALL) {
        void *moved = AllocLarge(ms, heap, newSize, zero);
        if (moved == nullptr) return nullptr;
        return MoveBlock(ms, block, moved, std::min(BlkSize(ms, block), newSize));
    }
    if (large) {
        const uint32_t oldSize = BlkSize(ms, block);
        if (!WoofAllows(ms, WOOF_GROW, Addr(heap), RoundSize(newSize, heap->flags), oldSize))
            return nullptr;
        void *moved = AllocSmall(ms, heap, newSize, zero);
        if (moved == nullptr) return nullptr;
        return MoveBlock(ms, block, moved, newSize);
    }

    SegmentHeader *segment = AsSegment(header->link);
    // Sizes served by small blocks are raised to the common size first. If that is 64 and rounds
    // to itself, resizing a 64-byte block to 20 changes nothing.
    const uint32_t size = ServedBySmallBlocks(heap, newSize) ? heap->smallBlockSize : newSize;
    const uint16_t rounded = RoundSize(size, segment->flags);
    const uint16_t old = header->size;
    if (rounded == old) return block;
    if (rounded < old) {
        ShrinkInPlace(ms, segment, header, rounded);
        return block;
    }
    if (!WoofAllows(ms, WOOF_GROW, Addr(heap), rounded, old)) return nullptr;
    if (GrowInPlace(ms, segment, header, rounded, zero)) return block;
    void *moved = AllocSmall(ms, heap, rounded, zero);
    if (moved == nullptr) return nullptr;
    // The whole old size is copied, as the header does not tell how much the caller asked for.
    return MoveBlock(ms, block, moved, old);
}

// Blocks of a SEG_NOOVERHEAD heap have no header to consult, so oldSize must be the block's
// present size. Other heaps ignore it.
void *BlkResizeEx(MemService *ms, HeapHandle heap, void *block, uint32_t newSize,
                  uint32_t oldSize, uint32_t flags) {
    SegmentHeader *root = ResolveHeap(ms, heap);
    if (block == nullptr) return nullptr;
    if (root == nullptr) return nullptr;  // no heap of this instance, or one destroyed
    if (!(root->flags & SEG_NOOVERHEAD)) return BlkResize(ms, block, newSize, flags);
    CheckReserveAge(ms);
    if (newSize > MM_MAX_SMALL || oldSize > MM_MAX_SMALL) return nullptr;
    const uint16_t rounded = RoundSize(newSize, root->flags);
    const uint16_t old = RoundSize(oldSize, root->flags);
    if (rounded == old) return block;
    SegmentHeader *segment = NoOverheadSegmentOf(root, Addr(block), old);
    if (segment == nullptr) return nullptr;
    auto *header = static_cast<BlockHeader *>(block);

    if (rounded > old) {
        const uint32_t grow = rounded - old;
        const uint32_t after = Addr(block) + old;
        void *result = block;
        // Used blocks here carry no header, so the bytes after the block are read as one only if
        // the free list's head starts there. Being the head, it has no predecessor to pass to
        // SplitFree.
        BlockHeader *head = segment->firstSearch == after ? HeaderAt(after) : nullptr;
        if (head != nullptr && head->type == BLK_FREE && BlockFitsSegment(segment, after) &&
            (head->size + kBlockHeaderSize == grow || head->size > grow)) {
            SplitFree(ms, segment, grow, head, nullptr, true);
        } else {
            result = AllocSmall(ms, root, rounded, false);
            if (result == nullptr) return nullptr;
            std::memcpy(result, block, old);
            FreeBlock(ms, header, root, old, segment);
        }
        // Both paths are cleared here, from the old end to the new one, since AllocSmall was told
        // not to.
        if (flags & MM_ZERO_FILL) std::memset(Bytes(result) + old, 0, grow);
        return result;
    }

    // A tail shorter than a header cannot become a free block, so the contents move instead, and
    // even a shrink can then return null.
    if (static_cast<uint32_t>(old - rounded) < kBlockHeaderSize) {
        void *moved = AllocSmall(ms, root, rounded, false);
        if (moved == nullptr) return nullptr;
        std::memcpy(moved, block, rounded);
        FreeBlock(ms, header, root, old, segment);
        return moved;
    }
    // The tail is freed as a block of its own; the block itself stays.
    FreeBlock(ms, HeaderAt(Addr(block) + rounded), root, old - rounded, segment, true);
    return block;
}

}  // namespace mm
