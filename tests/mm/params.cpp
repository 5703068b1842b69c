// Heap parameters: check level, small-block size and dedicated-segment
// threshold, per heap and as the defaults of new heaps, through
// HeapGetSetParam, SetDefaultParams and HeapSetParams.
#include "mm/mm_test.h"

using namespace mmtest;

namespace {

// Every value a write may have changed, read from the records.
struct Params {
    // The initial values are those of an instance nobody has changed, so a case names only the
    // fields its write should alter and {} means that nothing changes.
    uint16_t internalLevel = 0, generalLevel = 0, heapLevel = 0, defaultLevel = 0;
    // The heap under test is made without small blocks and so holds 0, although the default for
    // heaps that ask for them is 32.
    uint16_t heapSmall = 0, noOverheadSmall = 0, defaultSmall = 32;
    uint16_t heapThreshold = 32768, noOverheadThreshold = 32768, defaultThreshold = 32768;
    // Compares every field, so a write that also reaches a heap or default it was not meant for
    // fails the case.
    bool operator==(const Params &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Params &p) {
    return out << "{levels internal " << p.internalLevel << " general " << p.generalLevel
               << " heap " << p.heapLevel << " default " << p.defaultLevel << "; small heap "
               << p.heapSmall << " nooverhead " << p.noOverheadSmall << " default "
               << p.defaultSmall << "; threshold heap " << p.heapThreshold << " nooverhead "
               << p.noOverheadThreshold << " default " << p.defaultThreshold << "}";
}

// The defaults are only visible through a read or through a new heap;
// both must agree.
Params Read(const Instance &mm, HeapHandle h, HeapHandle nh) {
    // Heap values come straight from the root records, so a fault in the read path cannot hide a
    // wrong write. The defaults have to go through Param with heap 0.
    const uint32_t read = MMPARAM_READ;
    Params p;
    p.internalLevel = Root(mm.InternalHeap())->checkLevel;
    p.generalLevel = Root(mm.GeneralHeap())->checkLevel;
    p.heapLevel = Root(h)->checkLevel;
    p.defaultLevel = static_cast<uint16_t>(mm.Param(MMPARAM_CHECK_LEVEL, 0, MMPARAM_DEFAULT | read, 0));
    p.heapSmall = Root(h)->smallBlockSize;
    p.noOverheadSmall = Root(nh)->smallBlockSize;
    p.defaultSmall = static_cast<uint16_t>(mm.Param(MMPARAM_SMALL_BLOCK, 0, MMPARAM_DEFAULT | read, 0));
    p.heapThreshold = Root(h)->dedicatedThreshold;
    p.noOverheadThreshold = Root(nh)->dedicatedThreshold;
    p.defaultThreshold = static_cast<uint16_t>(mm.Param(MMPARAM_DEDICATED, 0, MMPARAM_DEFAULT | read, 0));
    return p;
}

}  // namespace

TEST(MemParams, HeapGetSetParamWritesWhatItsFlagsSelect) {
    // Indexes the targets array in the loop below, so both must keep the same order. The table
    // cannot hold handles, because each case creates its heaps anew.
    enum Target { kGeneral, kInternal, kHeap, kNoOverhead };
    struct Case { const char *name; uint32_t parameter, value, flags; Target target;
                  Params expected; };
    // In the flags 0x01 selects the given heap, 0x02 every heap and 0x04 the default, and they
    // combine: 0x06 writes all heaps and the default. Level 0x10001 has to be refused before it is
    // cut to 16 bits, where it would pass as level 1. A threshold is cut instead: 0x12345 is
    // stored as 0x2345 and 0x10000 as 0.
    const Case cases[] = {
        {"level 2 to a heap", 1, 2, 0x01, kHeap, {.heapLevel = 2}},
        {"level 4 to heap 0", 1, 4, 0x01, kGeneral, {.generalLevel = 4}},
        {"level 3 to heap 1", 1, 3, 0x01, kInternal, {.internalLevel = 3}},
        {"level 5 is refused", 1, 5, 0x01, kGeneral, {}},
        {"level 5 is refused as default", 1, 5, 0x04, kGeneral, {}},
        {"level 0x10001 is refused", 1, 0x10001, 0x05, kHeap, {}},
        {"level 3 as default", 1, 3, 0x04, kHeap, {.defaultLevel = 3}},
        {"level 1 to a heap and as default", 1, 1, 0x05, kHeap, {.heapLevel = 1, .defaultLevel = 1}},
        {"level 2 to every heap", 1, 2, 0x02, kHeap,
         {.internalLevel = 2, .generalLevel = 2, .heapLevel = 2}},
        {"level 2 to every heap and as default", 1, 2, 0x06, kHeap,
         {.internalLevel = 2, .generalLevel = 2, .heapLevel = 2, .defaultLevel = 2}},
        {"level with neither heap nor default", 1, 2, 0x00, kHeap, {}},
        {"small-block size to a heap", 2, 64, 0x01, kHeap, {.heapSmall = 64}},
        {"small-block size to a NOOVERHEAD heap", 2, 64, 0x01, kNoOverhead, {}},
        {"small-block size to every heap", 2, 48, 0x02, kHeap, {.heapSmall = 48}},
        {"small-block size as default", 2, 48, 0x04, kHeap, {.defaultSmall = 48}},
        {"threshold to a heap", 3, 1000, 0x01, kHeap, {.heapThreshold = 1000}},
        {"threshold to a NOOVERHEAD heap", 3, 1000, 0x01, kNoOverhead,
         {.noOverheadThreshold = 1000}},
        {"threshold as default, 16 bits", 3, 0x12345, 0x04, kHeap, {.defaultThreshold = 0x2345}},
        {"threshold to a heap, 16 bits", 3, 0x10000, 0x01, kHeap, {.heapThreshold = 0}},
        {"parameter 0", 0, 1, 0x05, kHeap, {}},
        {"parameter 4", 4, 1, 0x05, kHeap, {}},
    };
    for (const Case &c : cases) {
        // A new instance for each case, since a default changed by one case would otherwise reach
        // the heaps of the next.
        Instance mm;
        HeapHandle h = mm.Create("heap");
        HeapHandle nh = mm.CreateEx("no headers", MM_CREATE_NOOVERHEAD, 1024, 0);
        const HeapHandle targets[] = {HEAP_GENERAL, HEAP_INTERNAL, h, nh};
        // The answer is 0 for refused writes as well as for accepted ones, so only the records
        // tell them apart.
        EXPECT_EQ(0u, mm.Param(c.parameter, c.value, c.flags, targets[c.target])) << c.name;
        EXPECT_EQ(c.expected, Read(mm, h, nh)) << c.name;

        // New heaps take the defaults.
        HeapHandle fresh = mm.CreateEx("fresh", MM_CREATE_SMALLBLOCKS, 1024, 0);
        EXPECT_EQ(c.expected.defaultLevel, Root(fresh)->checkLevel) << c.name;
        // Seen only because the fresh heap was made with MM_CREATE_SMALLBLOCKS; without that flag
        // its size would be 0 whatever the default.
        EXPECT_EQ(c.expected.defaultSmall, Root(fresh)->smallBlockSize) << c.name;
        EXPECT_EQ(c.expected.defaultThreshold, Root(fresh)->dedicatedThreshold) << c.name;
        mm.Param(MMPARAM_CHECK_LEVEL, 0, MMPARAM_ALL, 0);  // no level-4 report at the end
    }
}

TEST(MemParams, HeapGetSetParamReadsWhatItsFlagsSelect) {
    Instance mm;
    HeapHandle h = mm.CreateEx("small", MM_CREATE_SMALLBLOCKS, 1024, 0);
    // Each source gets its own level: 2 in heap 0, 1 in heap 1, 3 as default and 0 in h. A read
    // from the wrong place therefore gives a wrong number.
    mm.Param(MMPARAM_CHECK_LEVEL, 2, MMPARAM_HEAP, HEAP_GENERAL);
    mm.Param(MMPARAM_CHECK_LEVEL, 1, MMPARAM_HEAP, HEAP_INTERNAL);
    mm.Param(MMPARAM_CHECK_LEVEL, 3, MMPARAM_DEFAULT, 0);
    mm.Param(MMPARAM_DEDICATED, 777, MMPARAM_HEAP, h);
    mm.Param(MMPARAM_SMALL_BLOCK, 40, MMPARAM_DEFAULT, 0);
    struct Case { const char *name; uint32_t parameter, flags; HeapHandle heap; uint32_t value; };
    // Flag 0x08 makes the call a read. With heap and default both selected the heap wins, so 0x0D
    // gives 2 and not 3; with neither, 0x08 alone gives the default 3. The small-block size of h
    // stays 32 because the default became 40 only after h was made.
    const Case cases[] = {
        {"level of heap 0", 1, 0x09, HEAP_GENERAL, 2},
        {"level of heap 1", 1, 0x09, HEAP_INTERNAL, 1},
        {"level of a heap", 1, 0x09, h, 0},
        {"default level", 1, 0x0C, 0, 3},
        {"default level without 0x04", 1, 0x08, h, 3},
        {"level with heap and default: the heap", 1, 0x0D, HEAP_GENERAL, 2},
        {"reading every heap is refused", 1, 0x0A, HEAP_GENERAL, 0},
        {"reading every heap and default is refused", 1, 0x0E, HEAP_GENERAL, 0},
        {"small-block size of a heap", 2, 0x09, h, 32},
        {"small-block size of heap 0", 2, 0x09, HEAP_GENERAL, 0},
        {"default small-block size", 2, 0x0C, 0, 40},
        {"threshold of a heap", 3, 0x09, h, 777},
        {"threshold of heap 0", 3, 0x09, HEAP_GENERAL, 32768},
        {"default threshold", 3, 0x0C, 0, 32768},
        {"parameter 0", 0, 0x09, h, 0},
        {"parameter 9", 9, 0x0C, 0, 0},
    };
    // The value 0x1234 is passed to show that a read ignores it; if it were written anywhere,
    // later rows or the levels checked after the loop would differ.
    for (const Case &c : cases)
        EXPECT_EQ(c.value, mm.Param(c.parameter, 0x1234, c.flags, c.heap)) << c.name;
    // The same levels through Info, which must agree with Param and still hold after all the reads
    // above.
    EXPECT_EQ(2u, mm.Info(HEAP_GENERAL, HEAPINFO_CHECK_LEVEL));
    EXPECT_EQ(1u, mm.Info(HEAP_INTERNAL, HEAPINFO_CHECK_LEVEL));
    mm.Param(MMPARAM_CHECK_LEVEL, 0, MMPARAM_ALL | MMPARAM_DEFAULT, 0);
}

TEST(MemParams, ACheckLevelReachesEverySegmentOfTheHeap) {
    Instance mm;
    HeapHandle h = mm.CreateEx("segments", MM_CREATE_SMALLBLOCKS, 4096, 0);
    // 5000 bytes do not fit the 4096-byte root, so this adds a second ordinary segment, and the
    // 10-byte request adds a small-block segment. That gives the three segments counted below.
    void *ordinary = mm.Alloc(h, 5000);
    void *small = mm.Alloc(h, 10);
    ASSERT_TRUE(ordinary && small);
    // Every segment header carries its own copy of the level, so the write has to walk both
    // segment lists and not stop at the root.
    EXPECT_EQ(0u, mm.Param(MMPARAM_CHECK_LEVEL, 2, MMPARAM_HEAP, h));
    for (SegmentHeader *s : Ordinary(h)) EXPECT_EQ(2u, s->checkLevel) << "ordinary " << s;
    for (SegmentHeader *s : SmallBlock(h)) EXPECT_EQ(2u, s->checkLevel) << "small-block " << s;
    EXPECT_EQ(3u, Ordinary(h).size() + SmallBlock(h).size());
    // Too big for the segments so far, so a new one is made after the level was set and must take
    // it from the heap.
    void *later = mm.Alloc(h, 9000);
    EXPECT_EQ(2u, SegmentOf(later)->checkLevel) << "a segment added later";
    EXPECT_EQ(2u, mm.Info(h, HEAPINFO_CHECK_LEVEL));
    // Lowering the level has to reach every segment too, including the one added since it was
    // raised.
    EXPECT_EQ(0u, mm.Param(MMPARAM_CHECK_LEVEL, 0, MMPARAM_HEAP, h));
    for (SegmentHeader *s : Ordinary(h)) EXPECT_EQ(0u, s->checkLevel);
    for (SegmentHeader *s : SmallBlock(h)) EXPECT_EQ(0u, s->checkLevel);
}

TEST(MemParams, TheSmallBlockSizeAndTheThresholdChangeWhereBlocksGo) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("small-block segments of the classic profile");
    Instance mm;
    // A small-block size given to a heap made without 0x8000.
    HeapHandle h = mm.Create("given small blocks");
    // The heap starts with size 0, which means no small blocks; a nonzero size is enough to turn
    // them on.
    mm.Param(MMPARAM_SMALL_BLOCK, 64, MMPARAM_HEAP, h);
    void *p = mm.Alloc(h, 40);
    // A small block has the full configured size whatever was asked for: 40 bytes get 64.
    EXPECT_EQ(64u, mm.Size(p));
    EXPECT_EQ(SEG_SMALLBLOCK, SegmentOf(p)->flags);
    // One byte above the small-block size, so it goes to the ordinary segments, and the root still
    // has room for it.
    void *q = mm.Alloc(h, 65);
    EXPECT_EQ(Root(h), SegmentOf(q));

