// Segment verification from check level 2 on: what it finds, the report it
// gives with its block and heap, the segment it marks corrupt and then
// leaves alone, and the heap serving on from its other segments.
#include "mmcheck/check_test.h"

using namespace mmcheck;

namespace {

// One way to damage the three-block fixture. The test calls damage once the fixture stands and
// before errors are recorded, then uses the returned address as the block the report must name.
// Where message is null that address goes unused, so the last entry returns 0.
struct Fault {
    const char *name;
    // Damages the fixture; returns the header the report names.
    uint32_t (*damage)(ThreeBlocks &);
    const char *message;  // null: marked without a report
    // A block whose header the fault left intact, freed afterwards.
    void *(*intact)(ThreeBlocks &);
};

// These two pick the block freed after the segment is marked. Each entry names the one its fault
// did not touch, so the free starts from an intact header. Block b cannot serve, because the test
// overwrites its type word as well.
void *BlockA(ThreeBlocks &t) { return t.a; }
void *BlockC(ThreeBlocks &t) { return t.c; }

// The lambdas capture nothing, as they must to convert to plain function pointers, so each works
// purely through the fixture it is handed. HeaderOf takes a payload pointer, while HeaderAt takes
// a header address such as t.rest.
const Fault kFaults[] = {
    {"type word of a used block overwritten",
     [](ThreeBlocks &t) { HeaderOf(t.a)->type = 0x5A5A; return Addr(HeaderOf(t.a)); },
     kOverwritten, BlockC},
    // The rest, not b: b is where a roving scan starts, and a bad type there
    // is first reported as a bad first search.
    {"type word of a free block overwritten",
     [](ThreeBlocks &t) { HeaderAt(t.rest)->type = 0; return t.rest; }, kOverwritten, BlockA},
    {"used block's link broken",
     [](ThreeBlocks &t) { HeaderOf(t.c)->link = Addr(t.segment) + 0x1000; return Addr(HeaderOf(t.c)); },
     kNoPointBack, BlockA},
    {"used block's size running past the segment",
     [](ThreeBlocks &t) { HeaderOf(t.c)->size = 0xFFF0; return Addr(HeaderOf(t.c)); },
     kOverwritten, BlockA},
    // A well-formed type that is neither used nor free: the walk stops and
    // marks the segment, but the dump finds no ill-formed header to report.
    {"used block retyped 0xBC",
     [](ThreeBlocks &t) { HeaderOf(t.a)->type = 0xBC; return 0u; }, nullptr, BlockC},
};

}  // namespace

