// Allocation inside segments: sizes and rounding, where a split leaves the
// free remainder, the roving first search with its lazy merging, the
// failed-size hint, how a heap grows, dedicated segments and large blocks.
#include "mm/mm_test.h"

using namespace mmtest;

TEST(MemAlloc, RequestSizesRoundUpToTheHeapsGranularity) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("the addresses the roving scan and the free lists give in the root and its segments");
    struct Case { const char *name; uint16_t creation; uint32_t request; uint16_t size; };
    const Case cases[] = {
        {"8-byte 0", 0, 0, 8},       {"8-byte 1", 0, 1, 8},
        {"8-byte 7", 0, 7, 8},       {"8-byte 8", 0, 8, 8},
        {"8-byte 9", 0, 9, 16},      {"8-byte 15", 0, 15, 16},
        {"8-byte 16", 0, 16, 16},    {"8-byte 17", 0, 17, 24},
        {"8-byte 100", 0, 100, 104}, {"8-byte 1001", 0, 1001, 1008},
        {"4-byte 0", MM_CREATE_GRAN4, 0, 8},       {"4-byte 1", MM_CREATE_GRAN4, 1, 8},
        {"4-byte 5", MM_CREATE_GRAN4, 5, 8},       {"4-byte 8", MM_CREATE_GRAN4, 8, 8},
        {"4-byte 9", MM_CREATE_GRAN4, 9, 12},      {"4-byte 12", MM_CREATE_GRAN4, 12, 12},
        {"4-byte 13", MM_CREATE_GRAN4, 13, 16},    {"4-byte 101", MM_CREATE_GRAN4, 101, 104},
        {"4-byte 1001", MM_CREATE_GRAN4, 1001, 1004},
        {"4-byte free list 9", MM_CREATE_GRAN4 | MM_CREATE_FREELIST, 9, 12},
        {"8-byte free list 9", MM_CREATE_FREELIST, 9, 16},
    };
    Instance mm;
    for (const Case &c : cases) {
        HeapHandle h = mm.CreateEx(c.name, c.creation, 4096, 0);
        ASSERT_NE(0u, h) << c.name;
        void *p = mm.Alloc(h, c.request);
        ASSERT_NE(nullptr, p) << c.name;
        EXPECT_EQ(At(Root(h), 64), Addr(p)) << c.name;
        EXPECT_EQ(c.size, mm.Size(p)) << c.name;
        const BlockHeader *header = HeaderOf(p);
        EXPECT_EQ(BLK_USED, header->type) << c.name;
        EXPECT_EQ(c.size, header->size) << c.name;
        EXPECT_EQ(h, header->link) << c.name << ": a used block names its segment";
        // The rest of the root is one free block right behind it.
        const BlockHeader *rest = HeaderAt(Addr(p) + c.size);
        EXPECT_EQ(BLK_FREE, rest->type) << c.name;
        EXPECT_EQ(4032u - c.size - 8, rest->size) << c.name;
        EXPECT_EQ(1u, Root(h)->usedBlocks) << c.name;
        EXPECT_EQ(0u, Root(h)->emptyOrdinary) << c.name;
    }
}

TEST(MemAlloc, The65440ByteLimitIsServedByA65535ByteSegment) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("segment sizes and which segment serves a request");
    struct Case { const char *name; uint16_t creation; uint32_t request; uint16_t size;
                  uint32_t threshold; uint16_t flags; uint16_t hint; };
    const Case cases[] = {
        {"65440", 0, 65440, 65440, 32768, SEG_DEDICATED, 0},
        {"65439 rounds to 65440", 0, 65439, 65440, 32768, SEG_DEDICATED, 0},
        {"65433 rounds to 65440", 0, 65433, 65440, 32768, SEG_DEDICATED, 0},
        {"4-byte 65437", MM_CREATE_GRAN4, 65437, 65440, 32768, SEG_GRAN4 | SEG_DEDICATED, 0},
        {"4-byte 65436", MM_CREATE_GRAN4, 65436, 65436, 32768, SEG_GRAN4 | SEG_DEDICATED, 0},
        {"65440 under a threshold of 65535", 0, 65440, 65440, 65535, 0, 0xFFFF},
    };
    Instance mm;
    for (const Case &c : cases) {
        HeapHandle h = mm.CreateEx(c.name, c.creation, 4096, 0);
        mm.Param(MMPARAM_DEDICATED, c.threshold, MMPARAM_HEAP, h);
        void *p = mm.Alloc(h, c.request);
        ASSERT_NE(nullptr, p) << c.name;
        EXPECT_EQ(c.size, mm.Size(p)) << c.name;
        const SegmentHeader *s = SegmentOf(p);
        ASSERT_NE(Root(h), s) << c.name;
        EXPECT_EQ(65535u, s->size) << c.name;
        EXPECT_EQ(65535u, DescOf(s)->segmentSize) << c.name;
        EXPECT_EQ(c.flags, s->flags) << c.name;
        EXPECT_EQ(c.hint, DescOf(s)->failedSize) << c.name;
        EXPECT_EQ(64u, OffsetIn(s, p)) << c.name;
        MEMORY_BASIC_INFORMATION info = {};
        ASSERT_NE(0u, VirtualQuery(s, &info, sizeof info)) << c.name;
        EXPECT_EQ(65536u, info.RegionSize) << c.name;
        // The free remainder ends exactly at the segment's 65535th byte.
        const BlockHeader *rest = HeaderAt(Addr(p) + c.size);
        EXPECT_EQ(BLK_FREE, rest->type) << c.name;
        EXPECT_EQ(65471u - c.size - 8, rest->size) << c.name;
        EXPECT_EQ(Addr(s) + 65535, Addr(rest) + 8 + rest->size) << c.name;
        EXPECT_EQ(Root(h)->largeBlocks, 0u) << c.name;
    }
}

