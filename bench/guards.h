// The cost of the guard modes: the same sequences on heaps with guard pages
// against the same heap without.
#pragma once

#include "workloads.h"

namespace zvsbench {

// Prints milliseconds per sequence for each guard mode and the ratios to
// the unguarded heap; false when a block was refused.
bool TimeGuardModes(const std::vector<Workload> &workloads, int runs);

}  // namespace zvsbench
