// Guard pages: guarded blocks, the ranges their slots are carved from, the
// quarantine, the sampled pool, the fault report and the leak report.
//
// Map of the structures:
//
//   GuardState        one per instance that has ever had a guard or leak
//                     setting (MemService::guard; calloc'ed; the instance
//                     then answers through the guarded slots): the defaults,
//                     one HeapGuardSetting per heap that has a setting, the
//                     instance's ranges, its quarantine and its sampled-pool
//                     count. While it holds any slot it is on the process's
//                     list that the fault handler reads (guard/fault.cpp).
//   GuardRange        kRangePages pages of address space reserved at once;
//                     page 0 is never handed out, so that every slot has a
//                     no-access page before it. Its page map names the slot
//                     of every page; its records live beside it in the C
//                     runtime's memory, out of reach of a stray write.
//   GuardSlot         one run of pages: the data pages (committed while the
//                     block lives) and one trailing page that is never
//                     committed. Seen from the caller's pointer the block
//                     inside has a large block's shape (type 0xBB at p - 8,
//                     its heap at p - 4), but nothing the library needs about
//                     it is read from there: its record holds its size, heap
//                     and pages, and a live block's record is on its heap's
//                     list of guarded blocks (HeapGuardSetting::blocks), not
//                     on the heap's large-block list, whose links lie in
//                     memory a caller can write. Walks, figures and queries
//                     add these blocks as large blocks.
//
// Invariants:
//   - a page of a range is accessible only while it is a data page of a
//     live slot; every run ends with its own never-committed page, so the
//     page before a run is never a data page of another one;
//   - a quarantined slot's data pages are no-access; its record keeps the
//     block's figures and both stacks for the report;
//   - a live slot is on exactly one heap's list of guarded blocks, the one
//     its record names; a quarantined or free one is on none;
//   - GuardState::slots counts the live and quarantined slots of all its
//     ranges; sampledSlots those of them placed by sampling.
#pragma once

#include "mm/mm.h"

#include <cstdint>