TEST(MemAlloc, RequestsAbove65440AreLargeBlocksListedNewestFirst) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("the large region's header at its start (a fast large block starts 32 bytes into its reservation)");
    Instance mm;
    HeapHandle h = mm.Create("large");
    const uint32_t sizes[] = {65441, 65535, 65536, 70001, 1000000};
    std::vector<void *> blocks;
    for (uint32_t size : sizes) {
        void *p = mm.Alloc(h, size);
        ASSERT_NE(nullptr, p) << size;
        const LargeBlockHeader *large = LargeHeaderOf(p);
        EXPECT_EQ(blocks.empty() ? 0u : Addr(LargeHeaderOf(blocks.back())), large->next) << size;
        EXPECT_EQ(Addr(LargeRegionOf(p)), large->region) << size << ": the region's start";
        EXPECT_EQ(0u, Addr(p) % 8) << size << ": 8-aligned as HeapAlloc's blocks";
        EXPECT_EQ(size, large->size) << size << ": not rounded";
        EXPECT_EQ(BLK_LARGE, large->type) << size;
        EXPECT_EQ(0u, large->zero) << size;
        EXPECT_EQ(h, large->heap) << size;
        EXPECT_EQ(Addr(large), Root(h)->largeBlocks) << size << ": newest at the head";
        // Seen from the caller's pointer it has a small block's shape.
        EXPECT_EQ(BLK_LARGE, HeaderOf(p)->type) << size;
        EXPECT_EQ(0u, HeaderOf(p)->size) << size;
        EXPECT_EQ(h, HeaderOf(p)->link) << size;
        EXPECT_EQ(size, mm.Size(p)) << size;
        EXPECT_EQ(h, mm.FromBlk(p)) << size;
        MEMORY_BASIC_INFORMATION info = {};
        ASSERT_NE(0u, VirtualQuery(large, &info, sizeof info)) << size;
        EXPECT_EQ(LargeRegionOf(p), info.AllocationBase) << size;
        EXPECT_LE(size + 24, info.RegionSize) << size;
        static_cast<uint8_t *>(p)[size - 1] = 0x42;  // the whole payload is there
        blocks.push_back(p);
    }
    EXPECT_EQ(1u, Ordinary(h).size()) << "large blocks take no segment";
    EXPECT_EQ(0u, Root(h)->usedBlocks);
    EXPECT_EQ(BLK_FREE, HeaderAt(At(Root(h), 56))->type);

    // Freeing unlinks and releases; the order of the others stays.
    mm.Free(blocks[2]);
    EXPECT_TRUE(Released(LargeHeaderOf(blocks[2])));
    EXPECT_EQ(Addr(LargeHeaderOf(blocks[1])), LargeHeaderOf(blocks[3])->next);
    mm.Free(blocks[4]);
    EXPECT_EQ(Addr(LargeHeaderOf(blocks[3])), Root(h)->largeBlocks);
    mm.Free(blocks[0]);
    EXPECT_EQ(0u, LargeHeaderOf(blocks[1])->next);
    mm.Free(blocks[1]);
    mm.Free(blocks[3]);
    EXPECT_EQ(0u, Root(h)->largeBlocks);
    EXPECT_EQ(4096u, mm.Info(h, HEAPINFO_TOTAL_BYTES));
}

TEST(MemAlloc, ASplitLeavesTheFreeRemainderBehindTheBlock) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("the addresses the roving scan and the free lists give in the root and its segments");
    Instance mm;
    HeapHandle h = mm.Create("split");
    SegmentHeader *root = Root(h);
    void *a = mm.Alloc(h, 100);
    ASSERT_EQ(At(root, 64), Addr(a));
    EXPECT_EQ(BLK_FREE, HeaderAt(At(root, 168))->type);
    EXPECT_EQ(3920u, HeaderAt(At(root, 168))->size);
    EXPECT_EQ(At(root, 168), root->firstSearch) << "the search goes on at the remainder";

    void *b = mm.Alloc(h, 16);
    EXPECT_EQ(At(root, 176), Addr(b));
    EXPECT_EQ(BLK_FREE, HeaderAt(At(root, 192))->type);
    EXPECT_EQ(3896u, HeaderAt(At(root, 192))->size);
    EXPECT_EQ(At(root, 192), root->firstSearch);
    EXPECT_EQ(2u, root->usedBlocks);
    EXPECT_EQ(0u, root->emptyOrdinary);
}

