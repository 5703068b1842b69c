// Walking a heap's blocks, enumerating an instance's heaps, and the
// figures HeapInfo gives.
#include "mm/guard/guard.h"
#include "mm/mm.h"

#include <cstring>

namespace mm {

namespace {

// The walk goes on only while the low 16 bits of the answer are nonzero: an answer of 0x10000
// stops it as 0 does.
bool Call(HeapWalkProc proc, void *segment, uint32_t size, uint32_t type, void *block,
          uint32_t parameter) {
    return (proc(segment, size, type, block, parameter) & 0xFFFF) != 0;
}

// NOOVERHEAD segments show only their free blocks, through the free list.
bool WalkFreeList(SegmentHeader *segment, HeapWalkProc proc, uint32_t parameter) {
    bool goOn = true;
    ForEachFree(segment, [&](BlockHeader *block, BlockHeader *) {
        // A block that fails this test ends the walk of this segment alone: goOn is still true, so
        // HeapWalk moves on to the next segment.
        if (!BlockFitsSegment(segment, Addr(block)) || block->type != BLK_FREE) return false;
        goOn = Call(proc, segment, block->size, block->type, block + 1, parameter);
        return goOn;
    });
    return goOn;
}

// The procedure may free the block it is shown: the segment may then merge
// it or go back to the system, which its descriptor tells.
bool WalkBlocks(SegmentHeader *segment, SegmentDesc *descriptor, HeapWalkProc proc,
                uint32_t parameter) {
    bool goOn = true;
    ForEachBlock(segment, [&](BlockHeader *block) {
        goOn = Call(proc, segment, block->size, block->type, block + 1, parameter);
        // The descriptor is asked because the segment's own memory may be gone after the call.
        // When the base no longer matches, the loop ends but goOn stays true, and the heap's other
        // segments are still shown.
        return goOn && descriptor->base == Addr(segment);
    });
    return goOn;
}

// Guarded blocks are shown as large blocks, after the heap's own.
bool WalkLargeBlocks(MemService *ms, SegmentHeader *root, HeapWalkProc proc,
                     uint32_t parameter) {
    bool goOn = true;
    ForEachLarge(root, [&](LargeBlockHeader *large) {
        goOn = Call(proc, root, large->size, BLK_LARGE, large + 1, parameter);
        return goOn;
    });
    if (goOn && ms->guard != nullptr) goOn = WalkGuardedBlocks(ms, root, proc, parameter);
    return goOn;
}

}  // namespace

void HeapWalk(MemService *ms, HeapHandle heap, HeapWalkProc proc, uint32_t parameter) {
    SegmentHeader *root = ResolveHeap(ms, heap);
    if (root == nullptr || proc == nullptr) return;
    const bool noOverhead = (root->flags & SEG_NOOVERHEAD) != 0;
    ForEachSegment(root, [&](SegmentHeader *segment, SegmentDesc *descriptor) {
        if (noOverhead) return WalkFreeList(segment, proc, parameter);
        // Large blocks belong to the heap, not to a segment, so they are shown once, when the walk
        // reaches the root and before the root's own blocks.
        if (segment == root && !WalkLargeBlocks(ms, root, proc, parameter)) return false;
        return WalkBlocks(segment, descriptor, proc, parameter);
    });
}

// Either predefined handle starts the enumeration at the internal heap; any other handle gives the
// heap linked after it. At the end of the list, or when the handle does not resolve, the answer is
// false and the record is left as it was.
bool HeapEnum(MemService *ms, HeapHandle previous, HeapEnumRec *record) {
    if (record == nullptr) return false;
    SegmentHeader *heap;
    if (previous == HEAP_GENERAL || previous == HEAP_INTERNAL) {
        heap = ms->internalHeap;
    } else {
        SegmentHeader *before = ResolveHeap(ms, previous);
        heap = before != nullptr ? AsSegment(before->nextHeap) : nullptr;
    }
    if (heap == nullptr) return false;
    record->heap = Addr(heap);
    record->name = reinterpret_cast<const char *>(heap->name);
    return true;
}

// Sums payload sizes without block headers. For a NOOVERHEAD heap it returns before writing
// *count, so the caller must set that to zero first.
uint32_t UsedBytes(MemService *ms, SegmentHeader *heap, uint32_t *count) {
    if (heap->flags & SEG_NOOVERHEAD) return 0;
    uint32_t bytes = 0;
    uint32_t blocks = 0;
    ForEachSegment(heap, [&](SegmentHeader *segment, SegmentDesc *) {
        BlockHeader *bad = ForEachBlock(segment, [&](BlockHeader *block) {
            if (block->type == BLK_USED) {
                bytes += block->size;
                ++blocks;
            }
            return true;
        });
        // The callback never stops the loop itself, so a block returned here is one the loop could
        // not accept. The segment is marked corrupt, what was added so far stays in the totals,
        // and the count goes on with the next segment.
        if (bad != nullptr) {
            Report(ms, "Invalid Block", bad, heap);
            MarkCorrupt(segment);
        }
        return true;
    });
    ForEachLarge(heap, [&](LargeBlockHeader *large) {
        bytes += large->size;
        ++blocks;
        return true;
    });
    if (ms->guard != nullptr) {
        uint32_t guarded = 0;
        bytes += GuardedBlockBytes(ms, heap, &guarded);
        blocks += guarded;
    }
    if (count != nullptr) *count = blocks;
    return bytes;
}

// Segment sizes come from the descriptors, and each large block adds its header: with the 20-byte
// header, one of 70000 bytes counts as 70020. Guarded blocks are left to HeapInfo, which has the
// instance at hand.
uint32_t TotalBytes(SegmentHeader *heap) {
    uint32_t bytes = 0;
    ForEachSegment(heap, [&](SegmentHeader *, SegmentDesc *descriptor) {
        bytes += descriptor->segmentSize;
        return true;
    });
    ForEachLarge(heap, [&](LargeBlockHeader *large) {
        bytes += large->size + kLargeHeaderSize;
        return true;
    });
    return bytes;
}

// Zero is also the answer for an unresolved heap, an unknown item and the name request, so it does
// not prove an empty heap. Asking for used bytes or blocks can report a bad block and mark its
// segment corrupt.
uint32_t HeapInfo(MemService *ms, HeapHandle heap, uint16_t item, char *buffer,
                  uint32_t bufferLength) {
    SegmentHeader *root = ResolveHeap(ms, heap);
    if (root == nullptr) return 0;
    switch (item) {
    case HEAPINFO_USED_BYTES:
        return UsedBytes(ms, root, nullptr);
    case HEAPINFO_TOTAL_BYTES:
        // A guarded block counts as the large block it is seen as.
        if (ms->guard != nullptr) {
            uint32_t guarded = 0;
            const uint32_t bytes = GuardedBlockBytes(ms, root, &guarded);
            // Two guarded blocks of 100 and 50 bytes add 150 + 2 * 20 = 190.
            return TotalBytes(root) + bytes + guarded * kLargeHeaderSize;
        }
        return TotalBytes(root);
    case HEAPINFO_NAME:
        if (buffer != nullptr && bufferLength != 0) {
            const char *name = root->name ? reinterpret_cast<const char *>(root->name) : "";
            std::strncpy(buffer, name, bufferLength);
        }
        return 0;
    case HEAPINFO_CHECK_LEVEL:
        return root->checkLevel;
    case HEAPINFO_USED_BLOCKS: {
        // Zero stands as the answer for a NOOVERHEAD heap, where UsedBytes leaves the count
        // untouched.
        uint32_t blocks = 0;
        UsedBytes(ms, root, &blocks);
        return blocks;
    }
    default:
        return 0;
    }
}

}  // namespace mm
