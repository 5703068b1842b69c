// The reserve of released regions: off by default; a count per size (heap
// parameter 4) or a byte budget for the whole instance (parameter 8) keeps
// regions a heap gives back for the next segment or large block of their
// size, which gets them as fresh pages wherever the heap or a zero-fill
// request relies on it; the oldest go back first over the budget, regions
// unused for the age limit (parameter 9) go back within the next calls, and the
// instance's end releases the rest. The releases are seen through a stand-
// in for VirtualFree, the ages through a stand-in for GetTickCount, both in
// the library's import table.
#include "mm/mm_test.h"

#include "support/import_patch.h"

#include <algorithm>

using namespace mmtest;

namespace {

constexpr uint32_t kDedicated = 40000;  // one dedicated 64 KB segment each

uint32_t Reserve(const Instance &mm, uint32_t flags, HeapHandle heap = 0) {
    return mm.Param(MMPARAM_RESERVE, 0, flags | MMPARAM_READ, heap);
}

// The regions the library released, and its clock, while a Watch lives.
std::vector<const void *> released;
uint32_t ticks = 0;

BOOL WINAPI RecordingVirtualFree(LPVOID address, SIZE_T bytes, DWORD type) {
    if (type == MEM_RELEASE) released.push_back(address);
    return VirtualFree(address, bytes, type);
}

DWORD WINAPI SettableTickCount() { return ticks; }

class Watch {
  public:
    explicit Watch(uint32_t start = 1000)
        : free_("kernel32.dll", "VirtualFree", reinterpret_cast<void *>(&RecordingVirtualFree)),
          clock_("kernel32.dll", "GetTickCount", reinterpret_cast<void *>(&SettableTickCount)) {
        released.clear();
        ticks = start;
    }
    bool ok() const { return free_.ok() && clock_.ok(); }
    bool Saw(const void *region) const {
        return std::find(released.begin(), released.end(), region) != released.end();
    }
    void Clear() const { released.clear(); }

  private:
    zvstest::ImportPatch free_;
    zvstest::ImportPatch clock_;
};

}  // namespace

TEST(MemReserve, IsOffByDefaultAndSetLikeTheOtherParameters) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("when segments and regions go back to the system (the fast profile keeps them by age and budget)");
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
    mm.Param(MMPARAM_RESERVE, 5, MMPARAM_ALL, 0);
    for (HeapHandle h : {mm.InternalHeap(), mm.GeneralHeap(), before, after})
        EXPECT_EQ(5u, Reserve(mm, MMPARAM_HEAP, h)) << "every heap";
    // The count is kept in 16 bits: a larger one is refused, not cut.
    EXPECT_EQ(0u, mm.Param(MMPARAM_RESERVE, 0x10005, MMPARAM_ALL, 0));
    for (HeapHandle h : {mm.InternalHeap(), mm.GeneralHeap(), before, after})
        EXPECT_EQ(5u, Reserve(mm, MMPARAM_HEAP, h)) << "unchanged";
    EXPECT_EQ(16u, Reserve(mm, MMPARAM_DEFAULT));
    EXPECT_EQ(0u, mm.Param(MMPARAM_RESERVE, 0, MMPARAM_ALL | MMPARAM_READ, 0));
}