TEST(MemAlloc, AFreeBlockAtMost16BytesLargerIsTakenWhole) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("the addresses the roving scan and the free lists give in the root and its segments");
    // Three blocks of 104 at offsets 56, 168 and 280; the middle one is
    // freed and the search moves back to it.
    struct Case { const char *name; uint32_t request; uint16_t size; uint32_t firstSearch;
                  uint16_t restSize; };
    const Case cases[] = {
        {"same size", 104, 104, 280, 0},
        {"8 smaller", 96, 104, 280, 0},
        {"16 smaller", 88, 104, 280, 0},
        {"24 smaller splits", 80, 80, 256, 16},
        {"96 smaller splits", 8, 8, 184, 88},
    };
    Instance mm;
    for (const Case &c : cases) {
        HeapHandle h = mm.Create(c.name);
        SegmentHeader *root = Root(h);
        void *a = mm.Alloc(h, 100);
        void *b = mm.Alloc(h, 100);
        void *d = mm.Alloc(h, 100);
        ASSERT_TRUE(a && b && d) << c.name;
        mm.Free(b);
        ASSERT_EQ(At(root, 168), root->firstSearch) << c.name;
        void *p = mm.Alloc(h, c.request);
        EXPECT_EQ(b, p) << c.name;
        EXPECT_EQ(c.size, mm.Size(p)) << c.name;
        EXPECT_EQ(At(root, c.firstSearch), root->firstSearch) << c.name;
        if (c.restSize != 0) {
            EXPECT_EQ(BLK_FREE, HeaderAt(At(root, c.firstSearch))->type) << c.name;
            EXPECT_EQ(c.restSize, HeaderAt(At(root, c.firstSearch))->size) << c.name;
        }
        EXPECT_EQ(BLK_USED, HeaderOf(d)->type) << c.name;
    }

    // A request that leaves at most 16 bytes of a fresh root takes all of it.
    HeapHandle h = mm.Create("whole root");
    void *p = mm.Alloc(h, 4020);
    ASSERT_EQ(At(Root(h), 64), Addr(p));
    EXPECT_EQ(4032u, mm.Size(p));
    EXPECT_EQ(At(Root(h), 4096), Root(h)->firstSearch) << "just past the block: the end";
}

TEST(MemAlloc, FreeingMovesTheFirstSearchBackOnlyWithinReach) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("the addresses the roving scan and the free lists give in the root and its segments");
    struct Case { const char *name; std::vector<uint32_t> sizes; std::vector<int> frees;
                  uint32_t firstSearch; };
    const Case cases[] = {
        {"224 bytes back", {100, 100}, {0}, 56},
        {"336 bytes back stays", {100, 100, 100}, {0}, 392},
        {"256 bytes back", {100, 136}, {0}, 56},
        {"264 bytes back stays", {100, 144}, {0}, 320},
        {"the block's own size + 8 back", {400}, {0}, 56},
        {"more than size + 8 and 256 stays", {400, 8}, {0}, 480},
        {"a freed block after it leaves it", {100, 100, 100}, {1, 2}, 168},
    };
    Instance mm;
    for (const Case &c : cases) {
        HeapHandle h = mm.Create(c.name);
        std::vector<void *> blocks;
        for (uint32_t size : c.sizes) blocks.push_back(mm.Alloc(h, size));
        for (int k : c.frees) mm.Free(blocks[k]);
        EXPECT_EQ(At(Root(h), c.firstSearch), Root(h)->firstSearch) << c.name;
    }
}

TEST(MemAlloc, AFirstSearchOf0MeansTheFirstBlock) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("the addresses the roving scan and the free lists give in the root and its segments");
    Instance mm;
    HeapHandle h = mm.Create("search from the start");
    SegmentHeader *root = Root(h);
    void *a = mm.Alloc(h, 100);
    void *b = mm.Alloc(h, 100);
    void *c = mm.Alloc(h, 100);
    ASSERT_TRUE(a && b && c);
    mm.Free(a);  // 336 bytes behind the search: it stays at 392
    ASSERT_EQ(At(root, 392), root->firstSearch);
    root->firstSearch = 0;
    EXPECT_EQ(a, mm.Alloc(h, 100)) << "the scan starts at offset 56";
    EXPECT_EQ(At(root, 168), root->firstSearch);
    root->firstSearch = 0;
    mm.Free(c);
    EXPECT_EQ(Addr(c) - 8, root->firstSearch) << "a free gives it the freed block";
}

TEST(MemAlloc, TheScanMergesRunsOfFreeBlocksUntilOneIsLargeEnough) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("the addresses the roving scan and the free lists give in the root and its segments");
    Instance mm;
    // Three freed neighbours of 104 bytes in front of a used block.
    HeapHandle h = mm.Create("merge three");
    SegmentHeader *root = Root(h);
    void *a = mm.Alloc(h, 100);
    void *b = mm.Alloc(h, 100);
    void *c = mm.Alloc(h, 100);
    void *d = mm.Alloc(h, 100);
    mm.Free(c);
    mm.Free(b);
    mm.Free(a);
    ASSERT_EQ(At(root, 56), root->firstSearch);
    void *p = mm.Alloc(h, 300);
    EXPECT_EQ(a, p) << "the run of three became one block";
    EXPECT_EQ(304u, mm.Size(p));
    EXPECT_EQ(BLK_FREE, HeaderAt(At(root, 368))->type);
    EXPECT_EQ(16u, HeaderAt(At(root, 368))->size) << "328 - 304 - 8";
    EXPECT_EQ(At(root, 368), root->firstSearch);
    EXPECT_EQ(BLK_USED, HeaderOf(d)->type);
    EXPECT_EQ(At(root, 392), Addr(d) - 8);
    EXPECT_EQ(1u, Ordinary(h).size()) << "no segment was added";

    // At check level 1 the header that vanishes in a merge becomes 0xFB.
    HeapHandle h1 = mm.Create("merge at level 1");
    mm.Param(MMPARAM_CHECK_LEVEL, 1, MMPARAM_HEAP, h1);
    root = Root(h1);
    a = mm.Alloc(h1, 100);
    b = mm.Alloc(h1, 100);
    c = mm.Alloc(h1, 100);
    mm.Free(b);
    mm.Free(a);
    p = mm.Alloc(h1, 150);
    EXPECT_EQ(a, p);
    EXPECT_EQ(152u, mm.Size(p));
    EXPECT_TRUE(AllBytes(p, 152, 0xFB)) << "both payloads and the merged header";
    EXPECT_EQ(BLK_FREE, HeaderAt(At(root, 216))->type);
    EXPECT_EQ(56u, HeaderAt(At(root, 216))->size) << "216 - 152 - 8";
    EXPECT_EQ(At(root, 216), root->firstSearch);
    EXPECT_EQ(BLK_USED, HeaderOf(c)->type);
    mm.Param(MMPARAM_CHECK_LEVEL, 0, MMPARAM_HEAP, h1);
}

