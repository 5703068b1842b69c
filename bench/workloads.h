// The operation sequences the benchmark times. Each is generated once from
// a fixed seed, so every allocator runs exactly the same sequence, and each
// ends with every block freed.
#pragma once

#include "allocators.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zvsbench {

enum class OpKind : uint8_t { alloc, free, resize };

struct Op {
    OpKind kind;
    uint32_t slot;  // which of the sequence's live blocks
    uint32_t size;  // bytes for alloc and resize
};

struct Workload {
    std::string name;
    uint32_t slots;
    std::vector<Op> ops;
};

std::vector<Workload> MakeWorkloads();

struct Timing {
    double seconds;     // the best of the runs
    uint32_t failures;  // operations that got no block
};

// Runs the sequence `runs` times, each on a fresh heap of the allocator.
Timing TimeWorkload(Allocator &allocator, const Workload &workload, int runs);

}  // namespace zvsbench
