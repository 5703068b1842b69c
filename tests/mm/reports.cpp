// Every report of the memory manager, with its exact message, block and
// heap, as an installed error procedure receives it; what the operation
// does after reporting; when reporting is silent; and the assertion box
// that stands in for a missing procedure.
#include "mm/mm_test.h"

#include "support/msgbox.h"

using namespace mmtest;

namespace {

// The expected texts are spelled out here in full, so a changed word in a report fails the tests.
// The last one is a window caption, used both to find the assertion box and to check it.
const char kFreedAgain[] = "Free memory block being freed again.";
const char kOverwritten[] = "Memory block has been overwritten.";
const char kNotThisHeap[] = "Memory block does not belong to this heap. Unable to free.";
const char kNoHeader[] = "Block has been corrupted or heap is NOOVERHEAD";
const char kAssertCaption[] = "Assertion Failure in Release Build";

// Exactly one report, with this message, block and heap.
void ExpectOneReport(const ErrorRecorder &errors, const char *message, uint32_t block,
                     HeapHandle heap, const char *what) {
    // The assertion keeps the index below in range: with no report it leaves this helper before
    // element 0 is read. It leaves only the helper, so the calling test goes on with its next
    // check.
    ASSERT_EQ(1u, errors.reports().size()) << what << "\n" << Describe(errors.reports());
    EXPECT_EQ(message, errors.reports()[0].message) << what;
    EXPECT_EQ(block, errors.reports()[0].block) << what;
    EXPECT_EQ(heap, errors.reports()[0].heap) << what;
}

// Stands in as a second procedure with an address of its own, so the test below can tell which
// procedure SetErrorProc hands back. No report is raised while it is installed.
uint32_t ORVAPI OtherReportProc(HeapHandle, void *, const char *) { return 0; }

}  // namespace

// Each call both installs a procedure and checks the one installed by the call before it, so the
// order of the lines is the test. MM_ERRORPROC_ASSERT and null come back as they were given, like
// real procedures.
TEST(MemReports, SetErrorProcReturnsThePreviousProcedure) {
    Instance mm;
    const MemServiceSlots &s = mm.slots();
    EXPECT_EQ(nullptr, s.SetErrorProc(mm.mem(), &RecordReport)) << "none at first";
    EXPECT_EQ(&RecordReport, s.SetErrorProc(mm.mem(), &OtherReportProc));
    EXPECT_EQ(&OtherReportProc, s.SetErrorProc(mm.mem(), MM_ERRORPROC_ASSERT));
    EXPECT_EQ(MM_ERRORPROC_ASSERT, s.SetErrorProc(mm.mem(), nullptr));
    EXPECT_EQ(nullptr, s.SetErrorProc(mm.mem(), nullptr));

    Instance other;  // each instance has its own
    s.SetErrorProc(mm.mem(), &RecordReport);
    EXPECT_EQ(nullptr, other.slots().SetErrorProc(other.mem(), nullptr));
}

// Frees the block once properly, photographs the segment, its descriptor and the root header, then
// frees it again. One report must come and the photographs must still match, for each way a heap
// can keep its free blocks.
TEST(MemReports, ABlockFreedTwiceIsReportedAndNothingChanges) {
    struct Case { const char *name; uint16_t creation; uint32_t request; bool noOverhead; };
    const Case cases[] = {
        {"roving scan", 0, 100, false},
        {"free list", MM_CREATE_FREELIST, 100, false},
        {"ordered free list", MM_CREATE_ORDERED, 100, false},
        {"small-block segment", MM_CREATE_SMALLBLOCKS, 10, false},
        {"NOOVERHEAD", MM_CREATE_NOOVERHEAD, 100, true},
    };
    Instance mm;
    for (const Case &c : cases) {
        HeapHandle h = mm.CreateEx(c.name, c.creation, 4096, 0);
        void *a = mm.Alloc(h, c.request);
        void *b = mm.Alloc(h, c.request);
        ASSERT_TRUE(a && b) << c.name;
        // A block without a header has no link to find its segment by, so for NOOVERHEAD the
        // heap's root is taken instead. In the other heaps the segment may differ from the root,
        // which is why the root's header is compared separately below.
        SegmentHeader *segment = c.noOverhead ? Root(h) : SegmentOf(a);
        if (c.noOverhead) mm.FreeEx(h, a, c.request); else mm.Free(a);
        // Taken after the valid first free, so the comparison covers just what the second one
        // does.
        const std::vector<uint8_t> before = Snapshot(segment, segment->size);
        const SegmentDesc descriptor = *DescOf(segment);
        const SegmentHeader root = *Root(h);

        ErrorRecorder errors(mm);
        if (c.noOverhead) mm.FreeEx(h, a, c.request); else mm.Free(a);
        // A report names the block's header, 8 bytes before the pointer the caller holds. A
        // NOOVERHEAD block has none, so its own address is reported. Only FreeEx is told the heap,
        // so a plain Free reports heap 0.
        const uint32_t header = c.noOverhead ? Addr(a) : Addr(a) - 8;
        ExpectOneReport(errors, kFreedAgain, header, c.noOverhead ? h : 0, c.name);
        EXPECT_TRUE(before == Snapshot(segment, segment->size)) << c.name << ": segment changed";
        EXPECT_EQ(0, std::memcmp(&descriptor, DescOf(segment), sizeof descriptor)) << c.name;
        EXPECT_EQ(0, std::memcmp(&root, Root(h), sizeof root)) << c.name;
        // The one used block is b. A second free that was counted would bring this to 0 and leave
        // the segment looking empty while b is still live.
        EXPECT_EQ(1u, segment->usedBlocks) << c.name;
    }
}

