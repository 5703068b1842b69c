// Guarded blocks answer every question of the interface as large blocks do:
// their size, heap, place in the heap's walk and figures; resizing keeps
// them guarded; a heap's end takes them along.
#include "mm/guard_test.h"

using namespace mmtest;

namespace {

struct Mode {
    const char *name;
    uint32_t mode;
};
// The tests that loop over this table check both placements; the names serve only to label a
// failure.
const Mode kModes[] = {{"after", MM_GUARD_AFTER}, {"before", MM_GUARD_BEFORE}};

// A block placed for MM_GUARD_AFTER has the no-access page behind it, so that running over its end
// faults; with the other placement the page lies in front and catches accesses before its start.
bool PlacedFor(uint32_t mode, const void *block) {
    return mode == MM_GUARD_AFTER ? EndsBeforeNoAccessPage(block) : StartsAfterNoAccessPage(block);
}

}  // namespace

TEST(MemGuardBlocks, AGuardedBlockAnswersAsALargeBlockOfItsSize) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("a root that holds blocks (a fast root holds none) and the figures that follow from it");
    struct Case { uint32_t size, blkSize; };
    // Guarded blocks keep the exact size asked for, where a segment would round it; only 0 becomes
    // 8. 4096 and 4097 lie on either side of a page boundary.
    const Case cases[] = {{0, 8}, {1, 1}, {13, 13}, {24, 24}, {4096, 4096}, {4097, 4097},
                          {70000, 70000}};
    for (const Mode &m : kModes) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(m.name) + ", size " + std::to_string(c.size));
            Instance mm;
            ErrorRecorder errors(mm);
            HeapHandle h = GuardedHeap(mm, "guarded", m.mode);
            void *p = mm.Alloc(h, c.size);
            ASSERT_NE(nullptr, p);
            // Alignment comes before an exact fit at the page: a 13-byte block has to start at
            // least 16 bytes before the no-access page, so at least 3 bytes lie between them.
            EXPECT_EQ(0u, Addr(p) % 8);
            EXPECT_TRUE(IsGuarded(p));
            EXPECT_TRUE(PlacedFor(m.mode, p));
            EXPECT_EQ(c.blkSize, mm.Size(p));
            EXPECT_EQ(h, mm.FromBlk(p));
            EXPECT_TRUE(mm.IsFrom(h, p));
            EXPECT_TRUE(mm.IsFrom(h, Bytes(Addr(p) + c.blkSize - 1)));
            EXPECT_FALSE(mm.IsFrom(HEAP_GENERAL, p));
            // Writing the full size also proves that the block's whole range is accessible, since
            // a byte on the no-access page would fault here.
            FillSeq(p, c.blkSize, 7);

            const std::vector<Walked> walk = Walk(mm, h);
            ASSERT_FALSE(walk.empty());
            EXPECT_EQ((Walked{h, c.blkSize, BLK_LARGE, Addr(p)}), walk[0]) << "large blocks first";
            EXPECT_EQ(c.blkSize, mm.Info(h, HEAPINFO_USED_BYTES));
            EXPECT_EQ(1u, mm.Info(h, HEAPINFO_USED_BLOCKS));
            // The root's 4,096 bytes, the exact block size and 20 bytes for the large header: for
            // 13 bytes that is 4,129. The guard page and the rounding to pages are not counted.
            EXPECT_EQ(4096u + c.blkSize + 20, mm.Info(h, HEAPINFO_TOTAL_BYTES));

            // The content is compared after the walk and the queries, to show that none of them
            // wrote into the block.
            EXPECT_TRUE(HasSeq(p, c.blkSize, 7));
            mm.Free(p);
            EXPECT_TRUE(NoAccess(Addr(p))) << "a freed guarded block is no-access";
            EXPECT_EQ(0u, mm.Info(h, HEAPINFO_USED_BLOCKS));
            EXPECT_EQ(4096u, mm.Info(h, HEAPINFO_TOTAL_BYTES));
            EXPECT_TRUE(errors.reports().empty()) << Describe(errors.reports());
        }
    }
}

