// The fast profile seen from outside: one parameter switches a heap that
// holds no block, and the block layout stays what every query, walk and
// check reads from the caller's pointer.
#include "mm/mm_test.h"

using namespace mmtest;

namespace {

// MMPARAM_READ turns the call into a query that returns the profile in force and changes nothing,
// so the 0 passed as value is only a filler.
uint32_t ProfileOf(const Instance &mm, HeapHandle heap) {
    return mm.Param(MMPARAM_PROFILE, 0, MMPARAM_HEAP | MMPARAM_READ, heap);
}

// A heap of its own, switched to the fast profile while it is empty.
HeapHandle FastHeap(const Instance &mm, const char *name, uint16_t flags = 0x0100) {
    // The switch has to come before the first allocation, because a heap that holds a block keeps
    // the profile it has. A handle of 0 goes back to the caller without a switch being tried on
    // it.
    const HeapHandle h = mm.CreateEx(name, flags, 4096, 4096);
    if (h != 0) mm.Param(MMPARAM_PROFILE, MM_PROFILE_FAST, MMPARAM_HEAP, h);
    return h;
}

}  // namespace

TEST(MemFastProfile, OneParameterSwitchesAHeapOnlyWhileItHoldsNoBlock) {
    Instance mm;
    const HeapHandle h = mm.CreateEx("switched", 0x0100, 4096, 4096);
    ASSERT_NE(0u, h);
    // Setting the parameter returns 0 whether or not it took effect: the refused change further
    // down returns 0 as well. That is why the profile is read back after it is set.
    EXPECT_EQ(0u, mm.Param(MMPARAM_PROFILE, MM_PROFILE_FAST, MMPARAM_HEAP, h));
    EXPECT_EQ(MM_PROFILE_FAST, ProfileOf(mm, h));
    EXPECT_EQ(SEG_FAST, Root(h)->flags & SEG_FAST);

    // One live block is enough to pin the profile, since its segment is laid out for the profile
    // it was allocated under.
    void *held = mm.Alloc(h, 100);
    ASSERT_NE(nullptr, held);
    // Holding a block: asked to go back, nothing changes.
    EXPECT_EQ(0u, mm.Param(MMPARAM_PROFILE, MM_PROFILE_CLASSIC, MMPARAM_HEAP, h));
    EXPECT_EQ(MM_PROFILE_FAST, ProfileOf(mm, h));
    EXPECT_EQ(h, mm.FromBlk(held));
    mm.Free(held);

    // Empty again: classic, and placed as a fresh classic heap places.
    mm.Param(MMPARAM_PROFILE, MM_PROFILE_CLASSIC, MMPARAM_HEAP, h);
    EXPECT_EQ(MM_PROFILE_CLASSIC, ProfileOf(mm, h));
    // No flag may be left over from the fast profile, and the root has its creation size of 4,096
    // bytes again, so that it can hold blocks itself.
    EXPECT_EQ(0u, Root(h)->flags);
    EXPECT_EQ(4096u, Root(h)->size);
    EXPECT_TRUE(SmallBlock(h).empty());
    void *classic = mm.Alloc(h, 100);
    // The first classic block lies directly behind the root's 56-byte header and its own 8-byte
    // block header: 56 + 8 = 64. The request of 100 is rounded up to a multiple of 8, which gives
    // 104.
    EXPECT_EQ(At(Root(h), 64), Addr(classic));
    EXPECT_EQ(104u, mm.Size(classic));

    // A value other than 0 and 1 is refused.
    mm.Free(classic);
    // The heap was emptied just before, so it is the value 2 that stops the change here and not a
    // held block.
    mm.Param(MMPARAM_PROFILE, 2, MMPARAM_HEAP, h);
    EXPECT_EQ(MM_PROFILE_CLASSIC, ProfileOf(mm, h));
}

