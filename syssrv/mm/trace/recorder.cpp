// The trace file: a text header, then one record a call (a byte naming it,
// then LEB128 numbers), written through the recorder's buffer. The header's
// numbers have a fixed width so that the counts, known only at the end, are
// written over the zeros the header starts with.
#include "mm/trace/recorder.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mm {

namespace {

constexpr uint32_t kFirstSlots = 1024;
constexpr uint32_t kFirstIndex = 2048;  // twice the slots at most: probes stay short
constexpr uint32_t kLongestRecord = 1 + 5 + 5;  // a byte and two 32-bit numbers

void WriteAll(TraceRecorder *trace, const void *bytes, uint32_t length) {
    DWORD written = 0;
    WriteFile(trace->file, bytes, length, &written, nullptr);
}

void Flush(TraceRecorder *trace) {
    if (trace->buffered != 0) WriteAll(trace, trace->buffer, trace->buffered);
    trace->buffered = 0;
}

void PutNumber(TraceRecorder *trace, uint32_t value) {
    while (value >= 0x80) {
        trace->buffer[trace->buffered++] = static_cast<uint8_t>(value | 0x80);
        value >>= 7;
    }
    trace->buffer[trace->buffered++] = static_cast<uint8_t>(value);
}

void PutRecord(TraceRecorder *trace, char call, uint32_t slot, uint32_t size, bool sized) {
    if (trace->buffered + kLongestRecord > kTraceBufferBytes) Flush(trace);
    trace->buffer[trace->buffered++] = static_cast<uint8_t>(call);
    PutNumber(trace, slot);
    if (sized) PutNumber(trace, size);
}

// The format has no size 0; a request of 0 bytes gets the same smallest
// block as one of 1.
uint32_t TracedSize(uint32_t size) { return size == 0 ? 1 : size; }

// The header, with the counts so far. Every number has ten digits, so the
// header is as long at the end as it was at the start.
void WriteHeader(TraceRecorder *trace) {
    char program[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    program[length < sizeof program ? length : sizeof program - 1] = '\0';
    char header[MAX_PATH + 256];
    const int n = std::snprintf(header, sizeof header,
                                "ZVSTRACE 1\n"
                                "heap calls of %s, recorded by the memory service (HeapTrace)\n"
                                "slots %010u\n"
                                "allocs %010u resizes %010u frees %010u peak-live %010u\n"
                                "\n",
                                program, trace->slotCount, trace->allocs, trace->resizes,
                                trace->frees, trace->peakLive);
    if (n > 0) WriteAll(trace, header, static_cast<uint32_t>(n));
}

uint32_t IndexOf(const TraceRecorder *trace, uint32_t block) {
    return ((block >> 3) * 0x9E3779B1u) & trace->indexMask;
}

// The index position holding the block, or of the empty place where it
// would go.
uint32_t Find(const TraceRecorder *trace, uint32_t block) {
    uint32_t at = IndexOf(trace, block);
    while (trace->index[at] != 0 && trace->slotTable[trace->index[at] - 1].block != block)
        at = (at + 1) & trace->indexMask;
    return at;
}

bool GrowIndex(TraceRecorder *trace) {
    const uint32_t size = (trace->indexMask + 1) * 2;
    auto *index = static_cast<uint32_t *>(std::calloc(size, sizeof(uint32_t)));
    if (index == nullptr) return false;
    std::free(trace->index);
    trace->index = index;
    trace->indexMask = size - 1;
    for (uint32_t slot = 0; slot < trace->slotCount; ++slot)
        if (trace->slotTable[slot].block != 0)
            trace->index[Find(trace, trace->slotTable[slot].block)] = slot + 1;
    return true;
}

// A free slot for a block, the last one freed first; false when the table
// cannot grow.
bool TakeSlot(TraceRecorder *trace, uint32_t block, uint32_t heap, uint32_t *slot) {
    if (trace->freeSlot != 0) {
        *slot = trace->freeSlot - 1;
        trace->freeSlot = trace->slotTable[*slot].heap;
    } else {
        if (trace->slotCount == trace->slotCapacity) {
            const uint32_t capacity = trace->slotCapacity * 2;
            auto *table = static_cast<TraceSlot *>(
                std::realloc(trace->slotTable, capacity * sizeof(TraceSlot)));
            if (table == nullptr) return false;
            trace->slotTable = table;
            trace->slotCapacity = capacity;
        }
        if (trace->slotCount * 2 >= trace->indexMask + 1 && !GrowIndex(trace)) return false;
        *slot = trace->slotCount++;
    }
    trace->slotTable[*slot] = {block, heap};
    trace->index[Find(trace, block)] = *slot + 1;
    return true;
}

// Takes the block at index position `at` out of the index: the entries
// after it that probed past it move back (linear probing keeps no marks).
void Unindex(TraceRecorder *trace, uint32_t at) {
    trace->index[at] = 0;
    for (uint32_t next = (at + 1) & trace->indexMask; trace->index[next] != 0;
         next = (next + 1) & trace->indexMask) {
        const uint32_t home = IndexOf(trace, trace->slotTable[trace->index[next] - 1].block);
        // The entry may move to the hole when its home is not between the
        // hole and where it lies now (cyclically).
        const bool stays = at <= next ? (home > at && home <= next) : (home > at || home <= next);
        if (stays) continue;
        trace->index[at] = trace->index[next];
        trace->index[next] = 0;
        at = next;
    }
}

void ReleaseSlot(TraceRecorder *trace, uint32_t slot) {
    trace->slotTable[slot] = {0, trace->freeSlot};
    trace->freeSlot = slot + 1;
}

void Freed(TraceRecorder *trace, uint32_t at) {
    const uint32_t slot = trace->index[at] - 1;
    Unindex(trace, at);
    ReleaseSlot(trace, slot);
    PutRecord(trace, 'f', slot, 0, false);
    ++trace->frees;
    --trace->live;
}

}  // namespace

TraceRecorder *NewRecorder(void *file) {
    auto *trace = static_cast<TraceRecorder *>(std::calloc(1, sizeof(TraceRecorder)));
    if (trace == nullptr) return nullptr;
    trace->slotTable = static_cast<TraceSlot *>(std::malloc(kFirstSlots * sizeof(TraceSlot)));
    trace->index = static_cast<uint32_t *>(std::calloc(kFirstIndex, sizeof(uint32_t)));
    if (trace->slotTable == nullptr || trace->index == nullptr) {
        std::free(trace->slotTable);
        std::free(trace->index);
        std::free(trace);
        return nullptr;
    }
    trace->slotCapacity = kFirstSlots;
    trace->indexMask = kFirstIndex - 1;
    trace->file = file;
    WriteHeader(trace);
    return trace;
}

// A block that gets no slot (no memory to grow the table) is left out of
// the trace, and so are its resizes and its free: what is written still
// replays.
void RecordAlloc(TraceRecorder *trace, const void *block, uint32_t heap, uint32_t size) {
    uint32_t slot = 0;
    if (!TakeSlot(trace, Addr(block), heap, &slot)) return;
    PutRecord(trace, 'a', slot, TracedSize(size), true);
    ++trace->allocs;
    if (++trace->live > trace->peakLive) trace->peakLive = trace->live;
}

void RecordResize(TraceRecorder *trace, const void *before, const void *after, uint32_t heap,
                  uint32_t size) {
    const uint32_t at = Find(trace, Addr(before));
    if (trace->index[at] == 0) return RecordAlloc(trace, after, heap, size);
    const uint32_t slot = trace->index[at] - 1;
    if (after != before) {
        Unindex(trace, at);
        trace->slotTable[slot].block = Addr(after);
        trace->index[Find(trace, Addr(after))] = slot + 1;
    }
    PutRecord(trace, 'r', slot, TracedSize(size), true);
    ++trace->resizes;
}

void RecordFree(TraceRecorder *trace, const void *block) {
    if (block == nullptr) return;
    const uint32_t at = Find(trace, Addr(block));
    if (trace->index[at] != 0) Freed(trace, at);
}

void RecordHeapGone(TraceRecorder *trace, uint32_t heap) {
    for (uint32_t slot = 0; slot < trace->slotCount; ++slot) {
        const TraceSlot &s = trace->slotTable[slot];
        if (s.block != 0 && (heap == 0 || s.heap == heap)) Freed(trace, Find(trace, s.block));
    }
}

void CloseRecorder(TraceRecorder *trace) {
    RecordHeapGone(trace, 0);
    Flush(trace);
    if (SetFilePointer(trace->file, 0, nullptr, FILE_BEGIN) == 0) WriteHeader(trace);
    CloseHandle(trace->file);
    std::free(trace->slotTable);
    std::free(trace->index);
    std::free(trace);
}

}  // namespace mm