TEST(MemAlloc, AMergeThatSwallowsTheFirstSearchBlockMovesTheSearchBack) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("the addresses the roving scan and the free lists give in the root and its segments");
    Instance mm;
    HeapHandle h = mm.Create("swallowed");
    mm.Param(MMPARAM_CHECK_LEVEL, 1, MMPARAM_HEAP, h);
    SegmentHeader *root = Root(h);
    void *a = mm.Alloc(h, 64);
    ASSERT_EQ(a, mm.Resize(a, 40));  // a free tail at 104 in front of the search at 128
    ASSERT_EQ(At(root, 128), root->firstSearch);
    ASSERT_EQ(16u, HeaderAt(At(root, 104))->size);

    // Too big even for the merged block: the second pass merges the tail
    // with the block at the search position and fails.
    void *p = mm.Alloc(h, 4000);
    ASSERT_NE(nullptr, p);
    EXPECT_NE(root, SegmentOf(p));
    EXPECT_EQ(At(root, 104), root->firstSearch) << "not left inside the merged block";
    EXPECT_EQ(BLK_FREE, HeaderAt(At(root, 104))->type);
    EXPECT_EQ(4096u - 104 - 8, HeaderAt(At(root, 104))->size);
    EXPECT_TRUE(AllBytes(Bytes(At(root, 128)), 8, 0xFB)) << "the swallowed header";

    ErrorRecorder errors(mm);
    void *q = mm.Alloc(h, 100);
    EXPECT_EQ(root, SegmentOf(q));
    EXPECT_EQ(At(root, 112), Addr(q));
    EXPECT_TRUE(errors.reports().empty()) << Describe(errors.reports());
    mm.Param(MMPARAM_CHECK_LEVEL, 0, MMPARAM_HEAP, h);
}

TEST(MemAlloc, TheScanWrapsToTheSegmentStart) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("the addresses the roving scan and the free lists give in the root and its segments");
    Instance mm;
    HeapHandle h = mm.Create("wrap");
    SegmentHeader *root = Root(h);
    void *a = mm.Alloc(h, 1000);
    void *b = mm.Alloc(h, 2904);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(At(root, 3976), root->firstSearch);
    ASSERT_EQ(112u, HeaderAt(At(root, 3976))->size);
    mm.Free(a);  // 3920 bytes behind the search: it stays
    ASSERT_EQ(At(root, 3976), root->firstSearch);

    void *p = mm.Alloc(h, 500);
    EXPECT_EQ(a, p) << "found on the second pass from offset 56";
    EXPECT_EQ(504u, mm.Size(p));
    EXPECT_EQ(At(root, 568), root->firstSearch);
    EXPECT_EQ(BLK_FREE, HeaderAt(At(root, 568))->type);
    EXPECT_EQ(488u, HeaderAt(At(root, 568))->size);
    EXPECT_EQ(1u, Ordinary(h).size());
    EXPECT_EQ(0xFFFFu, DescOf(root)->failedSize);
}

TEST(MemAlloc, NewSegmentsFollowTheRequestAndTheGrowthSize) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("segment sizes and which segment serves a request");
    // Each heap has a 1024-byte root with 960 free bytes, too few for any of
    // the requests.
    struct Case { const char *name; uint16_t growth; uint32_t request; uint16_t segmentSize;
                  bool atHead; uint16_t rootHint; bool dedicated; };
    const Case cases[] = {
        {"growth 0 means 4096", 0, 1000, 4096, true, 1000, false},
        {"request + 64 rounded up", 1024, 1000, 2048, true, 1000, false},
        {"1016 still goes to the head", 1024, 1016, 2048, true, 1016, false},
        {"1024 goes to the tail", 1024, 1024, 2048, false, 1024, false},
        {"2000 skips the smaller root", 1024, 2000, 4096, false, 0xFFFF, false},
        {"growth 8192 raises it", 8192, 1000, 8192, true, 1000, false},
        {"growth 3000 rounds up", 3000, 1000, 4096, true, 1000, false},
        {"growth 65535", 65535, 1000, 65535, true, 1000, false},
        {"30000", 1024, 30000, 32768, false, 0xFFFF, false},
        {"40000 is dedicated", 1024, 40000, 65535, false, 0xFFFF, true},
    };
    Instance mm;
    for (const Case &c : cases) {
        HeapHandle h = mm.CreateEx(c.name, 0, 1, c.growth);
        void *p = mm.Alloc(h, c.request);
        ASSERT_NE(nullptr, p) << c.name;
        const uint32_t rounded = (c.request + 7) & ~7u;
        const SegmentHeader *s = SegmentOf(p);
        ASSERT_NE(Root(h), s) << c.name;
        EXPECT_EQ(c.segmentSize, s->size) << c.name;
        EXPECT_EQ(SIG_SEGMENT, s->signature) << c.name;
        EXPECT_EQ(64u, OffsetIn(s, p)) << c.name;
        EXPECT_EQ(rounded, mm.Size(p)) << c.name;
        EXPECT_EQ(c.segmentSize - 64u - rounded - 8, HeaderAt(Addr(p) + rounded)->size) << c.name;
        std::vector<SegmentHeader *> list = Ordinary(h);
        ASSERT_EQ(2u, list.size()) << c.name;
        EXPECT_EQ(s, c.atHead ? list[0] : list[1]) << c.name;
        EXPECT_EQ(c.rootHint, DescOf(Root(h))->failedSize) << c.name;
        EXPECT_EQ(c.dedicated ? SEG_DEDICATED : 0u, s->flags) << c.name;
        EXPECT_EQ(c.dedicated ? 0u : 0xFFFFu, DescOf(s)->failedSize) << c.name;
        EXPECT_EQ(1u, Root(h)->emptyOrdinary) << c.name << ": the root is still empty";
    }
}