TEST(MemFastProfile, TheDefaultGoesToHeapsMadeLaterButNeverToNoOverheadHeaps) {
    Instance mm;
    const HeapHandle before = mm.CreateEx("before", 0x0100, 4096, 4096);
    // The default in force is read instead of assumed, so the test holds whichever profile the
    // instance starts with. The heap "before" was made under this default and has to keep it.
    const uint32_t was = mm.Param(MMPARAM_PROFILE, 0, MMPARAM_DEFAULT | MMPARAM_READ, 0);
    mm.Param(MMPARAM_PROFILE, MM_PROFILE_FAST, MMPARAM_DEFAULT, 0);
    EXPECT_EQ(MM_PROFILE_FAST, mm.Param(MMPARAM_PROFILE, 0, MMPARAM_DEFAULT | MMPARAM_READ, 0));
    EXPECT_EQ(was, ProfileOf(mm, before)) << "an existing heap keeps its profile";
    struct Case { const char *name; uint16_t flags; uint32_t profile; };
    const Case cases[] = {
        {"roving scan", 0x0100, MM_PROFILE_FAST},
        {"free list", MM_CREATE_FREELIST, MM_PROFILE_FAST},
        {"4-byte", MM_CREATE_GRAN4, MM_PROFILE_FAST},
        {"small blocks", MM_CREATE_SMALLBLOCKS, MM_PROFILE_FAST},
        {"no overhead", MM_CREATE_NOOVERHEAD, MM_PROFILE_CLASSIC},
    };
    for (const Case &c : cases) {
        const HeapHandle h = mm.CreateEx(c.name, c.flags, 2048, 0);
        ASSERT_NE(0u, h) << c.name;
        EXPECT_EQ(c.profile, ProfileOf(mm, h)) << c.name;
        void *p = mm.Alloc(h, 24);
        ASSERT_NE(nullptr, p) << c.name;
        // A NOOVERHEAD heap stays classic, so the flag is looked for only where the fast profile
        // is expected.
        if (c.profile == MM_PROFILE_FAST) EXPECT_EQ(SEG_FAST, SegmentOf(p)->flags & SEG_FAST) << c.name;
        // Holding a block, or having no header to find it by, it stays.
        mm.Param(MMPARAM_PROFILE, MM_PROFILE_FAST - c.profile, MMPARAM_HEAP, h);
        // The change just tried asks for the profile the heap does not have: with fast as 1 and
        // classic as 0, a fast heap is asked for 1 - 1 = 0 and the NOOVERHEAD heap for 1 - 0 = 1.
        // Neither may follow.
        EXPECT_EQ(c.profile, ProfileOf(mm, h)) << c.name;
    }
}

