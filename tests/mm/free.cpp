// Freeing: the header a free leaves, and when an emptied segment goes back
// to the system (a heap keeps one empty segment of each kind, never gives
// its root back, and gives a dedicated segment back at once).
#include "mm/mm_test.h"

using namespace mmtest;

TEST(MemFree, AFreedBlockKeepsItsPlaceAndSizeAndUpdatesTheCounts) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("a root that holds blocks (a fast root holds none) and the figures that follow from it");
    Instance mm;
    HeapHandle h = mm.Create("free");
    SegmentHeader *root = Root(h);
    void *a = mm.Alloc(h, 100);
    void *b = mm.Alloc(h, 100);
    // Both blocks fit in the 4,096-byte root, so its own header counts them and no second segment
    // comes into play.
    ASSERT_EQ(2u, root->usedBlocks);
    mm.Free(a);
    EXPECT_EQ(BLK_FREE, HeaderOf(a)->type);
    // The size stays the rounded 104, and b behind it is still in use, so there is no free
    // neighbour there to join with.
    EXPECT_EQ(104u, HeaderOf(a)->size);
    EXPECT_EQ(1u, root->usedBlocks);
    EXPECT_EQ(0u, root->emptyOrdinary);
    EXPECT_EQ(BLK_USED, HeaderOf(b)->type);
    mm.Free(b);
    EXPECT_EQ(0u, root->usedBlocks);
    // The root counts as an empty ordinary segment too, although it can never go back.
    EXPECT_EQ(1u, root->emptyOrdinary);
    EXPECT_EQ(BLK_FREE, HeaderOf(b)->type);
    EXPECT_TRUE(Committed(root)) << "the root stays";

    // Null does nothing, also through BlkFreeEx.
    mm.Free(nullptr);
    mm.FreeEx(h, nullptr, 100);
    mm.FreeEx(HEAP_GENERAL, nullptr, 0);
    EXPECT_EQ(0u, root->usedBlocks);

    // BlkFreeEx of an ordinary heap frees as BlkFree does; the size is not used.
    void *c = mm.Alloc(h, 300);
    ASSERT_EQ(304u, mm.Size(c));
    // The 8 is wrong on purpose: the header says 304, and that is what the free goes by.
    mm.FreeEx(h, c, 8);
    EXPECT_EQ(BLK_FREE, HeaderOf(c)->type);
    EXPECT_EQ(304u, HeaderOf(c)->size);
    void *d = mm.Alloc(HEAP_GENERAL, 40);
    mm.FreeEx(HEAP_GENERAL, d, 0);
    EXPECT_EQ(BLK_FREE, HeaderOf(d)->type);
    EXPECT_EQ(40u, HeaderOf(d)->size);
}

