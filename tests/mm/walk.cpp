// Walking a heap's blocks, a heap's figures (HeapInfo), and what an address
// tells (IsFromHeap, HeapCompact leaving everything in place).
#include "mm/mm_test.h"

#include <algorithm>

using namespace mmtest;

namespace {

// Lives on the test's stack; its address travels through the walk as the 32-bit parameter, so it
// must outlive the call.
struct StopAfter {
    int calls;
    int stopAt;
    uint32_t answer;  // given at the stop
    uint32_t parameterSeen;
};

uint32_t ORVAPI StopWalk(void *, uint32_t, uint32_t, void *, uint32_t parameter) {
    auto *stop = reinterpret_cast<StopAfter *>(parameter);
    stop->parameterSeen = parameter;
    // The counter is raised before the comparison, so it starts at 1 and a stopAt of 0 never
    // matches. Answers other than the one at the stop are 1, which keeps the walk going.
    return ++stop->calls == stop->stopAt ? stop->answer : 1;
}

}  // namespace

// A walk reports each block with its segment, payload size, type and payload address. A heap's
// handle is also the address of its root, so positions are written as offsets from it: the first
// payload is at 64, and the remainder's at 64 + 104 + 8 = 176.
TEST(MemWalk, AFreshHeapAfterOneAllocationWalksAsUsedThenFree) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("a root that holds blocks (a fast root holds none) and the figures that follow from it");
    Instance mm;
    HeapHandle h = mm.Create("walk");
    void *p = mm.Alloc(h, 100);
    const uint32_t root = h;
    const std::vector<Walked> expected = {
        {root, 104, BLK_USED, Addr(p)},
        {root, 4096 - 56 - 8 - 104 - 8, BLK_FREE, root + 176},
    };
    EXPECT_EQ(expected, Walk(mm, h));
    EXPECT_EQ(3920u, expected[1].size);

    HeapHandle empty = mm.Create("empty");
    // An untouched root is one free block of 4096 - 64 = 4032 bytes, so even an empty heap shows
    // one entry.
    EXPECT_EQ((std::vector<Walked>{{empty, 4032, BLK_FREE, empty + 64}}), Walk(mm, empty));
    EXPECT_EQ((std::vector<Walked>{{mm.GeneralHeap(), 4032, BLK_FREE, mm.GeneralHeap() + 64}}),
              Walk(mm, HEAP_GENERAL));
    const std::vector<Walked> internal = Walk(mm, HEAP_INTERNAL);
    // The internal heap stores the names of the two built-in heaps and of the two made here.
    ASSERT_EQ(5u, internal.size()) << "four names and the free rest";
    // The name \"MM Internal Heap\" has 16 characters; with its terminator that is 17, rounded up
    // to 24.
    EXPECT_EQ((Walked{mm.InternalHeap(), 24, BLK_USED, mm.InternalHeap() + 64}), internal[0]);
    EXPECT_EQ(BLK_FREE, internal[4].type);
}

