// Resizing with BlkResize: shrinking in place, growing into a free
// follower, moving, and moving between large blocks and segments.
#include "mm/mm_test.h"

using namespace mmtest;

// In a fresh 4096-byte root a 64-byte block has its header at offset 56, its payload from 64 to
// 128 and the free remainder's header at 128. Sizes are rounded up to a multiple of 8, so what a
// shrink leaves over is a multiple of 8 too: 16 bytes stay with the block, while 24 become a free
// block of an 8-byte header and 16 bytes of payload.
TEST(MemResize, ShrinkingCutsOffATailOnlyWhenItIsMoreThan16Bytes) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("in-place resizing by splitting and merging free blocks");
    // The tail is the payload of the free block that is cut off, or 0 when the block stays whole.
    // For 64 to 8 that is 64 - 8 - 8 = 48. A request for 0 bytes ends at 8, like a request for 8.
    struct Case { const char *name; uint32_t newSize; uint16_t size; uint16_t tail; };
    const Case cases[] = {
        {"64 to 64", 64, 64, 0},
        {"64 to 57 rounds to 64", 57, 64, 0},
        {"64 to 56", 56, 64, 0},
        {"64 to 48", 48, 64, 0},
        {"64 to 40", 40, 40, 16},
        {"64 to 8", 8, 8, 48},
        {"64 to 0", 0, 8, 48},
    };
    Instance mm;
    // The level is set as the default before any heap is made, so that the heaps created in the
    // loop get it; the 0xFB fill of the tail is checked under it.
    mm.Param(MMPARAM_CHECK_LEVEL, 1, MMPARAM_DEFAULT, 0);
    for (const Case &c : cases) {
        HeapHandle h = mm.Create(c.name);
        void *p = mm.Alloc(h, 64);
        ASSERT_EQ(At(Root(h), 64), Addr(p)) << c.name;
        FillSeq(p, 64, 11);
        // Kept to show that a cut leaves the roving scan's start alone, even though the new tail
        // lies at a lower address than the old remainder.
        const uint32_t firstSearch = Root(h)->firstSearch;
        EXPECT_EQ(p, mm.Resize(p, c.newSize)) << c.name;
        EXPECT_EQ(c.size, mm.Size(p)) << c.name;
        EXPECT_TRUE(HasSeq(p, c.size, 11)) << c.name;
        // Without a tail this is already the old remainder at offset 128. With one it is the
        // tail's own header, and the branch below steps over it.
        const BlockHeader *after = HeaderAt(Addr(p) + c.size);
        if (c.tail != 0) {
            EXPECT_EQ(BLK_FREE, after->type) << c.name;
            EXPECT_EQ(c.tail, after->size) << c.name;
            EXPECT_TRUE(AllBytes(after + 1, c.tail, 0xFB)) << c.name << ": the tail is filled";
            // For 64 to 40 the tail's header is at 104, and 104 + 8 + 16 = 128 leads exactly to
            // the old remainder, so the chain of headers has no gap.
            after = HeaderAt(Addr(after) + 8 + after->size);
        }
        // The old free remainder is still there, not yet merged.
        EXPECT_EQ(At(Root(h), 128), Addr(after)) << c.name;
        EXPECT_EQ(BLK_FREE, after->type) << c.name;
        // 4096 - 128 - 8 = 3960: the remainder has not gained the tail's bytes.
        EXPECT_EQ(3960u, after->size) << c.name;
        EXPECT_EQ(firstSearch, Root(h)->firstSearch) << c.name;
        EXPECT_EQ(1u, Root(h)->usedBlocks) << c.name;
        mm.Param(MMPARAM_CHECK_LEVEL, 0, MMPARAM_HEAP, h);
    }
    mm.Param(MMPARAM_CHECK_LEVEL, 0, MMPARAM_DEFAULT, 0);

    // A shrink makes room, so the failed-size hint is forgotten.
    HeapHandle h = mm.Create("hint");
    void *p = mm.Alloc(h, 64);
    // The remainder behind p has only 3960 bytes, so this block goes to another segment and the
    // root notes 4000 as a size it could not serve.
    void *q = mm.Alloc(h, 4000);  // fails in the root
    ASSERT_NE(Root(h), SegmentOf(q));
    // There must be a hint to forget, or the check after the shrink could pass without the shrink
    // having done anything.
    ASSERT_EQ(4000u, DescOf(Root(h))->failedSize);
    mm.Resize(p, 40);
    EXPECT_EQ(0xFFFFu, DescOf(Root(h))->failedSize);
}

