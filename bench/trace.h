// A recorded allocation trace (bench/traces/README.md gives the format):
// every call an interpreter made of its allocator, replayed on a table of
// block pointers indexed by slot.
#pragma once

#include "allocators.h"
#include "workloads.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zvsbench {

struct TraceOp {
    uint32_t slotAndKind;  // slot in the low 30 bits, OpKind in the top 2
    uint32_t size;         // bytes for alloc and resize
};

struct Trace {
    std::string name;
    uint32_t slots = 0;
    uint32_t allocs = 0, resizes = 0, frees = 0;
    uint32_t peakLive = 0;  // as its header says
    std::vector<TraceOp> ops;
};

// Reads a version-1 trace; false (with a message on stderr) when the file
// cannot be read or is not one.
bool LoadTrace(const std::string &path, Trace &trace);

// Replays the trace `runs` times, each on a fresh heap of the allocator,
// writing each block's first word after an allocation or resize as an
// interpreter would; the best time. `table` holds a slot for each of the
// trace's (the caller's, so that it is in memory before anything is
// measured); `last` runs after the last replay's blocks are freed, before
// the heap's end.
Timing ReplayTrace(Allocator &allocator, const Trace &trace, int runs,
                   std::vector<void *> &table, const std::function<void()> &last);

}  // namespace zvsbench