TEST(MemReserve, KeepsUpToItsCountPerSizeAndHandsThemOutAsFreshSegments) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("when segments and regions go back to the system (the fast profile keeps them by age and budget)");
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

    // The newest kept region comes back first, its header as a fresh
    // segment's; a zero-fill request gets zeros, any other block what the
    // region held (nothing is cleared that no one relies on).
    const HeapHandle other = mm.Create("other");  // any heap of the instance
    void *again = mm.Alloc(other, kDedicated, MM_ZERO_FILL);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(segments[1], SegmentOf(again));
    EXPECT_EQ(SIG_SEGMENT, SegmentOf(again)->signature);
    EXPECT_EQ(other, SegmentOf(again)->heap);
    EXPECT_EQ(1u, SegmentOf(again)->usedBlocks);
    EXPECT_EQ(SEG_DEDICATED, SegmentOf(again)->flags);
    {
        const SegmentHeader *seg = SegmentOf(again);  // the fields only a root sets
        const uint32_t rootOnly[] = {seg->largeBlocks, seg->name, seg->nextHeap,
                                     seg->ordinarySegs, seg->smallBlockSegs, seg->emptyOrdinary,
                                     seg->emptySmallBlock, seg->reserved,
                                     seg->dedicatedThreshold, seg->growthSize,
                                     seg->smallBlockSize};
        for (uint32_t field : rootOnly) EXPECT_EQ(0u, field);
    }
    EXPECT_TRUE(AllBytes(again, kDedicated, 0)) << "the zero-filled block";
    const std::vector<Walked> walked = Walk(mm, other);
    ASSERT_EQ(3u, walked.size()) << "the root's free block, the block and the free remainder";
    void *last = mm.Alloc(h, kDedicated);
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(segments[0], SegmentOf(last));
    EXPECT_TRUE(HasSeq(last, kDedicated, 0)) << "left as it was";
    void *fresh = mm.Alloc(h, kDedicated);
    ASSERT_NE(nullptr, fresh);
    EXPECT_NE(segments[0], SegmentOf(fresh));
    EXPECT_NE(segments[1], SegmentOf(fresh));
    EXPECT_TRUE(errors.reports().empty()) << Describe(errors.reports());
}

TEST(MemReserve, KeepsLargeBlockRegionsAndReleasesEverythingAtTheInstancesEnd) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("when segments and regions go back to the system (the fast profile keeps them by age and budget)");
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

        // A block of the same page-rounded size gets it: zero-filled on
        // request, else as it was behind the block's header.
        void *same = mm.Alloc(HEAP_GENERAL, 101000, MM_ZERO_FILL);
        ASSERT_NE(nullptr, same);
        EXPECT_EQ(region, LargeHeaderOf(same));
        EXPECT_EQ(101000u, mm.Size(same));
        EXPECT_TRUE(AllBytes(same, 101000, 0));
        mm.Free(same);
        same = mm.Alloc(HEAP_GENERAL, 100500);
        ASSERT_NE(nullptr, same);
        EXPECT_EQ(region, LargeHeaderOf(same));
        EXPECT_EQ(100500u, mm.Size(same));
        EXPECT_EQ(BLK_LARGE, LargeHeaderOf(same)->type);
        EXPECT_EQ(mm.GeneralHeap(), LargeHeaderOf(same)->heap);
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