// The two kinds of free-list heap treat the same 16-byte tail differently. The address-ordered one
// joins it at once with the free block behind it, while the plain one puts it at the head of the
// list and leaves the neighbours apart.
TEST(MemResize, ShrinkingInAFreeListHeapListsTheTail) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("in-place resizing by splitting and merging free blocks");
    Instance mm;
    HeapHandle h = mm.CreateEx("ordered", MM_CREATE_ORDERED, 4096, 0);
    SegmentHeader *root = Root(h);
    void *p = mm.Alloc(h, 64);
    void *q = mm.Alloc(h, 64);
    mm.Free(q);  // merges with the remainder: one free block from 128
    // The list is compared by the addresses of the block headers, in list order, so one entry at
    // 128 proves that q and the remainder became a single block.
    ASSERT_EQ((std::vector<uint32_t>{At(root, 128)}), FreeList(root));
    EXPECT_EQ(p, mm.Resize(p, 40));
    EXPECT_EQ(40u, mm.Size(p));
    // The tail at 104 merged with the free block that follows it.
    EXPECT_EQ((std::vector<uint32_t>{At(root, 104)}), FreeList(root));
    // The merged block runs from its header at 104 to the segment's end: 4096 - 104 - 8 = 3984
    // bytes of payload.
    EXPECT_EQ(4096u - 104 - 8, HeaderAt(At(root, 104))->size);

    HeapHandle lifo = mm.CreateEx("free list", MM_CREATE_FREELIST, 4096, 0);
    void *r = mm.Alloc(lifo, 64);
    EXPECT_EQ(r, mm.Resize(r, 40));
    // The two free blocks touch, since 104 + 8 + 16 = 128, yet they stay separate entries, the
    // newest first.
    EXPECT_EQ((std::vector<uint32_t>{At(Root(lifo), 104), At(Root(lifo), 128)}),
              FreeList(Root(lifo)));
    EXPECT_EQ(16u, HeaderAt(At(Root(lifo), 104))->size);
}

