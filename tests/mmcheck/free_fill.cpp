// Check level 3: free payloads must still hold the fill pattern, and a heap
// raised to level 3 or 4 gets its free payloads refilled first.
#include "mmcheck/check_test.h"

#include <sstream>

using namespace mmcheck;

namespace {

// Every free block the walk shows holds 0xFB in its whole payload; the
// first one that does not is named.
std::string FirstUnfilledFreeBlock(const Instance &mm, HeapHandle heap) {
    for (const Walked &w : Walk(mm, heap))
        if (w.type == BLK_FREE && !AllBytes(Bytes(w.block), w.size, 0xFB)) {
            std::ostringstream text;
            text << "free block " << w << " is not filled";
            return text.str();
        }
    return "";
}

}  // namespace

TEST(MemFreeFill, AByteWrittenAnywhereInAFreedBlockIsFoundBeforeTheNextUseOfItsSegment) {
    struct Spot {
        const char *name;
        uint32_t (*header)(ThreeBlocks &);  // the free block written into
        uint32_t (*offset)(uint32_t size);
    };
    const Spot spots[] = {
        {"first byte of b", [](ThreeBlocks &t) { return Addr(HeaderOf(t.b)); },
         [](uint32_t) { return 0u; }},
        {"middle of b", [](ThreeBlocks &t) { return Addr(HeaderOf(t.b)); },
         [](uint32_t size) { return size / 2; }},
        {"last byte of b", [](ThreeBlocks &t) { return Addr(HeaderOf(t.b)); },
         [](uint32_t size) { return size - 1; }},
        {"last byte of the free rest", [](ThreeBlocks &t) { return t.rest; },
         [](uint32_t size) { return size - 1; }},
    };
    for (const HeapKind &kind : VerifiedKinds()) {
        for (const Spot &spot : spots) {
            const std::string what = std::string(kind.name) + ", " + spot.name;
            Instance mm;
            // At level 3 from the start, freeing b already fills it; the assertions below make
            // sure of that before the fault is planted.
            ThreeBlocks t(mm, kind, 3);
            ASSERT_TRUE(t.ok()) << what;
            BlockHeader *free = HeaderAt(spot.header(t));
            ASSERT_EQ(BLK_FREE, free->type) << what;
            ASSERT_TRUE(AllBytes(free + 1, free->size, 0xFB)) << what;
            // 0xFA differs from the fill 0xFB in a single bit, the smallest damage the check has
            // to notice.
            reinterpret_cast<uint8_t *>(free + 1)[spot.offset(free->size)] = 0xFA;

            ErrorRecorder errors(mm);
            // The allocation checks the segment before taking space from it. It reports the
            // written block once, marks the segment corrupt and gets its memory from another
            // segment, so the request still succeeds.
            void *p = mm.Alloc(t.heap, kind.request);
            ExpectReports({{t.heap, Addr(free), kFreeWritten}}, errors.reports(), what);
            EXPECT_TRUE(IsCorrupt(t.segment)) << what;
            EXPECT_EQ(0u, Hint(t.segment)) << what;
            ASSERT_NE(nullptr, p) << what;
            EXPECT_NE(t.segment, SegmentOf(p)) << what << ": served by another segment";

            errors.clear();
            // A corrupt segment is left alone: freeing a gives no second report, and a stays
            // marked used. p lies in another segment and is freed without a report.
            mm.Free(t.a);
            mm.Free(p);
            EXPECT_TRUE(errors.reports().empty()) << what << "\n" << Describe(errors.reports());
            EXPECT_EQ(BLK_USED, HeaderOf(t.a)->type) << what << ": not freed into it";
            // Level 0 ends the checking of the damaged heap before its instance is released.
            SetLevel(mm, t.heap, 0);
        }
    }
}

TEST(MemFreeFill, FreeingABlockNextToAWrittenFreeBlockFindsIt) {
    for (const HeapKind &kind : VerifiedKinds()) {
        Instance mm;
        ThreeBlocks t(mm, kind, 3);
        ASSERT_TRUE(t.ok()) << kind.name;
        static_cast<uint8_t *>(t.b)[3] = 0;

        ErrorRecorder errors(mm);
        // c lies directly after b, so freeing it concerns the damaged neighbour; the report names
        // b's header, not c's.
        mm.Free(t.c);
        ExpectReports({{t.heap, Addr(HeaderOf(t.b)), kFreeWritten}}, errors.reports(), kind.name);
        EXPECT_TRUE(IsCorrupt(t.segment)) << kind.name;
        SetLevel(mm, t.heap, 0);
    }
}