    // A default small-block size for heaps created with 0x8000.
    mm.Param(MMPARAM_SMALL_BLOCK, 48, MMPARAM_DEFAULT, 0);
    HeapHandle sb = mm.CreateEx("default small blocks", MM_CREATE_SMALLBLOCKS, 4096, 0);
    EXPECT_EQ(48u, mm.Size(mm.Alloc(sb, 1)));
    HeapHandle plain = mm.CreateEx("no small blocks", 0, 4096, 0);
    EXPECT_EQ(0u, Root(plain)->smallBlockSize);
    // Without small blocks a 1-byte request is rounded up to an ordinary block of 8 bytes, not to
    // the default of 48.
    EXPECT_EQ(8u, mm.Size(mm.Alloc(plain, 1)));

    // SetDefaultParams and HeapSetParams: level and threshold, nothing else.
    EXPECT_EQ(0u, mm.slots().SetDefaultParams(mm.mem(), 1, 7, 8, 9, 1500));
    // The level is the first value passed and the threshold the last. The 7, 8 and 9 between them
    // must leave no trace, so the small-block default is still 48.
    EXPECT_EQ(1u, mm.Param(MMPARAM_CHECK_LEVEL, 0, MMPARAM_DEFAULT | MMPARAM_READ, 0));
    EXPECT_EQ(1500u, mm.Param(MMPARAM_DEDICATED, 0, MMPARAM_DEFAULT | MMPARAM_READ, 0));
    EXPECT_EQ(48u, mm.Param(MMPARAM_SMALL_BLOCK, 0, MMPARAM_DEFAULT | MMPARAM_READ, 0));
    HeapHandle d = mm.Create("defaults");
    EXPECT_EQ(1u, Root(d)->checkLevel);
    EXPECT_EQ(1500u, Root(d)->dedicatedThreshold);
    // 5000 is above the threshold of 1500 that this heap took from the defaults, so the block gets
    // a segment of its own; under the usual 32768 it would not.
    void *dedicated = mm.Alloc(d, 5000);
    EXPECT_EQ(SEG_DEDICATED, SegmentOf(dedicated)->flags);