TEST(MemFastProfile, BlocksKeepTheirHeaderAndSizeClassesFollowTheGranularity) {
    Instance mm;
    const HeapHandle h8 = FastHeap(mm, "8-byte");
    const HeapHandle h4 = FastHeap(mm, "4-byte", MM_CREATE_GRAN4);
    const HeapHandle small = FastHeap(mm, "small blocks", MM_CREATE_SMALLBLOCKS);
    ASSERT_EQ(MM_PROFILE_FAST, ProfileOf(mm, h8));
    ASSERT_EQ(MM_PROFILE_FAST, ProfileOf(mm, h4));
    struct Case { HeapHandle heap; uint32_t request, size; };
    // Up to 256 bytes the classes go in steps of the granularity. Above that the sizes here fit
    // four steps per doubling: 257 gives 256 + 64 = 320, 1025 gives 1024 + 256 = 1280, and 40000
    // gives 32768 + 8192 = 40960. The last one, 65440, is served exactly; one byte more makes a
    // large block. A request of 0 still gets 8 bytes, and the small-block heap starts at 32.
    const Case cases[] = {
        {h8, 0, 8},        {h8, 1, 8},         {h8, 9, 16},        {h8, 16, 16},
        {h8, 17, 24},      {h8, 36, 40},       {h8, 256, 256},     {h8, 257, 320},
        {h8, 1000, 1024},  {h8, 1025, 1280},   {h8, 40000, 40960}, {h8, 65440, 65440},
        {h4, 9, 12},       {h4, 13, 16},       {h4, 250, 252},     {h4, 300, 320},
        {small, 1, 32},    {small, 33, 40},
    };
    for (const Case &c : cases) {
        void *p = mm.Alloc(c.heap, c.request);
        ASSERT_NE(nullptr, p) << c.request;
        EXPECT_EQ(c.size, mm.Size(p)) << c.request;
        EXPECT_EQ(0u, Addr(p) % (c.heap == h4 ? 4 : 8)) << c.request;
        const BlockHeader *header = HeaderOf(p);
        EXPECT_EQ(BLK_USED, header->type) << c.request;
        SegmentHeader *segment = SegmentOf(p);
        EXPECT_EQ(SIG_SEGMENT, segment->signature) << c.request;
        EXPECT_EQ(c.heap, segment->heap) << c.request;
        // A fast segment hangs on the small-block list whatever the heap's creation flags were,
        // and takes the 4-byte granularity bit from its root. The whole flag word is compared, so
        // a stray bit fails too.
        EXPECT_EQ(SEG_SMALLBLOCK | SEG_FAST | (Root(c.heap)->flags & SEG_GRAN4), segment->flags)
            << c.request;
        EXPECT_EQ(c.heap, mm.FromBlk(p)) << c.request;
        EXPECT_TRUE(mm.IsFrom(c.heap, p)) << c.request;
        // The heap owns the block up to its class size, not just up to the request: for 9 bytes in
        // a class of 16, byte 15 still belongs to it.
        EXPECT_TRUE(mm.IsFrom(c.heap, static_cast<uint8_t *>(p) + c.size - 1)) << c.request;
        EXPECT_FALSE(mm.IsFrom(HEAP_INTERNAL, p)) << c.request;
    }
}

TEST(MemFastProfile, LargeBlocksKeepTheirShapeAndAre8Aligned) {
    Instance mm;
    const HeapHandle h = FastHeap(mm, "large");
    // 65,441 is the first size above the largest class. The odd sizes show that a large block's
    // size is kept exactly, without rounding.
    for (uint32_t size : {65441u, 70000u, 1000001u}) {
        auto *p = static_cast<uint8_t *>(mm.Alloc(h, size, MM_ZERO_FILL));
        ASSERT_NE(nullptr, p) << size;
        EXPECT_EQ(0u, Addr(p) % 8) << size;
        EXPECT_EQ(BLK_LARGE, HeaderOf(p)->type) << size;
        // A large block has 0 in the size field of its block header; the real size stands in the
        // large header in front of it, and the link field names the heap.
        EXPECT_EQ(0u, HeaderOf(p)->size) << size;
        EXPECT_EQ(h, HeaderOf(p)->link) << size;
        EXPECT_EQ(size, LargeHeaderOf(p)->size) << size;
        // The blocks of earlier rounds are still held, so this shows that a new large block goes
        // in at the head of the list.
        EXPECT_EQ(Addr(LargeHeaderOf(p)), Root(h)->largeBlocks) << size << ": newest first";
        EXPECT_EQ(size, mm.Size(p)) << size;
        EXPECT_EQ(h, mm.FromBlk(p)) << size;
        EXPECT_TRUE(AllBytes(p, size, 0)) << size;
        EXPECT_TRUE(mm.IsFrom(h, p + size - 1)) << size;
    }
}

