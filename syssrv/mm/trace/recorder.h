// The state of an instance that records its heaps' calls: the file, the
// buffer the records go through, and the table of slots the trace names
// blocks by. Every live block of the trace has a slot; a freed slot is the
// next one given out, so the slot count stays the peak of live blocks.
#pragma once

#include "mm/mm.h"

namespace mm {

struct TraceSlot {
    uint32_t block;  // the caller's pointer; 0 while the slot is free
    uint32_t heap;   // the block's heap (its root) or, while free, the next free slot + 1
};

constexpr uint32_t kTraceBufferBytes = 64 * 1024;

struct TraceRecorder {
    // The first field: the instance's slots while it records, those it had
    // with the calls that are recorded replaced.
    MemServiceSlots slots;
    const MemServiceSlots *inner;  // the slots the recording ones call
    void *file;                    // the HANDLE written to
    uint32_t allocs, resizes, frees;
    uint32_t live, peakLive;
    TraceSlot *slotTable;          // slotCount used of slotCapacity
    uint32_t slotCount, slotCapacity;
    uint32_t freeSlot;             // the first free slot + 1; 0: none
    uint32_t *index;               // slot + 1 by block address, open addressing; 0: empty
    uint32_t indexMask;            // its size - 1 (a power of two)
    uint32_t buffered;
    uint8_t buffer[kTraceBufferBytes];
};

// A recorder for the file (its header written with zero counts), or null
// when there is no memory for one.
TraceRecorder *NewRecorder(void *file);
// The records. A block the trace does not know is not recorded by a free
// (it was not this trace's) and becomes an allocation on a resize.
void RecordAlloc(TraceRecorder *trace, const void *block, uint32_t heap, uint32_t size);
void RecordResize(TraceRecorder *trace, const void *before, const void *after, uint32_t heap,
                  uint32_t size);
void RecordFree(TraceRecorder *trace, const void *block);
// Frees of every block of the heap (0: of every block).
void RecordHeapGone(TraceRecorder *trace, uint32_t heap);
// Writes the rest and the header's counts, closes the file and frees the
// recorder.
void CloseRecorder(TraceRecorder *trace);

}  // namespace mm