// In an address-ordered NOOVERHEAD heap a freed block can vanish into a
// neighbour: merged into the free block below it, or absorbing it when the
// neighbour is freed after it. Its old header is then stale (level 0) or
// the pattern (level 1); freeing it again must still be caught, or it would
// be listed a second time inside the merged block.
TEST(MemReports, ANoOverheadBlockMergedIntoANeighbourIsReportedWhenFreedAgain) {
    struct Case { const char *name; uint16_t level; bool lowerFirst; };
    const Case cases[] = {
        {"merged into the lower neighbour, level 0", 0, true},
        {"merged into the lower neighbour, level 1", 1, true},
        {"absorbed by the lower neighbour freed after it, level 0", 0, false},
        {"absorbed by the lower neighbour freed after it, level 1", 1, false},
    };
    Instance mm;
    for (const Case &c : cases) {
        HeapHandle h = mm.CreateEx(c.name, MM_CREATE_NOOVERHEAD | MM_CREATE_ORDERED, 4096, 0);
        mm.Param(MMPARAM_CHECK_LEVEL, c.level, MMPARAM_HEAP, h);
        void *a = mm.Alloc(h, 100);
        void *b = mm.Alloc(h, 100);
        void *kept = mm.Alloc(h, 100);  // keeps b away from the segment's free tail
        ASSERT_TRUE(a && b && kept) << c.name;
        // A request of 100 is rounded up to 104, and without headers the next block follows at
        // once. The two must touch, or the frees below would merge nothing.
        ASSERT_EQ(Addr(a) + 104, Addr(b)) << c.name;
        SegmentHeader *segment = Root(h);
        if (c.lowerFirst) {
            mm.FreeEx(h, a, 100);
            mm.FreeEx(h, b, 100);
        } else {
            mm.FreeEx(h, b, 100);
            mm.FreeEx(h, a, 100);
        }
        // One entry is the merged block of a and b, 208 bytes from a's address, and the other is
        // the free tail behind kept. Three entries would mean that no merge took place and the
        // case tests nothing.
        ASSERT_EQ(2u, FreeList(segment).size()) << c.name << ": a and b are one free block";
        const std::vector<uint8_t> before = Snapshot(segment, segment->size);

        ErrorRecorder errors(mm);
        // b now lies 104 bytes inside the merged free block, so it is no entry of the free list
        // itself. A check that looked for b's address among the entries would miss it.
        mm.FreeEx(h, b, 100);
        ExpectOneReport(errors, kFreedAgain, Addr(b), h, c.name);
        EXPECT_TRUE(before == Snapshot(segment, segment->size)) << c.name << ": segment changed";
        EXPECT_EQ(1u, segment->usedBlocks) << c.name;
        // The merged block still starts at a, and b has not been added behind it as an entry of
        // its own.
        EXPECT_EQ(Addr(a), FreeList(segment).back()) << c.name;
    }
}

// Damages a's header in one way per case, tries to free it and expects a refusal. The header is
// repaired after each case, so the cases do not build on one another and the last free can
// succeed.
TEST(MemReports, AHeaderOfAnotherTypeIsReportedAsOverwrittenAndNotFreed) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("the addresses the roving scan and the free lists give in the root and its segments");
    struct Case { const char *name; uint16_t type; uint16_t size; };
    // 104 is a's true rounded size, so the first five cases differ from a sound header in the type
    // alone. The last two keep a valid type and damage the size: a's payload starts at offset 64
    // of a 4,096-byte root, so 4,032 bytes just fit and 4,033 run one byte past the end.
    const Case cases[] = {
        {"type 0", 0x0000, 104},    {"type 0xBC", 0xBC, 104}, {"type 0xBE", 0xBE, 104},
        {"type 0x1234", 0x1234, 104}, {"type 0xFFFF", 0xFFFF, 104},
        {"size past the segment's end", BLK_USED, 0xFFF0},
        {"size one byte past the end", BLK_USED, 4096 - 64 + 1},
    };
    Instance mm;
    HeapHandle h = mm.Create("overwritten");
    void *a = mm.Alloc(h, 100);
    void *b = mm.Alloc(h, 100);
    ASSERT_TRUE(a && b);
    for (const Case &c : cases) {
        ErrorRecorder errors(mm);
        HeaderOf(a)->type = c.type;
        HeaderOf(a)->size = c.size;
        // Taken after the damage is done, so the test's own writes do not count as a change.
        const std::vector<uint8_t> before = Snapshot(Root(h), 4096);
        mm.Free(a);
        ExpectOneReport(errors, kOverwritten, Addr(a) - 8, 0, c.name);
        EXPECT_TRUE(before == Snapshot(Root(h), 4096)) << c.name << ": nothing freed";
        EXPECT_EQ(2u, Root(h)->usedBlocks) << c.name;
        HeaderOf(a)->type = BLK_USED;
        HeaderOf(a)->size = 104;
    }
    ErrorRecorder errors(mm);
    mm.Free(a);
    EXPECT_EQ(BLK_FREE, HeaderOf(a)->type) << "once repaired it frees normally";
    EXPECT_TRUE(errors.reports().empty()) << Describe(errors.reports());
}