TEST(MemGuardBlocks, AResizedGuardedBlockStaysGuardedAndKeepsItsBytes) {
    struct Case { uint32_t from, to; uint32_t flags; };
    // The pairs cover growing, shrinking, crossing the largest segment size both ways, and 40 to
    // 40, where even an unchanged size gets a new slot.
    const Case cases[] = {{13, 100, 0},     {100, 13, 0},    {24, 70000, 0},
                          {70000, 50, 0},   {40, 40, 0},     {8, 5000, MM_ZERO_FILL}};
    for (const Mode &m : kModes) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(m.name) + ", " + std::to_string(c.from) + " to " +
                         std::to_string(c.to));
            Instance mm;
            ErrorRecorder errors(mm);
            HeapHandle h = GuardedHeap(mm, "guarded", m.mode);
            void *p = mm.Alloc(h, c.from);
            ASSERT_NE(nullptr, p);
            FillSeq(p, c.from, 3);
            void *q = mm.Resize(p, c.to, c.flags);
            ASSERT_NE(nullptr, q);
            EXPECT_NE(p, q) << "a new slot, so that the old pointer faults";
            EXPECT_TRUE(NoAccess(Addr(p)));
            EXPECT_TRUE(IsGuarded(q));
            EXPECT_TRUE(PlacedFor(m.mode, q));
            EXPECT_EQ(c.to, mm.Size(q));
            // Only the shorter of the two lengths can survive: 13 bytes when 100 shrink to 13, and
            // 24 when 24 grow to 70,000.
            EXPECT_TRUE(HasSeq(q, std::min(c.from, c.to), 3));
            // Only the pair 8 to 5000 asks for zeros, so c.to - c.from is 4,992 there. With a
            // shrinking pair the unsigned difference would wrap around.
            if (c.flags & MM_ZERO_FILL)
                EXPECT_TRUE(AllBytes(Bytes(Addr(q) + c.from), c.to - c.from, 0));
            EXPECT_EQ(1u, mm.Info(h, HEAPINFO_USED_BLOCKS));
            mm.Free(q);
            EXPECT_TRUE(errors.reports().empty()) << Describe(errors.reports());
        }
    }
}

// A guarded block is seen as a large block: like a large block moving into
// the heap's segments, a resize to any size the segments serve asks, a
// shrink too; one to a size above them asks nothing, as a large block's.
TEST(MemGuardBlocks, AGuardedResizeAsksTheWoofProcedureAsALargeBlocksMoveDoes) {
    Instance mm;
    HeapHandle h = GuardedHeap(mm, "guarded", MM_GUARD_AFTER);
    void *p = mm.Alloc(h, 100);
    ASSERT_NE(nullptr, p);
    WoofLog().clear();
    // An answer of 0 refuses the request. The block was allocated before the procedure was
    // installed, so only the resizes are put to it.
    WoofAnswer() = 0;
    mm.slots().SetWoofProc(mm.mem(), &RecordWoof, 0, 0);
    EXPECT_EQ(nullptr, mm.Resize(p, 200)) << "growth refused";
    EXPECT_TRUE(IsGuarded(p)) << "the block stays as it was";
    EXPECT_EQ(100u, mm.Size(p));
    EXPECT_EQ(nullptr, mm.Resize(p, 50)) << "shrinking refused too";
    EXPECT_EQ(100u, mm.Size(p));
    // The answer is still 0 here, so the success itself shows that the procedure was not asked.
    void *q = mm.Resize(p, 70000);
    EXPECT_NE(nullptr, q) << "a size above the segments' asks nothing";
    WoofAnswer() = 1;
    void *r = mm.Resize(q, 50);
    EXPECT_NE(nullptr, r);
    mm.slots().SetWoofProc(mm.mem(), nullptr, 0, 0);
    // Each grow entry holds the heap, the new size as a segment would round it, and the old size:
    // 50 is logged as 56, while 200 is already a multiple of 8. Installing and removing the
    // procedure are logged too, and the resize to 70,000 leaves no entry.
    const std::vector<WoofCall> expected = {{WOOF_INSTALL, 0, 0, 0}, {WOOF_GROW, h, 200, 100},
                                            {WOOF_GROW, h, 56, 100}, {WOOF_GROW, h, 56, 70000},
                                            {WOOF_REMOVE, 0, 0, 0}};
    EXPECT_EQ(expected, WoofLog());

    // The plain path does the same for a large block.
    void *large = mm.Alloc(HEAP_GENERAL, 70000);
    ASSERT_NE(nullptr, large);
    WoofLog().clear();
    mm.slots().SetWoofProc(mm.mem(), &RecordWoof, 0, 0);
    // The answer is still the 1 set above, so this move is allowed. What counts is that it asks
    // with the same figures as the guarded block did.
    void *small = mm.Resize(large, 50);
    mm.slots().SetWoofProc(mm.mem(), nullptr, 0, 0);
    // The call was made through HEAP_GENERAL, but the procedure gets the real handle of the
    // general heap.
    const std::vector<WoofCall> plain = {
        {WOOF_INSTALL, 0, 0, 0}, {WOOF_GROW, mm.GeneralHeap(), 56, 70000}, {WOOF_REMOVE, 0, 0, 0}};
    EXPECT_EQ(plain, WoofLog());
    mm.Free(small);
    mm.Free(r);
}

