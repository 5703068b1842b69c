// What the fast profile keeps and gives back: empty segments and freed
// large blocks lie ready for reuse within the budget (parameter 8) until
// their age (parameter 9); HeapCompact gives everything back at once; and
// when the system refuses memory, what is kept goes back and the request
// is tried again, so that keeping memory never makes a request fail. The
// refusals come from a stand-in for VirtualAlloc in the library's import
// table.
#include "mm/mm_test.h"

#include "support/import_patch.h"

using namespace mmtest;

namespace {

HeapHandle FastHeap(const Instance &mm, const char *name) {
    const HeapHandle h = mm.CreateEx(name, 0x0100, 4096, 4096);
    if (h != 0) mm.Param(MMPARAM_PROFILE, MM_PROFILE_FAST, MMPARAM_HEAP, h);
    return h;
}

// The next `refuse` calls of the given allocation type are refused; the
// reservations released meanwhile are recorded (once released, an address
// may be the C runtime's again before the test can look at it).
struct Refusals {
    DWORD type;
    uint32_t refuse;
    uint32_t refused;
    uint32_t calls;
    std::vector<uint32_t> released;
};
Refusals refusals;

BOOL WINAPI RecordingVirtualFree(LPVOID address, SIZE_T bytes, DWORD type) {
    if (type & MEM_RELEASE) refusals.released.push_back(Addr(address));
    return VirtualFree(address, bytes, type);
}

// A large block's reservation starts 32 bytes before the caller's pointer.
bool WasReleased(const void *large) {
    const std::vector<uint32_t> &r = refusals.released;
    return std::find(r.begin(), r.end(), Addr(large) - 32) != r.end();
}

LPVOID WINAPI RefusingVirtualAlloc(LPVOID address, SIZE_T bytes, DWORD type, DWORD protect) {
    if (type & refusals.type) {
        ++refusals.calls;
        if (refusals.refuse > 0) {
            --refusals.refuse;
            ++refusals.refused;
            return nullptr;
        }
    }
    return VirtualAlloc(address, bytes, type, protect);
}

class RefusingSystem {
  public:
    RefusingSystem(DWORD type, uint32_t refuse)
        : patch_("kernel32.dll", "VirtualAlloc", reinterpret_cast<void *>(&RefusingVirtualAlloc)),
          free_("kernel32.dll", "VirtualFree", reinterpret_cast<void *>(&RecordingVirtualFree)) {
        refusals = {type, refuse, 0, 0, {}};
    }
    bool ok() const { return patch_.ok() && free_.ok(); }

  private:
    zvstest::ImportPatch patch_;
    zvstest::ImportPatch free_;
};

// Fills `count` segments of one class (blocks of `size`) to their end, then
// frees every block: those segments, and the one begun after them, are
// empty and kept. The full ones are returned, oldest first.
std::vector<SegmentHeader *> EmptiedSegments(const Instance &mm, HeapHandle h, uint32_t size,
                                             uint32_t count) {
    std::vector<void *> blocks;
    std::vector<SegmentHeader *> segments;
    while (segments.size() <= count) {
        void *p = mm.Alloc(h, size);
        if (p == nullptr) break;
        blocks.push_back(p);
        if (segments.empty() || segments.back() != SegmentOf(p)) segments.push_back(SegmentOf(p));
    }
    for (void *p : blocks) mm.Free(p);
    if (segments.size() > count) segments.pop_back();
    return segments;
}

uint32_t CommittedCount(const std::vector<SegmentHeader *> &segments) {
    uint32_t count = 0;
    for (SegmentHeader *s : segments) count += Committed(s);
    return count;
}

}  // namespace

TEST(MemFastGiveBack, EmptySegmentsAreKeptAndReusedUntilHeapCompact) {
    Instance mm;
    const HeapHandle h = FastHeap(mm, "kept");
    const std::vector<SegmentHeader *> segments = EmptiedSegments(mm, h, 4000, 6);
    ASSERT_EQ(6u, segments.size());
    EXPECT_EQ(6u, CommittedCount(segments)) << "kept, not given back";
    EXPECT_EQ(7u, Root(h)->emptySmallBlock) << "and the one begun after them";
    // The next block of that class comes from a kept segment.
    void *again = mm.Alloc(h, 4000);
    ASSERT_NE(nullptr, again);
    EXPECT_NE(segments.end(), std::find(segments.begin(), segments.end(), SegmentOf(again)));
    mm.Free(again);
    mm.slots().HeapCompact(mm.mem(), h);
    EXPECT_EQ(0u, CommittedCount(segments));
    EXPECT_TRUE(SmallBlock(h).empty());
    EXPECT_EQ(0u, Root(h)->emptySmallBlock);
    EXPECT_EQ(56u, mm.Info(h, HEAPINFO_TOTAL_BYTES)) << "only the root's header is left";
    void *after = mm.Alloc(h, 4000);
    EXPECT_NE(nullptr, after);
}

