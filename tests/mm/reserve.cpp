// The reserve of released regions (heap parameter 4): off by default; above
// 0, regions a heap gives back are kept per size up to that many, handed
// zero-filled to the next segment or large block of their size, and
// released when the instance ends.
#include "mm/mm_test.h"

using namespace mmtest;

namespace {

constexpr uint32_t kDedicated = 40000;  // one dedicated 64 KB segment each

uint32_t Reserve(const Instance &mm, uint32_t flags, HeapHandle heap = 0) {
    return mm.Param(MMPARAM_RESERVE, 0, flags | MMPARAM_READ, heap);
}

}  // namespace

TEST(MemReserve, IsOffByDefaultAndSetLikeTheOtherParameters) {
    Instance mm;
    const HeapHandle before = mm.Create("before");
    EXPECT_EQ(0u, Reserve(mm, MMPARAM_DEFAULT));
    EXPECT_EQ(0u, Reserve(mm, MMPARAM_HEAP, HEAP_GENERAL));
    EXPECT_EQ(0u, Root(before)->reserved);

    // Off: an emptied segment goes back to the system at once.
    void *a = mm.Alloc(before, kDedicated);
    ASSERT_NE(nullptr, a);
    SegmentHeader *segment = SegmentOf(a);
    mm.Free(a);
    EXPECT_TRUE(Released(segment));

    EXPECT_EQ(0u, mm.Param(MMPARAM_RESERVE, 16, MMPARAM_DEFAULT, 0));
    EXPECT_EQ(16u, Reserve(mm, MMPARAM_DEFAULT));
    EXPECT_EQ(0u, Reserve(mm, MMPARAM_HEAP, before)) << "a default is for heaps made later";
    const HeapHandle after = mm.Create("after");
    EXPECT_EQ(16u, Reserve(mm, MMPARAM_HEAP, after));
    EXPECT_EQ(16u, Root(after)->reserved);

    mm.Param(MMPARAM_RESERVE, 3, MMPARAM_HEAP, before);
    EXPECT_EQ(3u, Reserve(mm, MMPARAM_HEAP, before));
    mm.Param(MMPARAM_RESERVE, 0x10005, MMPARAM_ALL, 0);
    for (HeapHandle h : {mm.InternalHeap(), mm.GeneralHeap(), before, after})
        EXPECT_EQ(5u, Reserve(mm, MMPARAM_HEAP, h)) << "every heap, as a 16-bit value";
    EXPECT_EQ(16u, Reserve(mm, MMPARAM_DEFAULT));
    EXPECT_EQ(0u, mm.Param(MMPARAM_RESERVE, 0, MMPARAM_ALL | MMPARAM_READ, 0));
}

TEST(MemReserve, KeepsUpToItsCountPerSizeAndHandsThemOutZeroFilled) {
    Instance mm;
    ErrorRecorder errors(mm);
    const HeapHandle h = mm.Create("kept");
    mm.Param(MMPARAM_RESERVE, 2, MMPARAM_HEAP, h);
    std::vector<void *> blocks;
    std::vector<SegmentHeader *> segments;
    for (int i = 0; i < 4; ++i) {
        blocks.push_back(mm.Alloc(h, kDedicated));
        ASSERT_NE(nullptr, blocks.back());
        segments.push_back(SegmentOf(blocks.back()));
        FillSeq(blocks.back(), kDedicated, static_cast<uint8_t>(i));
    }
    const uint32_t total = mm.Info(h, HEAPINFO_TOTAL_BYTES);
    for (void *block : blocks) mm.Free(block);

    // The segments left the heap as without a reserve; two regions stay.
    EXPECT_EQ(1u, Ordinary(h).size());
    EXPECT_EQ(total - 4 * 65535, mm.Info(h, HEAPINFO_TOTAL_BYTES));
    EXPECT_EQ(1u, Walk(mm, h).size());
    EXPECT_TRUE(Committed(segments[0]));
    EXPECT_TRUE(Committed(segments[1]));
    EXPECT_TRUE(Released(segments[2])) << "beyond the count";
    EXPECT_TRUE(Released(segments[3]));

    // Another size does not take them: a 4 KB segment is a new region.
    void *filler = mm.Alloc(h, 4000);
    void *small = mm.Alloc(h, 3000);
    ASSERT_TRUE(filler && small);
    EXPECT_NE(segments[0], SegmentOf(small));
    EXPECT_NE(segments[1], SegmentOf(small));

    // The newest kept region comes back first, as fresh pages hold it.
    const HeapHandle other = mm.Create("other");  // any heap of the instance
    void *again = mm.Alloc(other, kDedicated);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(segments[1], SegmentOf(again));
    EXPECT_EQ(SIG_SEGMENT, SegmentOf(again)->signature);
    EXPECT_EQ(other, SegmentOf(again)->heap);
    EXPECT_TRUE(AllBytes(again, kDedicated, 0)) << "the block";
    const uint32_t rest = kDedicated + 8;  // behind the header of the free remainder
    EXPECT_TRUE(AllBytes(Bytes(Addr(again) + rest), 65536 - 64 - rest, 0)) << "the remainder";
    void *last = mm.Alloc(h, kDedicated);
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(segments[0], SegmentOf(last));
    EXPECT_TRUE(AllBytes(last, kDedicated, 0));
    EXPECT_TRUE(AllBytes(Bytes(Addr(last) + rest), 65536 - 64 - rest, 0));
    void *fresh = mm.Alloc(h, kDedicated);
    ASSERT_NE(nullptr, fresh);
    EXPECT_NE(segments[0], SegmentOf(fresh));
    EXPECT_NE(segments[1], SegmentOf(fresh));
    EXPECT_TRUE(errors.reports().empty()) << Describe(errors.reports());
}

TEST(MemReserve, KeepsLargeBlockRegionsAndReleasesEverythingAtTheInstancesEnd) {
    std::vector<const void *> kept;
    {
        Instance mm;
        mm.Param(MMPARAM_RESERVE, 4, MMPARAM_HEAP, HEAP_GENERAL);
        void *large = mm.Alloc(HEAP_GENERAL, 100000);
        ASSERT_NE(nullptr, large);
        FillSeq(large, 100000, 9);
        const LargeBlockHeader *region = LargeHeaderOf(large);
        mm.Free(large);
        EXPECT_EQ(0u, Root(mm.GeneralHeap())->largeBlocks);
        EXPECT_TRUE(Committed(region));

        // A block of the same page-rounded size gets it, zero-filled.
        void *same = mm.Alloc(HEAP_GENERAL, 101000);
        ASSERT_NE(nullptr, same);
        EXPECT_EQ(region, LargeHeaderOf(same));
        EXPECT_EQ(101000u, mm.Size(same));
        EXPECT_TRUE(AllBytes(same, 101000, 0));
        void *bigger = mm.Alloc(HEAP_GENERAL, 200000);
        ASSERT_NE(nullptr, bigger);
        mm.Free(same);
        mm.Free(bigger);
        kept.push_back(region);
        kept.push_back(LargeHeaderOf(bigger));

        // A destroyed heap's regions are kept too.
        const HeapHandle h = mm.Create("destroyed");
        mm.Param(MMPARAM_RESERVE, 4, MMPARAM_HEAP, h);
        void *extra = mm.Alloc(h, kDedicated);
        ASSERT_NE(nullptr, extra);
        kept.push_back(SegmentOf(extra));
        kept.push_back(Root(h));
        mm.Destroy(h);
        for (const void *region : kept) EXPECT_TRUE(Committed(region));
    }
    for (const void *region : kept) EXPECT_TRUE(Released(region)) << "at the instance's end";
}
