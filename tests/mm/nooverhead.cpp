// NOOVERHEAD heaps: used blocks without a header, freed and resized with
// the size the caller gives (BlkFreeEx, BlkResizeEx).
#include "mm/mm_test.h"

using namespace mmtest;

// Requests are rounded up to 8 bytes, or to 4 with MM_CREATE_GRAN4, but never below 8, since a
// freed block must have room for its 8-byte free header. So 9 becomes 16, 10 becomes 12 with
// 4-byte steps, and 1 becomes 8.
TEST(MemNoOverhead, BlocksOccupyExactlyTheirRoundedSize) {
    struct Case { const char *name; uint16_t creation; uint32_t request; uint32_t occupies; };
    const Case cases[] = {
        {"100", MM_CREATE_NOOVERHEAD, 100, 104},
        {"0", MM_CREATE_NOOVERHEAD, 0, 8},
        {"9", MM_CREATE_NOOVERHEAD, 9, 16},
        {"4-byte 10", MM_CREATE_NOOVERHEAD | MM_CREATE_GRAN4, 10, 12},
        {"4-byte 1", MM_CREATE_NOOVERHEAD | MM_CREATE_GRAN4, 1, 8},
    };
    Instance mm;
    for (const Case &c : cases) {
        HeapHandle h = mm.CreateEx(c.name, c.creation, 4096, 0);
        SegmentHeader *root = Root(h);
        // With no small-block size set, even the requests for 0 and 1 bytes are served from the
        // root segment's ordinary area, which the offsets below depend on.
        EXPECT_EQ(0u, root->smallBlockSize) << c.name;
        void *p1 = mm.Alloc(h, c.request);
        void *p2 = mm.Alloc(h, c.request);
        ASSERT_TRUE(p1 && p2) << c.name;
        EXPECT_EQ(At(root, 56), Addr(p1)) << c.name << ": the first byte of the block area";
        EXPECT_EQ(Addr(p1) + c.occupies, Addr(p2)) << c.name;
        // For the request of 100 the blocks start at offsets 56 and 160, so the free rest starts
        // at 264. Its size leaves out its own header: 4096 - 264 - 8 = 3824.
        const uint32_t rest = Addr(p2) + c.occupies;
        EXPECT_EQ((std::vector<uint32_t>{rest}), FreeList(root)) << c.name;
        EXPECT_EQ(BLK_FREE, HeaderAt(rest)->type) << c.name;
        EXPECT_EQ(4096u - (rest - Addr(root)) - 8, HeaderAt(rest)->size) << c.name;
        EXPECT_EQ(2u, root->usedBlocks) << c.name;
        // The segment still counts its used blocks, but HeapInfo reports 0 for both items.
        EXPECT_EQ(0u, mm.Info(h, HEAPINFO_USED_BYTES)) << c.name << ": sizes are not known";
        EXPECT_EQ(0u, mm.Info(h, HEAPINFO_USED_BLOCKS)) << c.name;
        EXPECT_TRUE(mm.IsFrom(h, p1)) << c.name;
        // The caller owns every byte.
        FillSeq(p1, c.occupies, 1);
        // The fill covers the rounded size and ends right where the free header begins, so a block
        // placed or rounded wrongly would damage that header.
        FillSeq(p2, c.occupies, 2);
        EXPECT_TRUE(HasSeq(p1, c.occupies, 1)) << c.name;
        EXPECT_EQ(BLK_FREE, HeaderAt(rest)->type) << c.name;

        // Freed with the caller's size, the block gets a free header.
        mm.FreeEx(h, p1, c.request);
        const BlockHeader *freed = HeaderAt(Addr(p1));
        EXPECT_EQ(BLK_FREE, freed->type) << c.name;
        // The size passed to FreeEx is rounded like a request: 100 frees 104 bytes, a header and
        // 96 more. An 8-byte block becomes a bare header of size 0.
        EXPECT_EQ(c.occupies - 8, freed->size) << c.name;
        // The two free blocks stay apart because p2 lies between them, and the lower address comes
        // first. The extra parentheses keep the macro from splitting the braces at the comma.
        EXPECT_EQ((std::vector<uint32_t>{Addr(p1), rest}), FreeList(root)) << c.name;
        EXPECT_EQ(1u, root->usedBlocks) << c.name;
        EXPECT_TRUE(HasSeq(p2, c.occupies, 2)) << c.name;
        EXPECT_EQ(p1, mm.Alloc(h, c.request)) << c.name << ": reused first";
        EXPECT_EQ((std::vector<uint32_t>{rest}), FreeList(root)) << c.name;
    }
}

