// The debugging aids switched on by a heap's check level: verification of
// a segment (level 2), of its free payloads (level 3), the refill that
// level 3 needs first, and the statistics shown when a heap goes (level 4).
#include "framework/report_output.h"
#include "mm/mm.h"

#include <windows.h>

#include <cstring>

namespace mm {

namespace {

// A marked segment is passed over by the later calls of CheckSegment, so its damage is reported
// once.
void MarkAndReport(MemService *ms, SegmentHeader *segment, const char *message,
                   const BlockHeader *header) {
    Report(ms, message, header, RootOf(segment));
    MarkCorrupt(segment);
}

// Compares whole 32-bit words, so the division drops a tail of one to three bytes: with a size of
// 10, bytes 0 to 7 are compared. A size of 0 passes. The answer means something only if the
// payload was filled when the block became free, or by FillFree since.
bool StillHoldsPattern(const BlockHeader *block) {
    const auto *words = reinterpret_cast<const uint32_t *>(block + 1);
    for (uint32_t i = 0; i < block->size / 4u; ++i)
        if (words[i] != kFillWord) return false;
    return true;
}

// The first-search field of a roving-scan segment must name a block (or
// the segment's end); a bad one only costs a scan from the start.
void CheckFirstSearch(MemService *ms, SegmentHeader *segment) {
    const uint32_t at = segment->firstSearch;
    if (IsFreeListSegment(segment) || at == 0) return;
    // The range is tested before any header is read at this offset, and the room for a header
    // before its type. A bad value is cleared to 0, which this check takes as unset, and the
    // segment is not marked corrupt.
    if (at < FirstBlock(segment) || at > SegmentEnd(segment)) {
        Report(ms, "First Search points out of segment", nullptr, nullptr);
        segment->firstSearch = 0;
    } else if (at != SegmentEnd(segment) &&
               (at + kBlockHeaderSize > SegmentEnd(segment) ||
                (HeaderAt(at)->type != BLK_USED && HeaderAt(at)->type != BLK_FREE))) {
        Report(ms, "Invalid type for first search", nullptr, nullptr);
        segment->firstSearch = 0;
    }
}

// Statistics gathered by the destruction report's walk.
struct HeapStats {
    // Address of the segment counted last. Blocks coming from segments A, A, B make two changes
    // and so two segments; this relies on the walk finishing one segment before it starts the
    // next.
    uint32_t lastSegment;
    uint32_t segments;
    uint32_t usedBlocks;
    uint32_t usedBytes;
    uint32_t freeBlocks;
    uint32_t freeBytes;
    uint32_t largestUsed;
    uint32_t largestFree;
};
static_assert(sizeof(HeapStats) == 32);

// The parameter carries the address of the caller's HeapStats. Whatever is not BLK_FREE counts as
// used.
uint32_t ORVAPI CountBlock(void *segment, uint32_t size, uint32_t type, void *block,
                           uint32_t parameter) {
    (void)block;
    auto *stats = reinterpret_cast<HeapStats *>(parameter);
    if (Addr(segment) != stats->lastSegment) {
        stats->lastSegment = Addr(segment);
        ++stats->segments;
    }
    if (type == BLK_FREE) {
        ++stats->freeBlocks;
        stats->freeBytes += size;
        if (size > stats->largestFree) stats->largestFree = size;
    } else {
        ++stats->usedBlocks;
        stats->usedBytes += size;
        if (size > stats->largestUsed) stats->largestUsed = size;
    }
    return 1;
}

constexpr size_t kShownNameLength = 99;

void ShowStats(MemService *ms, SegmentHeader *heap, const char *before, const char *name,
               const char *after) {
    // Zeroed so that the first block's segment differs from lastSegment and is counted.
    HeapStats stats{};
    HeapWalk(ms, Addr(heap), CountBlock, reinterpret_cast<uint32_t>(&stats));
    // The fixed text, the name and seven numbers fit well within this.
    char text[512];
    wsprintfA(text,
              "%s%s%s\n\tHeap Segments:\t%ld\n\tUsed Blocks:\t%ld\n\tUsed Bytes:\t%ld\n"
              "\tLargest Used:\t%ld\n\tFree Blocks:\t%ld\n\tFree Bytes:\t%ld\n"
              "\tLargest Free:\t%ld\n",
              before, name, after, stats.segments, stats.usedBlocks, stats.usedBytes,
              stats.largestUsed, stats.freeBlocks, stats.freeBytes, stats.largestFree);
    framework::DeliverReport(text, "HeapInfo", MB_OK, ms->reportOutput);
}

void CopyName(const SegmentHeader *heap, char (&name)[kShownNameLength + 1]) {
    name[0] = '\0';
    if (heap->name != 0) {
        // strncpy writes no terminator when the name has 99 characters or more, so the last byte
        // is set by hand. The cut also bounds what ShowStats formats into its fixed buffer.
        std::strncpy(name, reinterpret_cast<const char *>(heap->name), kShownNameLength);
        name[kShownNameLength] = '\0';
    }
}

}  // namespace

// Goes from the header inwards: signature, first-search field, then each block until one fails. A
// root is known by its heap field naming itself. A wrong signature ends the check before any block
// is read and leaves the segment unmarked, so the next check reports it again.
void CheckSegment(MemService *ms, SegmentHeader *segment) {
    if (segment->flags & (SEG_NOOVERHEAD | SEG_CORRUPT)) return;
    const bool isRoot = segment->heap == Addr(segment);
    if (isRoot && segment->signature != SIG_HEAP_ROOT) {
        Report(ms, "Invalid signature for root of heap", nullptr, nullptr);
        return;
    }
    if (!isRoot && segment->signature != SIG_SEGMENT) {
        Report(ms, "Invalid signature for segment of heap", nullptr, nullptr);
        return;
    }
    CheckFirstSearch(ms, segment);

    const bool checkFree = segment->checkLevel >= 3;
    bool reported = false;
    bool unusual = false;  // a well-formed type neither used nor free
    const BlockHeader *bad = ForEachBlock(segment, [&](BlockHeader *block) {
        if (block->type == BLK_USED) {
            // A used block's link holds its segment's address, which HeapFromBlk relies on to find
            // the heap.
            if (block->link == Addr(segment)) return true;
            MarkAndReport(ms, segment, "Allocated block doesn't point back to segment.", block);
        } else if (block->type == BLK_FREE) {
            if (!checkFree || StillHoldsPattern(block)) return true;
            MarkAndReport(ms, segment, "Free block has been written to.", block);
        } else {
            unusual = true;
            return false;
        }
        reported = true;
        return false;
    });
    // Reached only when the walk stopped without a report of its own. DumpSegment walks again and
    // reports an ill-formed block; a well-formed type that is neither used nor free passes that
    // walk, so the marking after it is what closes such a segment.
    if (!reported && (bad != nullptr || unusual)) {
        DumpSegment(ms, segment);
        MarkCorrupt(segment);
    }
}

void DumpSegment(MemService *ms, SegmentHeader *segment) {
    if (segment->flags & SEG_NOOVERHEAD) {
        Report(ms, "Attempt to dump nooverhead segment", nullptr, RootOf(segment));
        return;
    }
    // A size that runs past the end is as ill-formed as a bad type.
    if (const BlockHeader *bad = ForEachBlock(segment, [](BlockHeader *) { return true; }))
        MarkAndReport(ms, segment, "Memory block has been overwritten.", bad);
}

// Must run before free payloads are first checked at level 3, or blocks freed without the pattern
// would look written to.
void FillFree(MemService *ms, SegmentHeader *heap) {
    (void)ms;
    if (heap->flags & SEG_CORRUPT) return;
    ForEachSegment(heap, [](SegmentHeader *segment, SegmentDesc *) {
        if (IsFreeListSegment(segment)) {
            ForEachFree(segment, [segment](BlockHeader *block, BlockHeader *) {
                // The fill writes as many bytes as the header claims, so a block that does not fit
                // its segment ends this list before anything is written. The other segments are
                // still filled.
                if (!BlockFitsSegment(segment, Addr(block))) return false;
                FillPattern(block + 1, block->size);
                return true;
            });
        } else {
            ForEachBlock(segment, [](BlockHeader *block) {
                if (block->type == BLK_FREE) FillPattern(block + 1, block->size);
                return true;
            });
        }
        return true;
    });
}

// HeapDestroy calls this before it unlinks or releases anything, so the walk still finds the heap
// whole.
void DestructionReport(MemService *ms, SegmentHeader *heap) {
    char name[kShownNameLength + 1];
    CopyName(heap, name);
    ShowStats(ms, heap, "Destroying heap '", name, "'");
    if (heap != ms->internalHeap) return;
    // The heaps still alive lose their names with the internal heap.
    for (SegmentHeader *alive = AsSegment(heap->nextHeap); alive != nullptr;
         alive = AsSegment(alive->nextHeap)) {
        CopyName(alive, name);
        if (alive->name != 0) {
            const uint32_t block = alive->name;
            // Cleared before the block is freed, so the heap never points at a freed name and
            // HeapDestroy finds none left to clear. The text shown below comes from the local
            // copy.
            alive->name = 0;
            ms->slots->BlkFree(ms, reinterpret_cast<void *>(block));
        }
        ShowStats(ms, alive, "Heap '", name, "' not destroyed");
    }
}

}  // namespace mm