TEST(MemReports, ABlockOutsideItsSegmentDoesNotBelongAndIsNotFreed) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("the addresses the roving scan and the free lists give in the root and its segments");
    Instance mm;
    HeapHandle h = mm.Create("home");
    HeapHandle other = mm.Create("other");
    void *a = mm.Alloc(h, 100);
    ASSERT_NE(nullptr, a);

    // A header that names a real segment but lies outside it.
    struct Forged { BlockHeader header; uint8_t payload[16]; };
    static Forged forged = {{BLK_USED, 16, 0}, {}};
    // The handle serves as the link to the root segment. With a valid type and a plausible size,
    // the header's position outside that segment is what is left to refuse it by.
    forged.header.link = h;
    {
        ErrorRecorder errors(mm);
        const std::vector<uint8_t> before = Snapshot(Root(h), 4096);
        mm.Free(forged.payload);
        ExpectOneReport(errors, kNotThisHeap, Addr(&forged.header), 0, "forged header");
        EXPECT_EQ(BLK_USED, forged.header.type);
        EXPECT_TRUE(before == Snapshot(Root(h), 4096)) << "forged header";
    }
    // A block whose link was changed to another heap's segment.
    {
        ErrorRecorder errors(mm);
        // The mirror image of the forged header: a is a real block, but measured against the
        // segment its link now names it lies outside. Neither heap's count may move, as the checks
        // below hold.
        HeaderOf(a)->link = other;
        mm.Free(a);
        ExpectOneReport(errors, kNotThisHeap, Addr(a) - 8, 0, "link to another segment");
        EXPECT_EQ(BLK_USED, HeaderOf(a)->type);
        EXPECT_EQ(1u, Root(h)->usedBlocks);
        EXPECT_EQ(0u, Root(other)->usedBlocks);
        HeaderOf(a)->link = h;
        mm.Free(a);
        EXPECT_EQ(BLK_FREE, HeaderOf(a)->type);
        // Still the one report from the refused free: with the link put back, the second free went
        // through in silence.
        EXPECT_EQ(1u, errors.reports().size());
    }
}