// The walk goes through the ordinary segments in list order, then the small-block segments. Large
// blocks belong to the heap, not to a segment, and are shown when the walk reaches the root, just
// before the root's own blocks. They therefore open the walk only when the root is first in the
// list.
TEST(MemWalk, LargeBlocksComeJustBeforeTheRootsBlocksNewestFirst) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("a root that holds blocks (a fast root holds none) and the figures that follow from it");
    Instance mm;
    // Root first in the list: the large blocks open the walk.
    HeapHandle h = mm.Create("large first");
    void *a = mm.Alloc(h, 100);
    void *l1 = mm.Alloc(h, 70000);
    void *l2 = mm.Alloc(h, 80000);
    // The root has 3920 bytes left, so this needs a segment of its own, 8192 bytes long.
    void *s = mm.Alloc(h, 5000);  // a second segment, at the tail
    const uint32_t seg = Addr(SegmentOf(s));
    std::vector<Walked> expected = {
        {h, 80000, BLK_LARGE, Addr(l2)},
        {h, 70000, BLK_LARGE, Addr(l1)},
        {h, 104, BLK_USED, Addr(a)},
        {h, 3920, BLK_FREE, h + 176},
        {seg, 5000, BLK_USED, Addr(s)},
        {seg, 8192 - 64 - 5000 - 8, BLK_FREE, Addr(s) + 5008},
    };
    EXPECT_EQ(expected, Walk(mm, h));

    // Another segment ahead of the root: its blocks come first.
    HeapHandle g = mm.CreateEx("segment first", 0, 1, 0);
    void *b = mm.Alloc(g, 1000);  // does not fit the 1024-byte root: a new head
    void *l = mm.Alloc(g, 66000);
    const uint32_t head = Addr(SegmentOf(b));
    // The expected order below rests on this segment standing ahead of the root.
    ASSERT_EQ(SegmentOf(b), Ordinary(g)[0]);
    expected = {
        {head, 1000, BLK_USED, Addr(b)},
        {head, 4096 - 64 - 1000 - 8, BLK_FREE, Addr(b) + 1008},
        {g, 66000, BLK_LARGE, Addr(l)},
        {g, 960, BLK_FREE, g + 64},
    };
    EXPECT_EQ(expected, Walk(mm, g));

    // Small-block segments come after the ordinary ones.
    HeapHandle k = mm.CreateEx("small last", MM_CREATE_SMALLBLOCKS, 1024, 0);
    // Allocated first, yet reported last, so the order follows the segment lists and not the time
    // of allocation.
    void *small = mm.Alloc(k, 3);
    void *big = mm.Alloc(k, 100);
    const uint32_t sb = Addr(SegmentOf(small));
    expected = {
        {k, 104, BLK_USED, Addr(big)},
        {k, 1024 - 64 - 104 - 8, BLK_FREE, Addr(big) + 112},
        {sb, 32, BLK_USED, Addr(small)},
        {sb, 4096 - 64 - 32 - 8, BLK_FREE, Addr(small) + 40},
    };
    EXPECT_EQ(expected, Walk(mm, k));
}

// A zero answer must end the walk as a whole, not just the current segment. The order here is the
// large block, the root's used and free blocks, then the second segment's used and free blocks, so
// a stop at 4 falls on the first block of the second segment.
TEST(MemWalk, AZeroAnswerStopsTheWholeWalk) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("the order in which a walk meets blocks follows where they were placed");
    Instance mm;
    HeapHandle h = mm.Create("stop");
    mm.Alloc(h, 100);
    mm.Alloc(h, 70000);
    mm.Alloc(h, 5000);  // 5 blocks in all over two segments
    struct Case { const char *name; int stopAt; uint32_t answer; int calls; };
    // 0x10000 is not zero as a 32-bit value, but its low 16 bits are, so it stops the walk;
    // 0x10001 does not.
    const Case cases[] = {
        {"stop at the first", 1, 0, 1},
        {"stop at the third", 3, 0, 3},
        {"stop in the second segment", 4, 0, 4},
        {"only the low 16 bits count", 2, 0x10000, 2},
        {"a non-zero answer goes on", 2, 0x10001, 5},
        {"never stopped", 0, 0, 5},
    };
    for (const Case &c : cases) {
        StopAfter stop = {0, c.stopAt, c.answer, 0};
        mm.slots().HeapWalk(mm.mem(), h, &StopWalk, Addr(&stop));
        EXPECT_EQ(c.calls, stop.calls) << c.name;
        EXPECT_EQ(Addr(&stop), stop.parameterSeen) << c.name << ": the parameter is passed on";
    }
}