TEST(MemAlloc, TheHintRecordsAFailureAndAServingSegmentMovesToTheFront) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("segment sizes and which segment serves a request");
    Instance mm;
    HeapHandle h = mm.Create("front");
    SegmentHeader *root = Root(h);
    void *big = mm.Alloc(h, 5000);  // 8192-byte segment at the tail
    ASSERT_NE(nullptr, big);
    SegmentHeader *s = SegmentOf(big);
    EXPECT_EQ(8192u, s->size);
    EXPECT_EQ((std::vector<SegmentHeader *>{root, s}), Ordinary(h));
    EXPECT_EQ(0xFFFFu, DescOf(root)->failedSize) << "too small to be tried";

    void *x = mm.Alloc(h, 2000);  // the root serves it
    EXPECT_EQ(root, SegmentOf(x));
    EXPECT_EQ((std::vector<SegmentHeader *>{root, s}), Ordinary(h));

    void *y = mm.Alloc(h, 3000);  // fails in the root, served by s
    EXPECT_EQ(s, SegmentOf(y));
    EXPECT_EQ(3000u, DescOf(root)->failedSize);
    EXPECT_EQ((std::vector<SegmentHeader *>{s, root}), Ordinary(h)) << "s moved to the front";
    EXPECT_EQ(Addr(DescOf(s)), root->ordinarySegs);

    // A request of at least the hint skips the root; any free in it
    // forgets what was known.
    void *z = mm.Alloc(h, 3500);
    EXPECT_NE(root, SegmentOf(z));
    EXPECT_EQ(3000u, DescOf(root)->failedSize);
    mm.Free(x);
    EXPECT_EQ(0xFFFFu, DescOf(root)->failedSize);
    EXPECT_EQ(root, SegmentOf(mm.Alloc(h, 3000))) << "tried again after the free";
}

TEST(MemAlloc, ABlockAboveTheThresholdGetsADedicatedSegment) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("segment sizes and which segment serves a request");
    Instance mm;
    HeapHandle h = mm.Create("dedicated");
    void *p = mm.Alloc(h, 40000);
    ASSERT_NE(nullptr, p);
    SegmentHeader *d = SegmentOf(p);
    EXPECT_EQ(65535u, d->size);
    EXPECT_EQ(SEG_DEDICATED, d->flags);
    EXPECT_EQ(0u, DescOf(d)->failedSize) << "closed to every other request";
    EXPECT_EQ(1u, d->usedBlocks);
    EXPECT_EQ(25463u, HeaderAt(Addr(p) + 40000)->size) << "65471 - 40000 - 8 stays free";
    EXPECT_EQ((std::vector<SegmentHeader *>{Root(h), d}), Ordinary(h));

    // Its free room is not used for anything else.
    void *q = mm.Alloc(h, 20000);
    ASSERT_NE(nullptr, q);
    SegmentHeader *s = SegmentOf(q);
    EXPECT_NE(d, s);
    EXPECT_EQ(32768u, s->size);
    EXPECT_EQ(0u, s->flags) << "20000 is under the threshold";
    EXPECT_EQ(1u, d->usedBlocks);

    // Freeing its block gives it back at once.
    mm.Free(p);
    EXPECT_TRUE(Released(d));
    EXPECT_EQ((std::vector<SegmentHeader *>{Root(h), s}), Ordinary(h));
    EXPECT_EQ(1u, Root(h)->emptyOrdinary) << "only the root is empty";

    // The threshold is exclusive and can be lowered per heap.
    struct Case { const char *name; uint32_t threshold; uint32_t request; bool dedicated; };
    const Case cases[] = {
        {"32768 at 32768", 32768, 32768, false},
        {"32769 at 32768", 32768, 32769, true},
        {"5000 at 1000", 1000, 5000, true},
        {"5000 at 5000", 5000, 5000, false},
    };
    for (const Case &c : cases) {
        HeapHandle t = mm.Create(c.name);
        mm.Param(MMPARAM_DEDICATED, c.threshold, MMPARAM_HEAP, t);
        void *keep = mm.Alloc(t, 100);  // so that the root is not an empty segment
        void *b = mm.Alloc(t, c.request);
        ASSERT_TRUE(keep && b) << c.name;
        SegmentHeader *segment = SegmentOf(b);
        EXPECT_EQ(c.dedicated ? SEG_DEDICATED : 0u, segment->flags) << c.name;
        EXPECT_EQ(c.dedicated ? 0u : 0xFFFFu, DescOf(segment)->failedSize) << c.name;
        mm.Free(b);
        EXPECT_EQ(c.dedicated, Released(segment))
            << c.name << ": an ordinary segment stays as the one empty segment";
    }
}