TEST(MemFastProfile, WalksFiguresAndNamesSeeEveryBlock) {
    Instance mm;
    const HeapHandle h = FastHeap(mm, "walked");
    std::vector<void *> blocks;
    uint32_t used = 0;
    for (uint32_t size : {8u, 100u, 100u, 3000u, 70000u, 24u}) {
        blocks.push_back(mm.Alloc(h, size));
        ASSERT_NE(nullptr, blocks.back());
        // The sum uses the sizes the blocks got, not the requests: 8 + 104 + 104 + 3072 + 70000 +
        // 24 = 73312.
        used += mm.Size(blocks.back());
    }
    mm.Free(blocks[1]);
    // The freed block was a request of 100 served from the class of 104, which leaves 73312 - 104
    // = 73208 bytes in use.
    used -= 104;
    EXPECT_EQ(used, mm.Info(h, HEAPINFO_USED_BYTES));
    EXPECT_EQ(5u, mm.Info(h, HEAPINFO_USED_BLOCKS));
    uint32_t total = 0;
    for (bool list : {false, true})
        for (SegmentHeader *s : SegmentList(Root(h), list)) total += s->size;
    // A large block counts with its size and 20 bytes of header, not with the address space
    // reserved for it. It lies in neither segment list and has to be added by hand.
    EXPECT_EQ(total + 70000 + 20, mm.Info(h, HEAPINFO_TOTAL_BYTES));
    char name[16] = {};
    mm.Info(h, HEAPINFO_NAME, name, sizeof name);
    EXPECT_STREQ("walked", name);

    uint32_t seenUsed = 0, seenFree = 0, large = 0;
    for (const Walked &w : Walk(mm, h)) {
        if (w.type == BLK_USED) ++seenUsed;
        if (w.type == BLK_FREE) ++seenFree;
        if (w.type == BLK_LARGE) {
            ++large;
            // A large block lies in no segment, so the walk gives the heap's handle in that place.
            EXPECT_EQ(h, w.segment);
            EXPECT_EQ(70000u, w.size);
        }
    }
    // Six blocks were allocated; one was freed and one is large, which leaves 4 used ones in
    // segments.
    EXPECT_EQ(4u, seenUsed);
    EXPECT_EQ(1u, large);
    EXPECT_GE(seenFree, 1u) << "the freed block and the carved ones";
    EXPECT_EQ(1u, Ordinary(h).size()) << "only the root is ordinary";
    for (void *p : blocks)
        if (p != blocks[1]) mm.Free(p);
    EXPECT_EQ(0u, mm.Info(h, HEAPINFO_USED_BLOCKS));
}

TEST(MemFastProfile, FreesAreCheckedAndReportedAsInEveryHeap) {
    Instance mm;
    ErrorRecorder errors(mm);
    const HeapHandle h = FastHeap(mm, "checked");
    void *a = mm.Alloc(h, 40);
    void *b = mm.Alloc(h, 40);
    ASSERT_TRUE(a && b);
    mm.Free(a);
    mm.Free(a);
    ASSERT_EQ(1u, errors.reports().size());
    EXPECT_EQ("Free memory block being freed again.", errors.reports()[0].message);
    // The report names the block by its header, 8 bytes before the pointer the caller passed.
    EXPECT_EQ(Addr(HeaderOf(a)), errors.reports()[0].block);
    errors.clear();
    HeaderOf(b)->type = 0x1234;
    mm.Free(b);
    ASSERT_EQ(1u, errors.reports().size());
    EXPECT_EQ("Memory block has been overwritten.", errors.reports()[0].message);
    errors.clear();
    HeaderOf(b)->type = BLK_USED;
    // The type is valid again, so only the size can give the block away. 48 would be a plausible
    // size, but this block lies in a segment of 40-byte blocks.
    HeaderOf(b)->size = 48;  // not its class's size
    mm.Free(b);
    ASSERT_EQ(1u, errors.reports().size());
    EXPECT_EQ("Memory block has been overwritten.", errors.reports()[0].message);
    HeaderOf(b)->size = 40;
    errors.clear();
    // With the header repaired the free goes through. The two refused frees therefore changed
    // nothing, and the used count can still reach 0.
    mm.Free(b);
    EXPECT_TRUE(errors.reports().empty());
    EXPECT_EQ(0u, mm.Info(h, HEAPINFO_USED_BLOCKS));
}

