/*
 * Builds the operation sequences in advance and replays them against an allocator under the clock.
 * An operation names a slot instead of an address, so one sequence serves every allocator, and
 * TimeWorkload keeps the table from slot to block. The generators track which slots are filled and
 * end with every slot freed. TimeWorkload relies on this, as its table is carried from one run to
 * the next.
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
    // The seed must not be 0: shifts and exclusive ors would then give 0 for ever.
    explicit Random(uint32_t seed) : state_(seed) {}
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Both ends are included: Between(8, 4096) adds a remainder of 0 to 4088 to 8. The high end
    // must not be below the low one.
    uint32_t Between(uint32_t low, uint32_t high) { return low + Next() % (high - low + 1); }

  private:
    uint32_t state_;
};

constexpr uint32_t kChurnBlocks = 500;
constexpr uint32_t kChurnRounds = 200;
const uint32_t kChurnSizes[] = {16, 24, 32, 48, 64};

// Each round fills all 500 slots and empties them again. Five sizes, 200 rounds and two operations
// per block make 1,000,000 operations.
Workload SmallChurn(bool lifo) {
    Workload w{lifo ? "small 16-64, LIFO free" : "small 16-64, random free", kChurnBlocks, {}};
    Random random(lifo ? 11 : 12);
    std::vector<uint32_t> order(kChurnBlocks);
    for (uint32_t size : kChurnSizes) {
        for (uint32_t round = 0; round < kChurnRounds; ++round) {
            for (uint32_t i = 0; i < kChurnBlocks; ++i) w.ops.push_back({OpKind::alloc, i, size});
            std::iota(order.begin(), order.end(), 0u);
            // LIFO frees slot 499 first and slot 0 last. Otherwise each place from 499 down to 1
            // is swapped with a random place not above it, which shuffles the order without losing
            // or repeating a slot.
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
    // Mirrors the slots as the replay will see them, so that a filled slot is not allocated again
    // and an empty one is not freed.
    std::vector<bool> live(kSlots, false);
    for (uint32_t step = 0; step < kSteps; ++step) {
        const uint32_t slot = random.Next() % kSlots;
        if (live[slot])
            w.ops.push_back({OpKind::free, slot, 0});
        else
            w.ops.push_back({OpKind::alloc, slot, random.Between(8, 4096)});
        live[slot] = !live[slot];
    }
    // The general heap outlives a run, so blocks left here would pile up in it.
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
                // Sizes only grow. After 300 steps a block has at most 16 + 300 * 64 = 19216
                // bytes.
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
        // The size is set for a free as well, where the replay does not read it.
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

Timing TimeWorkload(Allocator &allocator, const Workload &workload, int runs) {
    // The start value is larger than any real time, so the first completed run replaces it. If the
    // first Begin fails, it is returned as it is, with failures at 1.
    Timing timing{1e30, 0};
    std::vector<void *> blocks(workload.slots, nullptr);
    for (int run = 0; run < runs; ++run) {
        if (!allocator.Begin()) {
            timing.failures = 1;
            return timing;
        }
        uint32_t failures = 0;
        // The clock starts after Begin and stops before End, which keeps making and destroying the
        // heap out of the figure.
        const double start = bench::Now();
        for (const Op &op : workload.ops) {
            void *&block = blocks[op.slot];
            switch (op.kind) {
            case OpKind::alloc:
                // The write takes four bytes, and the smallest block in the workloads has eight.
                block = allocator.Alloc(op.size);
                // One write per block, as any user of it makes.
                if (block != nullptr)
                    *static_cast<volatile uint32_t *>(block) = op.size;
                else
                    ++failures;
                break;
            case OpKind::free:
                // A slot is null here when its allocation failed, which has already been counted.
                if (block != nullptr) allocator.Free(block);
                block = nullptr;
                break;
            case OpKind::resize:
                if (block != nullptr) {
                    // A failed resize keeps the old pointer, so the block is still freed later on.
                    void *moved = allocator.Resize(block, op.size);
                    if (moved != nullptr)
                        block = moved;
                    else
                        ++failures;
                }
                break;
            }
        }
        const double seconds = bench::Now() - start;
        allocator.End();
        // The time is the best of the runs, but the failures add up, so one bad run is not hidden
        // by a good one.
        timing.seconds = std::min(timing.seconds, seconds);
        timing.failures += failures;
    }
    return timing;
}

}  // namespace zvsbench