TEST(MemFastGiveBack, TheBudgetBoundsWhatIsKeptOldestFirst) {
    Instance mm;
    const HeapHandle h = FastHeap(mm, "budget");
    mm.Param(MMPARAM_RESERVE_BUDGET, 256, MMPARAM_DEFAULT, 0);  // KB
    const std::vector<SegmentHeader *> segments = EmptiedSegments(mm, h, 16000, 8);
    ASSERT_EQ(8u, segments.size());
    // The budget holds as the frees go. Every segment commits its 64 KB
    // slot (three blocks of 16,000 bytes); with the one begun after them,
    // the newest four fit.
    EXPECT_EQ(3u, CommittedCount(segments));
    for (uint32_t i = 5; i < 8; ++i) EXPECT_TRUE(Committed(segments[i])) << "the newest stay";
    for (uint32_t i = 0; i < 5; ++i) EXPECT_FALSE(Committed(segments[i])) << "the oldest went first";
    EXPECT_EQ(1u, SmallBlock(h).size() - 3) << "the others left the heap";
    // Lowering the budget holds at once.
    mm.Param(MMPARAM_RESERVE_BUDGET, 64, MMPARAM_DEFAULT, 0);
    EXPECT_EQ(0u, CommittedCount(segments));
    EXPECT_EQ(1u, SmallBlock(h).size());
}

TEST(MemFastGiveBack, AKeptSegmentGoesBackAfterTheAgeOnTheFirstAllocationThatMakesOrRevivesOne) {
    struct Case { const char *name; uint32_t size; };
    // A class with no segment (a new one is made), and the class of the
    // kept segments (one of them is taken into use again).
    const Case cases[] = {{"a new segment", 100}, {"a kept segment again", 2000}};
    for (const Case &c : cases) {
        Instance mm;
        const HeapHandle h = FastHeap(mm, c.name);
        mm.Param(MMPARAM_RESERVE_AGE, 1, MMPARAM_DEFAULT, 0);  // ms
        const std::vector<SegmentHeader *> segments = EmptiedSegments(mm, h, 2000, 3);
        ASSERT_EQ(3u, segments.size()) << c.name;
        EXPECT_EQ(3u, CommittedCount(segments)) << c.name;
        Sleep(20);
        void *p = mm.Alloc(h, c.size);
        ASSERT_NE(nullptr, p) << c.name;
        // Only the segment serving it is left (a slot given back may be the
        // one it took, or be committed again ahead of the next segments).
        const std::vector<SegmentHeader *> left = SmallBlock(h);
        ASSERT_EQ(1u, left.size()) << c.name;
        EXPECT_EQ(SegmentOf(p), left[0]) << c.name;
        EXPECT_EQ(0u, Root(h)->emptySmallBlock) << c.name;
        EXPECT_EQ(56u + left[0]->size, mm.Info(h, HEAPINFO_TOTAL_BYTES)) << c.name;
    }
}

TEST(MemFastGiveBack, AFreedLargeBlocksSpanIsReusedAndGoesBackOnHeapCompact) {
    Instance mm;
    const HeapHandle h = FastHeap(mm, "spans");
    auto *first = static_cast<uint8_t *>(mm.Alloc(h, 300000));
    ASSERT_NE(nullptr, first);
    FillSeq(first, 300000, 5);
    mm.Free(first);
    EXPECT_TRUE(Committed(first)) << "kept";
    EXPECT_EQ(0u, Root(h)->largeBlocks);
    auto *second = static_cast<uint8_t *>(mm.Alloc(h, 280000, MM_ZERO_FILL));
    EXPECT_EQ(first, second) << "the kept span serves the next block it fits";
    EXPECT_TRUE(AllBytes(second, 280000, 0)) << "zero-filled although reused";
    EXPECT_EQ(280000u, mm.Size(second));
    mm.Free(second);
    RefusingSystem recorder(0, 0);  // refuses nothing, records the releases
    ASSERT_TRUE(recorder.ok());
    mm.slots().HeapCompact(mm.mem(), h);
    EXPECT_TRUE(WasReleased(first));
}