TEST(MemNoOverhead, TheCallersSizeDecidesWhatIsFreed) {
    Instance mm;
    HeapHandle h = mm.CreateEx("sizes", MM_CREATE_NOOVERHEAD, 4096, 0);
    SegmentHeader *root = Root(h);
    // p takes offsets 56 to 256, q 256 to 272, and the free rest starts at 272.
    void *p = mm.Alloc(h, 200);
    void *q = mm.Alloc(h, 16);
    FillSeq(p, 200, 3);
    mm.FreeEx(h, p, 100);  // only the first 104 bytes come back
    EXPECT_EQ(BLK_FREE, HeaderAt(Addr(p))->type);
    EXPECT_EQ(96u, HeaderAt(Addr(p))->size);
    // Byte 104 of the fill was written as 3 + 104, so that sum is the seed for checking the
    // remaining 96 bytes on their own.
    EXPECT_TRUE(HasSeq(Bytes(Addr(p) + 104), 96, 3 + 104)) << "the rest is left as it was";
    EXPECT_EQ(At(root, 56), FreeList(root)[0]);
    EXPECT_EQ(At(root, 272), FreeList(root)[1]);
    EXPECT_EQ(At(root, 256), Addr(q));
    // The walk reports payload addresses, 8 past the headers at 56 and 272. Neither q nor the
    // unfreed part of p appears, as nothing in memory marks them.
    std::vector<Walked> expected = {
        {Addr(root), 96, BLK_FREE, At(root, 64)},
        {Addr(root), 4096 - 272 - 8, BLK_FREE, At(root, 280)},
    };
    EXPECT_EQ(expected, Walk(mm, h)) << "walks see the free list only";
}

TEST(MemNoOverhead, ResizeExGrowsIntoTheFreeHeadOrMoves) {
    Instance mm;
    // Into the head of the free list right after the block.
    {
        HeapHandle h = mm.CreateEx("grow", MM_CREATE_NOOVERHEAD, 4096, 0);
        SegmentHeader *root = Root(h);
        void *p = mm.Alloc(h, 100);
        FillSeq(p, 104, 5);
        // The block grows from 104 to 200 bytes, so its end moves from offset 160 to 256 and the
        // free header moves with it.
        EXPECT_EQ(p, mm.ResizeEx(h, p, 200, 100));
        EXPECT_TRUE(HasSeq(p, 104, 5));
        EXPECT_EQ((std::vector<uint32_t>{At(root, 256)}), FreeList(root));
        EXPECT_EQ(4096u - 256 - 8, HeaderAt(At(root, 256))->size);
        void *next = mm.Alloc(h, 8);
        EXPECT_EQ(At(root, 256), Addr(next)) << "the block now ends at 256";
    }
    // Exactly the whole free neighbour, when it heads the list.
    {
        HeapHandle h = mm.CreateEx("exact", MM_CREATE_NOOVERHEAD, 4096, 0);
        SegmentHeader *root = Root(h);
        void *p1 = mm.Alloc(h, 100), *p2 = mm.Alloc(h, 100), *p3 = mm.Alloc(h, 100);
        FillSeq(p3, 104, 6);
        mm.FreeEx(h, p2, 100);
        // Growth in place needs the neighbour to be the head of the free list, so the case means
        // nothing unless this holds.
        ASSERT_EQ(Addr(p2), root->firstSearch);
        // p1 and p2 take 104 bytes each, so 208 uses up the neighbour completely and its entry
        // leaves the list. Only the rest behind p3, at 368, remains.
        EXPECT_EQ(p1, mm.ResizeEx(h, p1, 208, 100));
        EXPECT_EQ((std::vector<uint32_t>{At(root, 368)}), FreeList(root));
        EXPECT_TRUE(HasSeq(p3, 104, 6));
    }
    // A neighbour too small by its header: the block moves.
    {
        HeapHandle h = mm.CreateEx("short", MM_CREATE_NOOVERHEAD, 4096, 0);
        SegmentHeader *root = Root(h);
        void *p1 = mm.Alloc(h, 100), *p2 = mm.Alloc(h, 100), *p3 = mm.Alloc(h, 100);
        FillSeq(p1, 104, 7);
        mm.FreeEx(h, p2, 100);
        // Growing from 104 to 200 takes 96 bytes, which would leave just 8 of the neighbour's 104.
        // The block is expected to move to 368 instead.
        void *moved = mm.ResizeEx(h, p1, 200, 100);
        EXPECT_EQ(At(root, 368), Addr(moved)) << "from the first fit";
        EXPECT_TRUE(HasSeq(moved, 104, 7));
        // p1 and p2 now lie side by side, yet they are listed as two blocks: this free does not
        // join them.
        EXPECT_EQ((std::vector<uint32_t>{Addr(p1), Addr(p2), At(root, 568)}), FreeList(root));
        EXPECT_EQ(96u, HeaderAt(Addr(p1))->size) << "the old block freed with the old size";
        EXPECT_EQ(96u, HeaderAt(Addr(p2))->size) << "the neighbour was not cut down";
        EXPECT_NE(nullptr, p3);
    }
    // A used neighbour: the block moves, and zero fill clears the new bytes.
    {
        HeapHandle h = mm.CreateEx("used neighbour", MM_CREATE_NOOVERHEAD, 4096, 0);
        void *p1 = mm.Alloc(h, 100), *p2 = mm.Alloc(h, 100);
        FillSeq(p1, 104, 8);
        FillSeq(p2, 104, 9);
        void *moved = mm.ResizeEx(h, p1, 200, 100, MM_ZERO_FILL);
        ASSERT_NE(nullptr, moved);
        EXPECT_NE(p1, moved);
        // All 104 bytes are copied although the old size was given as 100, because the rounded
        // size counts. Zero fill therefore starts at byte 104 and covers 96 bytes.
        EXPECT_TRUE(HasSeq(moved, 104, 8));
        EXPECT_TRUE(AllBytes(Bytes(Addr(moved) + 104), 96, 0));
        EXPECT_TRUE(HasSeq(p2, 104, 9));
        EXPECT_EQ(BLK_FREE, HeaderAt(Addr(p1))->type);
    }
    // Zero fill in place.
    {
        HeapHandle h = mm.CreateEx("zero in place", MM_CREATE_NOOVERHEAD, 4096, 0);
        void *p = mm.Alloc(h, 16);
        FillSeq(p, 16, 10);
        // The free header sits at bytes 16 to 24 after p, so the dirt starts behind it. Growing to
        // 80 must clear both the old header and the dirty bytes up to 80.
        FillSeq(Bytes(Addr(p) + 24), 64, 11);  // dirty free payload
        EXPECT_EQ(p, mm.ResizeEx(h, p, 80, 16, MM_ZERO_FILL));
        EXPECT_TRUE(HasSeq(p, 16, 10));
        EXPECT_TRUE(AllBytes(Bytes(Addr(p) + 16), 64, 0));
    }
}

