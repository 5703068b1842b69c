// Counts of the system calls behind the library's memory: VirtualAlloc and
// VirtualFree as zvssn31.dll makes them, through its import table.
#pragma once

#include <cstdint>

namespace zvsbench {

struct SystemCalls {
    uint64_t allocs;
    uint64_t frees;
};

// Starts counting for the rest of the run; false when the calls cannot be
// counted (the counts then stay 0).
bool CountSystemCalls();
SystemCalls SystemCallsSoFar();

}  // namespace zvsbench