TEST(MemAlloc, SmallRequestsComeFromSmallBlockSegmentsAtTheSmallBlockSize) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("small-block segments of the classic profile");
    struct Case { const char *name; uint16_t creation; uint16_t sbFlags; uint32_t ordinary;
                  uint16_t ordinarySize; };
    const Case cases[] = {
        {"8-byte", MM_CREATE_SMALLBLOCKS, SEG_SMALLBLOCK, 33, 40},
        {"4-byte with mode mark", MM_CREATE_SMALLBLOCKS | MM_CREATE_GRAN4 | MM_CREATE_MODEMARK,
         SEG_SMALLBLOCK | SEG_GRAN4 | SEG_MODEMARK, 33, 36},
        {"ordered", MM_CREATE_SMALLBLOCKS | MM_CREATE_ORDERED, SEG_SMALLBLOCK, 33, 40},
    };
    Instance mm;
    for (const Case &c : cases) {
        HeapHandle h = mm.CreateEx(c.name, c.creation, 4096, 0);
        ASSERT_EQ(32u, Root(h)->smallBlockSize) << c.name;
        void *p = mm.Alloc(h, 1);
        ASSERT_NE(nullptr, p) << c.name;
        EXPECT_EQ(32u, mm.Size(p)) << c.name;
        SegmentHeader *sb = SegmentOf(p);
        ASSERT_NE(Root(h), sb) << c.name;
        EXPECT_EQ(SIG_SEGMENT, sb->signature) << c.name;
        EXPECT_EQ(c.sbFlags, sb->flags) << c.name;
        EXPECT_EQ(4096u, sb->size) << c.name << ": the growth size";
        EXPECT_EQ(h, sb->heap) << c.name;
        EXPECT_EQ((std::vector<SegmentHeader *>{sb}), SmallBlock(h)) << c.name;
        EXPECT_EQ((std::vector<SegmentHeader *>{Root(h)}), Ordinary(h)) << c.name;
        EXPECT_EQ(0u, Root(h)->emptySmallBlock) << c.name;
        EXPECT_EQ(1u, Root(h)->emptyOrdinary) << c.name;
        EXPECT_EQ(64u, OffsetIn(sb, p)) << c.name;
        // A free list: its head is the remainder behind the block.
        EXPECT_EQ(At(sb, 96), sb->firstSearch) << c.name;
        EXPECT_EQ(BLK_FREE, HeaderAt(At(sb, 96))->type) << c.name;
        EXPECT_EQ(3992u, HeaderAt(At(sb, 96))->size) << c.name;
        EXPECT_EQ(0u, HeaderAt(At(sb, 96))->link) << c.name;

        void *q = mm.Alloc(h, 32);
        void *z = mm.Alloc(h, 0);
        EXPECT_EQ(At(sb, 104), Addr(q)) << c.name;
        EXPECT_EQ(At(sb, 144), Addr(z)) << c.name;
        EXPECT_EQ(32u, mm.Size(z)) << c.name;
        void *o = mm.Alloc(h, c.ordinary);
        EXPECT_EQ(Root(h), SegmentOf(o)) << c.name << ": above the small-block size";
        EXPECT_EQ(c.ordinarySize, mm.Size(o)) << c.name;

        // Last in, first out.
        mm.Free(p);
        EXPECT_EQ(Addr(p) - 8, sb->firstSearch) << c.name;
        EXPECT_EQ(BLK_FREE, HeaderOf(p)->type) << c.name;
        EXPECT_EQ(p, mm.Alloc(h, 7)) << c.name;
        EXPECT_EQ(h, mm.FromBlk(p)) << c.name;
    }
}

TEST(MemAlloc, AFullSmallBlockSegmentIsClosedAndTheSecondEmptyOneGoesBack) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("small-block segments of the classic profile");
    Instance mm;
    HeapHandle h = mm.CreateEx("small blocks", MM_CREATE_SMALLBLOCKS, 4096, 0);
    // 4040 bytes of free block hold 101 blocks of 32 + 8 exactly.
    std::vector<void *> first;
    for (int k = 0; k < 101; ++k) first.push_back(mm.Alloc(h, 20));
    ASSERT_NE(nullptr, first.back());
    SegmentHeader *sb1 = SegmentOf(first[0]);
    EXPECT_EQ(sb1, SegmentOf(first.back()));
    EXPECT_EQ(At(sb1, 4096 - 32), Addr(first.back()) + 0) << "the last block fills it";
    EXPECT_EQ(32u, mm.Size(first.back()));
    EXPECT_EQ(0u, sb1->firstSearch) << "the free list is empty";

    void *next = mm.Alloc(h, 20);
    SegmentHeader *sb2 = SegmentOf(next);
    ASSERT_NE(sb1, sb2);
    EXPECT_EQ(0u, DescOf(sb1)->failedSize) << "closed when found empty";
    EXPECT_EQ((std::vector<SegmentHeader *>{sb2, sb1}), SmallBlock(h)) << "new ones go first";

    mm.Free(next);
    EXPECT_TRUE(Committed(sb2)) << "the only empty small-block segment stays";
    EXPECT_EQ(1u, Root(h)->emptySmallBlock);
    for (void *p : first) mm.Free(p);
    EXPECT_TRUE(Released(sb1)) << "a second empty one goes back";
    EXPECT_EQ((std::vector<SegmentHeader *>{sb2}), SmallBlock(h));
    EXPECT_EQ(1u, Root(h)->emptySmallBlock);
    EXPECT_TRUE(Committed(Root(h)));
}