// A walk steps from header to header by size, so after a header it cannot accept there is no way
// to find the next one in that segment. It leaves the segment, goes on with the following one, and
// neither reports an error nor marks the heap.
TEST(MemWalk, ABadHeaderEndsOnlyItsSegmentsWalkSilently) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("the order in which a walk meets blocks follows where they were placed");
    Instance mm;
    HeapHandle h = mm.Create("bad header");
    void *a = mm.Alloc(h, 100);
    void *b = mm.Alloc(h, 100);
    void *s = mm.Alloc(h, 5000);
    ASSERT_TRUE(a && b && s);
    const uint32_t seg = Addr(SegmentOf(s));
    const std::vector<Walked> second = {
        {seg, 5000, BLK_USED, Addr(s)},
        {seg, 8192 - 64 - 5000 - 8, BLK_FREE, Addr(s) + 5008},
    };
    struct Case { const char *name; uint16_t type; uint16_t size; };
    const Case cases[] = {
        {"type 0x1234", 0x1234, 104},
        {"type 0xB9", 0xB9, 104},
        {"type 0xC0", 0xC0, 104},
        {"size past the segment's end", BLK_USED, 0xFFF0},
    };
    ErrorRecorder errors(mm);
    for (const Case &c : cases) {
        HeaderOf(b)->type = c.type;
        HeaderOf(b)->size = c.size;
        // Only the block before the broken one is left of the root. The free remainder behind it
        // is lost to the walk, while the second segment is shown in full.
        std::vector<Walked> expected = {{h, 104, BLK_USED, Addr(a)}};
        expected.insert(expected.end(), second.begin(), second.end());
        EXPECT_EQ(expected, Walk(mm, h)) << c.name;
    }
    // With the header put back, all five blocks show again, so the broken walks changed nothing.
    HeaderOf(b)->type = BLK_USED;
    HeaderOf(b)->size = 104;
    EXPECT_EQ(5u, Walk(mm, h).size());

    // Well-formed unusual types are reported as they are.
    HeaderOf(b)->type = 0xBC;
    EXPECT_EQ(0xBCu, Walk(mm, h)[1].type);
    HeaderOf(b)->type = BLK_USED;
    EXPECT_TRUE(errors.reports().empty()) << Describe(errors.reports());
    EXPECT_EQ(0u, Root(h)->flags & SEG_CORRUPT) << "a walk marks nothing";
}

// Used blocks in such a heap have no headers, so a walk cannot find them and shows the free list
// alone. Freeing the middle of three blocks keeps used neighbours on both sides, so it stays an
// entry of its own.
TEST(MemWalk, NoOverheadHeapsShowTheirFreeListOnly) {
    Instance mm;
    HeapHandle nh = mm.CreateEx("no headers", MM_CREATE_NOOVERHEAD, 1024, 0);
    void *p1 = mm.Alloc(nh, 100);
    void *p2 = mm.Alloc(nh, 100);
    void *p3 = mm.Alloc(nh, 100);
    mm.FreeEx(nh, p2, 100);
    // 100 rounds up to 104, and a freed block spends 8 of those on its header, which leaves 96.
    // Three blocks from offset 56 end at 56 + 3 * 104 = 368, where the remainder's header is.
    const std::vector<Walked> expected = {
        {nh, 96, BLK_FREE, Addr(p2) + 8},
        {nh, 1024 - 368 - 8, BLK_FREE, nh + 376},
    };
    EXPECT_EQ(expected, Walk(mm, nh));
    // A listed block of another type ends the list's walk.
    HeaderAt(Addr(p2))->type = BLK_USED;
    EXPECT_TRUE(Walk(mm, nh).empty());
    HeaderAt(Addr(p2))->type = BLK_FREE;
    EXPECT_NE(nullptr, p1);
    EXPECT_NE(nullptr, p3);
}