    EXPECT_EQ(0u, mm.slots().HeapSetParams(mm.mem(), h, 2, 7, 8, 9, 2500));
    EXPECT_EQ(2u, Root(h)->checkLevel);
    EXPECT_EQ(2500u, Root(h)->dedicatedThreshold);
    EXPECT_EQ(64u, Root(h)->smallBlockSize);
    // Level and threshold are judged separately: the bad level 9 is dropped and the old 2 stays,
    // while the threshold of 3000 is still stored.
    EXPECT_EQ(0u, mm.slots().HeapSetParams(mm.mem(), h, 9, 0, 0, 0, 3000)) << "bad level";
    EXPECT_EQ(2u, Root(h)->checkLevel);
    EXPECT_EQ(3000u, Root(h)->dedicatedThreshold);
    // The same holds for the defaults: level 5 is ignored and 1 stays, but 1600 is taken.
    EXPECT_EQ(0u, mm.slots().SetDefaultParams(mm.mem(), 5, 0, 0, 0, 1600));
    EXPECT_EQ(1u, mm.Param(MMPARAM_CHECK_LEVEL, 0, MMPARAM_DEFAULT | MMPARAM_READ, 0));
    EXPECT_EQ(1600u, mm.Param(MMPARAM_DEDICATED, 0, MMPARAM_DEFAULT | MMPARAM_READ, 0));
    mm.Param(MMPARAM_CHECK_LEVEL, 0, MMPARAM_ALL | MMPARAM_DEFAULT, 0);
}