TEST(MemGuardBlocks, TheCheckLevelsRunOverGuardedBlocksWithoutReports) {
    Instance mm;
    ErrorRecorder errors(mm);
    HeapHandle h = GuardedHeap(mm, "checked", MM_GUARD_AFTER);
    mm.Param(MMPARAM_CHECK_LEVEL, 3, MMPARAM_HEAP, h);
    std::vector<void *> blocks;
    // The sizes run from 8 to 8 + 39 * 37 = 1,451, and many of them are not multiples of 8.
    for (uint32_t i = 0; i < 40; ++i) blocks.push_back(mm.Alloc(h, 8 + i * 37));
    for (size_t i = 0; i < blocks.size(); i += 2) mm.Free(blocks[i]);
    // The same target makes some blocks grow and others shrink: block 7 goes from 267 up to 300,
    // block 9 from 341 down to it.
    for (size_t i = 1; i < blocks.size(); i += 2) blocks[i] = mm.Resize(blocks[i], 300);
    for (size_t i = 1; i < blocks.size(); i += 2) {
        EXPECT_TRUE(IsGuarded(blocks[i]));
        mm.Free(blocks[i]);
    }
    EXPECT_EQ(0u, mm.Info(h, HEAPINFO_USED_BLOCKS));
    EXPECT_TRUE(errors.reports().empty()) << Describe(errors.reports());
}

TEST(MemGuardBlocks, DestroyingAHeapTakesItsGuardedBlocksAlong) {
    Instance mm;
    ErrorRecorder errors(mm);
    HeapHandle h = GuardedHeap(mm, "going", MM_GUARD_BEFORE);
    void *small = mm.Alloc(h, 64);
    void *large = mm.Alloc(h, 80000);
    // Both a size that a segment could serve and one above that limit have to be guarded, so that
    // destroying the heap meets both.
    ASSERT_TRUE(IsGuarded(small) && IsGuarded(large));
    mm.Destroy(h);
    EXPECT_TRUE(NoAccess(Addr(small)));
    EXPECT_TRUE(NoAccess(Addr(large)));
    // A heap made afterwards at the same address starts without a setting.
    HeapHandle again = mm.Create("again");
    void *p = mm.Alloc(again, 64);
    // The guard mode belongs to the heap that was destroyed. If it were still tied to the address,
    // this block would come out guarded.
    EXPECT_FALSE(IsGuarded(p));
    EXPECT_TRUE(errors.reports().empty()) << Describe(errors.reports());
}

TEST(MemGuardBlocks, AFreedGuardedBlockIsRefusedWithoutReadingItsHeader) {
    Instance mm;
    ErrorRecorder errors(mm);
    HeapHandle h = GuardedHeap(mm, "guarded", MM_GUARD_AFTER);
    void *p = mm.Alloc(h, 40);
    ASSERT_NE(nullptr, p);
    mm.Free(p);
    // The first free must be silent, so that the four reports counted below come from the four
    // calls that follow.
    ASSERT_TRUE(errors.reports().empty()) << Describe(errors.reports());

    // The page is no-access by now, and reading the header at p - 8 would fault. The block has to
    // be recognised by its address alone, here and in the three calls below.
    mm.Free(p);
    EXPECT_EQ(0u, mm.Size(p));
    EXPECT_EQ(0u, mm.FromBlk(p));
    EXPECT_EQ(nullptr, mm.Resize(p, 80));
    const std::vector<std::string> expected = {
        "Free memory block being freed again.", "Block has been corrupted or heap is NOOVERHEAD",
        "Block has been corrupted or heap is NOOVERHEAD",
        "Block has been corrupted or heap is NOOVERHEAD"};
    std::vector<std::string> seen;
    for (const Reported &r : errors.reports()) seen.push_back(r.message);
    EXPECT_EQ(expected, seen);
    // The list is indexed next, and a failed EXPECT above would not stop the test, so the count
    // has to be asserted first.
    ASSERT_EQ(4u, errors.reports().size());
    // The two kinds of report name the block differently: a repeated free gives the header's
    // address, a query the pointer that was passed.
    EXPECT_EQ(Addr(p) - 8, errors.reports()[0].block) << "the header, as for any freed block";
    EXPECT_EQ(Addr(p), errors.reports()[1].block);
}