// The first allocation after the damage triggers verification, which must report once, mark the
// segment and serve the request elsewhere. The second half then adds more damage and shows that
// later calls neither report nor change a byte of the marked segment.
TEST(MemCheckSegment, EachFaultIsReportedOnceMarkedAndThenLeftAlone) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("a snapshot of a 4096-byte classic segment");
    for (const HeapKind &kind : VerifiedKinds()) {
        for (const Fault &fault : kFaults) {
            const std::string what = std::string(kind.name) + ", " + fault.name;
            // A new instance for each pairing of kind and fault, since the corrupt mark stays on a
            // segment and would hide the next fault.
            Instance mm;
            ThreeBlocks t(mm, kind, 2);
            ASSERT_TRUE(t.ok()) << what;
            const uint32_t header = fault.damage(t);

            // Recording starts after the damage, so the reports compared below come from the
            // allocation alone.
            ErrorRecorder errors(mm);
            void *p = mm.Alloc(t.heap, kind.request);
            if (fault.message != nullptr)
                ExpectReports({{t.heap, header, fault.message}}, errors.reports(), what);
            else
                ExpectReports({}, errors.reports(), what);
            EXPECT_TRUE(IsCorrupt(t.segment)) << what;
            // A marked segment must also lose its hint. The signature test below expects the
            // opposite, a hint that stays nonzero, because there the segment is not marked.
            EXPECT_EQ(0u, Hint(t.segment)) << what;
            ASSERT_NE(nullptr, p) << what << ": served by another segment";
            EXPECT_NE(t.segment, SegmentOf(p)) << what;
            EXPECT_FALSE(IsCorrupt(SegmentOf(p))) << what;

            // Left alone from now on: not verified, allocated from or freed
            // into, whatever else is written into it.
            errors.clear();
            // A second fault, which verification would report if it still ran here. The silence
            // checked below therefore comes from the corrupt mark and not from a lack of anything
            // to find.
            HeaderOf(t.b)->type = 0x7777;
            // Taken after the write to b, so a difference can come only from the three calls that
            // follow. It starts at the segment header and covers all 4096 bytes.
            const std::vector<uint8_t> before = Snapshot(t.segment, 4096);
            const uint16_t used = t.segment->usedBlocks;
            mm.Free(fault.intact(t));
            void *q = mm.Alloc(t.heap, kind.request);
            // p already lives in another segment. Tripling its size makes the heap look for room
            // again, and the result must still not land in the marked segment.
            void *r = mm.Resize(p, kind.request * 3);
            EXPECT_TRUE(errors.reports().empty()) << what << "\n" << Describe(errors.reports());
            // Compared inside EXPECT_TRUE, so a failure prints the short message and not two dumps
            // of 4096 bytes.
            EXPECT_TRUE(before == Snapshot(t.segment, 4096)) << what << ": segment changed";
            EXPECT_EQ(used, t.segment->usedBlocks) << what;
            ASSERT_TRUE(q && r) << what;
            EXPECT_NE(t.segment, SegmentOf(q)) << what;
            EXPECT_NE(t.segment, SegmentOf(r)) << what;
            EXPECT_TRUE(IsCorrupt(t.segment)) << what;
            EXPECT_EQ(0u, Hint(t.segment)) << what;
            // The heap is still at level 2, so the missing reports are not due to checking having
            // been lowered when the segment was marked.
            EXPECT_EQ(2u, mm.Info(t.heap, HEAPINFO_CHECK_LEVEL)) << what;
        }
    }
}

// A bad signature ends the verification of a segment without marking it, so each verifying
// operation reports again and still does its work there. Putting the signature back lets the walk
// reach a broken link planted earlier, and that fault does mark the segment.
TEST(MemCheckSegment, ABadSignatureIsReportedEveryTimeAndMarksNothing) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("a root that holds blocks (a fast root holds none) and the figures that follow from it");
    struct Case {
        const char *name;
        // Chooses the segment to damage: the root, which holds a and b, or the second segment,
        // which holds x and y. It also decides which operations can trigger verification.
        bool root;
        uint32_t signature;
        const char *message;
    };
    const Case cases[] = {
        {"root signed HsEg", true, SIG_SEGMENT, kRootSignature},
        {"root signature cleared", true, 0, kRootSignature},
        {"segment signed HeAp", false, SIG_HEAP_ROOT, kSegmentSignature},
        {"segment signature all ones", false, 0xFFFFFFFFu, kSegmentSignature},
    };
    for (const Case &c : cases) {
        Instance mm;
        // A 1 KB root holding a and b; x and y in a second segment.
        HeapHandle h = mm.CreateEx(c.name, 0, 1024, 4096);
        SetLevel(mm, h, 2);
        // Two blocks of 400 fit the 1024-byte root, but a third would bring the payloads alone to
        // 1200, so x opens a second segment and y joins it. The assertions below confirm this
        // layout, on which the rest depends.
        void *a = mm.Alloc(h, 400);
        void *b = mm.Alloc(h, 400);
        void *x = mm.Alloc(h, 400);
        void *y = mm.Alloc(h, 100);
        ASSERT_TRUE(a && b && x && y) << c.name;
        ASSERT_EQ(Root(h), SegmentOf(b)) << c.name;
        ASSERT_NE(Root(h), SegmentOf(x)) << c.name;
        ASSERT_EQ(SegmentOf(x), SegmentOf(y)) << c.name;
        SegmentHeader *segment = c.root ? Root(h) : SegmentOf(x);
        segment->signature = c.signature;
        // Verification stops at the signature: this goes unseen for now.
        void *victim = c.root ? a : x;
        // Kept so that the link can be put back at the end of the pass.
        const uint32_t link = HeaderOf(victim)->link;
        HeaderOf(victim)->link = link + 0x1000;

        ErrorRecorder errors(mm);
        // Two operations that verify the segment, each reporting once, and
        // each done in the segment all the same.
        if (c.root) {
            // Freeing b verifies the root once. The 70000-byte request is a large block that lives
            // outside the root but verifies it too, which gives the second report.
            mm.Free(b);
            EXPECT_EQ(BLK_FREE, HeaderOf(b)->type) << c.name;
            EXPECT_NE(nullptr, mm.Alloc(h, 70000)) << c.name;
        } else {
            // Growing y from 100 to 200 gives the first report and freeing it the second. Getting
            // the same pointer back shows that the bad signature did not drive the block out of
            // the segment.
            EXPECT_EQ(y, mm.Resize(y, 200)) << c.name << ": grown in place";
            mm.Free(y);
            EXPECT_EQ(BLK_FREE, HeaderOf(y)->type) << c.name;
        }
        // Signature reports carry neither heap nor block, hence the two zeros. The link report
        // further down carries both.
        ExpectReports({{0, 0, c.message}, {0, 0, c.message}}, errors.reports(), c.name);
        EXPECT_FALSE(IsCorrupt(segment)) << c.name;
        EXPECT_NE(0u, Hint(segment)) << c.name;

        // With the signature back the walk gets as far as the broken link.
        errors.clear();
        // Each kind of segment has its own signature, so the right one depends on which was
        // damaged. The first two root cases differ from it in opposite ways, one holding an
        // ordinary segment's signature and the other zero.
        segment->signature = c.root ? SIG_HEAP_ROOT : SIG_SEGMENT;
        if (c.root)
            mm.Alloc(h, 80000);
        else
            mm.Alloc(h, 100);
        ExpectReports({{h, Addr(HeaderOf(victim)), kNoPointBack}}, errors.reports(), c.name);
        EXPECT_TRUE(IsCorrupt(segment)) << c.name;
        HeaderOf(victim)->link = link;
    }
}