// A large block is looked up on the list of the heap its header names before its memory is
// released. The test breaks that match twice, once with a real block that claims the wrong heap
// and once with a header that no list holds.
TEST(MemReports, ALargeBlockNotOnItsHeapsListIsNotReleased) {
    Instance mm;
    HeapHandle h = mm.Create("large home");
    HeapHandle other = mm.Create("large other");
    void *own = mm.Alloc(other, 70000);
    void *large = mm.Alloc(h, 70000);
    ASSERT_TRUE(own && large);

    // Its header now claims the other heap, whose list does not hold it.
    ErrorRecorder errors(mm);
    // Both heaps own a large block, so the search walks a list that is not empty and must still
    // come back without a match.
    LargeHeaderOf(large)->heap = other;
    mm.Free(large);
    ExpectOneReport(errors, kNotThisHeap, Addr(large) - 8, 0, "claims another heap");
    EXPECT_TRUE(Committed(LargeHeaderOf(large)));
    // Each heap's list still starts with its own block, so the failed search has unlinked neither
    // of them.
    EXPECT_EQ(Addr(LargeHeaderOf(large)), Root(h)->largeBlocks);
    EXPECT_EQ(Addr(LargeHeaderOf(own)), Root(other)->largeBlocks);
    EXPECT_TRUE(Committed(LargeHeaderOf(own)));

    // A forged large block in memory of our own.
    auto *region = static_cast<LargeBlockHeader *>(
        VirtualAlloc(nullptr, 100020, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(nullptr, region);
    *region = {0, Addr(region), 100000, BLK_LARGE, 0, h};
    // The region is 100,020 bytes: a 20-byte header and the 100,000 it claims. Its heap field
    // names h, whose list holds the other block and not this one.
    errors.clear();
    mm.Free(region + 1);
    // region + 1 is 20 bytes in, and the report names the address 8 bytes before the payload,
    // which gives region + 12.
    ExpectOneReport(errors, kNotThisHeap, Addr(region) + 12, 0, "forged large block");
    EXPECT_TRUE(Committed(region)) << "not handed to the system";
    // The manager refused the region, so it still belongs to the test and is released here.
    VirtualFree(region, 0, MEM_RELEASE);

    // With the true owner named again the block is found on h's list, so this free also shows that
    // the refusals left that list whole.
    LargeHeaderOf(large)->heap = h;
    errors.clear();
    mm.Free(large);
    EXPECT_TRUE(errors.reports().empty()) << Describe(errors.reports());
    EXPECT_EQ(0u, Root(h)->largeBlocks);
}

// Size and FromBlk read the type in front of the block and need not agree about it: type 0xBC
// yields a heap but no size. A free block still answers both, so neither call can be used to tell
// whether a block is live.
TEST(MemReports, ABlockWithoutAValidHeaderHasNoSizeAndNoHeap) {
    Instance mm;
    HeapHandle h = mm.Create("headers");
    HeapHandle nh = mm.CreateEx("no headers", MM_CREATE_NOOVERHEAD, 4096, 0);
    void *a = mm.Alloc(h, 100);
    void *b = mm.Alloc(h, 100);
    void *n1 = mm.Alloc(nh, 100);
    void *n2 = mm.Alloc(nh, 100);
    ASSERT_TRUE(a && b && n1 && n2);
    // The first block starts right behind the segment's header at offset 56, so the 8 bytes where
    // a block header would be looked for belong to the segment header.
    ASSERT_EQ(At(Root(nh), 56), Addr(n1));
    // Fills the whole rounded block of 104 bytes and not just the 100 requested, so the 8 bytes
    // before n2, which would be read as its header, hold known data.
    FillSeq(n1, 104, 1);  // what lies in front of n2

    struct Case { const char *name; void *block; uint16_t type; bool sizeReported;
                  uint32_t size; bool heapReported; HeapHandle heap; };
    const Case cases[] = {
        {"NOOVERHEAD first block", n1, 0, true, 0, true, 0},
        {"NOOVERHEAD second block", n2, 0, true, 0, true, 0},
        {"type 0x1234", b, 0x1234, true, 0, true, 0},
        {"type 0xBC", b, 0xBC, true, 0, false, h},
        {"free block", b, BLK_FREE, false, 104, false, h},
        {"used block", b, BLK_USED, false, 104, false, h},
    };
    for (const Case &c : cases) {
        // Only b is stamped, as the two NOOVERHEAD blocks have no type to set; the 0 in their rows
        // is unused.
        if (c.block == b) HeaderOf(b)->type = c.type;
        ErrorRecorder errors(mm);
        EXPECT_EQ(c.size, mm.Size(c.block)) << c.name;
        if (c.sizeReported)
            ExpectOneReport(errors, kNoHeader, Addr(c.block), 0, c.name);
        else
            EXPECT_TRUE(errors.reports().empty()) << c.name << "\n" << Describe(errors.reports());
        // The two calls report separately, so the first report is dropped before the second call
        // is counted. These reports give the block's own address, not that of a header 8 bytes
        // before it.
        errors.clear();
        EXPECT_EQ(c.heap, mm.FromBlk(c.block)) << c.name;
        if (c.heapReported)
            ExpectOneReport(errors, kNoHeader, Addr(c.block), 0, c.name);
        else
            EXPECT_TRUE(errors.reports().empty()) << c.name << "\n" << Describe(errors.reports());
    }
    HeaderOf(b)->type = BLK_USED;

    // Null is no block and no error.
    ErrorRecorder errors(mm);
    EXPECT_EQ(0u, mm.Size(nullptr));
    EXPECT_EQ(0u, mm.FromBlk(nullptr));
    EXPECT_EQ(nullptr, mm.Resize(nullptr, 100));
    EXPECT_TRUE(errors.reports().empty()) << Describe(errors.reports());
}

TEST(MemReports, ResizingABlockThatIsNeitherUsedNorLargeIsRefused) {
    Instance mm;
    HeapHandle h = mm.Create("resize");
    HeapHandle nh = mm.CreateEx("resize no headers", MM_CREATE_NOOVERHEAD, 4096, 0);
    void *a = mm.Alloc(h, 64);
    void *b = mm.Alloc(h, 64);
    void *n = mm.Alloc(nh, 64);
    ASSERT_TRUE(a && b && n);
    struct Case { const char *name; void *block; uint16_t type; uint32_t newSize; };
    const Case cases[] = {
        {"freed block, growing", a, BLK_FREE, 200, },
        {"freed block, shrinking", a, BLK_FREE, 16},
        {"freed block, to a large one", a, BLK_FREE, 70000},
        {"type 0xBC", a, 0xBC, 200},
        {"type 0x1234", a, 0x1234, 16},
        {"NOOVERHEAD block", n, 0, 200},
    };
    for (const Case &c : cases) {
        // The type is stamped by hand and a is never passed to Free, so it is on no free list. The
        // refusal has to come from the type.
        if (c.block == a) HeaderOf(a)->type = c.type;
        // b's header is left untouched, so the segment is reached through it. The snapshots come
        // after the stamp and therefore show just what Resize does.
        const std::vector<uint8_t> before = Snapshot(SegmentOf(b), 4096);
        const std::vector<uint8_t> beforeN = Snapshot(Root(nh), 4096);
        ErrorRecorder errors(mm);
        EXPECT_EQ(nullptr, mm.Resize(c.block, c.newSize)) << c.name;
        ExpectOneReport(errors, kNoHeader, Addr(c.block), 0, c.name);
        EXPECT_TRUE(before == Snapshot(SegmentOf(b), 4096)) << c.name;
        EXPECT_TRUE(beforeN == Snapshot(Root(nh), 4096)) << c.name;
        // Matters for the growth to 70,000 bytes: the old block must be refused before a large one
        // is made, or that block would be left behind on the heap's list.
        EXPECT_EQ(0u, Root(h)->largeBlocks) << c.name;
    }
}

TEST(MemReports, AnIllFormedHeaderMetByAnAllocationMarksTheSegmentCorrupt) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("the addresses the roving scan and the free lists give in the root and its segments");
    struct Case { const char *name; uint16_t creation; };
    const Case cases[] = {{"roving scan", 0}, {"free list", MM_CREATE_FREELIST}};
    Instance mm;
    for (const Case &c : cases) {
        HeapHandle h = mm.CreateEx(c.name, c.creation, 4096, 0);
        SegmentHeader *root = Root(h);
        void *a = mm.Alloc(h, 100);
        void *b = mm.Alloc(h, 100);
        // Two blocks of 8 + 104 bytes behind the 56-byte segment header end at 56 + 2 * 112 = 280.
        // The free remainder starts there and is where the next search begins.
        ASSERT_EQ(At(root, 280), root->firstSearch) << c.name << ": the remainder is next";
        // Damages the very block the next allocation looks at first, so the search cannot be
        // satisfied before it meets the bad header.
        HeaderAt(At(root, 280))->type = 0x1111;

        ErrorRecorder errors(mm);
        void *p = mm.Alloc(h, 100);
        ExpectOneReport(errors, "Heap Corruption", At(root, 280), h, c.name);
        // The caller still gets its memory: the search gives up on the damaged segment and a new
        // one serves the request.
        ASSERT_NE(nullptr, p) << c.name << ": served elsewhere";
        SegmentHeader *s = SegmentOf(p);
        EXPECT_NE(root, s) << c.name;
        EXPECT_EQ(4096u, s->size) << c.name;
        EXPECT_EQ(0u, s->flags & SEG_CORRUPT) << c.name << ": a new segment is sound";
        EXPECT_EQ(SEG_CORRUPT, root->flags & SEG_CORRUPT) << c.name;
        EXPECT_EQ(0u, DescOf(root)->failedSize) << c.name;

        // From now on the segment is left alone, silently.
        errors.clear();
        void *q = mm.Alloc(h, 8);
        EXPECT_EQ(s, SegmentOf(q)) << c.name;
        const std::vector<uint8_t> before = Snapshot(root, 4096);
        // Both blocks have sound headers; it is the segment's corrupt mark that turns these frees
        // into nothing. The count therefore stays at 2, and the bytes of a and b are not used
        // again.
        mm.Free(a);
        mm.Free(b);
        EXPECT_TRUE(before == Snapshot(root, 4096)) << c.name << ": nothing freed into it";
        EXPECT_EQ(2u, root->usedBlocks) << c.name;
        EXPECT_TRUE(errors.reports().empty()) << c.name << "\n" << Describe(errors.reports());
        EXPECT_EQ(SEG_CORRUPT, root->flags & SEG_CORRUPT) << c.name;
        EXPECT_EQ(0u, DescOf(root)->failedSize) << c.name;
    }
}

TEST(MemReports, AFreeFollowerMissingFromTheFreeListMakesTheResizeMove) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("in-place resizing by splitting and merging free blocks");
    Instance mm;
    HeapHandle h = mm.CreateEx("lost follower", MM_CREATE_FREELIST, 4096, 0);
    SegmentHeader *root = Root(h);
    void *a = mm.Alloc(h, 64);
    void *b = mm.Alloc(h, 64);
    void *c = mm.Alloc(h, 64);
    ASSERT_TRUE(a && b && c);
    FillSeq(a, 64, 5);
    mm.Free(b);
    // The freed block goes to the front of the list, so moving the front on to its link is enough
    // to take it off.
    ASSERT_EQ(Addr(b) - 8, root->firstSearch);
    root->firstSearch = HeaderOf(b)->link;  // b is free but no longer listed

    ErrorRecorder errors(mm);
    // Growing a from 64 to 104 bytes would fit in place, since b behind it offers 8 + 64 more. To
    // merge with b the manager must first take it off the free list, and there the search fails.
    void *moved = mm.Resize(a, 100);
    ExpectOneReport(errors, "Heap Corrupted", 0, h, "growth into b");
    ASSERT_NE(nullptr, moved);
    EXPECT_NE(root, SegmentOf(moved));
    EXPECT_EQ(104u, mm.Size(moved));
    // The 64 bytes of the old block were carried over, although the segment they came from is now
    // marked corrupt.
    EXPECT_TRUE(HasSeq(moved, 64, 5));
    EXPECT_EQ(SEG_CORRUPT, root->flags & SEG_CORRUPT);
    EXPECT_EQ(0u, DescOf(root)->failedSize);
    EXPECT_EQ(BLK_USED, HeaderOf(a)->type) << "not freed into the corrupt segment";
}

