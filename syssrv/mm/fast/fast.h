// The fast profile: the same block layout as the classic placement, placed
// by size classes.
//
// Map of the structures:
//
//   FastState    one per instance that has had a fast heap (MemService::fast;
//                calloc'ed): its arenas, the empty segments and freed large
//                spans it keeps, and the bytes they hold.
//   FastArena    kArenaBytes of address space reserved at once (calloc'ed
//                record): kArenaSlots slots of 64 KB, each free or holding
//                one segment. A free slot holds no committed page.
//   FastPage     the first 32 bytes of a slot: what the fast code keeps of
//                its segment, out of every walk's way. The SegmentHeader
//                follows it, then blocks of one size class tile the segment
//                from offset 56 as in any small-block segment; the segment's
//                size field says how far they have been carved so far.
//   FastHeap     a fast heap's own record, in its root's region right after
//                the root's header (the root's size field is 56: the root
//                holds no block). It heads one queue per size class of the
//                segments that have room.
//   FastSpan     the first 12 bytes of a large block's reservation; the
//                large-block header follows, so the caller's pointer is
//                8-aligned 32 bytes in. Freed spans are kept for reuse.
//
// Invariants:
//   - every segment of a fast heap is on its root's small-block list, flags
//     SEG_SMALLBLOCK | kSegFast, and its FastPage::previous names the page
//     before it on that list (null: first);
//   - a segment is on its class's queue exactly when it is not corrupt and
//     it has a free block or can be carved further (FastPage::queued);
//   - an empty segment (no used block) is on the instance's kept list
//     (newest first) and its committed bytes count in FastState::keptBytes,
//     with those of the kept spans.
#pragma once

#include "mm/mm.h"

#include <cstdint>