TEST(MemReserve, TheBudgetAndTheAgeAreTheInstancesOwnSetAndReadThroughAnyHeap) {
    Instance mm;
    const HeapHandle h = mm.Create("any");
    for (uint32_t parameter : {MMPARAM_RESERVE_BUDGET, MMPARAM_RESERVE_AGE}) {
        EXPECT_EQ(0u, mm.Param(parameter, 0, MMPARAM_DEFAULT | MMPARAM_READ, 0)) << "off";
        EXPECT_EQ(0u, mm.Param(parameter, 300, MMPARAM_HEAP, h));
        EXPECT_EQ(300u, mm.Param(parameter, 0, MMPARAM_DEFAULT | MMPARAM_READ, 0));
        EXPECT_EQ(300u, mm.Param(parameter, 0, MMPARAM_HEAP | MMPARAM_READ, HEAP_GENERAL));
        // Not cut to 16 bits: 65,536 KB or ms is a budget or an age, not 0.
        mm.Param(parameter, 0x10007, MMPARAM_ALL | MMPARAM_DEFAULT, 0);
        EXPECT_EQ(0x10007u, mm.Param(parameter, 0, MMPARAM_HEAP | MMPARAM_READ, h));
        mm.Param(parameter, 65536, MMPARAM_DEFAULT, 0);
        EXPECT_EQ(65536u, mm.Param(parameter, 0, MMPARAM_DEFAULT | MMPARAM_READ, 0));
        EXPECT_EQ(0u, mm.Param(parameter, 9, MMPARAM_HEAP, 0x12345678)) << "no such heap";
        EXPECT_EQ(65536u, mm.Param(parameter, 0, MMPARAM_DEFAULT | MMPARAM_READ, 0));
    }
    // A budget whose bytes 32 bits cannot count is refused, the old one kept.
    EXPECT_EQ(0u, mm.Param(MMPARAM_RESERVE_BUDGET, 4194304, MMPARAM_DEFAULT, 0));
    EXPECT_EQ(65536u, mm.Param(MMPARAM_RESERVE_BUDGET, 0, MMPARAM_DEFAULT | MMPARAM_READ, 0));
    EXPECT_EQ(0u, mm.Param(MMPARAM_RESERVE_BUDGET, 4194303, MMPARAM_DEFAULT, 0));
    EXPECT_EQ(4194303u, mm.Param(MMPARAM_RESERVE_BUDGET, 0, MMPARAM_DEFAULT | MMPARAM_READ, 0));
    EXPECT_EQ(0u, Reserve(mm, MMPARAM_HEAP, h)) << "the count per size is apart";
    // A budget of 64 MB keeps what a heap gives back.
    mm.Param(MMPARAM_RESERVE_AGE, 0, MMPARAM_DEFAULT, 0);
    mm.Param(MMPARAM_RESERVE_BUDGET, 65536, MMPARAM_DEFAULT, 0);
    void *block = mm.Alloc(h, kDedicated);
    ASSERT_NE(nullptr, block);
    SegmentHeader *segment = SegmentOf(block);
    mm.Free(block);
    EXPECT_TRUE(Committed(segment)) << "kept within the budget";
}

TEST(MemReserve, TheBudgetKeepsWhatFitsAndGivesBackTheOldestFirst) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("when segments and regions go back to the system (the fast profile keeps them by age and budget)");
    Instance mm;
    ErrorRecorder errors(mm);
    Watch watch;
    ASSERT_TRUE(watch.ok());
    const HeapHandle h = mm.Create("budget");  // its count per size stays 0
    mm.Param(MMPARAM_RESERVE_BUDGET, 128, MMPARAM_DEFAULT, 0);  // two 64 KB regions

    // Exactly at the budget everything is kept; one region more and the
    // oldest goes back, the release seen.
    std::vector<void *> blocks;
    for (int i = 0; i < 3; ++i) blocks.push_back(mm.Alloc(h, kDedicated));
    ASSERT_TRUE(blocks[0] && blocks[1] && blocks[2]);
    const std::vector<SegmentHeader *> first = {SegmentOf(blocks[0]), SegmentOf(blocks[1])};
    const std::vector<SegmentHeader *> third = {SegmentOf(blocks[2])};
    mm.Free(blocks[0]);
    mm.Free(blocks[1]);
    EXPECT_TRUE(released.empty());
    EXPECT_TRUE(Committed(first[0]) && Committed(first[1]));
    mm.Free(blocks[2]);
    EXPECT_EQ(std::vector<const void *>{first[0]}, released);
    EXPECT_TRUE(Released(first[0]));
    EXPECT_TRUE(Committed(first[1]) && Committed(third[0]));

    // Reuse takes the newest; the budget counts what is still kept.
    void *again = mm.Alloc(h, kDedicated);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(third[0], SegmentOf(again));
    watch.Clear();
    mm.Free(again);
    EXPECT_TRUE(released.empty()) << "two regions kept again, at the budget";

    // Sizes mix in one budget: a 4 KB segment pushes out the oldest 64 KB.
    void *filler = mm.Alloc(h, 4000);  // the root stays in use
    void *stays = mm.Alloc(h, 3000);
    void *small = mm.Alloc(h, 3000);
    ASSERT_TRUE(filler && stays && small);
    SegmentHeader *smallSegment = SegmentOf(small);
    ASSERT_NE(SegmentOf(stays), smallSegment);
    mm.Free(stays);  // the heap's one empty segment
    mm.Free(small);  // a second one goes back
    EXPECT_EQ(std::vector<const void *>{first[1]}, released);
    EXPECT_TRUE(Committed(smallSegment));

    // A region larger than the whole budget is released at once.
    watch.Clear();
    void *large = mm.Alloc(h, 200000);
    ASSERT_NE(nullptr, large);
    const void *largeRegion = LargeRegionOf(large);
    mm.Free(large);
    EXPECT_EQ(std::vector<const void *>{largeRegion}, released);

    // Lowering the budget gives back at once what is over it, oldest first.
    watch.Clear();
    mm.Param(MMPARAM_RESERVE_BUDGET, 4, MMPARAM_DEFAULT, 0);
    EXPECT_EQ(std::vector<const void *>{third[0]}, released);
    EXPECT_TRUE(Committed(smallSegment));
    watch.Clear();
    mm.Param(MMPARAM_RESERVE_BUDGET, 0, MMPARAM_DEFAULT, 0);
    EXPECT_TRUE(released.empty()) << "no budget: what is kept stays";
    EXPECT_TRUE(Committed(smallSegment));
    EXPECT_TRUE(errors.reports().empty()) << Describe(errors.reports());
}