// Growing in place has to keep the old content, stop before the next used block, and leave either
// a well-formed free rest or none at all. The offsets follow from 8-byte headers and sizes rounded
// up to 8.
TEST(MemResize, GrowingTakesRoomFromAFreeFollower) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("in-place resizing by splitting and merging free blocks");
    Instance mm;
    // Into the free remainder of a roving-scan segment, with a split.
    HeapHandle h = mm.Create("grow");
    SegmentHeader *root = Root(h);
    void *p = mm.Alloc(h, 64);
    FillSeq(p, 64, 21);
    ASSERT_EQ(At(root, 128), root->firstSearch);
    EXPECT_EQ(p, mm.Resize(p, 100));
    // 100 rounds up to 104, so the payload now ends at 64 + 104 = 168, where the header of the
    // rest has to start.
    EXPECT_EQ(104u, mm.Size(p));
    EXPECT_TRUE(HasSeq(p, 64, 21));
    // The follower's header was at offset 128, which is byte 64 of the grown payload. Its two-byte
    // type word must not survive there, where it could still look like a block header.
    EXPECT_EQ(0, static_cast<uint8_t *>(p)[64] | static_cast<uint8_t *>(p)[65])
        << "the follower's old type word is cleared";
    EXPECT_EQ(BLK_FREE, HeaderAt(At(root, 168))->type);
    // 4096 - 168 - 8 = 3920.
    EXPECT_EQ(3920u, HeaderAt(At(root, 168))->size);
    // The search start was the header at 128, which now lies inside p's payload. Left as it was,
    // the next search would begin in user data.
    EXPECT_EQ(At(root, 168), root->firstSearch) << "it pointed at the follower";

    // Into a freed neighbour: the whole of it when at most 16 bytes are left.
    struct Case { const char *name; uint32_t newSize; uint16_t size; bool moved; };
    // The freed neighbour offers its header as well as its payload, so the first block can reach
    // 64 + 8 + 64 = 136 bytes. 120 would leave 16, too little to split off, so the block takes
    // everything; 112 leaves 24, which becomes a header and 16 bytes; 144 is more than there is.
    const Case cases[] = {
        {"128 of 136 takes all", 128, 136, false},
        {"136 of 136", 136, 136, false},
        {"120 of 136 takes all", 120, 136, false},
        {"112 of 136 splits", 112, 112, false},
        {"144 does not fit", 144, 144, true},
    };
    for (const Case &c : cases) {
        HeapHandle g = mm.Create(c.name);
        // The third block stays in use and bounds the room, because without it the freed block
        // would run on into the remainder and 144 would fit too.
        void *a = mm.Alloc(g, 64), *b = mm.Alloc(g, 64), *d = mm.Alloc(g, 64);
        FillSeq(a, 64, 31);
        mm.Free(b);
        void *grown = mm.Resize(a, c.newSize);
        ASSERT_NE(nullptr, grown) << c.name;
        EXPECT_EQ(c.moved, grown != a) << c.name;
        EXPECT_EQ(c.size, mm.Size(grown)) << c.name;
        EXPECT_TRUE(HasSeq(grown, 64, 31)) << c.name;
        EXPECT_EQ(BLK_USED, HeaderOf(d)->type) << c.name;
        // Only the split case gets here: 136 - 112 - 8 = 16 bytes are left in the new free block.
        if (!c.moved && c.size < 136) {
            const BlockHeader *rest = HeaderAt(Addr(a) + c.size);
            EXPECT_EQ(BLK_FREE, rest->type) << c.name;
            EXPECT_EQ(136u - c.size - 8, rest->size) << c.name;
        }
        if (!c.moved) {
            // The end of the 136 bytes is the header of the third block: 64 + 136 = 200, with its
            // payload at 208.
            EXPECT_EQ(Addr(d) - 8, Addr(a) + 136) << c.name << ": d is where it was";
        }
    }

    // In free-list heaps the room is split off the listed follower.
    struct ListCase { const char *name; uint16_t creation; };
    const ListCase lists[] = {{"free list", MM_CREATE_FREELIST}, {"ordered", MM_CREATE_ORDERED}};
    for (const ListCase &c : lists) {
        HeapHandle f = mm.CreateEx(c.name, c.creation, 4096, 0);
        void *a = mm.Alloc(f, 64);
        FillSeq(a, 64, 41);
        EXPECT_EQ(a, mm.Resize(a, 100)) << c.name;
        EXPECT_EQ(104u, mm.Size(a)) << c.name;
        EXPECT_TRUE(HasSeq(a, 64, 41)) << c.name;
        // The entry at 128 must be replaced by the one at 168. A stale entry would point into the
        // grown block.
        EXPECT_EQ((std::vector<uint32_t>{At(Root(f), 168)}), FreeList(Root(f))) << c.name;
        EXPECT_EQ(3920u, HeaderAt(At(Root(f), 168))->size) << c.name;
    }
}

TEST(MemResize, GrowingWithZeroFillClearsTheNewBytes) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("in-place resizing by splitting and merging free blocks");
    Instance mm;
    HeapHandle h = mm.Create("zero");
    void *p = mm.Alloc(h, 64);
    FillSeq(p, 64, 51);
    void *grown = mm.Resize(p, 200, MM_ZERO_FILL);
    ASSERT_EQ(p, grown) << "in place";
    EXPECT_TRUE(HasSeq(grown, 64, 51));
    // The new bytes include the 8 at offset 64 that held the follower's header, so the fill has to
    // cover that as well as the old free payload.
    EXPECT_TRUE(AllBytes(static_cast<uint8_t *>(grown) + 64, 200 - 64, 0));

    // This block sits directly behind the grown one, header at 264 and payload at 272, so the next
    // resize finds no free follower.
    void *blocker = mm.Alloc(h, 8);
    FillSeq(Bytes(Addr(blocker) + 16), 64, 61);  // dirty the free payload after it
    void *moved = mm.Resize(grown, 400, MM_ZERO_FILL);
    ASSERT_NE(grown, moved) << "the used block behind it forces a move";
    EXPECT_TRUE(HasSeq(moved, 64, 51));
    EXPECT_TRUE(AllBytes(static_cast<uint8_t *>(moved) + 64, 200 - 64, 0));
    // Bytes 64 to 200 came over with the old content, which was already zero there. Those from 200
    // to 400 are new in the moved block and must be cleared on their own.
    EXPECT_TRUE(AllBytes(static_cast<uint8_t *>(moved) + 200, 200, 0));
}