// Used bytes count the rounded payload sizes, without headers, while total bytes count the memory
// held in segments and large regions. The totals therefore change only when a segment or region
// comes or goes.
TEST(MemInfo, TheFiguresOfAHeap) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("a root that holds blocks (a fast root holds none) and the figures that follow from it");
    Instance mm;
    HeapHandle h = mm.Create("figures");
    EXPECT_EQ(4096u, mm.Info(h, HEAPINFO_TOTAL_BYTES));
    EXPECT_EQ(0u, mm.Info(h, HEAPINFO_USED_BYTES));
    EXPECT_EQ(0u, mm.Info(h, HEAPINFO_USED_BLOCKS));
    void *large = mm.Alloc(h, 70000);
    // A large block adds its size plus 20 to the total: 70020 for 70000.
    EXPECT_EQ(4096u + 70020, mm.Info(h, HEAPINFO_TOTAL_BYTES));
    void *a = mm.Alloc(h, 100);
    void *b = mm.Alloc(h, 16);
    void *s = mm.Alloc(h, 5000);
    void *d = mm.Alloc(h, 40000);
    ASSERT_TRUE(large && a && b && s && d);
    // The 5000-byte block brought a segment of 8192, and the 40000-byte one a segment of 65535.
    EXPECT_EQ(4096u + 8192 + 65535 + 70020, mm.Info(h, HEAPINFO_TOTAL_BYTES));
    EXPECT_EQ(70000u + 104 + 16 + 5000 + 40000, mm.Info(h, HEAPINFO_USED_BYTES));
    EXPECT_EQ(5u, mm.Info(h, HEAPINFO_USED_BLOCKS));
    mm.Free(b);
    mm.Free(d);
    EXPECT_EQ(70000u + 104 + 5000, mm.Info(h, HEAPINFO_USED_BYTES));
    EXPECT_EQ(3u, mm.Info(h, HEAPINFO_USED_BLOCKS));
    // The 16-byte block was in the root, so freeing it leaves the total as it is. The 40000-byte
    // block was alone in its segment, which is given back, and 65535 drops out.
    EXPECT_EQ(4096u + 8192 + 70020, mm.Info(h, HEAPINFO_TOTAL_BYTES));

    // Small-block segments count too.
    HeapHandle k = mm.CreateEx("small", MM_CREATE_SMALLBLOCKS, 1024, 0);
    mm.Alloc(k, 1);
    mm.Alloc(k, 100);
    // The 1-byte request counts with the full 32 bytes of its small block.
    EXPECT_EQ(32u + 104, mm.Info(k, HEAPINFO_USED_BYTES));
    EXPECT_EQ(2u, mm.Info(k, HEAPINFO_USED_BLOCKS));
    EXPECT_EQ(1024u + 4096, mm.Info(k, HEAPINFO_TOTAL_BYTES));

    // The check level, and items that do not exist.
    mm.Param(MMPARAM_CHECK_LEVEL, 3, MMPARAM_HEAP, k);
    EXPECT_EQ(3u, mm.Info(k, HEAPINFO_CHECK_LEVEL));
    EXPECT_EQ(0u, mm.Info(h, HEAPINFO_CHECK_LEVEL));
    for (uint16_t item : {0, 6, 7, 0xFFFF}) EXPECT_EQ(0u, mm.Info(h, item)) << "item " << item;
    mm.Param(MMPARAM_CHECK_LEVEL, 0, MMPARAM_HEAP, k);

    // The instance's own heaps.
    EXPECT_EQ(4096u, mm.Info(HEAP_GENERAL, HEAPINFO_TOTAL_BYTES));
    // Lengths with terminator are 17, 13, 8 and 6, rounded up to 24, 16, 8 and 8.
    EXPECT_EQ(24u + 16 + 8 + 8, mm.Info(HEAP_INTERNAL, HEAPINFO_USED_BYTES))
        << "the four names: \"MM Internal Heap\", \"General Heap\", \"figures\", \"small\"";
    EXPECT_EQ(4u, mm.Info(HEAP_INTERNAL, HEAPINFO_USED_BLOCKS));
}