// The clock is read on every region obtained or given back and at least
// every 32nd allocation, resize or free.
HeapHandle bareHeap = 0;
void *bareBlock = nullptr;

TEST(MemReserve, ARegionUnusedForTheAgeLimitGoesBackWithinTheNextCalls) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("when segments and regions go back to the system (the fast profile keeps them by age and budget)");
    constexpr int kCalls = 32;
    struct Call { const char *name; void (*make)(const Instance &, HeapHandle, std::vector<void *> &); };
    const Call calls[] = {
        {"allocations", [](const Instance &mm, HeapHandle h, std::vector<void *> &) {
             for (int i = 0; i < kCalls; ++i) mm.Alloc(h, 16);
         }},
        {"frees", [](const Instance &mm, HeapHandle, std::vector<void *> &held) {
             for (int i = 0; i < kCalls; ++i) {
                 mm.Free(held.back());
                 held.pop_back();
             }
         }},
        {"resizes", [](const Instance &mm, HeapHandle, std::vector<void *> &held) {
             for (int i = 0; i < kCalls; ++i) mm.Resize(held[0], i % 2 ? 16 : 40);
         }},
        {"resizes in a NOOVERHEAD heap", [](const Instance &mm, HeapHandle, std::vector<void *> &) {
             for (int i = 0; i < kCalls; ++i) {
                 const uint32_t from = i % 2 ? 40 : 16, to = i % 2 ? 16 : 40;
                 bareBlock = mm.slots().BlkResizeEx(mm.mem(), bareHeap, bareBlock, to, from, 0);
             }
         }},
    };
    // The tick count wraps round between the two regions' times.
    constexpr uint32_t kStart = 0xFFFFFE00u;
    for (const Call &c : calls) {
        Instance mm;
        Watch watch(kStart);
        ASSERT_TRUE(watch.ok());
        const HeapHandle h = mm.Create("aged");
        std::vector<void *> held;
        for (int i = 0; i < 4 * kCalls; ++i) held.push_back(mm.Alloc(h, 16));
        // Made before any region is kept: making a heap obtains a region,
        // which reads the clock itself.
        bareHeap = mm.CreateEx("bare", MM_CREATE_NOOVERHEAD, 4096, 0);
        bareBlock = mm.Alloc(bareHeap, 16);
        ASSERT_NE(nullptr, bareBlock);
        mm.Param(MMPARAM_RESERVE_BUDGET, 1024, MMPARAM_DEFAULT, 0);
        mm.Param(MMPARAM_RESERVE_AGE, 1000, MMPARAM_DEFAULT, 0);
        void *a = mm.Alloc(h, kDedicated);
        void *b = mm.Alloc(h, kDedicated);
        ASSERT_TRUE(a && b && held.back()) << c.name;
        SegmentHeader *older = SegmentOf(a), *newer = SegmentOf(b);
        mm.Free(a);  // kept at kStart
        ticks = kStart + 600;
        mm.Free(b);  // kept 600 ms later, after the wrap

        // One millisecond short of the limit nothing goes.
        ticks = kStart + 999;
        watch.Clear();
        c.make(mm, h, held);
        EXPECT_TRUE(released.empty()) << c.name;
        // At the limit the older region goes back, the newer one stays.
        ticks = kStart + 1000;
        c.make(mm, h, held);
        // (The allocations may get its address back from the system.)
        EXPECT_EQ(std::vector<const void *>{older}, released) << c.name;
        EXPECT_TRUE(Committed(newer)) << c.name;
        ticks = kStart + 600 + 999;
        watch.Clear();
        c.make(mm, h, held);
        EXPECT_TRUE(released.empty()) << c.name;
        ticks = kStart + 600 + 1000;
        c.make(mm, h, held);
        EXPECT_EQ(std::vector<const void *>{newer}, released) << c.name;
    }
}