TEST(MemFastProfile, CheckLevelsFillVerifyAndMarkTheSegment) {
    Instance mm;
    ErrorRecorder errors(mm);
    const HeapHandle h = FastHeap(mm, "level 3");
    // The level is set before the first allocation, so that the segment made for it carries level
    // 3 from the start.
    mm.Param(MMPARAM_CHECK_LEVEL, 3, MMPARAM_HEAP, h);
    auto *a = static_cast<uint8_t *>(mm.Alloc(h, 200));
    auto *b = static_cast<uint8_t *>(mm.Alloc(h, 200));
    ASSERT_TRUE(a && b);
    SegmentHeader *segment = SegmentOf(a);
    EXPECT_EQ(3u, segment->checkLevel);
    mm.Free(a);
    EXPECT_TRUE(AllBytes(a, 200, 0xFB)) << "a freed payload holds the pattern";
    // Blocks carved beyond b are free ones holding the pattern too.
    EXPECT_EQ(BLK_FREE, HeaderAt(Addr(b) + 200)->type);
    // The 200 payload bytes of b are followed by the next block's 8-byte header, so the next
    // payload begins at b + 208.
    EXPECT_TRUE(AllBytes(b + 208, 200, 0xFB));
    a[17] = 0;  // written after the free
    // The allocation takes up the freed block first, finds the changed byte, reports it and marks
    // the segment corrupt. It does not fail, but goes on to another segment.
    void *c = mm.Alloc(h, 200);
    ASSERT_FALSE(errors.reports().empty());
    EXPECT_EQ("Free block has been written to.", errors.reports()[0].message);
    EXPECT_EQ(Addr(HeaderOf(a)), errors.reports()[0].block);
    EXPECT_NE(0, segment->flags & SEG_CORRUPT);
    ASSERT_NE(nullptr, c) << "served by another segment";
    EXPECT_NE(segment, SegmentOf(c));
    errors.clear();
    mm.Free(b);  // into a segment marked corrupt: nothing happens
    EXPECT_TRUE(errors.reports().empty());
    EXPECT_EQ(BLK_USED, HeaderOf(b)->type);
}

TEST(MemFastProfile, ResizesKeepTheContentAndTheClass) {
    Instance mm;
    const HeapHandle h = FastHeap(mm, "resized");
    auto *p = static_cast<uint8_t *>(mm.Alloc(h, 100));
    FillSeq(p, 100, 7);
    // The block has 104 bytes, so 101 still fits. 60 stays as well, because it is not below half
    // the class, 52, although a fresh request for 60 would get a smaller class.
    EXPECT_EQ(p, mm.Resize(p, 101)) << "the same class";
    EXPECT_EQ(p, mm.Resize(p, 60)) << "a shrink to no less than half the class";
    EXPECT_EQ(104u, mm.Size(p));
    auto *grown = static_cast<uint8_t *>(mm.Resize(p, 3000, MM_ZERO_FILL));
    ASSERT_NE(nullptr, grown);
    EXPECT_EQ(3072u, mm.Size(grown));
    EXPECT_TRUE(HasSeq(grown, 100, 7));
    // The zeroed part starts at 104, not at 100: the bytes 100 to 103 belonged to the old block
    // and are copied as its content.
    EXPECT_TRUE(AllBytes(grown + 104, 3000 - 104, 0));
    auto *shrunk = static_cast<uint8_t *>(mm.Resize(grown, 50));
    ASSERT_NE(nullptr, shrunk);
    EXPECT_NE(grown, shrunk);
    EXPECT_EQ(56u, mm.Size(shrunk));
    EXPECT_TRUE(HasSeq(shrunk, 50, 7));
    // From here on only the first 50 bytes are compared, since the shrink to 50 gave up the rest
    // of the sequence.
    auto *large = static_cast<uint8_t *>(mm.Resize(shrunk, 200000));
    ASSERT_NE(nullptr, large);
    EXPECT_EQ(200000u, mm.Size(large));
    EXPECT_TRUE(HasSeq(large, 50, 7));
    auto *back = static_cast<uint8_t *>(mm.Resize(large, 30));
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(BLK_USED, HeaderOf(back)->type);
    EXPECT_TRUE(HasSeq(back, 30, 7));
    // Moving back into a segment has to free the large block, or it would remain on the root's
    // list.
    EXPECT_EQ(0u, Root(h)->largeBlocks);
}