// Each case moves the roving scan's start and also breaks c's link. The link report arriving
// second proves that a bad first search does not end verification, and the corrupt mark is then
// owed to the link.
TEST(MemCheckSegment, ABadFirstSearchIsReportedAndResetAndTheCheckGoesOn) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("the addresses the roving scan and the free lists give in the root and its segments");
    // The fixture's segment holds a, b (free), c and the free rest; the
    // free of b moved the first search back to b.
    struct Case {
        const char *name;
        uint32_t (*position)(ThreeBlocks &);
        const char *message;  // null: a position the check accepts
    };
    // The accepted range runs from the first block at offset 56 to the segment's end at 4096, both
    // included. So 55 and 4096 + 8 are out of range, while 56 and 4096 pass. A position within the
    // range must also rest on a proper header.
    const Case cases[] = {
        {"inside the segment header",
         [](ThreeBlocks &t) { return At(t.segment, 8); }, kFirstSearchOut},
        {"one byte before the first block",
         [](ThreeBlocks &t) { return At(t.segment, 55); }, kFirstSearchOut},
        {"past the segment's end",
         [](ThreeBlocks &t) { return At(t.segment, 4096 + 8); }, kFirstSearchOut},
        {"below the segment",
         [](ThreeBlocks &) { return 0x10u; }, kFirstSearchOut},
        {"inside a used payload",
         [](ThreeBlocks &t) { return Addr(t.a) + 16; }, kFirstSearchType},
        {"on bytes BC 00 inside a payload",
         [](ThreeBlocks &t) {
             // The two bytes read as the little-endian word 0x00BC, the well-formed type that the
             // last entry of kFaults gives a block. A first search resting on it must still be
             // reported.
             static_cast<uint8_t *>(t.a)[40] = 0xBC;
             static_cast<uint8_t *>(t.a)[41] = 0x00;
             return Addr(t.a) + 40;
         },
         kFirstSearchType},
        {"at the segment's end", [](ThreeBlocks &t) { return At(t.segment, 4096); }, nullptr},
        {"at the first block", [](ThreeBlocks &t) { return At(t.segment, 56); }, nullptr},
    };
    // Roving scans only, because in a free-list segment the same field heads the free list and
    // other rules apply.
    const HeapKind kinds[] = {{"roving scan", 0, 100}, {"4-byte roving scan", MM_CREATE_GRAN4, 100}};
    for (const HeapKind &kind : kinds) {
        for (const Case &c : cases) {
            const std::string what = std::string(kind.name) + ", " + c.name;
            Instance mm;
            ThreeBlocks t(mm, kind, 2);
            ASSERT_TRUE(t.ok()) << what;
            // Confirms the starting point before the field is overwritten: freeing b must have
            // moved the first search back to it.
            ASSERT_EQ(Addr(HeaderOf(t.b)), t.segment->firstSearch) << what;
            t.segment->firstSearch = c.position(t);
            // After the first search the walk goes on and meets this.
            HeaderOf(t.c)->link = Addr(t.segment) + 0x1000;

            ErrorRecorder errors(mm);
            mm.Alloc(t.heap, kind.request);
            // Built in the order the check works: the first search, if it is bad, and then the
            // link met on the walk. For an accepted position the link report stands alone.
            std::vector<Reported> expected;
            if (c.message != nullptr) expected.push_back({0, 0, c.message});
            expected.push_back({t.heap, Addr(HeaderOf(t.c)), kNoPointBack});
            ExpectReports(expected, errors.reports(), what);
            if (c.message != nullptr) {
                EXPECT_EQ(0u, t.segment->firstSearch) << what << ": reset to the first block";
            }
            EXPECT_TRUE(IsCorrupt(t.segment)) << what << ": by the link, not the first search";
        }
    }
}

