// The process's memory as the benchmark's children read it.
#pragma once

#include <cstddef>

namespace zvsbench {

// The peak working set so far (GetProcessMemoryInfo).
size_t PeakWorkingSet();
// The bytes of private memory committed now: every committed page the
// process allocated itself, whether it was touched or not, which is what
// an allocator holds on to (a walk over the address space).
size_t CommittedBytes();

}  // namespace zvsbench