TEST(MemFastProfile, ALargeBlockGrowsAndShrinksInItsReservation) {
    Instance mm;
    const HeapHandle h = FastHeap(mm, "spans");
    auto *p = static_cast<uint8_t *>(mm.Alloc(h, 400000));
    ASSERT_NE(nullptr, p);
    FillSeq(p, 400000, 3);
    // A quarter more address space than asked: growth within it stays.
    auto *grown = static_cast<uint8_t *>(mm.Resize(p, 480000, MM_ZERO_FILL));
    // 400,000 bytes and a quarter more make 500,000 of address space, so 480,000 needs only more
    // pages and the pointer stays.
    ASSERT_EQ(p, grown);
    EXPECT_EQ(480000u, mm.Size(p));
    EXPECT_TRUE(HasSeq(p, 400000, 3));
    EXPECT_TRUE(AllBytes(p + 400000, 80000, 0));
    auto *shrunk = static_cast<uint8_t *>(mm.Resize(p, 100000));
    ASSERT_EQ(p, shrunk);
    EXPECT_EQ(100000u, mm.Size(p));
    EXPECT_TRUE(HasSeq(p, 100000, 3));
    EXPECT_FALSE(Committed(p + 300000)) << "pages past the block go back";
    auto *regrown = static_cast<uint8_t *>(mm.Resize(p, 200000, MM_ZERO_FILL));
    ASSERT_EQ(p, regrown);
    EXPECT_TRUE(HasSeq(p, 100000, 3));
    // Only whole pages can go back to the system, so the rest of the page in which the shrunk
    // block ended still held old sequence bytes. Growing has to clear those; pages committed
    // afresh arrive as zeros.
    EXPECT_TRUE(AllBytes(p + 100000, 100000, 0)) << "old bytes past the block read as zero";
    auto *moved = static_cast<uint8_t *>(mm.Resize(p, 4000000));
    ASSERT_NE(nullptr, moved);
    EXPECT_NE(p, moved);
    EXPECT_TRUE(HasSeq(moved, 100000, 3));
    EXPECT_EQ(Addr(LargeHeaderOf(moved)), Root(h)->largeBlocks);
    EXPECT_EQ(0u, LargeHeaderOf(moved)->next) << "the old block left the list";
}

TEST(MemFastProfile, AHeapOfFastHeapsDestroysAndTheInstanceEnds) {
    Instance mm;
    const HeapHandle h = FastHeap(mm, "destroyed");
    std::vector<void *> blocks;
    // The sizes run from 8 to 320 in steps of 8. Those up to 256 have a class each and the rest
    // share the class of 320, so 33 classes spread these few blocks over many segments.
    for (uint32_t i = 0; i < 3000; ++i) blocks.push_back(mm.Alloc(h, 8 + (i % 40) * 8));
    void *large = mm.Alloc(h, 100000);
    ASSERT_NE(nullptr, large);
    // The list is copied before the heap goes, because afterwards there is no root to start from.
    // The addresses are then only asked for their state.
    const std::vector<SegmentHeader *> segments = SmallBlock(h);
    ASSERT_GT(segments.size(), 10u);
    mm.Destroy(h);
    for (SegmentHeader *s : segments) EXPECT_FALSE(Committed(s));
    EXPECT_TRUE(Released(LargeHeaderOf(large)));
    HeapEnumRec record = {};
    HeapHandle at = 0;
    // The walk starts at handle 0 and passes the handle just seen to get the next one. Only the
    // low 16 bits of the result tell whether there was one.
    while (mm.slots().HeapEnum(mm.mem(), at, &record) & 0xFFFF) {
        EXPECT_NE(h, record.heap);
        at = record.heap;
    }
}
