// The operation sequences the benchmark times. Each is generated once from
// a fixed seed, so every allocator runs exactly the same sequence, and each
// ends with every block freed.
#pragma once

#include "allocators.h"

#include <cstdint>
#include <string>
#include <utility>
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


// One operation on a slot of block pointers, with the one write to a new
// block that any user of it makes; false when it got no block.
inline bool Apply(Allocator &allocator, void *&block, OpKind kind, uint32_t size) {
    switch (kind) {
    case OpKind::alloc:
        block = allocator.Alloc(size);
        break;
    case OpKind::free:
        if (block != nullptr) allocator.Free(block);
        block = nullptr;
        return true;
    case OpKind::resize: {
        void *moved = block != nullptr ? allocator.Resize(block, size) : nullptr;
        if (moved == nullptr) return false;
        block = moved;
        break;
    }
    }
    if (block == nullptr) return false;
    *static_cast<volatile uint32_t *>(block) = size;
    return true;
}

// Runs `run(blocks)` `runs` times, each on a fresh heap of the allocator
// with every slot of `blocks` empty; `run` returns its seconds and counts
// its failures. Blocks it leaves are freed after it, untimed; after the
// last run's are, `last()` sees the heap before its end.
template <typename Run, typename Last>
Timing TimeRuns(Allocator &allocator, std::vector<void *> &blocks, int runs, Run run, Last last) {
    Timing timing{1e30, 0};
    for (int r = 0; r < runs; ++r) {
        if (!allocator.Begin()) {
            timing.failures = 1;
            return timing;
        }
        uint32_t failures = 0;
        const double seconds = run(blocks, failures);
        for (void *&block : blocks) Apply(allocator, block, OpKind::free, 0);
        if (r + 1 == runs) last();
        allocator.End();
        if (seconds < timing.seconds) timing.seconds = seconds;
        timing.failures += failures;
    }
    return timing;
}

template <typename Run>
Timing TimeRuns(Allocator &allocator, uint32_t slots, int runs, Run run) {
    std::vector<void *> blocks(slots, nullptr);
    return TimeRuns(allocator, blocks, runs, run, [] {});
}

// The scaling churn: `live` long-lived blocks of 16 to 128 bytes made
// first; then steps that each free the oldest of 1,024 young blocks and
// make a new one, and every 8th step also replaces a random long-lived
// block, as an interpreter's heap lives: most blocks die young, the old
// ones now and then. Only the steps are timed.
constexpr uint32_t kScalingSteps = 400000;
constexpr uint32_t kYoungBlocks = 1024;
struct ScalingChurn {
    uint32_t live;
    std::vector<uint32_t> fill;                          // sizes of the long-lived blocks
    std::vector<std::pair<uint32_t, uint32_t>> steps;  // slot to free and fill again, new size
};
ScalingChurn MakeScalingChurn(uint32_t live);
// Nanoseconds per operation (a free or an allocation) of the steps, best
// of the runs, each on a fresh heap.
Timing TimeScalingChurn(Allocator &allocator, const ScalingChurn &churn, int runs);

}  // namespace zvsbench