// The same two complaints with no other fault present. The segment stays unmarked and goes on
// serving, and the scan merely starts over from the first block.
TEST(MemCheckSegment, ABadFirstSearchCostsOnlyAScanFromTheStart) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("the addresses the roving scan and the free lists give in the root and its segments");
    struct Case { const char *name; uint32_t offset; const char *message; };
    const Case cases[] = {
        {"out of the segment", 4096 + 64, kFirstSearchOut},
        {"not at a header", 64 + 16, kFirstSearchType},
    };
    for (const Case &c : cases) {
        Instance mm;
        ThreeBlocks t(mm, VerifiedKinds()[0], 2);
        ASSERT_TRUE(t.ok()) << c.name;
        // Fills a's payload with a known pattern, so that a first search pointing into it reads
        // 0x11 bytes and cannot meet a valid type by chance.
        std::memset(t.a, 0x11, 100);
        t.segment->firstSearch = At(t.segment, c.offset);

        ErrorRecorder errors(mm);
        void *p = mm.Alloc(t.heap, 100);
        ExpectReports({{0, 0, c.message}}, errors.reports(), c.name);
        // From the first block the scan passes a, which is in use, and takes b, the first free
        // block that fits. The next search then starts at c, which shows that b was used whole.
        EXPECT_EQ(t.b, p) << c.name << ": the scan began at the first block";
        EXPECT_FALSE(IsCorrupt(t.segment)) << c.name;
        EXPECT_EQ(Addr(HeaderOf(t.c)), t.segment->firstSearch) << c.name << ": just past b";
    }
}