TEST(MemReports, HeapFiguresReportAnInvalidBlockAndGoOnWithTheNextSegment) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("a root that holds blocks (a fast root holds none) and the figures that follow from it");
    Instance mm;
    HeapHandle h = mm.Create("figures");
    void *a = mm.Alloc(h, 100);
    void *b = mm.Alloc(h, 100);
    void *big = mm.Alloc(h, 5000);
    void *large = mm.Alloc(h, 70000);
    ASSERT_TRUE(a && b && big && large);
    // 5,000 bytes cannot fit in a 4,096-byte root, so big lies in a segment after the damaged one.
    // That is what shows the walk going on.
    ASSERT_NE(Root(h), SegmentOf(big));
    HeaderOf(b)->type = 0x0BAD;

    ErrorRecorder errors(mm);
    // The root's walk counts a as 104 and stops at b. The next segment adds 5,000 and the large
    // block 70,000, both already multiples of 8, for 75,104 in all.
    EXPECT_EQ(104u + 5000 + 70000, mm.Info(h, HEAPINFO_USED_BYTES));
    ExpectOneReport(errors, "Invalid Block", Addr(b) - 8, h, "used bytes");
    EXPECT_EQ(SEG_CORRUPT, Root(h)->flags & SEG_CORRUPT);
    EXPECT_EQ(0u, DescOf(Root(h))->failedSize);
    EXPECT_EQ(0u, SegmentOf(big)->flags & SEG_CORRUPT);
    // The three are a, big and large; b is left out although it was never freed.
    EXPECT_EQ(3u, mm.Info(h, HEAPINFO_USED_BLOCKS));
}

