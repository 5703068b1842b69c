/*
 * Builds operation sequences in memory before any clock starts, then runs them through TimeRuns,
 * so drawing random numbers costs the measurements nothing. The workload generators track which
 * slots are filled, or fill and empty them in whole rounds, so no allocation lands on a live
 * block. The scaling churn is kept as slots and sizes rather than operations, and its timing loop
 * turns each step into a free and an allocation.
 */
#include "workloads.h"

#include "timing.h"

#include <algorithm>
#include <numeric>

namespace zvsbench {

namespace {

// A small fixed generator: the sequences are the same on every run.
class Random {
  public:
    explicit Random(uint32_t seed) : state_(seed) {}
    uint32_t Next() {
        // The state must not start at zero, which shifts and xors would keep at zero for good.
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Both ends are included: Between(2, 16) adds a remainder by 15, 0 to 14, to 2.
    uint32_t Between(uint32_t low, uint32_t high) { return low + Next() % (high - low + 1); }

  private:
    uint32_t state_;
};

constexpr uint32_t kChurnBlocks = 500;
constexpr uint32_t kChurnRounds = 200;
const uint32_t kChurnSizes[] = {16, 24, 32, 48, 64};

Workload SmallChurn(bool lifo) {
    Workload w{lifo ? "small 16-64, LIFO free" : "small 16-64, random free", kChurnBlocks, {}};
    Random random(lifo ? 11 : 12);
    std::vector<uint32_t> order(kChurnBlocks);
    for (uint32_t size : kChurnSizes) {
        // Each round fills all 500 slots and then empties them, so the next can allocate into
        // every slot again; five sizes of 200 rounds make 1,000,000 operations.
        for (uint32_t round = 0; round < kChurnRounds; ++round) {
            for (uint32_t i = 0; i < kChurnBlocks; ++i) w.ops.push_back({OpKind::alloc, i, size});
            std::iota(order.begin(), order.end(), 0u);
            // Reversed, the last block made is the first freed; otherwise a Fisher-Yates shuffle
            // gives each round a new order.
            if (lifo)
                std::reverse(order.begin(), order.end());
            else
                for (uint32_t i = kChurnBlocks - 1; i > 0; --i)
                    std::swap(order[i], order[random.Next() % (i + 1)]);
            for (uint32_t i : order) w.ops.push_back({OpKind::free, i, 0});
        }
    }
    return w;
}

// A working set of up to 1000 blocks of 8 to 4096 bytes: each step frees a
// random slot's block or fills the slot.
Workload MixedSizes() {
    constexpr uint32_t kSlots = 1000, kSteps = 400000;
    Workload w{"mixed 8-4096, random", kSlots, {}};
    Random random(21);
    std::vector<bool> live(kSlots, false);
    for (uint32_t step = 0; step < kSteps; ++step) {
        const uint32_t slot = random.Next() % kSlots;
        if (live[slot])
            w.ops.push_back({OpKind::free, slot, 0});
        else
            w.ops.push_back({OpKind::alloc, slot, random.Between(8, 4096)});
        live[slot] = !live[slot];
    }
    for (uint32_t slot = 0; slot < kSlots; ++slot)
        if (live[slot]) w.ops.push_back({OpKind::free, slot, 0});
    return w;
}

// 64 blocks grown side by side from 16 bytes by 16 to 64 bytes a step, as a
// growing buffer is; then freed, five times over.
Workload GrowingResize() {
    constexpr uint32_t kSlots = 64, kSteps = 300, kRepeats = 5;
    Workload w{"growing resize", kSlots, {}};
    Random random(31);
    for (uint32_t repeat = 0; repeat < kRepeats; ++repeat) {
        std::vector<uint32_t> size(kSlots, 16);
        for (uint32_t slot = 0; slot < kSlots; ++slot) w.ops.push_back({OpKind::alloc, slot, 16});
        for (uint32_t step = 0; step < kSteps; ++step)
            for (uint32_t slot = 0; slot < kSlots; ++slot) {
                // A resize carries the whole new size, not the increase: after 300 steps a block
                // has between 16 + 300 * 16 = 4,816 and 16 + 300 * 64 = 19,216 bytes.
                size[slot] += random.Between(16, 64);
                w.ops.push_back({OpKind::resize, slot, size[slot]});
            }
        for (uint32_t slot = 0; slot < kSlots; ++slot) w.ops.push_back({OpKind::free, slot, 0});
    }
    return w;
}

// Up to 16 blocks of 100 KB, freed and allocated in random order.
Workload LargeBlocks() {
    constexpr uint32_t kSlots = 16, kSteps = 20000, kSize = 100 * 1024;
    Workload w{"large 100 KB", kSlots, {}};
    Random random(41);
    std::vector<bool> live(kSlots, false);
    for (uint32_t step = 0; step < kSteps; ++step) {
        const uint32_t slot = random.Next() % kSlots;
        w.ops.push_back({live[slot] ? OpKind::free : OpKind::alloc, slot, kSize});
        live[slot] = !live[slot];
    }
    for (uint32_t slot = 0; slot < kSlots; ++slot)
        if (live[slot]) w.ops.push_back({OpKind::free, slot, 0});
    return w;
}

}  // namespace

std::vector<Workload> MakeWorkloads() {
    return {SmallChurn(true), SmallChurn(false), MixedSizes(), GrowingResize(), LargeBlocks()};
}

// Slots 0 to live - 1 are the long-lived blocks, the 1,024 after them the young ones. live must
// not be zero, since a long-lived slot is picked as a remainder by it.
ScalingChurn MakeScalingChurn(uint32_t live) {
    ScalingChurn churn{live, {}, {}};
    Random random(51 + live);
    churn.fill.reserve(live);
    for (uint32_t i = 0; i < live; ++i) churn.fill.push_back(random.Between(2, 16) * 8);
    churn.steps.reserve(kScalingSteps + kScalingSteps / 8);
    for (uint32_t i = 0; i < kScalingSteps; ++i) {
        // Young slots are taken in turn, so the one reached was filled 1,024 steps ago and is the
        // oldest. During the first 1,024 steps they are still empty and the free does nothing.
        churn.steps.push_back({live + i % kYoungBlocks, random.Between(2, 16) * 8});
        if (i % 8 == 7) churn.steps.push_back({random.Next() % live, random.Between(2, 16) * 8});
    }
    return churn;
}

Timing TimeScalingChurn(Allocator &allocator, const ScalingChurn &churn, int runs) {
    return TimeRuns(allocator, churn.live + kYoungBlocks, runs,
                    [&](std::vector<void *> &blocks, uint32_t &failures) {
        // Filling is outside the clock, but an allocation that fails here still counts.
        for (uint32_t i = 0; i < churn.live; ++i)
            if (!Apply(allocator, blocks[i], OpKind::alloc, churn.fill[i])) ++failures;
        const double start = bench::Now();
        for (const auto &step : churn.steps) {
            void *&block = blocks[step.first];
            Apply(allocator, block, OpKind::free, 0);
            if (!Apply(allocator, block, OpKind::alloc, step.second)) ++failures;
        }
        const double seconds = bench::Now() - start;
        // The Timing's seconds field holds nanoseconds here, which TimeRuns merely compares for
        // the smallest. 450,000 steps are 900,000 operations, so 0.009 s gives 10.
        return seconds * 1e9 / (2.0 * static_cast<double>(churn.steps.size()));
    });
}

Timing TimeWorkload(Allocator &allocator, const Workload &workload, int runs) {
    return TimeRuns(allocator, workload.slots, runs,
                    [&](std::vector<void *> &blocks, uint32_t &failures) {
        const double start = bench::Now();
        for (const Op &op : workload.ops)
            if (!Apply(allocator, blocks[op.slot], op.kind, op.size)) ++failures;
        // Seconds for the whole sequence, not per operation.
        return bench::Now() - start;
    });
}

}  // namespace zvsbench