// The caller's length is the only limit. A name that fills it gets no terminator, as 12 bytes for
// the 12 characters of \"General Heap\" show, and a shorter one is padded with zeros up to it. A
// heap without a name gives zeros, as an empty name would.
TEST(MemInfo, TheNameIsCopiedAsStrncpyCopiesIt) {
    Instance mm;
    HeapHandle nameless = mm.Create(nullptr);
    // The count is held separately because the expected bytes contain zeros, which would end a
    // string comparison too early.
    struct Case { const char *name; HeapHandle heap; uint32_t length; const char *bytes;
                  size_t count; };
    const Case cases[] = {
        {"4 bytes of General Heap", HEAP_GENERAL, 4, "Gene", 4},
        {"12 bytes: no terminator", HEAP_GENERAL, 12, "General Heap", 12},
        {"13 bytes: terminated", HEAP_GENERAL, 13, "General Heap\0", 13},
        {"16 bytes: padded", HEAP_GENERAL, 16, "General Heap\0\0\0\0", 16},
        {"heap 1", HEAP_INTERNAL, 20, "MM Internal Heap\0\0\0\0", 20},
        {"no name", nameless, 4, "\0\0\0\0", 4},
        {"length 0", HEAP_GENERAL, 0, "", 0},
    };
    for (const Case &c : cases) {
        char buffer[32];
        // A fill that occurs in none of the expected results, so a write beyond the length shows.
        std::memset(buffer, 0x7E, sizeof buffer);
        EXPECT_EQ(0u, mm.Info(c.heap, HEAPINFO_NAME, buffer, c.length)) << c.name;
        EXPECT_EQ(0, std::memcmp(buffer, c.bytes, c.count)) << c.name;
        EXPECT_TRUE(AllBytes(buffer + c.count, sizeof buffer - c.count, 0x7E))
            << c.name << ": nothing written past the length";
    }
}

// Both ends of a region are excluded: its first byte does not count as inside, its last one does.
// No block is lost by this, since a payload lies behind the region's header.
TEST(MemInfo, IsFromHeapAnswersForAddressesStrictlyInsideItsRegions) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("a root that holds blocks (a fast root holds none) and the figures that follow from it");
    Instance mm;
    HeapHandle h = mm.CreateEx("regions", MM_CREATE_SMALLBLOCKS, 4096, 0);
    HeapHandle other = mm.Create("other");
    void *s = mm.Alloc(h, 5000);
    void *small = mm.Alloc(h, 1);
    void *large = mm.Alloc(h, 70000);
    void *foreign = mm.Alloc(other, 10);
    ASSERT_TRUE(s && small && large && foreign);
    const uint8_t *root = Bytes(h);
    // A large block's payload starts 24 bytes into its region, so for 70000 bytes the region ends
    // at offset 70024.
    const uint8_t *region = Bytes(Addr(large) - 24);
    int onStack = 0;
    struct Case { const char *name; HeapHandle heap; const void *address; bool inside; };
    const Case cases[] = {
        {"the root's first byte", h, root, false},
        {"just inside the root", h, root + 1, true},
        {"the root's last byte", h, root + 4095, true},
        {"the root's end", h, root + 4096, false},
        {"an ordinary segment", h, s, true},
        {"a small-block segment", h, small, true},
        {"a large block", h, large, true},
        {"a large region's first byte", h, region, false},
        {"a large block's last byte", h, region + 70023, true},
        {"a large region's end", h, region + 70024, false},
        {"another heap's block", h, foreign, false},
        {"the other heap", other, foreign, true},
        {"heap 1 holds the names", HEAP_INTERNAL, reinterpret_cast<void *>(Root(h)->name), true},
        {"heap 0", HEAP_GENERAL, mm.Alloc(HEAP_GENERAL, 8), true},
        {"the stack", h, &onStack, false},
        {"null", h, nullptr, false},
    };
    for (const Case &c : cases) EXPECT_EQ(c.inside, mm.IsFrom(c.heap, c.address)) << c.name;

    // Compacting moves nothing and changes nothing.
    const std::vector<uint8_t> before = Snapshot(root, 4096);
    mm.slots().HeapCompact(mm.mem(), h);
    mm.slots().HeapCompact(mm.mem(), HEAP_GENERAL);
    EXPECT_TRUE(before == Snapshot(root, 4096));
    EXPECT_EQ(5000u, mm.Size(s));
    EXPECT_EQ(70000u, mm.Size(large));
}

namespace {

// Carries the instance to the walk procedure, which gets only one 32-bit parameter, and collects
// what it was shown.
struct Freeing {
    const Instance *mm;
    std::vector<Walked> seen;
};

// Frees every used or large block it is shown: its segment may merge the
// block with its neighbours or go back to the system under the walk.
uint32_t ORVAPI FreeShownBlock(void *segment, uint32_t size, uint32_t type, void *block,
                               uint32_t parameter) {
    auto *freeing = reinterpret_cast<Freeing *>(parameter);
    // Recorded before the block is freed, from the arguments alone, as its header may be gone
    // afterwards.
    freeing->seen.push_back({Addr(segment), size, type, Addr(block)});
    if (type == BLK_USED || type == BLK_LARGE) freeing->mm->Free(block);
    return 1;
}

}  // namespace