namespace {

// A heap whose ordinary list is its root and two segments s1 and s2, each
// holding one block of 5,000 bytes (a and b).
struct ThreeSegments {
    HeapHandle h;
    void *a, *b;
    SegmentHeader *s1, *s2;
    // True only when the list is exactly the root, s1 and s2 in that order. Tests must check it
    // before they use s1 or s2, which are null after a failed allocation.
    bool ok;
};

ThreeSegments MakeThreeSegments(const Instance &mm, const char *name) {
    ThreeSegments t = {};
    t.h = mm.Create(name);
    // Occupies the root, so freeing a and b later leaves the root in use and empties just s1 and
    // s2.
    void *x = mm.Alloc(t.h, 100);
    t.a = mm.Alloc(t.h, 5000);
    t.b = mm.Alloc(t.h, 5000);
    if (x == nullptr || t.a == nullptr || t.b == nullptr) return t;
    t.s1 = SegmentOf(t.a);
    t.s2 = SegmentOf(t.b);
    t.ok = Ordinary(t.h) == std::vector<SegmentHeader *>{Root(t.h), t.s1, t.s2};
    return t;
}

}  // namespace

TEST(MemReports, AnEmptiedSegmentMissingFromItsListIsReportedAndKept) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("when segments and regions go back to the system (the fast profile keeps them by age and budget)");
    Instance mm;
    const ThreeSegments t = MakeThreeSegments(mm, "lost segment");
    ASSERT_TRUE(t.ok);
    const HeapHandle h = t.h;
    void *a = t.a, *b = t.b;
    SegmentHeader *s1 = t.s1, *s2 = t.s2;
    // One empty segment is kept for later use, so s1 stays. Without it b's segment would be that
    // one, and the free below would have no reason to look for s2 in the list.
    mm.Free(a);  // s1 is the one empty segment
    DescOf(s1)->next = 0;  // s2 drops out of the list

    ErrorRecorder errors(mm);
    mm.Free(b);
    ExpectOneReport(errors, "Invalid Heap Segment", 0, h, "s2 not listed");
    EXPECT_TRUE(Committed(s2)) << "kept";
    EXPECT_EQ(SEG_CORRUPT, s2->flags & SEG_CORRUPT);
    EXPECT_EQ(0u, DescOf(s2)->failedSize);
    // The block itself was freed before the search for its segment failed, so the report stops the
    // release of s2 and not the free.
    EXPECT_EQ(BLK_FREE, HeaderOf(b)->type);
    EXPECT_TRUE(Committed(s1));
}

TEST(MemReports, ASecondBlockInADedicatedSegmentIsReportedAndTheFreeCompletes) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("segment sizes and which segment serves a request");
    Instance mm;
    HeapHandle h = mm.Create("dedicated");
    void *p = mm.Alloc(h, 40000);
    ASSERT_NE(nullptr, p);
    SegmentHeader *d = SegmentOf(p);
    ASSERT_EQ(SEG_DEDICATED, d->flags);
    // The free brings the count down to 1 where a dedicated segment should reach 0. That mismatch
    // raises the report, and the segment stays committed because it still seems to hold a block.
    d->usedBlocks = 2;  // as if something else lived there

    ErrorRecorder errors(mm);
    mm.Free(p);
    ExpectOneReport(errors, "Shouldnt be here", 0, 0, "dedicated with two blocks");
    EXPECT_EQ(BLK_FREE, HeaderOf(p)->type);
    EXPECT_EQ(1u, d->usedBlocks);
    EXPECT_TRUE(Committed(d));
}