TEST(MemGuardBlocks, TheGuardParametersPerHeapAndAsDefault) {
    struct Case {
        const char *name;
        // In the table the flags are 0x01 for one heap, 0x02 for every heap and 0x04 for the
        // default; 0x05 sets a heap and the default in one call.
        uint32_t parameter, value, flags;
        bool toNoOverhead;
        uint32_t heap, defaultValue, noOverhead;  // read back afterwards
    };
    // Where a value is refused, the figures expected are the starting ones: 0 for the guard mode
    // and the leak setting, 1,000 for N. Cutting 0x10001 to 16 bits would give the valid mode 1,
    // and 0x10007 an N of 7, so a cut value would show up in the values read back.
    const Case cases[] = {
        {"mode 1 to a heap", MMPARAM_GUARD, 1, 0x01, false, 1, 0, 0},
        {"mode 3 as default", MMPARAM_GUARD, 3, 0x04, false, 0, 3, 0},
        {"mode 2 to a heap and as default", MMPARAM_GUARD, 2, 0x05, false, 2, 2, 0},
        {"mode 4 is refused", MMPARAM_GUARD, 4, 0x05, false, 0, 0, 0},
        {"mode 0x10001 is refused", MMPARAM_GUARD, 0x10001, 0x05, false, 0, 0, 0},
        {"mode to every heap", MMPARAM_GUARD, 1, 0x02, false, 1, 0, 0},
        {"mode to a NOOVERHEAD heap stays 0", MMPARAM_GUARD, 1, 0x01, true, 0, 0, 0},
        {"N to a heap", MMPARAM_GUARD_SAMPLE, 50, 0x01, false, 50, 1000, 1000},
        {"N as default", MMPARAM_GUARD_SAMPLE, 65535, 0x04, false, 1000, 65535, 1000},
        // N is 16 bits: more is refused, not cut.
        {"N above 16 bits is refused", MMPARAM_GUARD_SAMPLE, 0x10007, 0x05, false, 1000, 1000,
         1000},
        {"N to a NOOVERHEAD heap", MMPARAM_GUARD_SAMPLE, 9, 0x01, true, 1000, 1000, 9},
        {"leaks on for a heap", MMPARAM_LEAKS, 1, 0x01, false, 1, 0, 0},
        {"leaks 2 is refused", MMPARAM_LEAKS, 2, 0x05, false, 0, 0, 0},
        {"leaks as default", MMPARAM_LEAKS, 1, 0x04, false, 0, 1, 0},
        {"leaks to a NOOVERHEAD heap stay 0", MMPARAM_LEAKS, 1, 0x01, true, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Instance mm;
        HeapHandle h = mm.Create("heap");
        HeapHandle nh = mm.CreateEx("bare", MM_CREATE_NOOVERHEAD, 1024, 0);
        // The result is 0 for refused values too, so only the reads below tell what was taken.
        EXPECT_EQ(0u, mm.Param(c.parameter, c.value, c.flags, c.toNoOverhead ? nh : h));
        EXPECT_EQ(c.heap, mm.Param(c.parameter, 0, MMPARAM_HEAP | MMPARAM_READ, h));
        EXPECT_EQ(c.defaultValue, mm.Param(c.parameter, 0, MMPARAM_DEFAULT | MMPARAM_READ, 0));
        EXPECT_EQ(c.noOverhead, mm.Param(c.parameter, 0, MMPARAM_HEAP | MMPARAM_READ, nh));
        // Reading with MMPARAM_ALL names no single heap whose value could be returned, and gives
        // 0.
        EXPECT_EQ(0u, mm.Param(c.parameter, 0, MMPARAM_ALL | MMPARAM_READ, 0));
        // A new heap takes the default; a NOOVERHEAD one only its N.
        HeapHandle fresh = mm.Create("fresh");
        HeapHandle bare = mm.CreateEx("bare too", MM_CREATE_NOOVERHEAD, 1024, 0);
        EXPECT_EQ(c.defaultValue, mm.Param(c.parameter, 0, MMPARAM_HEAP | MMPARAM_READ, fresh));
        // A NOOVERHEAD heap takes the default N but neither the guard mode nor the leak setting,
        // which stay 0 for it.
        const uint32_t bareValue = c.parameter == MMPARAM_GUARD_SAMPLE ? c.defaultValue : 0;
        EXPECT_EQ(bareValue, mm.Param(c.parameter, 0, MMPARAM_HEAP | MMPARAM_READ, bare));
        mm.Param(MMPARAM_LEAKS, 0, MMPARAM_ALL, 0);  // no leak report at the end
    }
}

TEST(MemGuardBlocks, NoOverheadHeapsAreNeverGuarded) {
    Instance mm;
    ErrorRecorder errors(mm);
    mm.Param(MMPARAM_GUARD, MM_GUARD_AFTER, MMPARAM_DEFAULT, 0);
    HeapHandle nh = mm.CreateEx("bare", MM_CREATE_NOOVERHEAD, 4096, 0);
    void *p = mm.Alloc(nh, 24);
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(mm.IsFrom(nh, p));
    // A guarded block would have a slot of its own, so finding p strictly inside one of the heap's
    // ordinary segments shows that it was placed in the usual way.
    bool inASegment = false;
    for (SegmentHeader *s : Ordinary(nh))
        inASegment = inASegment || (Addr(p) > Addr(s) && Addr(p) < Addr(s) + s->size);
    EXPECT_TRUE(inASegment);
    EXPECT_EQ(0u, Root(nh)->largeBlocks);
    // A NOOVERHEAD heap has no block header to take the size from, so the caller has to pass the
    // right one, 24.
    mm.FreeEx(nh, p, 24);
    // The other heaps of the instance take the default.
    HeapHandle h = mm.Create("headed");
    void *q = mm.Alloc(h, 24);
    EXPECT_TRUE(IsGuarded(q));
    mm.Free(q);
    EXPECT_TRUE(errors.reports().empty()) << Describe(errors.reports());
}

TEST(MemGuardBlocks, TheExtendedResizeAndFreeTreatAGuardedBlockAsTheirPlainForms) {
    Instance mm;
    ErrorRecorder errors(mm);
    HeapHandle h = GuardedHeap(mm, "guarded", MM_GUARD_AFTER);
    void *p = mm.Alloc(h, 30);
    ASSERT_NE(nullptr, p);
    FillSeq(p, 30, 9);
    // The size a caller gives is not used for a heap with headers.
    void *q = mm.ResizeEx(h, p, 300, 12345);
    ASSERT_NE(nullptr, q);
    EXPECT_TRUE(IsGuarded(q));
    EXPECT_TRUE(EndsBeforeNoAccessPage(q));
    EXPECT_TRUE(HasSeq(q, 30, 9));
    EXPECT_TRUE(NoAccess(Addr(p)));
    // The size 7 does not match the block's 300 bytes and is ignored without a report.
    mm.FreeEx(h, q, 7);
    EXPECT_TRUE(NoAccess(Addr(q)));
    EXPECT_TRUE(errors.reports().empty()) << Describe(errors.reports());
    // This time the size is right, yet the free is refused: what counts is that the block is
    // already free.
    mm.FreeEx(h, q, 300);
    ASSERT_EQ(1u, errors.reports().size()) << Describe(errors.reports());
    EXPECT_EQ("Free memory block being freed again.", errors.reports()[0].message);
    EXPECT_EQ(nullptr, mm.ResizeEx(h, q, 10, 300));
    // The resize of the freed block returns null and adds a report of its own to the one from the
    // repeated free.
    EXPECT_EQ(2u, errors.reports().size());
}