TEST(MemParams, ASmallBlockSizeAbove65440ServesNothing) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("small-block segments of the classic profile");
    // Rounded in 16 bits such a size would wrap to a block smaller than the
    // request; requests go to the ordinary segments instead.
    struct Case { const char *name; uint32_t smallBlock; uint32_t request; uint16_t size;
                  bool fromSmallBlocks; };
    const Case cases[] = {
        {"65440 serves 100", 65440, 100, 65440, true},
        {"65441 serves nothing", 65441, 100, 104, false},
        {"65535 serves nothing", 65535, 100, 104, false},
        {"65535 and a request of 65535", 65535, 65535, 0, false},
    };
    for (const Case &c : cases) {
        Instance mm;
        HeapHandle h = mm.CreateEx(c.name, MM_CREATE_SMALLBLOCKS, 4096, 0);
        EXPECT_EQ(0u, mm.Param(MMPARAM_SMALL_BLOCK, c.smallBlock, MMPARAM_HEAP, h)) << c.name;
        // Setting the parameter does not reject or clamp the size; the limit takes effect only
        // when a request is placed.
        EXPECT_EQ(c.smallBlock, Root(h)->smallBlockSize) << c.name << ": stored as given";
        void *p = mm.Alloc(h, c.request);
        ASSERT_NE(nullptr, p) << c.name;
        // Such a request is beyond any small or ordinary block, so it must be the heap's only
        // large block, with its exact size kept. The segment checks further down do not apply to
        // it.
        if (c.request > 65440) {
            EXPECT_EQ(c.request, mm.Size(p)) << c.name << ": a large block";
            EXPECT_EQ(Addr(LargeHeaderOf(p)), Root(h)->largeBlocks) << c.name;
            continue;
        }
        // The size shows which path was taken: 100 bytes get the whole 65440 from a small-block
        // segment, but 104 from an ordinary one.
        EXPECT_EQ(c.size, mm.Size(p)) << c.name;
        EXPECT_EQ(c.fromSmallBlocks, (SegmentOf(p)->flags & SEG_SMALLBLOCK) != 0) << c.name;
        // A size that serves nothing must not leave an unused small-block segment behind either.
        EXPECT_EQ(c.fromSmallBlocks, !SmallBlock(h).empty()) << c.name;
    }
}