TEST(MemReports, NoOverheadFreesCheckTheSegmentAndTheSize) {
    Instance mm;
    HeapHandle nh = mm.CreateEx("no headers", MM_CREATE_NOOVERHEAD, 1024, 0);
    HeapHandle h = mm.Create("with headers");
    SegmentHeader *root = Root(nh);
    void *p = mm.Alloc(nh, 100);
    void *q = mm.Alloc(nh, 16);
    void *elsewhere = mm.Alloc(h, 16);
    ASSERT_TRUE(p && q && elsewhere);
    // Covers the whole rounded block, so a stray write into any of p's 104 bytes shows when the
    // pattern is checked at the end.
    FillSeq(p, 104, 7);
    uint8_t onStack[32] = {};

    struct Case { const char *name; void *block; uint32_t size; const char *message; };
    // Blocks start at offset 56 of this 1,024-byte segment, so 20 and 52 lie before the first one.
    // The third case starts at 1,016 and would end at 1,032, 8 bytes too far. In the last the
    // address is good and the size alone is refused.
    const Case cases[] = {
        {"inside the segment header", Bytes(At(root, 20)), 16, kNotThisHeap},
        {"just before the first block", Bytes(At(root, 52)), 16, kNotThisHeap},
        {"running past the segment's end", Bytes(At(root, 1024 - 8)), 16, kNotThisHeap},
        {"a block of another heap", elsewhere, 16, kNotThisHeap},
        {"memory of no heap", onStack, 16, kNotThisHeap},
        {"a size above 65,440", p, 70000, kNotThisHeap},
    };
    for (const Case &c : cases) {
        const std::vector<uint8_t> before = Snapshot(root, 1024);
        const std::vector<uint8_t> other = Snapshot(Root(h), 4096);
        ErrorRecorder errors(mm);
        mm.FreeEx(nh, c.block, c.size);
        ExpectOneReport(errors, c.message, Addr(c.block), nh, c.name);
        EXPECT_TRUE(before == Snapshot(root, 1024)) << c.name << ": nothing freed";
        EXPECT_TRUE(other == Snapshot(Root(h), 4096)) << c.name;
        EXPECT_TRUE(AllBytes(onStack, sizeof onStack, 0)) << c.name;

        // Resizing such a block fails the same way and changes nothing.
        EXPECT_EQ(nullptr, mm.ResizeEx(nh, c.block, 32, c.size)) << c.name;
        EXPECT_TRUE(before == Snapshot(root, 1024)) << c.name << ": nothing resized";
    }

    // A heap without ordinary segments cannot hold the block at all.
    const uint32_t list = root->ordinarySegs;
    // p is a valid block with its right size here, so the empty list is the one thing that can
    // make this free fail. The list is put back afterwards, since the rest of the test needs the
    // heap.
    root->ordinarySegs = 0;
    {
        ErrorRecorder errors(mm);
        mm.FreeEx(nh, p, 100);
        ExpectOneReport(errors, "NOOVERHEAD Heap corrupted.", Addr(p), nh, "no segments");
    }
    root->ordinarySegs = list;
    EXPECT_TRUE(HasSeq(p, 104, 7));
    EXPECT_EQ(2u, root->usedBlocks);

    // Large requests are refused in NOOVERHEAD heaps.
    {
        ErrorRecorder errors(mm);
        // 65,441 is one byte above the largest size these heaps take. Alloc reports it, while
        // ResizeEx below returns null without a report, whether the new or the old size is too
        // large.
        EXPECT_EQ(nullptr, mm.Alloc(nh, 65441));
        ExpectOneReport(errors, "NOOVERHEAD blocks larger then 64K is not allowed", 0, nh,
                        "large request");
        EXPECT_EQ(0u, root->largeBlocks);
        errors.clear();
        EXPECT_EQ(nullptr, mm.ResizeEx(nh, p, 65441, 100));
        EXPECT_EQ(nullptr, mm.ResizeEx(nh, p, 100, 65441));
        EXPECT_TRUE(errors.reports().empty()) << Describe(errors.reports());
        EXPECT_TRUE(HasSeq(p, 104, 7));
    }
}

TEST(MemReports, ReleaseWithNoClientIsReportedWithNoBlockAndNoHeap) {
    // The object is made through the message procedure itself, with no AddRef, so its client count
    // is still 0 when Release is called.
    void *mem = reinterpret_cast<void *>(MEM_MessageProc(MsgCreateInstance, 0, 0));
    ASSERT_NE(nullptr, mem);
    const MemServiceSlots &s = **static_cast<const MemServiceSlots *const *>(mem);
    // No ErrorRecorder is used here, and the log is shared between tests, so it is emptied by
    // hand.
    ReportLog().clear();
    s.SetErrorProc(mem, &RecordReport);
    EXPECT_EQ(0u, s.Release(mem));
    EXPECT_EQ(0u, s.Release(mem));
    // The second report shows that the first Release left the object in place, not destroyed.
    ASSERT_EQ(2u, ReportLog().size()) << Describe(ReportLog());
    for (const Reported &r : ReportLog()) {
        EXPECT_EQ("Client Count is 0", r.message);
        EXPECT_EQ(0u, r.block);
        EXPECT_EQ(0u, r.heap);
    }
    // Takes the count to 1 and back to 0, so this last Release has a client to let go.
    s.AddRef(mem);
    s.Release(mem);
}