TEST(MemAlloc, FreeListHeapsTakeTheFirstFitAndReuseLastInFirstOut) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("the addresses the roving scan and the free lists give in the root and its segments");
    Instance mm;
    HeapHandle h = mm.CreateEx("free list", MM_CREATE_FREELIST, 4096, 0);
    SegmentHeader *root = Root(h);
    void *a = mm.Alloc(h, 100);
    void *b = mm.Alloc(h, 100);
    EXPECT_EQ(At(root, 64), Addr(a));
    EXPECT_EQ(At(root, 176), Addr(b));
    EXPECT_EQ((std::vector<uint32_t>{At(root, 280)}), FreeList(root));
    EXPECT_EQ(3808u, HeaderAt(At(root, 280))->size);
    EXPECT_EQ(0u, HeaderAt(At(root, 280))->link);

    mm.Free(a);
    mm.Free(b);
    EXPECT_EQ((std::vector<uint32_t>{At(root, 168), At(root, 56), At(root, 280)}), FreeList(root));
    EXPECT_EQ(b, mm.Alloc(h, 100)) << "the head, taken whole";
    EXPECT_EQ((std::vector<uint32_t>{At(root, 56), At(root, 280)}), FreeList(root));
    void *c = mm.Alloc(h, 50);
    EXPECT_EQ(a, c) << "first fit from the head";
    EXPECT_EQ(56u, mm.Size(c));
    EXPECT_EQ((std::vector<uint32_t>{At(root, 120), At(root, 280)}), FreeList(root))
        << "the rest of the block took its place";
    EXPECT_EQ(40u, HeaderAt(At(root, 120))->size);

    // A segment whose free list runs dry is closed in free-list heaps only.
    struct Case { const char *name; uint16_t creation; uint16_t hint; };
    const Case cases[] = {{"free list", MM_CREATE_FREELIST, 0},
                          {"roving scan", 0, 8}};
    for (const Case &k : cases) {
        HeapHandle full = mm.CreateEx(k.name, k.creation, 1024, 0);
        void *all = mm.Alloc(full, 960);
        ASSERT_NE(nullptr, all) << k.name;
        EXPECT_EQ(960u, mm.Size(all)) << k.name;
        void *more = mm.Alloc(full, 8);
        ASSERT_NE(nullptr, more) << k.name;
        EXPECT_NE(Root(full), SegmentOf(more)) << k.name;
        EXPECT_EQ(k.hint, DescOf(Root(full))->failedSize) << k.name;
    }
}

TEST(MemAlloc, OrderedFreeListsMergeNeighboursAndServeTheHighestFirst) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("the addresses the roving scan and the free lists give in the root and its segments");
    Instance mm;
    mm.Param(MMPARAM_CHECK_LEVEL, 1, MMPARAM_DEFAULT, 0);  // fill pattern from the start
    HeapHandle h = mm.CreateEx("ordered", MM_CREATE_ORDERED, 4096, 0);
    mm.Param(MMPARAM_CHECK_LEVEL, 0, MMPARAM_DEFAULT, 0);
    SegmentHeader *root = Root(h);
    ASSERT_EQ(SEG_FREELIST | SEG_ORDERED, root->flags);
    ASSERT_TRUE(AllBytes(Bytes(At(root, 64)), 4032, 0xFB));
    void *a = mm.Alloc(h, 100), *b = mm.Alloc(h, 100), *c = mm.Alloc(h, 100),
         *d = mm.Alloc(h, 100);
    ASSERT_EQ(At(root, 400), Addr(d));
    EXPECT_EQ((std::vector<uint32_t>{At(root, 504)}), FreeList(root));

    mm.Free(b);  // no free neighbour: listed below the remainder
    EXPECT_EQ((std::vector<uint32_t>{At(root, 504), At(root, 168)}), FreeList(root));
    EXPECT_EQ(104u, HeaderAt(At(root, 168))->size);

    mm.Free(c);  // merges into b, the block below it
    EXPECT_EQ((std::vector<uint32_t>{At(root, 504), At(root, 168)}), FreeList(root));
    EXPECT_EQ(216u, HeaderAt(At(root, 168))->size);
    EXPECT_TRUE(AllBytes(Bytes(At(root, 280)), 8, 0xFB)) << "c's header";

    mm.Free(d);  // merges into b, and then the remainder above joins
    EXPECT_EQ((std::vector<uint32_t>{At(root, 168)}), FreeList(root));
    EXPECT_EQ(3920u, HeaderAt(At(root, 168))->size);
    EXPECT_TRUE(AllBytes(Bytes(At(root, 392)), 8, 0xFB)) << "d's header";
    EXPECT_TRUE(AllBytes(Bytes(At(root, 504)), 8, 0xFB)) << "the remainder's header";

    mm.Free(a);  // the block above merges into a
    EXPECT_EQ((std::vector<uint32_t>{At(root, 56)}), FreeList(root));
    const BlockHeader *whole = HeaderAt(At(root, 56));
    EXPECT_EQ(BLK_FREE, whole->type);
    EXPECT_EQ(4032u, whole->size);
    EXPECT_EQ(0u, whole->link);
    EXPECT_TRUE(AllBytes(Bytes(At(root, 64)), 4032, 0xFB)) << "nothing but the pattern is left";
    EXPECT_EQ(0u, root->usedBlocks);

    // The list runs from the highest address down, and the first fit is
    // taken from the highest block.
    void *x = mm.Alloc(h, 100);
    void *y = mm.Alloc(h, 100);
    mm.Free(x);
    EXPECT_EQ((std::vector<uint32_t>{At(root, 280), At(root, 56)}), FreeList(root));
    void *z = mm.Alloc(h, 50);
    EXPECT_EQ(At(root, 288), Addr(z));
    EXPECT_EQ((std::vector<uint32_t>{At(root, 344), At(root, 56)}), FreeList(root));
    EXPECT_EQ(BLK_USED, HeaderOf(y)->type);
    mm.Param(MMPARAM_CHECK_LEVEL, 0, MMPARAM_HEAP, h);
}