// The walk must be able to go on when the block it has just shown is freed, merged with its
// neighbours, or released with its segment. This is tried for each way of managing free blocks,
// with the check level at 0 and at 1.
TEST(MemWalk, AProcedureMayFreeTheBlockItIsShown) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("when segments and regions go back to the system (the fast profile keeps them by age and budget)");
    struct Case { const char *name; uint16_t flags; };
    const Case cases[] = {
        {"roving scan", 0x0100},
        {"free list", MM_CREATE_FREELIST},
        {"address-ordered", MM_CREATE_ORDERED},
        {"small blocks", MM_CREATE_SMALLBLOCKS},
    };
    for (const Case &c : cases) {
        for (uint16_t level : {0, 1}) {
            const std::string name = std::string(c.name) + ", level " + std::to_string(level);
            Instance mm;
            ErrorRecorder errors(mm);
            mm.Param(MMPARAM_CHECK_LEVEL, level, MMPARAM_DEFAULT, 0);
            const HeapHandle h = mm.CreateEx("freed under the walk", c.flags, 1024, 1024);
            ASSERT_NE(0u, h) << name;
            // Used blocks over several segments, with free ones between them.
            std::vector<void *> used;
            for (uint32_t i = 0; i < 60; ++i) {
                // Sizes run from 16 up to at most 315 in a scattered order, for example 16, 53 and
                // 90 for the first three. The 60 blocks cannot all fit a 1024-byte root, so
                // further segments are needed.
                void *block = mm.Alloc(h, 16 + (i * 37) % 300);
                ASSERT_NE(nullptr, block) << name;
                used.push_back(block);
            }
            // Every third block is freed, so 20 go and 40 stay. The holes make the walk's frees
            // merge on one side or both.
            for (size_t i = 0; i < used.size(); i += 3) mm.Free(used[i]);
            std::vector<uint32_t> live;
            for (size_t i = 0; i < used.size(); ++i)
                if (i % 3 != 0) live.push_back(Addr(used[i]));
            // The two large blocks bring the live ones to 42 and let the procedure release whole
            // regions during the walk.
            for (uint32_t size : {70000u, 90000u}) {
                void *large = mm.Alloc(h, size);
                ASSERT_NE(nullptr, large) << name;
                live.push_back(Addr(large));
            }
            // Makes sure there are enough segments for some to vanish during the walk; otherwise
            // the limit checked later would hold from the start.
            ASSERT_GT(Ordinary(h).size() + SmallBlock(h).size(), 3u) << name;

            Freeing freeing = {&mm, {}};
            mm.slots().HeapWalk(mm.mem(), h, &FreeShownBlock, Addr(&freeing));

            std::vector<uint32_t> shownUsed;
            for (const Walked &w : freeing.seen)
                if (w.type == BLK_USED || w.type == BLK_LARGE) shownUsed.push_back(w.block);
            // Both lists are sorted because the walk's order is not that of allocation. Comparing
            // them whole then catches a block that was skipped as well as one shown twice.
            std::sort(shownUsed.begin(), shownUsed.end());
            std::sort(live.begin(), live.end());
            EXPECT_EQ(live, shownUsed) << name << ": every used block, once";
            EXPECT_EQ(0u, mm.Info(h, HEAPINFO_USED_BLOCKS)) << name;
            EXPECT_EQ(0u, Root(h)->largeBlocks) << name;
            EXPECT_LE(Ordinary(h).size() + SmallBlock(h).size(), 3u)
                << name << ": emptied segments went back";
            EXPECT_TRUE(errors.reports().empty()) << name << "\n" << Describe(errors.reports());
            // The heap has to remain usable after being emptied from inside its own walk.
            void *again = mm.Alloc(h, 100);
            EXPECT_NE(nullptr, again) << name;
            EXPECT_EQ(h, mm.FromBlk(again)) << name;
        }
    }
}