TEST(MemReports, WithoutAProcedureAndAtLevel0ReportsAreSilent) {
    struct Case { const char *name; bool setAndClear; bool otherHeapLevel1; };
    const Case cases[] = {
        {"defaults", false, false},
        {"a procedure set and cleared again", true, false},
        {"the freed block's heap at level 1", false, true},
    };
    for (const Case &c : cases) {
        Instance mm;
        HeapHandle h = mm.Create(c.name);
        void *a = mm.Alloc(h, 100);
        if (c.setAndClear) {
            mm.slots().SetErrorProc(mm.mem(), &RecordReport);
            mm.slots().SetErrorProc(mm.mem(), nullptr);
        }
        // Plain Free reports with heap 0 and not with h, so raising h's own level must not make it
        // speak. The next test shows that the general heap's level does.
        if (c.otherHeapLevel1) mm.Param(MMPARAM_CHECK_LEVEL, 1, MMPARAM_HEAP, h);
        mm.Free(a);
        ReportLog().clear();
        // A box, were one shown, would be found and answered; none may come.
        zvstest::MessageBoxAnswerer answerer(kAssertCaption, IDIGNORE, nullptr, 1500);
        // Three reports are provoked in turn: a block freed again, an overwritten header, and a
        // size asked of a block without a valid header. All must be silent, and Size must still
        // answer 0.
        mm.Free(a);
        HeaderOf(a)->type = 0x1234;
        mm.Free(a);
        EXPECT_EQ(0u, mm.Size(a));
        zvstest::SeenMessageBox seen = answerer.Wait();
        EXPECT_FALSE(seen.found) << c.name << ": " << seen.text;
        EXPECT_TRUE(ReportLog().empty()) << c.name;
        // Undoes the forged type, so the instance ends with the block as its first free left it.
        HeaderOf(a)->type = BLK_FREE;
        mm.Param(MMPARAM_CHECK_LEVEL, 0, MMPARAM_HEAP, h);
    }
}

TEST(MemReports, WithoutAProcedureTheReportIsTheAssertionBox) {
    struct Case { const char *name; bool assertProc; bool generalLevel1; };
    const Case cases[] = {
        {"SetErrorProc(1)", true, false},
        {"the general heap at check level 1", false, true},
    };
    for (const Case &c : cases) {
        Instance mm;
        HeapHandle h = mm.Create(c.name);
        void *a = mm.Alloc(h, 100);
        mm.Free(a);
        if (c.assertProc) mm.slots().SetErrorProc(mm.mem(), MM_ERRORPROC_ASSERT);
        if (c.generalLevel1) mm.Param(MMPARAM_CHECK_LEVEL, 1, MMPARAM_HEAP, HEAP_GENERAL);
        const std::vector<uint8_t> before = Snapshot(Root(h), 4096);

        // The box holds up the call that shows it, so the answerer has to be ready before Free is
        // called. Started afterwards, it would never be reached.
        zvstest::MessageBoxAnswerer answerer(kAssertCaption, IDIGNORE);
        mm.Free(a);
        zvstest::SeenMessageBox seen = answerer.Wait();
        ASSERT_TRUE(seen.found) << c.name << ": no box captioned " << kAssertCaption;
        EXPECT_EQ(kAssertCaption, seen.caption) << c.name;
        // The box's text has more in it than the message, so it is searched for the message and
        // for the location string, not compared whole.
        EXPECT_NE(std::string::npos, seen.text.find(kFreedAgain)) << c.name << "\n" << seen.text;
        EXPECT_NE(std::string::npos, seen.text.find("syssrv/mm:1122")) << c.name << "\n"
                                                                      << seen.text;
        EXPECT_TRUE(before == Snapshot(Root(h), 4096)) << c.name << ": the report changed nothing";
        mm.Param(MMPARAM_CHECK_LEVEL, 0, MMPARAM_HEAP, HEAP_GENERAL);
    }
}

// The heap remembers its lists' tails; a tail cut off the list by a stray
// write is not trusted: a new segment goes behind the last listed one, as a
// walk of the list finds it.
TEST(MemReports, ASegmentAddedAfterTheListWasCutGoesBehindItsLastListedSegment) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("segment sizes and which segment serves a request");
    Instance mm;
    const ThreeSegments t = MakeThreeSegments(mm, "cut list");
    ASSERT_TRUE(t.ok);
    DescOf(t.s1)->next = 0;  // s2 drops out of the list

    // s1 is full with its own 5,000 bytes and s2 can no longer be reached, so this request needs a
    // new segment.
    void *c = mm.Alloc(t.h, 5000);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ((std::vector<SegmentHeader *>{Root(t.h), t.s1, SegmentOf(c)}), Ordinary(t.h));
    // s2 was the tail the heap remembered. Had the new segment been hung behind it, this link
    // would be set and the segment could not be reached from the root.
    EXPECT_EQ(0u, DescOf(t.s2)->next) << "the cut-off segment is left as it was";
}