TEST(MemNoOverhead, ResizeExShrinksInPlaceOrMovesWhenTheTailIsTooSmall) {
    Instance mm;
    {
        HeapHandle h = mm.CreateEx("shrink", MM_CREATE_NOOVERHEAD, 4096, 0);
        SegmentHeader *root = Root(h);
        void *p = mm.Alloc(h, 200);
        FillSeq(p, 200, 12);
        EXPECT_EQ(p, mm.ResizeEx(h, p, 100, 200));
        EXPECT_TRUE(HasSeq(p, 104, 12));
        // The tail from 160 to 256 becomes a free block of 96 bytes, 88 without its header. It is
        // not joined with the free rest at 256.
        EXPECT_EQ((std::vector<uint32_t>{At(root, 160), At(root, 256)}), FreeList(root));
        EXPECT_EQ(BLK_FREE, HeaderAt(At(root, 160))->type);
        EXPECT_EQ(88u, HeaderAt(At(root, 160))->size);
        EXPECT_EQ(1u, root->usedBlocks) << "the tail's free gives back what it was lent";
        EXPECT_EQ(p, mm.ResizeEx(h, p, 97, 100)) << "the same rounded size";
    }
    {
        HeapHandle h = mm.CreateEx("shrink by 4", MM_CREATE_NOOVERHEAD | MM_CREATE_GRAN4, 4096, 0);
        void *p = mm.Alloc(h, 16);
        FillSeq(p, 16, 13);
        // Shrinking from 16 to 12 leaves a tail of 4 bytes, less than the 8 a free header needs.
        // The data moves and the whole old block is freed.
        void *moved = mm.ResizeEx(h, p, 12, 16);
        ASSERT_NE(nullptr, moved);
        EXPECT_NE(p, moved) << "4 bytes cannot become a free block";
        EXPECT_TRUE(HasSeq(moved, 12, 13));
        EXPECT_EQ(BLK_FREE, HeaderAt(Addr(p))->type);
        EXPECT_EQ(8u, HeaderAt(Addr(p))->size);
        EXPECT_EQ(1u, Root(h)->usedBlocks);
    }
}

TEST(MemNoOverhead, ResizeExOfOtherHeapsAndNullIsBlkResize) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("in-place resizing by splitting and merging free blocks");
    Instance mm;
    HeapHandle h = mm.Create("headers");
    void *a = mm.Alloc(h, 64);
    EXPECT_EQ(a, mm.ResizeEx(h, a, 100, 9999)) << "the old size is not used";
    EXPECT_EQ(104u, mm.Size(a));
    void *g = mm.Alloc(HEAP_GENERAL, 64);
    EXPECT_EQ(g, mm.ResizeEx(HEAP_GENERAL, g, 40, 0));
    EXPECT_EQ(40u, mm.Size(g));
    HeapHandle nh = mm.CreateEx("no headers", MM_CREATE_NOOVERHEAD, 4096, 0);
    EXPECT_EQ(nullptr, mm.ResizeEx(nh, nullptr, 100, 0));
    EXPECT_EQ(nullptr, mm.ResizeEx(h, nullptr, 100, 0));
    EXPECT_EQ(0u, Root(nh)->usedBlocks);

    // 65,440 bytes still fit a segment of a NOOVERHEAD heap.
    void *big = mm.Alloc(nh, 65440);
    ASSERT_NE(nullptr, big);
    EXPECT_NE(Root(nh), Seg(Addr(big) - 56));
    EXPECT_EQ(65535u, Seg(Addr(big) - 56)->size);
    EXPECT_EQ(SIG_SEGMENT, Seg(Addr(big) - 56)->signature);
}