TEST(MemReserve, ABudgetKeepsEveryHeapsRegionsUntilTheInstancesEnd) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("when segments and regions go back to the system (the fast profile keeps them by age and budget)");
    std::vector<const void *> kept;
    Watch watch;
    ASSERT_TRUE(watch.ok());
    {
        Instance mm;
        mm.Param(MMPARAM_RESERVE_BUDGET, 4096, MMPARAM_DEFAULT, 0);
        const HeapHandle small = mm.CreateEx("small blocks", MM_CREATE_SMALLBLOCKS, 4096, 0);
        const HeapHandle gone = mm.Create("destroyed");
        void *large = mm.Alloc(HEAP_GENERAL, 100000);
        void *dedicated = mm.Alloc(gone, kDedicated);
        ASSERT_TRUE(small && gone && large && dedicated);
        std::vector<void *> blocks;
        for (int i = 0; i < 200; ++i) blocks.push_back(mm.Alloc(small, 24));  // two segments
        ASSERT_EQ(2u, SmallBlock(small).size());
        kept = {LargeRegionOf(large), SegmentOf(dedicated), SmallBlock(small)[0],
                SmallBlock(small)[1], Root(gone), Root(small)};
        mm.Free(large);
        for (void *block : blocks) mm.Free(block);  // one emptied segment goes back
        mm.Destroy(gone);
        mm.Destroy(small);  // and the rest with their heaps
        EXPECT_TRUE(released.empty()) << "all kept within 4 MB";
        for (const void *region : kept) EXPECT_TRUE(Committed(region));
    }
    for (const void *region : kept) EXPECT_TRUE(watch.Saw(region)) << "at the instance's end";
    for (const void *region : kept) EXPECT_TRUE(Released(region));
}

// A count per size keeps one region of every size a heap gives back: large
// blocks of 1 MB, 2 MB, ... freed at once pile up address space. When the
// system refuses a region the reserve gives back what it keeps and asks
// again, so a request never fails for the reserve's sake.
TEST(MemReserve, WhenTheSystemRefusesTheReserveGivesItsRegionsBack) {
    constexpr uint32_t kMB = 1024 * 1024;
    Instance mm;
    const HeapHandle h = mm.Create("hoarding");
    mm.Param(MMPARAM_RESERVE, 1, MMPARAM_HEAP, h);
    for (uint32_t round = 1; round <= 64; ++round) {
        void *block = mm.Alloc(h, round * kMB);
        ASSERT_NE(nullptr, block) << "round " << round << ": nothing is in use";
        mm.Free(block);
    }
    void *big = mm.Alloc(h, 62 * kMB);
    EXPECT_NE(nullptr, big) << "after the rounds";
    EXPECT_EQ(big != nullptr ? 1u : 0u, mm.Info(h, HEAPINFO_USED_BLOCKS));
    mm.Free(big);
}