// When the follower is in use, a resize is an allocation, a copy and a free. The neighbour that
// caused the move must come through with its content unchanged.
TEST(MemResize, GrowingPastAUsedNeighbourMovesTheBlock) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("in-place resizing by splitting and merging free blocks");
    Instance mm;
    HeapHandle h = mm.Create("move");
    void *a = mm.Alloc(h, 64);
    void *b = mm.Alloc(h, 64);
    FillSeq(a, 64, 71);
    FillSeq(b, 64, 72);
    void *moved = mm.Resize(a, 200);
    ASSERT_NE(nullptr, moved);
    EXPECT_NE(a, moved);
    EXPECT_EQ(200u, mm.Size(moved));
    EXPECT_TRUE(HasSeq(moved, 64, 71));
    // The old header can still be read at its place: the block is the first in the root, so no
    // free block before it could absorb it.
    EXPECT_EQ(BLK_FREE, HeaderOf(a)->type) << "the old block was freed";
    EXPECT_TRUE(HasSeq(b, 64, 72));
    // The moved block and its neighbour: the new block is counted and the old one is taken off
    // again.
    EXPECT_EQ(2u, Root(h)->usedBlocks);
}

// 65440 bytes is the largest request served from a segment, and 65441 gets a region of its own. In
// each of these cases the block moves, even from one large size to another, so the old memory must
// be given back and the shorter of the two lengths copied.
TEST(MemResize, BlocksMoveBetweenLargeRegionsAndSegmentsWithTheirContent) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("the large region's header at its start (a fast large block starts 32 bytes into its reservation)");
    struct Case { const char *name; uint32_t from; uint32_t to; bool largeAfter; };
    const Case cases[] = {
        {"large 100000 to 100", 100000, 100, false},
        {"large 100000 to 70000", 100000, 70000, true},
        {"large 70000 to 80000", 70000, 80000, true},
        {"large 65441 to 65440", 65441, 65440, false},
        {"small 1000 to 70000", 1000, 70000, true},
        {"small 65440 to 65441", 65440, 65441, true},
    };
    Instance mm;
    for (const Case &c : cases) {
        HeapHandle h = mm.Create(c.name);
        void *p = mm.Alloc(h, c.from);
        ASSERT_NE(nullptr, p) << c.name;
        FillSeq(p, c.from, 81);
        const bool largeBefore = c.from > 65440;
        // The segment and its flag are fetched before the resize, because a dedicated segment is
        // released by it and could not be read afterwards.
        SegmentHeader *segment = largeBefore ? nullptr : SegmentOf(p);
        const bool dedicated = segment != nullptr && (segment->flags & SEG_DEDICATED) != 0;
        void *q = mm.Resize(p, c.to);
        ASSERT_NE(nullptr, q) << c.name;
        EXPECT_NE(p, q) << c.name;
        const uint32_t kept = c.from < c.to ? c.from : c.to;
        EXPECT_TRUE(HasSeq(q, kept, 81)) << c.name;
        EXPECT_EQ(h, mm.FromBlk(q)) << c.name;
        if (c.largeAfter) {
            EXPECT_EQ(c.to, mm.Size(q)) << c.name;
            EXPECT_EQ(Addr(LargeHeaderOf(q)), Root(h)->largeBlocks) << c.name;
            // When both sizes are large, the old region must leave the heap's list as the new one
            // enters; a zero link behind the new head shows that it is alone.
            EXPECT_EQ(0u, LargeHeaderOf(q)->next) << c.name << ": the old one is gone";
        } else {
            // Blocks in segments are rounded up to 8, so 100 becomes 104 and 65440 stays. Large
            // blocks keep the exact size asked for.
            EXPECT_EQ((c.to + 7) & ~7u, mm.Size(q)) << c.name;
            EXPECT_EQ(BLK_USED, HeaderOf(q)->type) << c.name;
            EXPECT_EQ(0u, Root(h)->largeBlocks) << c.name;
        }
        if (largeBefore) {
            EXPECT_TRUE(Released(LargeHeaderOf(p))) << c.name;
        } else if (dedicated) {
            EXPECT_TRUE(Released(segment)) << c.name << ": its dedicated segment went";
        } else {
            // A block from a shared segment, here 1000 bytes in the root, is only marked free,
            // since the segment stays.
            EXPECT_EQ(BLK_FREE, HeaderOf(p)->type) << c.name;
        }
    }
}