TEST(MemAlloc, ZeroFillClearsReusedBlocks) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("the addresses the roving scan and the free lists give in the root and its segments");
    struct Case { const char *name; uint16_t creation; uint16_t level; };
    const Case cases[] = {
        {"roving scan, level 1", 0, 1},
        {"roving scan, level 0", 0, 0},
        {"free list, level 1", MM_CREATE_FREELIST, 1},
        {"ordered, level 1", MM_CREATE_ORDERED, 1},
        {"small blocks, level 1", MM_CREATE_SMALLBLOCKS, 1},
    };
    Instance mm;
    for (const Case &c : cases) {
        mm.Param(MMPARAM_CHECK_LEVEL, c.level, MMPARAM_DEFAULT, 0);
        HeapHandle h = mm.CreateEx(c.name, c.creation, 4096, 0);
        mm.Param(MMPARAM_CHECK_LEVEL, 0, MMPARAM_DEFAULT, 0);
        const uint32_t request = c.creation == MM_CREATE_SMALLBLOCKS ? 20 : 100;
        void *p = mm.Alloc(h, request);
        ASSERT_NE(nullptr, p) << c.name;
        const uint32_t size = mm.Size(p);
        if (c.level >= 1) {
            EXPECT_TRUE(AllBytes(p, size, 0xFB)) << c.name << ": a new segment is filled";
        }
        FillSeq(p, size, 3);
        mm.Free(p);
        if (c.level >= 1) {
            EXPECT_TRUE(AllBytes(p, size, 0xFB)) << c.name << ": a freed payload is filled";
        } else {
            EXPECT_TRUE(HasSeq(p, size, 3)) << c.name << ": level 0 leaves it alone";
        }
        void *q = mm.Alloc(h, request, MM_ZERO_FILL);
        EXPECT_EQ(p, q) << c.name << ": the same block again";
        EXPECT_TRUE(AllBytes(q, mm.Size(q), 0)) << c.name;
        // Without the flag a reused block keeps what was there.
        mm.Free(q);
        void *r = mm.Alloc(h, request);
        EXPECT_EQ(p, r) << c.name;
        if (c.level >= 1) {
            EXPECT_TRUE(AllBytes(r, size, 0xFB)) << c.name;
        }
        mm.Param(MMPARAM_CHECK_LEVEL, 0, MMPARAM_HEAP, h);
    }

    // A block taken whole is zeroed whole, the header after it stays.
    HeapHandle h = mm.Create("whole");
    void *a = mm.Alloc(h, 100), *b = mm.Alloc(h, 100), *c = mm.Alloc(h, 100);
    FillSeq(b, 104, 9);
    mm.Free(b);
    void *z = mm.Alloc(h, 90, MM_ZERO_FILL);
    ASSERT_EQ(b, z);
    EXPECT_EQ(104u, mm.Size(z));
    EXPECT_TRUE(AllBytes(z, 104, 0));
    EXPECT_EQ(BLK_USED, HeaderOf(c)->type);
    EXPECT_EQ(104u, HeaderOf(c)->size);
    EXPECT_EQ(BLK_USED, HeaderOf(a)->type);

    void *large = mm.Alloc(h, 100000, MM_ZERO_FILL);
    ASSERT_NE(nullptr, large);
    EXPECT_TRUE(AllBytes(large, 100000, 0));
}

TEST(MemAlloc, CheckLevel1FillsFreeMemoryWithTheFillPattern) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("the addresses the roving scan and the free lists give in the root and its segments");
    Instance mm;
    HeapHandle h = mm.Create("pattern");
    void *keep = mm.Alloc(h, 100);
    FillSeq(keep, 104, 1);
    EXPECT_EQ(0u, mm.Param(MMPARAM_CHECK_LEVEL, 1, MMPARAM_HEAP, h));
    EXPECT_EQ(1u, Root(h)->checkLevel);

    // A segment made at level 1 starts as one filled free block.
    void *p = mm.Alloc(h, 5000);
    SegmentHeader *s = SegmentOf(p);
    ASSERT_NE(Root(h), s);
    EXPECT_EQ(1u, s->checkLevel);
    EXPECT_TRUE(AllBytes(Bytes(Addr(p) + 5000 + 8), 8192 - 64 - 5000 - 8, 0xFB));
    EXPECT_TRUE(AllBytes(p, 5000, 0xFB)) << "allocation does not clear it";

    // A freed payload is filled, the used neighbour is not touched.
    FillSeq(p, 5000, 2);
    void *q = mm.Alloc(h, 64);
    FillSeq(q, 64, 4);
    mm.Free(p);
    EXPECT_EQ(BLK_FREE, HeaderOf(p)->type);
    EXPECT_TRUE(AllBytes(p, 5000, 0xFB));
    EXPECT_TRUE(HasSeq(q, 64, 4));
    EXPECT_TRUE(HasSeq(keep, 104, 1));

    // The pattern needs level 1: back at 0 a freed payload keeps its bytes.
    mm.Param(MMPARAM_CHECK_LEVEL, 0, MMPARAM_HEAP, h);
    mm.Free(q);
    EXPECT_TRUE(HasSeq(q, 64, 4));
}