TEST(MemFastGiveBack, ARefusedCommitGivesBackWhatIsKeptAndTriesAgain) {
    Instance mm;
    ErrorRecorder errors(mm);
    const HeapHandle h = FastHeap(mm, "refused");
    const std::vector<SegmentHeader *> kept = EmptiedSegments(mm, h, 1000, 4);
    ASSERT_EQ(4u, kept.size());
    void *span = mm.Alloc(h, 200000);
    mm.Free(span);
    ASSERT_EQ(4u, CommittedCount(kept));
    ASSERT_TRUE(Committed(span));
    {
        RefusingSystem system(MEM_COMMIT, 1);
        ASSERT_TRUE(system.ok());
        // A block no kept span holds: its pages are refused once.
        void *p = mm.Alloc(h, 1000000);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(1u, refusals.refused);
        EXPECT_EQ(2u, refusals.calls) << "refused, then served";
        EXPECT_TRUE(WasReleased(span)) << "the kept span went back before the retry";
        EXPECT_EQ(h, mm.FromBlk(p));
        EXPECT_EQ(1000000u, mm.Size(p));
    }
    EXPECT_EQ(0u, CommittedCount(kept)) << "what was kept went back first";
    EXPECT_TRUE(errors.reports().empty());
}

TEST(MemFastGiveBack, ARefusalThatLastsGivesNullAndLeavesTheHeapAsItWas) {
    struct Case { const char *name; DWORD type; uint32_t size; };
    const Case cases[] = {
        {"a large block's reservation", MEM_RESERVE, 500000},
        {"a large block's pages", MEM_COMMIT, 500000},
    };
    for (const Case &c : cases) {
        Instance mm;
        const HeapHandle h = FastHeap(mm, c.name);
        void *held = mm.Alloc(h, 3000);
        ASSERT_NE(nullptr, held) << c.name;
        const uint32_t total = mm.Info(h, HEAPINFO_TOTAL_BYTES);
        const size_t segments = SmallBlock(h).size();
        {
            RefusingSystem system(c.type, 1000);
            ASSERT_TRUE(system.ok()) << c.name;
            EXPECT_EQ(nullptr, mm.Alloc(h, c.size)) << c.name;
            EXPECT_GE(refusals.refused, 1u) << c.name;
        }
        EXPECT_EQ(total, mm.Info(h, HEAPINFO_TOTAL_BYTES)) << c.name;
        EXPECT_EQ(segments, SmallBlock(h).size()) << c.name;
        EXPECT_EQ(1u, mm.Info(h, HEAPINFO_USED_BLOCKS)) << c.name;
        EXPECT_NE(nullptr, mm.Alloc(h, c.size)) << c.name << ": served once the system gives";
    }
}

TEST(MemFastGiveBack, ASegmentTheSystemRefusesGivesNullAndLeavesTheHeapAsItWas) {
    Instance mm;
    const HeapHandle h = FastHeap(mm, "refused segments");
    RefusingSystem system(MEM_COMMIT | MEM_RESERVE, 100000);
    ASSERT_TRUE(system.ok());
    // Each size a class of its own, each class a segment: once the slots
    // committed ahead are used up, the next segment is refused.
    bool refused = false;
    for (uint32_t size = 8; size <= 256 && !refused; size += 8) {
        const uint32_t total = mm.Info(h, HEAPINFO_TOTAL_BYTES);
        const size_t segments = SmallBlock(h).size();
        const uint32_t used = mm.Info(h, HEAPINFO_USED_BLOCKS);
        void *p = mm.Alloc(h, size);
        if (p != nullptr) {
            EXPECT_EQ(size, mm.Size(p));
            continue;
        }
        refused = true;
        EXPECT_GE(refusals.refused, 1u) << size;
        EXPECT_EQ(total, mm.Info(h, HEAPINFO_TOTAL_BYTES)) << size;
        EXPECT_EQ(segments, SmallBlock(h).size()) << size;
        EXPECT_EQ(used, mm.Info(h, HEAPINFO_USED_BLOCKS)) << size;
    }
    EXPECT_TRUE(refused) << "the system was never asked";
}

TEST(MemFastGiveBack, ThirtySixByteBlocksShareReservationsInsteadOfAGranuleEach) {
    Instance mm;
    const HeapHandle h = FastHeap(mm, "36-byte blocks");
    std::vector<void *> blocks;
    for (int i = 0; i < 100000; ++i) {
        blocks.push_back(mm.Alloc(h, 36));
        ASSERT_NE(nullptr, blocks.back()) << i;
    }
    std::vector<void *> bases;
    const std::vector<SegmentHeader *> segments = SmallBlock(h);
    for (SegmentHeader *s : segments) {
        MEMORY_BASIC_INFORMATION info = {};
        ASSERT_NE(0u, VirtualQuery(s, &info, sizeof info));
        if (std::find(bases.begin(), bases.end(), info.AllocationBase) == bases.end())
            bases.push_back(info.AllocationBase);
    }
    // 48 bytes a block: 1,363 in a segment, 74 segments in 2 reservations.
    EXPECT_EQ(74u, segments.size());
    EXPECT_LE(bases.size(), 2u);
    EXPECT_EQ(100000u, mm.Info(h, HEAPINFO_USED_BLOCKS));
    for (void *p : blocks) mm.Free(p);
    EXPECT_EQ(0u, mm.Info(h, HEAPINFO_USED_BLOCKS));
}