namespace mm {

constexpr uint32_t kGuardPageBytes = 4096;
constexpr uint32_t kRangePages = 1024;         // 4 MB of address space a range
constexpr uint32_t kMaxRanges = 64;            // at most 256 MB an instance
constexpr uint32_t kSlotsPerRange = kRangePages / 2;  // a slot is at least 2 pages
constexpr uint32_t kQuarantineBlocks = 256;    // freed guarded blocks kept no-access
constexpr uint32_t kQuarantinePages = 2048;    // ... holding at most 8 MB of pages
constexpr uint32_t kSampledPoolSlots = 128;    // sampled slots alive or quarantined
constexpr uint32_t kIdlePages = 1024;          // committed pages kept for reuse (4 MB)
constexpr uint16_t kDefaultSampleEvery = 1000;
constexpr uint32_t kStackFrames = 6;           // return addresses kept per event
constexpr uint32_t kSlotHeapName = 32;         // heap name kept, terminator included
constexpr uint8_t kSlackByte = 0xFD;           // the bytes of a slot beyond its block
// Before mode: only the 8-byte header view is in front of the block, at the
// start of its first page, so that any write in front of it faults.
constexpr uint32_t kBeforeOffset = 8;

enum GuardModeValue : uint16_t {
    kGuardOff = MM_GUARD_OFF,
    kGuardAfter = MM_GUARD_AFTER,
    kGuardBefore = MM_GUARD_BEFORE,
    kGuardSample = MM_GUARD_SAMPLE,
};

struct StackTrace {
    uint32_t count;
    uint32_t frames[kStackFrames];
};
static_assert(sizeof(StackTrace) == 4 + 4 * kStackFrames);
// Page numbers and record numbers + 1 are kept in 16 bits.
static_assert(kRangePages <= 0xFFFF && kSlotsPerRange < 0xFFFF);

enum class SlotState : uint8_t { free, live, quarantined };

struct GuardRange;

struct GuardSlot {
    uint32_t block;      // the caller's pointer
    uint32_t size;       // the block's size (BlkSize)
    uint32_t heap;       // its heap's root
    uint16_t firstPage;  // the first data page, an index into the range
    uint16_t dataPages;
    uint16_t nextFree;   // free records: the next one + 1 (0 ends)
    SlotState state;
    uint8_t before;      // placed right after a no-access page
    uint8_t sampled;     // counts in the sampled pool
    uint8_t unused[3];
    StackTrace allocated;
    StackTrace freed;
    char heapName[kSlotHeapName];
    // A live slot: its heap's list of guarded blocks, newest first.
    GuardSlot *heapNext;
    GuardSlot *heapPrev;
    GuardRange *range;   // the range the record lives in
};
static_assert(offsetof(GuardSlot, allocated) == 24 &&
              sizeof(GuardSlot) == 24 + 2 * 28 + 32 + 12);

struct GuardRange {
    GuardRange *next;
    uint32_t base;       // reserved address of page 0
    uint32_t slots;      // live and quarantined slots in it
    uint16_t freePages;
    uint16_t rover;      // where the next search for free pages starts
    uint16_t freeRecords;  // first free record + 1 (0: none)
    uint16_t pageSlot[kRangePages];  // record + 1 of every page's slot, 0 free
    uint8_t committed[kRangePages];  // 1: committed (accessible only in a live slot)
    GuardSlot records[kSlotsPerRange];
};

struct HeapGuardSetting {
    HeapGuardSetting *next;
    uint32_t heap;       // root
    uint16_t mode;       // MM_GUARD_*
    uint16_t every;      // sampled mode: one in about this many
    uint16_t leaks;      // 1: leak report when the heap goes
    uint32_t countdown;  // sampled mode: allocations until the next guarded one
    GuardSlot *blocks;   // the heap's live guarded blocks, newest first
};

struct QuarantineEntry {
    GuardRange *range;
    uint32_t record;
};

struct GuardState {
    GuardState *nextWatched;  // the process's list of states holding slots
    bool watched;
    uint16_t defaultMode;
    uint16_t defaultEvery;
    uint16_t defaultLeaks;
    uint32_t random;          // the sampler's generator
    HeapGuardSetting *heaps;
    GuardRange *ranges;
    uint32_t rangeCount;
    uint32_t slots;           // live and quarantined, all ranges
    uint32_t sampledSlots;
    uint32_t idlePages;       // committed pages in no live or quarantined slot
    StackTrace destroyed;     // the caller's stack of the HeapDestroy under way
    QuarantineEntry quarantine[kQuarantineBlocks];  // a ring, oldest at head
    uint32_t quarantineHead;
    uint32_t quarantineCount;
    uint32_t quarantinePages;
};

// ---- guard/settings.cpp: settings, parameters 5 to 7, registry values -----

// The instance's guard state, made on first need; null when the C runtime
// refuses it.
GuardState *GuardStateOf(MemService *ms);
// The setting of a heap, or null when it has none (all off).
HeapGuardSetting *SettingOf(const GuardState *guard, const SegmentHeader *heap);
// HeapGetSetParam for parameters 5 to 7 (root null: the default only).
uint32_t GuardParam(MemService *ms, uint32_t parameter, uint32_t value, bool read,
                    bool toDefault, SegmentHeader *root);
// The registry values HeapGuard and HeapLeaks as the instance's defaults.
void ReadGuardDefaults(MemService *ms);
// A new heap takes the instance's defaults.
void GuardHeapCreated(MemService *ms, SegmentHeader *root);
void ForgetHeapSetting(GuardState *guard, const SegmentHeader *root);

// ---- guard/pages.cpp: ranges and slots ------------------------------------

// A slot of `dataPages` committed pages and one never-committed page after
// them; null when no range can hold it.
GuardSlot *TakeSlot(GuardState *guard, uint32_t dataPages, GuardRange **range);
uint32_t SlotDataStart(const GuardRange *range, const GuardSlot *slot);
// A live slot's data pages become no-access (quarantined).
void CloseSlot(GuardRange *range, GuardSlot *slot);
// A quarantined or live slot's pages become free for reuse; an emptied
// range goes back to the system unless it is the instance's last.
void ReturnSlot(GuardState *guard, GuardRange *range, GuardSlot *slot);
// The range holding the address, or null.
GuardRange *RangeHolding(const GuardState *guard, uint32_t address);
// The live slot whose block is exactly this pointer, or null.
GuardSlot *LiveSlotOf(const GuardState *guard, uint32_t block, GuardRange **range);
// Every range given back (the instance's end).
void ReleaseAllRanges(GuardState *guard);

// ---- guard/quarantine.cpp: the quarantine and the sampled pool ------------

// A freed slot, already no-access, waits; the oldest ones leave while the
// quarantine holds more than its bounds.
void Quarantine(GuardState *guard, GuardRange *range, GuardSlot *slot);
// True when a sampled slot may be placed: the pool has room, or room was
// made by letting its own quarantined slots go (the oldest first).
bool SampledPoolHasRoom(GuardState *guard);

// ---- guard/blocks.cpp: guarded blocks -------------------------------------

// A guarded block when the heap's setting asks for one (its pages hold
// zeros, as a zero request asks), else null.
void *AllocGuarded(MemService *ms, SegmentHeader *heap, uint32_t size);
// The live guarded block that starts at this pointer, or null.
GuardSlot *GuardedBlockAt(const MemService *ms, const void *block);
// A live guarded block freed: off its heap's list, its header and slack
// checked (a written header is put right before anything is reported), its
// pages no-access, into the quarantine. The stack of the free is the
// slot's `freed` already.
void FreeGuardedBlock(MemService *ms, GuardSlot *slot);
// BlkResize (and BlkResizeEx) of a guarded block, always into a new guarded
// slot; *handled false when the block is not guarded (nor a freed one).
void *ResizeGuarded(MemService *ms, void *block, uint32_t newSize, uint32_t flags,
                    bool *handled);
// True, after reporting the message with `reported`, when the pointer lies
// in a guard range but not at a live guarded block (one freed already, say):
// the header in front of it may be on no-access pages and is not read.
bool RefuseUnreadableGuarded(MemService *ms, const void *block, const char *message,
                             const void *reported);
// What the walks, figures and queries of a heap add for its guarded blocks:
// each is shown as a large block (BLK_LARGE, its size) to the procedure,
// newest first; false when the procedure stopped the walk.
bool WalkGuardedBlocks(MemService *ms, SegmentHeader *root, HeapWalkProc proc,
                       uint32_t parameter);
// The count and payload bytes of a heap's guarded blocks.
uint32_t GuardedBlockBytes(const MemService *ms, const SegmentHeader *root, uint32_t *count);
// True when the address lies inside a live guarded block's pages of the heap.
bool GuardedBlockHolds(const MemService *ms, const SegmentHeader *root, uint32_t address);
// Before a heap is destroyed: its leak report, then its guarded blocks go to
// the quarantine and its setting is forgotten.
void GuardHeapDestroyed(MemService *ms, SegmentHeader *root);
// At the instance's end: the leak reports of the heaps left alive (before
// its own two heaps go), and afterwards every slot and range given back.
void GuardInstanceEnding(MemService *ms);
void EndGuarding(MemService *ms);

// ---- guard/slots.cpp: the slots of an instance with guard pages -----------
//
// A caller's stack is taken inside these slots and the guard code below
// them, which keep frame pointers (see the build): CaptureStackBackTrace
// follows that chain, and the allocator proper, compiled without, may hold
// anything in the register. The exported functions jump straight to a slot.

uint32_t ORVAPI GuardedHeapDestroySlot(void *self, HeapHandle heap);
void *ORVAPI GuardedBlkAllocSlot(void *self, HeapHandle heap, uint32_t size, uint32_t flags);
uint32_t ORVAPI GuardedBlkSizeSlot(void *self, void *block);
void *ORVAPI GuardedBlkResizeSlot(void *self, void *block, uint32_t newSize, uint32_t flags);
uint32_t ORVAPI GuardedBlkFreeSlot(void *self, void *block);
HeapHandle ORVAPI GuardedHeapFromBlkSlot(void *self, void *block);
void *ORVAPI GuardedBlkResizeExSlot(void *self, HeapHandle heap, void *block, uint32_t newSize,
                                    uint32_t oldSize, uint32_t flags);
uint32_t ORVAPI GuardedBlkFreeExSlot(void *self, HeapHandle heap, void *block, uint32_t size);
// service.cpp: the instance answers through these from now on.
void UseGuardedSlots(MemService *ms);

// ---- guard/fault.cpp: the process's guard list and its fault handler ------

// A state that holds slots is watched by the fault handler, installed while
// any state is watched.
void WatchGuards(GuardState *guard);
void UnwatchGuards(GuardState *guard);
// The library is being unloaded by its host: the handler goes, since its
// code goes with the library; the guarded pages stay the host's leak.
void StopWatchingGuards();

enum class FaultKind { overflow, underflow, useAfterFree };
// The report of a bad access to a guarded block: the kind and `found` (""
// for a fault, or how a written byte was found) on the first line; the
// faulting instruction when there is one (0: none); the stacks of the
// allocation and, for a freed block, of the free.
void WriteBlockReport(const GuardSlot *slot, FaultKind kind, const char *found,
                      uint32_t address, uint32_t instruction, bool withFree);

// ---- guard/diagnostics.cpp: report lines and stacks -----------------------

// The caller's return addresses, without the frames of this library.
void CaptureStack(StackTrace *trace);
// Appends " MODULE+0xOFFSET (0xADDRESS)" for every frame to the text
// (bounded by size): ADDRESS is the frame at the module's preferred image
// base, as addr2line and the module's map file count.
void AppendStack(char *text, uint32_t size, const StackTrace *trace);
// The same for one code address.
void AppendFrame(char *text, uint32_t size, uint32_t address);
// Appends formatted text at the end of a bounded buffer.
void AppendText(char *text, uint32_t size, const char *format, ...);
// Writes the text to the debugger output and the process's standard error.
void WriteDiagnostic(const char *text);

// ---- guard/leaks.cpp: the leak report -------------------------------------

// Every block still used in the heap, then the closing line.
void LeakReport(MemService *ms, SegmentHeader *root);

}  // namespace mm