TEST(MemFreeFill, OnlyTheWholeWordsOfAFreePayloadAreRead) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("a root that holds blocks (a fast root holds none) and the figures that follow from it");
    // A 64 KB root holds one free block of 65,471 bytes: 16,367 words and
    // three bytes that no word covers.
    struct Case { const char *name; uint32_t offset; bool found; };
    const Case cases[] = {
        {"last byte of the last word", 65467, true},
        {"first byte past the last word", 65468, false},
        {"last byte of the payload", 65470, false},
    };
    for (const Case &c : cases) {
        Instance mm;
        HeapHandle h = mm.CreateEx(c.name, 0, 65535, 0);
        SetLevel(mm, h, 3);
        // The root's header takes 56 bytes and the block header 8, so 65535 - 56 - 8 = 65471.
        // Whole words end at 16367 * 4 = 65468, which makes offset 65467 the last one read.
        BlockHeader *free = HeaderAt(At(Root(h), 56));
        ASSERT_EQ(65471u, free->size) << c.name;
        reinterpret_cast<uint8_t *>(free + 1)[c.offset] = 0;

        ErrorRecorder errors(mm);
        void *p = mm.Alloc(h, 100);
        if (c.found)
            ExpectReports({{h, Addr(free), kFreeWritten}}, errors.reports(), c.name);
        else
            ExpectReports({}, errors.reports(), c.name);
        EXPECT_EQ(c.found, IsCorrupt(Root(h))) << c.name;
        // A root found damaged is passed over and p comes from another segment; a write the check
        // does not see leaves the root in use.
        EXPECT_EQ(c.found, SegmentOf(p) != Root(h)) << c.name;
        SetLevel(mm, h, 0);
    }
}

TEST(MemFreeFill, RaisingALevelTo3Or4FromBelow3RefillsTheFreePayloadsFirst) {
    // The refill happens only when the level crosses from below 3 to 3 or more. From 3 upwards
    // freed payloads are filled already, and moving between 3 and 4 leaves them as they stand,
    // faults included.
    struct Case { uint32_t from, to; bool refills; };
    const Case cases[] = {
        {0, 3, true}, {1, 3, true}, {2, 3, true}, {0, 4, true}, {2, 4, true},
        {3, 4, false}, {4, 3, false}, {3, 3, false},
    };
    for (const HeapKind &kind : VerifiedKinds()) {
        for (const Case &c : cases) {
            const std::string what = std::string(kind.name) + ", level " +
                                     std::to_string(c.from) + " to " + std::to_string(c.to);
            Instance mm;
            ThreeBlocks t(mm, kind, c.from);
            ASSERT_TRUE(t.ok()) << what;
            // More free blocks in more segments: a second segment of the
            // kind, and for a small-block heap an ordinary one as well.
            std::vector<void *> more;
            for (int i = 0; i < 120; ++i) more.push_back(mm.Alloc(t.heap, kind.request));
            void *big = mm.Alloc(t.heap, 3000);
            ASSERT_NE(nullptr, big) << what;
            FillSeq(big, 3000, 9);
            // Each block gets its index as seed, so a refill spilling into a used one would show.
            // Freeing the even ones then leaves free blocks scattered between the used odd ones.
            for (size_t i = 0; i < more.size(); ++i) {
                ASSERT_NE(nullptr, more[i]) << what;
                FillSeq(more[i], kind.request, static_cast<uint8_t>(i));
            }
            for (size_t i = 0; i < more.size(); i += 2) mm.Free(more[i]);
            ASSERT_GT(Ordinary(t.heap).size() + SmallBlock(t.heap).size(), 2u) << what;
            // A free block of the segment written to: below level 3 no fault
            // yet; at 3 and above one the refill must not hide.
            uint8_t *victim = nullptr;
            // Takes the first free block of t's own segment, since that is the segment the later
            // free of a verifies.
            for (const Walked &w : Walk(mm, t.heap))
                if (victim == nullptr && w.type == BLK_FREE && w.segment == Addr(t.segment))
                    victim = Bytes(w.block);
            ASSERT_NE(nullptr, victim) << what;
            victim[7] = 0x55;

            SetLevel(mm, t.heap, c.to);
            EXPECT_EQ(c.to, mm.Info(t.heap, HEAPINFO_CHECK_LEVEL)) << what;
            // A refill wipes out the 0x55 and with it the fault; without one the byte must survive
            // to be found.
            EXPECT_EQ(c.refills ? 0xFB : 0x55, victim[7]) << what;
            if (c.refills) {
                EXPECT_EQ("", FirstUnfilledFreeBlock(mm, t.heap)) << what;
            }
            EXPECT_TRUE(HasSeq(t.a, kind.request, 1)) << what << ": used blocks untouched";
            EXPECT_TRUE(HasSeq(big, 3000, 9)) << what;
            for (size_t i = 1; i < more.size(); i += 2)
                EXPECT_TRUE(HasSeq(more[i], kind.request, static_cast<uint8_t>(i))) << what;

            // The free verifies the segment that holds b.
            ErrorRecorder errors(mm);
            // Without a refill the report names the victim's header, which lies 8 bytes below its
            // payload; with one, the same free finds nothing to report.
            mm.Free(t.a);
            if (c.refills) {
                ExpectReports({}, errors.reports(), what);
                EXPECT_FALSE(IsCorrupt(t.segment)) << what;
                mm.Free(t.c);
                for (size_t i = 1; i < more.size(); i += 2) mm.Free(more[i]);
                mm.Free(big);
                ExpectReports({}, errors.reports(), what + ", frees after the refill");
            } else {
                ExpectReports({{t.heap, Addr(victim) - 8, kFreeWritten}}, errors.reports(), what);
                EXPECT_TRUE(IsCorrupt(t.segment)) << what;
            }
            SetLevel(mm, t.heap, 0);
        }
    }
}