TEST(MemCheckSegment, AFreeListHeadMovedOutOfItsSegmentIsMetByTheFirstFit) {
    // A free-list segment's first-search field heads its free list, which
    // verification does not follow; the first fit finds it bad.
    const HeapKind kinds[] = {{"free list", MM_CREATE_FREELIST, 100},
                              {"ordered free list", MM_CREATE_ORDERED, 100},
                              {"small-block segment", MM_CREATE_SMALLBLOCKS, 20}};
    for (const HeapKind &kind : kinds) {
        Instance mm;
        ThreeBlocks t(mm, kind, 2);
        ASSERT_TRUE(t.ok()) << kind.name;
        // An address 256 bytes beyond the segment's 4096, so it cannot be a block of this segment.
        const uint32_t outside = At(t.segment, 4096 + 256);
        t.segment->firstSearch = outside;

        ErrorRecorder errors(mm);
        void *p = mm.Alloc(t.heap, kind.request);
        // The report names the bad list head itself in place of a block header, as no block lies
        // there.
        ExpectReports({{t.heap, outside, kHeapCorruption}}, errors.reports(), kind.name);
        EXPECT_TRUE(IsCorrupt(t.segment)) << kind.name;
        EXPECT_EQ(0u, Hint(t.segment)) << kind.name;
        ASSERT_NE(nullptr, p) << kind.name;
        EXPECT_NE(t.segment, SegmentOf(p)) << kind.name;

        errors.clear();
        // The segment is marked by now, so this free must be ignored quietly: no report, and a
        // keeps its used type.
        mm.Free(t.a);
        mm.Alloc(t.heap, kind.request);
        EXPECT_TRUE(errors.reports().empty()) << kind.name << "\n" << Describe(errors.reports());
        EXPECT_EQ(BLK_USED, HeaderOf(t.a)->type) << kind.name << ": not freed into it";
    }
}

// With c's link already broken, each operation either finds the fault and marks the segment or
// leaves both alone. No operation works on c itself, so a report shows that the whole segment was
// walked.
TEST(MemCheckSegment, VerificationRunsAroundEveryOperationThatTouchesTheSegment) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("the addresses the roving scan and the free lists give in the root and its segments");
    // The fault: c's link is broken. Which operations find it?
    struct Case {
        const char *name;
        void (*operation)(const Instance &, ThreeBlocks &, uint32_t request);
        bool verifies;
    };
    const Case cases[] = {
        {"allocation in the segment",
         [](const Instance &mm, ThreeBlocks &t, uint32_t r) { mm.Alloc(t.heap, r); }, true},
        {"free into the segment",
         [](const Instance &mm, ThreeBlocks &t, uint32_t) { mm.Free(t.a); }, true},
        {"growth in place into the free neighbour",
         [](const Instance &mm, ThreeBlocks &t, uint32_t r) {
             // Block a grows from 100 to 140 into b, the free block after it. The growth is still
             // expected in place, although the same call finds the fault in c.
             EXPECT_EQ(t.a, mm.Resize(t.a, r + 40)) << "grown in place";
         },
         true},
        {"shrink in place",
         [](const Instance &mm, ThreeBlocks &t, uint32_t) {
             EXPECT_EQ(t.a, mm.Resize(t.a, 40));
         },
         true},
        {"shrink by 16 bytes or less, which changes nothing",
         [](const Instance &mm, ThreeBlocks &t, uint32_t r) {
             // From 100 to 92 is a cut of 8 bytes, within the 16 that are not worth giving back,
             // so the block keeps its size and no verification runs.
             EXPECT_EQ(t.a, mm.Resize(t.a, r - 8));
         },
         false},
        {"a walk",
         [](const Instance &mm, ThreeBlocks &t, uint32_t) { Walk(mm, t.heap); }, false},
        {"size and heap of a block",
         [](const Instance &mm, ThreeBlocks &t, uint32_t) {
             mm.Size(t.a);
             mm.FromBlk(t.a);
         },
         false},
    };
    // All three use a request of 100, which the resize cases rely on. With a request of 20, as
    // small-block kinds use elsewhere, resizing to 40 would be a growth and not a shrink.
    const HeapKind kinds[] = {{"roving scan", 0, 100}, {"free list", MM_CREATE_FREELIST, 100},
                              {"ordered free list", MM_CREATE_ORDERED, 100}};
    for (const HeapKind &kind : kinds) {
        for (const Case &c : cases) {
            const std::string what = std::string(kind.name) + ", " + c.name;
            Instance mm;
            ThreeBlocks t(mm, kind, 2);
            ASSERT_TRUE(t.ok()) << what;
            HeaderOf(t.c)->link = Addr(t.segment) + 0x1000;

            ErrorRecorder errors(mm);
            c.operation(mm, t, kind.request);
            if (c.verifies)
                ExpectReports({{t.heap, Addr(HeaderOf(t.c)), kNoPointBack}}, errors.reports(),
                              what);
            else
                ExpectReports({}, errors.reports(), what);
            EXPECT_EQ(c.verifies, IsCorrupt(t.segment)) << what;
        }
    }
}