TEST(MemResize, NullAndHugeRequestsGetNullAndChangeNothing) {
    Instance mm;
    HeapHandle h = mm.Create("refused");
    const uint32_t used = mm.Info(HEAP_GENERAL, HEAPINFO_USED_BYTES);
    // Unlike realloc, a resize of null does not allocate, whether the size is small or large.
    EXPECT_EQ(nullptr, mm.Resize(nullptr, 100));
    EXPECT_EQ(nullptr, mm.Resize(nullptr, 100000));
    EXPECT_EQ(used, mm.Info(HEAP_GENERAL, HEAPINFO_USED_BYTES)) << "nothing allocated";
    EXPECT_EQ(0u, Root(h)->usedBlocks);

    void *p = mm.Alloc(h, 64);
    FillSeq(p, 64, 91);
    // The first three sizes lie within 20 bytes of 2^32, so adding a header or rounding up can
    // wrap to a small number: 0xFFFFFFEC + 20 is exactly 0. The last does not wrap but asks for 2
    // GB. A refusal must leave the old block valid, as the caller still owns it.
    for (uint32_t huge : {0xFFFFFFFFu, 0xFFFFFFF0u, 0xFFFFFFECu, 0x80000000u}) {
        EXPECT_EQ(nullptr, mm.Resize(p, huge)) << huge;
        EXPECT_EQ(nullptr, mm.Alloc(h, huge)) << huge;
        EXPECT_EQ(64u, mm.Size(p)) << huge;
        EXPECT_TRUE(HasSeq(p, 64, 91)) << huge;
        EXPECT_EQ(0u, Root(h)->largeBlocks) << huge;
    }
}

// In a small-block segment a block has one fixed size, 32 bytes here, whatever was asked. A resize
// that still fits returns the same address, and one that does not moves the block to an ordinary
// segment.
TEST(MemResize, SmallBlockSegmentBlocksNeverResizeInPlace) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("small-block segments of the classic profile");
    Instance mm;
    HeapHandle h = mm.CreateEx("small", MM_CREATE_SMALLBLOCKS, 4096, 0);
    void *s = mm.Alloc(h, 10);
    ASSERT_EQ(SEG_SMALLBLOCK, SegmentOf(s)->flags);
    // All 32 bytes are filled although 10 were asked for, so that the later move can be seen to
    // copy the whole block and not just the first request.
    FillSeq(s, 32, 101);
    EXPECT_EQ(s, mm.Resize(s, 20)) << "still the small-block size";
    EXPECT_EQ(s, mm.Resize(s, 1));
    EXPECT_EQ(32u, mm.Size(s));

    // The free block right behind it is not taken: it moves out.
    void *grown = mm.Resize(s, 33);
    ASSERT_NE(nullptr, grown);
    EXPECT_NE(s, grown);
    EXPECT_EQ(Root(h), SegmentOf(grown));
    // Outside the small-block segment the usual rounding applies: 33 becomes 40.
    EXPECT_EQ(40u, mm.Size(grown));
    EXPECT_TRUE(HasSeq(grown, 32, 101));

    // A small-block block larger than the current small-block size keeps
    // its size when shrunk.
    mm.Param(MMPARAM_SMALL_BLOCK, 64, MMPARAM_HEAP, h);
    void *big = mm.Alloc(h, 50);
    ASSERT_EQ(64u, mm.Size(big));
    ASSERT_NE(0u, SegmentOf(big)->flags & SEG_SMALLBLOCK);
    mm.Param(MMPARAM_SMALL_BLOCK, 32, MMPARAM_HEAP, h);
    // What counts is the 64 bytes the block really has, not the current setting of 32; judged by
    // the setting, 40 would have forced a move.
    EXPECT_EQ(big, mm.Resize(big, 40));
    EXPECT_EQ(64u, mm.Size(big));
}