TEST(MemFreeFill, ARootMarkedCorruptKeepsTheWholeHeapFromBeingRefilled) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("a root that holds blocks (a fast root holds none) and the figures that follow from it");
    for (bool rootCorrupt : {false, true}) {
        const char *what = rootCorrupt ? "root marked corrupt" : "sound root";
        Instance mm;
        // A 1 KB root that a is alone in; x1 and x2 in a second segment,
        // which small requests try first.
        HeapHandle h = mm.CreateEx(what, 0, 1024, 4096);
        // 900 rounds up to 904, leaving 1024 - 56 - 8 - 904 - 8 = 48 bytes, too few for 200, so x1
        // to x3 go to a second segment. With x1 and x3 in use, x2 stays a block of its own once
        // freed.
        void *a = mm.Alloc(h, 900);
        void *x1 = mm.Alloc(h, 200);
        void *x2 = mm.Alloc(h, 200);
        void *x3 = mm.Alloc(h, 200);
        ASSERT_TRUE(a && x1 && x2 && x3) << what;
        SegmentHeader *x = SegmentOf(x1);
        ASSERT_NE(Root(h), x) << what;
        ASSERT_EQ(x, Ordinary(h).front()) << what;
        FillSeq(x2, 200, 4);
        mm.Free(x2);  // at level 0 its payload keeps what was written

        ErrorRecorder errors(mm);
        if (rootCorrupt) {
            // Level 2 is enough to find a bad link and is still below 3, so the later step to 3
            // counts as a raise. The link of a now leads to x instead of its own segment, which is
            // the fault that marks the root.
            SetLevel(mm, h, 2);
            HeaderOf(a)->link = Addr(x);
            mm.Alloc(h, 70000);  // verifies the root
            ASSERT_TRUE(IsCorrupt(Root(h))) << what;
            // Drops the report on the root, so the later check sees only what the next allocation
            // finds.
            errors.clear();
        }
        SetLevel(mm, h, 3);
        EXPECT_EQ(!rootCorrupt, AllBytes(x2, 200, 0xFB)) << what;
        // After a corrupt root x2 still holds its old bytes, though its own segment was sound.
        // This allocation takes them for a write into a free block and marks x corrupt, yet is
        // served all the same.
        void *p = mm.Alloc(h, 200);
        if (rootCorrupt)
            ExpectReports({{h, Addr(HeaderOf(x2)), kFreeWritten}}, errors.reports(), what);
        else
            ExpectReports({}, errors.reports(), what);
        EXPECT_EQ(rootCorrupt, IsCorrupt(x)) << what;
        EXPECT_NE(nullptr, p) << what;
        SetLevel(mm, h, 0);
    }
}