// A large allocation verifies the root and no other segment. The second segment is broken from the
// start to show that, and the root is broken later to show one report, then the mark, then
// silence.
TEST(MemCheckSegment, ALargeAllocationVerifiesTheRootUntilItIsMarked) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("a root that holds blocks (a fast root holds none) and the figures that follow from it");
    Instance mm;
    HeapHandle h = mm.Create("large");
    SetLevel(mm, h, 2);
    void *a = mm.Alloc(h, 100);
    void *x = mm.Alloc(h, 5000);  // a second segment, not verified by this
    ASSERT_TRUE(a && x);
    SegmentHeader *second = SegmentOf(x);
    // Points x's header at the root when it lies in the second segment. This must stay unnoticed
    // through all three large allocations.
    HeaderOf(x)->link = Addr(Root(h));

    ErrorRecorder errors(mm);
    void *l1 = mm.Alloc(h, 70000);
    ExpectReports({}, errors.reports(), "a sound root");
    HeaderOf(a)->link = Addr(second);
    void *l2 = mm.Alloc(h, 80000);
    ExpectReports({{h, Addr(HeaderOf(a)), kNoPointBack}}, errors.reports(), "a broken root");
    EXPECT_TRUE(IsCorrupt(Root(h)));
    EXPECT_FALSE(IsCorrupt(second));
    errors.clear();
    void *l3 = mm.Alloc(h, 90000);
    ExpectReports({}, errors.reports(), "a root marked corrupt");
    ASSERT_TRUE(l1 && l2 && l3) << "large blocks are served all the same";
    EXPECT_EQ(90000u, mm.Size(l3));
    // The second segment was never marked, so its link is mended before the instance goes. The
    // broken link in the marked root is left as it is.
    HeaderOf(x)->link = Addr(second);
}

// Runs both faults at levels 0 to 4 and expects each to be found exactly from its own level up. At
// level 2, for example, the broken link is reported but the byte written into freed memory is not.
TEST(MemCheckLevels, VerificationStartsAtLevel2AndFreeMemoryIsReadFromLevel3) {
    struct Fault {
        const char *name;
        uint32_t (*damage)(ThreeBlocks &);
        const char *message;
        uint32_t fromLevel;
    };
    const Fault faults[] = {
        {"a used block's link broken",
         [](ThreeBlocks &t) {
             HeaderOf(t.c)->link = Addr(t.segment) + 0x1000;
             return Addr(HeaderOf(t.c));
         },
         kNoPointBack, 2},
        {"one byte written into a freed block",
         [](ThreeBlocks &t) {
             // Flipping a bit changes the byte whatever value the freed block was filled with,
             // which storing a constant would not guarantee.
             static_cast<uint8_t *>(t.b)[10] ^= 0x01;
             return Addr(HeaderOf(t.b));
         },
         kFreeWritten, 3},
    };
    for (const HeapKind &kind : VerifiedKinds()) {
        for (const Fault &fault : faults) {
            for (uint32_t level = 0; level <= 4; ++level) {
                const std::string what = std::string(kind.name) + ", " + fault.name +
                                         ", level " + std::to_string(level);
                Instance mm;
                ThreeBlocks t(mm, kind, level);
                ASSERT_TRUE(t.ok()) << what;
                const uint32_t header = fault.damage(t);

                ErrorRecorder errors(mm);
                void *p = mm.Alloc(t.heap, kind.request);
                ASSERT_NE(nullptr, p) << what;
                const bool found = level >= fault.fromLevel;
                if (found)
                    ExpectReports({{t.heap, header, fault.message}}, errors.reports(), what);
                else
                    ExpectReports({}, errors.reports(), what);
                EXPECT_EQ(found, IsCorrupt(t.segment)) << what;
                // Works in both directions: a found fault sends the allocation to another segment,
                // and one that goes unseen leaves the damaged segment serving it.
                EXPECT_EQ(found, SegmentOf(p) != t.segment) << what;
                SetLevel(mm, t.heap, 0);  // no destruction report
            }
        }
    }
}
