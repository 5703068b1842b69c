// The sampled mode: about one allocation in N is guarded, never more than
// the pool's 128 blocks at a time, and a sampled allocation the pool has no
// room for is an ordinary block.
#include "mm/guard_test.h"

using namespace mmtest;

namespace {

constexpr uint32_t kPoolSlots = 128;

// A seeded run of allocations of 1 to 2000 bytes, each freed a while later
// (at most 40 alive); the number of them that were guarded.
uint32_t GuardedInARun(const Instance &mm, HeapHandle heap, uint32_t allocations, uint32_t seed) {
    uint32_t state = seed;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    std::vector<void *> live;
    uint32_t guarded = 0;
    for (uint32_t i = 0; i < allocations; ++i) {
        void *p = mm.Alloc(heap, 1 + (next() >> 8) % 2000);
        if (p == nullptr) return 0;
        guarded += IsGuarded(p) ? 1 : 0;
        live.push_back(p);
        if (live.size() > 40) {
            const size_t j = (next() >> 8) % live.size();
            mm.Free(live[j]);
            live[j] = live.back();
            live.pop_back();
        }
    }
    for (void *p : live) mm.Free(p);
    return guarded;
}

}  // namespace

TEST(MemGuardSampling, AboutOneAllocationInNIsGuarded) {
    struct Case { uint32_t every, allocations, least, most; };
    // The gaps are drawn from 1 to 2N - 1: the counts stay well within 30%
    // of allocations / N.
    const Case cases[] = {{20, 6000, 210, 390}, {100, 20000, 140, 260}, {1000, 100000, 70, 130},
                          {0, 500, 500, 500},   {1, 500, 500, 500}};
    for (const Case &c : cases) {
        SCOPED_TRACE("one in " + std::to_string(c.every));
        Instance mm;
        ErrorRecorder errors(mm);
        HeapHandle h = GuardedHeap(mm, "sampled", MM_GUARD_SAMPLE, c.every);
        const uint32_t guarded = GuardedInARun(mm, h, c.allocations, 0xC0FFEEu + c.every);
        std::printf("one in %u: %u of %u allocations guarded\n", c.every, guarded, c.allocations);
        EXPECT_GE(guarded, c.least);
        EXPECT_LE(guarded, c.most);
        EXPECT_TRUE(errors.reports().empty()) << Describe(errors.reports());
    }
}

TEST(MemGuardSampling, ThePoolHoldsAtMost128SampledBlocks) {
    Instance mm;
    ErrorRecorder errors(mm);
    HeapHandle h = GuardedHeap(mm, "pooled", MM_GUARD_SAMPLE, 1);
    std::vector<void *> guarded, plain;
    for (uint32_t i = 0; i < 300; ++i) {
        void *p = mm.Alloc(h, 48);
        ASSERT_NE(nullptr, p);
        (IsGuarded(p) ? guarded : plain).push_back(p);
    }
    EXPECT_EQ(kPoolSlots, guarded.size()) << "a full pool leaves the rest unguarded";
    EXPECT_EQ(48u, mm.Size(plain.front())) << "an ordinary block of the heap";
    EXPECT_EQ(HeaderOf(plain.front())->type, BLK_USED);

    // Freed sampled blocks wait in the quarantine, still in the pool; a new
    // sample lets the oldest of them go, so as many are guarded again.
    for (int i = 0; i < 10; ++i) {
        mm.Free(guarded.back());
        guarded.pop_back();
    }
    uint32_t again = 0;
    for (uint32_t i = 0; i < 20; ++i) {
        void *p = mm.Alloc(h, 48);
        again += IsGuarded(p) ? 1 : 0;
        plain.push_back(p);
    }
    EXPECT_EQ(10u, again);
    // Another heap of the instance samples from the same pool.
    HeapHandle other = GuardedHeap(mm, "other", MM_GUARD_SAMPLE, 1);
    void *q = mm.Alloc(other, 48);
    EXPECT_FALSE(IsGuarded(q));
    mm.Free(q);
    for (void *p : guarded) mm.Free(p);
    for (void *p : plain) mm.Free(p);
    EXPECT_TRUE(errors.reports().empty()) << Describe(errors.reports());
}

TEST(MemGuardSampling, ASampledBlockResizedStaysGuardedInItsPoolPlace) {
    Instance mm;
    ErrorRecorder errors(mm);
    HeapHandle h = GuardedHeap(mm, "pooled", MM_GUARD_SAMPLE, 1);
    std::vector<void *> guarded;
    for (uint32_t i = 0; i < kPoolSlots; ++i) guarded.push_back(mm.Alloc(h, 16));
    ASSERT_TRUE(IsGuarded(guarded.back()));
    void *extra = mm.Alloc(h, 16);
    EXPECT_FALSE(IsGuarded(extra)) << "the pool is full";
    for (void *&p : guarded) {
        p = mm.Resize(p, 200);
        ASSERT_NE(nullptr, p);
        EXPECT_TRUE(IsGuarded(p));
    }
    for (void *p : guarded) mm.Free(p);
    mm.Free(extra);
    EXPECT_TRUE(errors.reports().empty()) << Describe(errors.reports());
}