TEST(MemFree, AHeapKeepsOneEmptySegmentAndGivesBackAnother) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("when segments and regions go back to the system (the fast profile keeps them by age and budget)");
    struct Case { const char *name; uint16_t creation; };
    const Case cases[] = {{"roving scan", 0},
                          {"free list", MM_CREATE_FREELIST},
                          {"ordered free list", MM_CREATE_ORDERED}};
    Instance mm;
    for (const Case &c : cases) {
        HeapHandle h = mm.CreateEx(c.name, c.creation, 4096, 0);
        SegmentHeader *root = Root(h);
        // This block keeps the root in use, so that the empty counts below come from s1 and s2
        // alone until x is freed.
        void *x = mm.Alloc(h, 100);   // the root
        // 5,000 bytes do not fit in a 4,096-byte root, so a new segment is needed. Its 3,120 bytes
        // left come from 8,192 - 56 for the segment header - 5,008 for the block with its header -
        // 8 for the header of the rest.
        void *a = mm.Alloc(h, 5000);  // s1
        void *b = mm.Alloc(h, 5000);  // s2: s1 has only 3120 bytes left
        ASSERT_TRUE(x && a && b) << c.name;
        SegmentHeader *s1 = SegmentOf(a), *s2 = SegmentOf(b);
        ASSERT_TRUE(s1 != root && s2 != root && s1 != s2) << c.name;
        EXPECT_EQ((std::vector<SegmentHeader *>{root, s1, s2}), Ordinary(h)) << c.name;
        EXPECT_EQ(0u, root->emptyOrdinary) << c.name;

        mm.Free(a);
        EXPECT_TRUE(Committed(s1)) << c.name << ": the only empty segment stays";
        EXPECT_EQ(1u, root->emptyOrdinary) << c.name;
        EXPECT_EQ(0u, s1->usedBlocks) << c.name;
        EXPECT_EQ(0xFFFFu, DescOf(s1)->failedSize) << c.name;

        // The descriptor is looked up before the free, because s2 itself can no longer be read
        // once it is released.
        SegmentDesc *d2 = DescOf(s2);
        mm.Free(b);
        EXPECT_TRUE(Released(s2)) << c.name << ": a second empty segment goes";
        EXPECT_EQ(0u, d2->base) << c.name << ": its descriptor went back";
        EXPECT_EQ((std::vector<SegmentHeader *>{root, s1}), Ordinary(h)) << c.name;
        EXPECT_EQ(1u, root->emptyOrdinary) << c.name;

        mm.Free(x);
        EXPECT_TRUE(Committed(root)) << c.name << ": the root is never given back";
        EXPECT_TRUE(Committed(s1)) << c.name;
        // Two segments may be empty at once here, because one of them is the root: it is counted
        // but is not a candidate for release.
        EXPECT_EQ(2u, root->emptyOrdinary) << c.name;

        // The kept segment serves the next request of its size.
        void *again = mm.Alloc(h, 5000);
        // Reusing s1 takes it off the empty count, which falls from 2 to 1 and leaves only the
        // root.
        EXPECT_EQ(s1, SegmentOf(again)) << c.name;
        EXPECT_EQ(1u, root->emptyOrdinary) << c.name;
    }
}

TEST(MemFree, SmallBlockAndOrdinarySegmentsAreKeptOnePerKind) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("when segments and regions go back to the system (the fast profile keeps them by age and budget)");
    Instance mm;
    HeapHandle h = mm.CreateEx("kinds", MM_CREATE_SMALLBLOCKS, 4096, 0);
    SegmentHeader *root = Root(h);
    void *x = mm.Alloc(h, 100);
    // 10 bytes go to a small-block segment while the 100 above went to the root, so the heap now
    // has blocks of both kinds.
    void *s = mm.Alloc(h, 10);
    void *a = mm.Alloc(h, 5000);
    ASSERT_TRUE(x && s && a);
    SegmentHeader *sb = SegmentOf(s), *s1 = SegmentOf(a);
    EXPECT_EQ(SEG_SMALLBLOCK, sb->flags);
    EXPECT_EQ(0u, root->emptyOrdinary);
    EXPECT_EQ(0u, root->emptySmallBlock);

    mm.Free(s);
    // The kinds are counted apart: emptying the small-block segment must not use up the place of
    // an empty ordinary one.
    EXPECT_EQ(1u, root->emptySmallBlock);
    EXPECT_EQ(0u, root->emptyOrdinary);
    mm.Free(a);
    EXPECT_EQ(1u, root->emptySmallBlock);
    EXPECT_EQ(1u, root->emptyOrdinary);
    EXPECT_TRUE(Committed(sb)) << "one empty small-block segment";
    EXPECT_TRUE(Committed(s1)) << "one empty ordinary segment";

    // A second empty ordinary segment goes even though the small-block
    // one is empty too.
    void *b = mm.Alloc(h, 5000);
    void *c = mm.Alloc(h, 5000);
    SegmentHeader *s2 = SegmentOf(c);
    ASSERT_EQ(s1, SegmentOf(b));
    ASSERT_NE(s1, s2);
    // c goes first on purpose. Its segment s2 becomes the one that is kept, and freeing b then
    // makes s1 the second empty one, although s1 is older. The root takes no part, as x is still
    // in it.
    mm.Free(c);
    EXPECT_TRUE(Committed(s2));
    mm.Free(b);
    EXPECT_TRUE(Released(s1)) << "the second one emptied goes";
    EXPECT_TRUE(Committed(s2)) << "the first one emptied stays";
    EXPECT_EQ(1u, root->emptyOrdinary);
    EXPECT_EQ(1u, root->emptySmallBlock);
    EXPECT_TRUE(Committed(sb));
}