namespace mm {

constexpr uint32_t kSlotBytes = 65536;
constexpr uint32_t kArenaSlots = 64;
constexpr uint32_t kArenaBytes = kSlotBytes * kArenaSlots;  // 4 MB
constexpr uint32_t kPageBytes = 4096;
constexpr uint32_t kPageRecordBytes = 32;
// The largest segment a slot holds (its header at slot + 32).
constexpr uint32_t kFastSegmentMax = kSlotBytes - kPageRecordBytes;  // 65504
// Slots committed with one system call: the one taken and the never used
// ones after it, so that a growing heap asks the system once every few
// segments (a slot given back before is committed alone).
constexpr uint32_t kCommitRun = 8;
// Defaults of the give-back when the instance sets no budget or age.
constexpr uint32_t kFastDefaultBudget = 64u << 20;
constexpr uint32_t kFastDefaultAge = 1000;  // ms
// Calls between two looks at the clock.
constexpr uint32_t kFastAgeCalls = 256;
constexpr uint32_t kSizeClasses = 97;  // 8..256 by 4, then 4 a doubling
constexpr uint16_t kNotAClass = 0xFFFF;

struct FastArena;

struct FastPage {
    FastPage *nextQueued, *prevQueued;  // the class's queue of segments with room
    FastPage *previous;                 // the page before it on the small-block list
    FastPage *newerKept, *olderKept;    // the kept list while empty
    FastArena *arena;
    uint32_t keptAt;                    // tick count when it emptied
    uint32_t stride : 17;               // block header + payload
    uint32_t committedPages : 5;        // pages committed from the slot's start
    uint32_t sizeClass : 7;
    uint32_t queued : 1;
    uint32_t kept : 1;
    uint32_t committed() const { return committedPages * 4096u; }
};
static_assert(sizeof(FastPage) == kPageRecordBytes);

struct FastHeap {
    uint32_t regionBytes;                 // the root's region, given back at the end
    uint32_t regionSize;                  // the root's size field before it became fast
    FastPage *queue[kSizeClasses];        // per class: the segments with room, best first
};

struct FastSpan {
    uint32_t reserved;   // bytes of address space from the span's start
    uint32_t committed;  // bytes committed from the span's start
    uint32_t unused;     // keeps the caller's pointer 8-aligned
};
static_assert(sizeof(FastSpan) == 12);
constexpr uint32_t kSpanOverhead = sizeof(FastSpan) + kLargeHeaderSize;  // 32

// A freed span while it is kept: its first bytes.
struct KeptSpan {
    uint32_t reserved;
    uint32_t committed;
    KeptSpan *newer, *older;
    uint32_t keptAt;
};

struct FastArena {
    FastArena *next;
    uint32_t base;
    uint64_t freeSlots;       // bit i: slot i holds no segment
    uint64_t committedSlots;  // bit i: slot i's pages are committed
    uint32_t idleSince;       // tick count when free slots were last committed ahead
    uint32_t highWater;       // slots from it on have never been committed
};

struct FastState {
    FastArena *arenas;
    FastPage *newestKept, *oldestKept;  // empty segments
    KeptSpan *newestSpan, *oldestSpan;  // freed large spans
    uint32_t keptBytes;
    uint32_t countdown;                 // calls until the clock is read again
};

// ---- inline helpers of the layout ------------------------------------------

inline bool IsFast(const SegmentHeader *segment) { return (segment->flags & kSegFast) != 0; }
inline FastHeap *FastHeapOf(SegmentHeader *root) {
    return reinterpret_cast<FastHeap *>(Addr(root) + kSegmentHeaderSize);
}
inline FastPage *PageOf(const SegmentHeader *segment) {
    return reinterpret_cast<FastPage *>(Addr(segment) - kPageRecordBytes);
}
inline SegmentHeader *SegmentOf(FastPage *page) {
    return AsSegment(Addr(page) + kPageRecordBytes);
}
inline FastSpan *SpanOf(const LargeBlockHeader *large) {
    return reinterpret_cast<FastSpan *>(Addr(large) - sizeof(FastSpan));
}

// ---- fast/classes.cpp: size classes -----------------------------------------

// The class of a request of at most MM_MAX_SMALL bytes in a heap of these
// flags, and the payload every block of a class has: 4-byte steps up to 256
// bytes (8-byte heaps use every other one), then four classes a doubling.
uint16_t SizeClassAbove256(uint32_t size);
inline uint16_t SizeClassOf(uint32_t size, uint16_t flags) {
    if (size > 256) return SizeClassAbove256(size);
    const uint32_t step = (flags & SEG_GRAN4) ? 4 : 8;
    const uint32_t rounded = (size + step - 1) & ~(step - 1);
    return static_cast<uint16_t>(rounded < 8 ? 2 : rounded / 4);
}
uint32_t ClassPayload(uint16_t sizeClass);

// ---- fast/os.cpp: the system's pages ----------------------------------------

// Address space reserved (no page committed), committed, decommitted and
// released. Reserving and committing give back what the instance keeps and
// try once more when the system refuses.
uint32_t OsReserve(MemService *ms, uint32_t bytes);
bool OsCommit(MemService *ms, uint32_t address, uint32_t bytes);
void OsDecommit(uint32_t address, uint32_t bytes);
void OsRelease(uint32_t address);

// ---- fast/arena.cpp: slots of the arenas --------------------------------------

FastState *FastStateOf(MemService *ms);
// A free slot's address with its pages committed, or 0.
uint32_t TakeSlot(MemService *ms, FastArena **arena);
// A slot's pages are decommitted and it is free again.
void ReturnSlot(MemService *ms, FastArena *arena, uint32_t slot);
// Decommits the free slots committed ahead (all of them, or those that
// have lain so for the age limit).
void DecommitIdleSlots(MemService *ms, bool onlyAged);
// Releases the arenas that hold no segment (all of them at the instance's end).
void ReleaseIdleArenas(MemService *ms);

// ---- fast/segment.cpp: segments of one size class ---------------------------

// A new segment of the class, first on its queue; null when no memory.
FastPage *NewFastSegment(MemService *ms, SegmentHeader *root, uint16_t sizeClass);
// Carves more free blocks at the end of a segment whose list is empty;
// false when the slot is full.
bool CarveBlocks(MemService *ms, FastPage *page);
void Enqueue(SegmentHeader *root, FastPage *page);
void Dequeue(SegmentHeader *root, FastPage *page);
// A segment whose last block went: kept for reuse until the age or the
// budget sends it back.
void KeepEmpty(MemService *ms, FastPage *page);
void Unkeep(MemService *ms, FastPage *page);
// The segment leaves its heap: its slot's pages go back to the system.
void RetireSegment(MemService *ms, FastPage *page);

// ---- fast/purge.cpp: giving back what is kept --------------------------------

// What has lain kept for the age limit goes back (and what is over the
// budget); FastTick calls it every kFastAgeCalls calls. A fast heap's
// instance always has its FastState.
void FastAge(MemService *ms);
// What has lain kept for the age limit goes back (the clock is read), and
// the free slots committed ahead that have lain idle as long.
void GiveBackAged(MemService *ms);
// The kept segments and spans alone.
void GiveBackAgedKept(MemService *ms);
// While this much is kept, every allocation looks at the clock: the first
// call after an idle time gives it back, whatever the countdown says.
constexpr uint32_t kWatchedKept = 1u << 20;
inline void FastTick(MemService *ms) {
    FastState *fast = ms->fast;
    if (--fast->countdown == 0)
        FastAge(ms);
    else if (fast->keptBytes >= kWatchedKept)
        GiveBackAgedKept(ms);
}
// Gives back everything kept (the system refused, or HeapCompact).
void GiveBackAllKept(MemService *ms);
uint32_t FastBudget(const MemService *ms);

// ---- fast/large.cpp: large blocks in spans ----------------------------------

// Resizes in place within the span's reservation; null when it cannot.
void *FastResizeLargeInPlace(MemService *ms, LargeBlockHeader *large, uint32_t newSize,
                             bool zero);
void ReleaseKeptSpan(MemService *ms, KeptSpan *span);
// The heap's end: its spans go back to the system.
void ReleaseSpans(MemService *ms, SegmentHeader *root);

}  // namespace mm
