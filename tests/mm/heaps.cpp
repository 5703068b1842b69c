// Heaps as they lie in memory: the root segment and its fields, the flags
// a creation gives, initial sizes, signatures, the descriptor pages, the
// instance's heap chain with the names, and destruction.
#include "mm/mm_test.h"

#include <set>

using namespace mmtest;

namespace {

// HeapCreateEx called as a host that passes 32-bit values would: the slot
// must read only the low 16 bits of the three sizes.
using HeapCreateEx32 = HeapHandle(ORVAPI *)(void *, const char *, uint32_t, uint32_t, uint32_t);

// Passes the sizes and flags at full 32-bit width, so a value such as 65536 reaches the slot whole
// and the cut to 16 bits is the slot's own doing.
HeapHandle CreateEx32(const Instance &mm, const char *name, uint32_t flags, uint32_t initial,
                      uint32_t growth) {
    // The step through void (*)() keeps compilers that warn about casts between unlike function
    // types quiet. The call works only while the slot takes its arguments in the layout
    // HeapCreateEx32 gives them.
    auto call = reinterpret_cast<HeapCreateEx32>(
        reinterpret_cast<void (*)()>(mm.slots().HeapCreateEx));
    return call(mm.mem(), name, flags, initial, growth);
}

}  // namespace

// Pins the byte layout the other tests in this file build on: a 56-byte segment header, then an
// 8-byte block header, then the block. In a 4096-byte root the first block's header is at offset
// 56 and its data starts at offset 64.
TEST(MemHeaps, ANewHeapIsOneRootSegmentHoldingOneFreeBlock) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("a root that holds blocks (a fast root holds none) and the figures that follow from it");
    Instance mm;
    HeapHandle h = mm.Create("Work");
    ASSERT_NE(0u, h);
    const SegmentHeader *root = Root(h);

    EXPECT_EQ(0, std::memcmp(root, "HeAp", 4)) << "root signature";
    // The same four bytes are read once as text and once as a number, which ties SIG_HEAP_ROOT to
    // the byte order in memory.
    EXPECT_EQ(SIG_HEAP_ROOT, root->signature);
    EXPECT_EQ(h, root->heap) << "the root names itself";
    EXPECT_EQ(0u, root->largeBlocks);
    EXPECT_EQ(At(root, 56), root->firstSearch) << "the search starts at the first block";
    ASSERT_NE(0u, root->name);
    EXPECT_STREQ("Work", reinterpret_cast<const char *>(root->name));
    EXPECT_EQ(0u, root->nextHeap) << "the newest heap ends the chain";
    EXPECT_EQ(root->descriptor, root->ordinarySegs) << "its own descriptor is its only entry";
    EXPECT_EQ(0u, root->smallBlockSegs);
    // The heap counts its segments that hold no used block. A new root is one of them, while the
    // internal heap's root, with two names in it, is not, as
    // TheInstanceOwnsTheInternalHeapAndTheGeneralHeap checks.
    EXPECT_EQ(1u, root->emptyOrdinary);
    EXPECT_EQ(0u, root->emptySmallBlock);
    EXPECT_EQ(0u, root->usedBlocks);
    EXPECT_EQ(0u, root->reserved);
    EXPECT_EQ(4096u, root->size);
    EXPECT_EQ(0u, root->flags);
    EXPECT_EQ(0u, root->checkLevel);
    EXPECT_EQ(32768u, root->dedicatedThreshold);
    EXPECT_EQ(4096u, root->growthSize);
    EXPECT_EQ(0u, root->smallBlockSize);

    const SegmentDesc *d = DescOf(root);
    EXPECT_EQ(h, d->base);
    EXPECT_EQ(0u, d->next);
    EXPECT_EQ(0xFFFFu, d->failedSize);
    EXPECT_EQ(4096u, d->segmentSize);
    EXPECT_TRUE(Committed(d));

    const BlockHeader *only = HeaderAt(At(root, 56));
    EXPECT_EQ(BLK_FREE, only->type);
    EXPECT_EQ(4032u, only->size) << "4096 - 56 - 8";
    EXPECT_EQ(0u, only->link);

    MEMORY_BASIC_INFORMATION info = {};
    ASSERT_NE(0u, VirtualQuery(root, &info, sizeof info));
    // AllocationBase is the start of the whole reservation, so equality means the root was
    // reserved by itself and can be released without touching another segment.
    EXPECT_EQ(static_cast<const void *>(root), info.AllocationBase) << "a region of its own";
    EXPECT_EQ(static_cast<DWORD>(MEM_COMMIT), info.State);
    EXPECT_EQ(static_cast<DWORD>(PAGE_READWRITE), info.Protect);
    // VirtualQuery counts whole pages with the same attributes from the given address on, so the
    // region may be larger than the segment but not smaller.
    EXPECT_LE(4096u, info.RegionSize);
}

TEST(MemHeaps, CreationFlagsGiveTheHeapFlags) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("a root that holds blocks (a fast root holds none) and the figures that follow from it");
    // creation is what the caller passes, flags is what the root must then store, and smallBlock
    // is the small-block size of the heap, 0 where it has none.
    struct Case { const char *name; uint16_t creation; uint16_t flags; uint16_t smallBlock; };
    // The bits don't simply map one to one. 0x0800 and 0x4000 each bring the free list with them,
    // and 0x8000 sets no flag but a small-block size of 32. When 0x4000 is given as well, the
    // small blocks are dropped, so 0xC000 and 0xFFFF both end with size 0.
    const Case cases[] = {
        {"none", 0x0000, 0x00, 0},
        {"0x0100 changes nothing", 0x0100, 0x00, 0},
        {"0x0020 free list", 0x0020, SEG_FREELIST, 0},
        {"0x0080 adds free list", 0x0080, SEG_FREELIST, 0},
        {"0x0800 ordered", 0x0800, SEG_FREELIST | SEG_ORDERED, 0},
        {"0x4000 NOOVERHEAD", 0x4000, SEG_NOOVERHEAD | SEG_FREELIST, 0},
        {"0x2000 mode mark", 0x2000, SEG_MODEMARK, 0},
        {"0x1000 4-byte", 0x1000, SEG_GRAN4, 0},
        {"0x8000 small blocks", 0x8000, 0x00, 32},
        {"0x8000 | 0x4000", 0xC000, SEG_NOOVERHEAD | SEG_FREELIST, 0},
        {"0x0020 | 0x1000", 0x1020, SEG_FREELIST | SEG_GRAN4, 0},
        {"0x0020 | 0x0800", 0x0820, SEG_FREELIST | SEG_ORDERED, 0},
        {"0x8000 | 0x1000 | 0x2000", 0xB000, SEG_GRAN4 | SEG_MODEMARK, 32},
        {"every bit", 0xFFFF, 0x1F, 0},
    };
    Instance mm;
    for (const Case &c : cases) {
        HeapHandle h = mm.CreateEx(c.name, c.creation, 2048, 0);
        ASSERT_NE(0u, h) << c.name;
        EXPECT_EQ(c.flags, Root(h)->flags) << c.name;
        EXPECT_EQ(c.smallBlock, Root(h)->smallBlockSize) << c.name;
        EXPECT_EQ(2048u, Root(h)->size) << c.name;
        EXPECT_EQ(4096u, Root(h)->growthSize) << c.name << ": growth 0 means 4096";
        EXPECT_EQ(32768u, Root(h)->dedicatedThreshold) << c.name;
        EXPECT_EQ(SIG_HEAP_ROOT, Root(h)->signature) << c.name;
        EXPECT_EQ(BLK_FREE, HeaderAt(At(Root(h), 56))->type) << c.name;
        // The 64 bytes are the 56-byte segment header and the 8-byte header of the free block,
        // which leaves 1984 of the 2048. The flags must not change this, not even NOOVERHEAD.
        EXPECT_EQ(2048u - 64, HeaderAt(At(Root(h), 56))->size) << c.name;
    }
}

TEST(MemHeaps, HeapCreateIgnoresItsFlags) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("a root that holds blocks (a fast root holds none) and the figures that follow from it");
    Instance mm;
    for (uint32_t flags : {0u, 0x20u, 0x1000u, 0x4000u, 0x8000u, 0xFFFFFFFFu}) {
        // The slot is called directly because the flags have to be passed. Even with all bits set
        // the result must be the same plain heap: 4096 bytes, growth 4096, no flags and no small
        // blocks.
        HeapHandle h = mm.slots().HeapCreate(mm.mem(), "plain", flags);
        ASSERT_NE(0u, h) << "flags " << flags;
        EXPECT_EQ(0u, Root(h)->flags) << "flags " << flags;
        EXPECT_EQ(4096u, Root(h)->size) << "flags " << flags;
        EXPECT_EQ(4096u, Root(h)->growthSize) << "flags " << flags;
        EXPECT_EQ(0u, Root(h)->smallBlockSize) << "flags " << flags;
    }
}

// The initial size is first cut to 16 bits and then rounded up, with 1024 as the least. For
// example 0x11001 becomes 0x1001, which is 4097, and rounds to 8192. From 32769 on the next power
// would be 65536, which a 16-bit field can't hold, so the size is 65535. The growth size is cut
// the same way but not rounded, and 0 stands for 4096.
TEST(MemHeaps, InitialSizesRoundUpToAPowerOfTwoAndWrapAt16Bits) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("a root that holds blocks (a fast root holds none) and the figures that follow from it");
    // The inputs are 32 bits wide so that the table can hold values past 65535. The expected
    // results are 16 bits wide, like the sizes they are compared with.
    struct Case { const char *name; uint32_t initial; uint32_t growth; uint16_t size;
                  uint16_t growthSize; };
    const Case cases[] = {
        {"0", 0, 0, 1024, 4096},
        {"1", 1, 0, 1024, 4096},
        {"1024", 1024, 1024, 1024, 1024},
        {"1025", 1025, 0, 2048, 4096},
        {"4096", 4096, 0, 4096, 4096},
        {"4097", 4097, 0, 8192, 4096},
        {"32768", 32768, 0, 32768, 4096},
        {"32769", 32769, 0, 65535, 4096},
        {"65535", 65535, 0, 65535, 4096},
        {"65536 wraps to 0", 65536, 0, 1024, 4096},
        {"65537 wraps to 1", 65537, 0, 1024, 4096},
        {"0x11001 wraps to 4097", 0x11001, 0, 8192, 4096},
        {"growth 3000 kept as given", 1, 3000, 1024, 3000},
        {"growth 65536 wraps to 0", 1, 65536, 1024, 4096},
        {"growth 65535", 1, 65535, 1024, 65535},
    };
    Instance mm;
    for (const Case &c : cases) {
        HeapHandle h = CreateEx32(mm, c.name, 0, c.initial, c.growth);
        ASSERT_NE(0u, h) << c.name;
        const SegmentHeader *root = Root(h);
        EXPECT_EQ(c.size, root->size) << c.name;
        // The size is kept twice, in the segment header and in the descriptor, and the two must
        // agree.
        EXPECT_EQ(c.size, DescOf(root)->segmentSize) << c.name;
        EXPECT_EQ(c.growthSize, root->growthSize) << c.name;
        EXPECT_EQ(c.size - 64u, HeaderAt(At(root, 56))->size) << c.name;
        // The last byte of the segment belongs to it and can be written.
        Bytes(Addr(root))[c.size - 1] = 0x5A;
        // The offset size - 1 is the last one inside the segment. With a size of 65535 that is
        // offset 65534, so an ownership check that worked with whole pages or powers of two would
        // not be put to the test by a smaller offset.
        EXPECT_TRUE(mm.IsFrom(h, Bytes(Addr(root)) + c.size - 1)) << c.name;
    }
    // A 65535 root holds one free block of 65,471 bytes on a 64 KB region.
    HeapHandle big = CreateEx32(mm, nullptr, 0, 65535, 0);
    MEMORY_BASIC_INFORMATION info = {};
    ASSERT_NE(0u, VirtualQuery(Root(big), &info, sizeof info));
    // The system commits whole pages, so 65535 bytes take 16 pages of 4096. The byte past the
    // segment is accessible but not part of it, which is why the free block below is 65535 - 64
    // bytes and not 65472.
    EXPECT_EQ(65536u, info.RegionSize);
    EXPECT_EQ(65471u, HeaderAt(At(Root(big), 56))->size);
}

// Traces the first blocks of the internal heap by offset. Header at 56, name at 64 with 24 bytes,
// header at 88, name at 96 with 16 bytes, header at 112, free data from 120 on. A change to the
// length of either name, to the rounding or to the order of creation moves all the later figures.
TEST(MemHeaps, TheInstanceOwnsTheInternalHeapAndTheGeneralHeap) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("a root that holds blocks (a fast root holds none) and the figures that follow from it");
    Instance mm;
    const HeapHandle internal = mm.InternalHeap();
    const HeapHandle general = mm.GeneralHeap();
    ASSERT_NE(0u, internal);
    ASSERT_NE(0u, general);
    const SegmentHeader *i = Root(internal);
    const SegmentHeader *g = Root(general);

    // The internal heap holds its own name and then the general heap's.
    EXPECT_EQ(At(i, 64), i->name);
    EXPECT_STREQ("MM Internal Heap", reinterpret_cast<const char *>(i->name));
    EXPECT_EQ(BLK_USED, HeaderAt(At(i, 56))->type);
    EXPECT_EQ(24u, HeaderAt(At(i, 56))->size) << "17 bytes rounded to 24";
    // The link word of a used block holds the handle of its heap, whereas the lone free block of a
    // new heap has 0 there.
    EXPECT_EQ(internal, HeaderAt(At(i, 56))->link);
    EXPECT_EQ(At(i, 96), g->name);
    EXPECT_STREQ("General Heap", reinterpret_cast<const char *>(g->name));
    EXPECT_EQ(BLK_USED, HeaderAt(At(i, 88))->type);
    EXPECT_EQ(16u, HeaderAt(At(i, 88))->size) << "13 bytes rounded to 16";
    EXPECT_EQ(BLK_FREE, HeaderAt(At(i, 112))->type);
    // The rest of the segment after the two names: 4096 - 112 - 8 is 3976 bytes.
    EXPECT_EQ(4096u - 112 - 8, HeaderAt(At(i, 112))->size);
    EXPECT_EQ(2u, i->usedBlocks);
    EXPECT_EQ(0u, i->emptyOrdinary);

    // Both are plain HeapCreate heaps; the general heap holds nothing yet.
    for (const SegmentHeader *root : {i, g}) {
        EXPECT_EQ(SIG_HEAP_ROOT, root->signature);
        EXPECT_EQ(4096u, root->size);
        EXPECT_EQ(0u, root->flags);
        EXPECT_EQ(4096u, root->growthSize);
    }
    EXPECT_EQ(BLK_FREE, HeaderAt(At(g, 56))->type);
    EXPECT_EQ(4032u, HeaderAt(At(g, 56))->size);
    EXPECT_EQ(1u, g->emptyOrdinary);

    EXPECT_EQ(general, i->nextHeap) << "the chain starts at the internal heap";
    EXPECT_EQ(0u, g->nextHeap);

    // Heap arguments 0 and 1 are these two heaps.
    void *p0 = mm.Alloc(HEAP_GENERAL, 8);
    void *p1 = mm.Alloc(HEAP_INTERNAL, 8);
    // The general heap was empty, so its first block takes the data of the free block whose header
    // is at 56. In the internal heap the first free header is at 112, and the block is at 120.
    EXPECT_EQ(At(g, 64), Addr(p0));
    EXPECT_EQ(At(i, 120), Addr(p1));
    EXPECT_EQ(general, mm.FromBlk(p0));
    EXPECT_EQ(internal, mm.FromBlk(p1));
}

TEST(MemHeaps, HeapsAreChainedAndEnumeratedInCreationOrder) {
    Instance mm;
    HeapHandle first = mm.Create("first");
    HeapHandle nameless = mm.Create(nullptr);
    HeapHandle third = mm.CreateEx("third", MM_CREATE_NOOVERHEAD, 1024, 0);
    ASSERT_TRUE(first && nameless && third);

    struct Expected { HeapHandle heap; const char *name; };
    // Collects the chain by passing each returned heap back in as the previous one. The limit of
    // 64 rounds ends the loop if the chain ever ran in a circle, so the test would fail instead of
    // hanging. Only the low 16 bits of the answer count.
    auto enumerate = [&](HeapHandle start) {
        std::vector<Expected> seen;
        HeapEnumRec record = {};
        HeapHandle previous = start;
        for (int guard = 0; guard < 64 && (mm.slots().HeapEnum(mm.mem(), previous, &record) &
                                           0xFFFF) != 0; ++guard) {
            seen.push_back({record.heap, record.name});
            previous = record.heap;
        }
        return seen;
    };
    // A failed ASSERT leaves only this lambda, not the test, so the checks after it still run. The
    // size is compared first because the loop indexes both lists by the same number.
    auto check = [&](const char *what, HeapHandle start, std::vector<Expected> expected) {
        std::vector<Expected> seen = enumerate(start);
        ASSERT_EQ(expected.size(), seen.size()) << what;
        for (size_t k = 0; k < seen.size(); ++k) {
            EXPECT_EQ(expected[k].heap, seen[k].heap) << what << ", heap " << k;
            // A heap made without a name must give a null pointer in the record, not an empty
            // string.
            if (expected[k].name == nullptr)
                EXPECT_EQ(nullptr, seen[k].name) << what << ", heap " << k;
            else
                EXPECT_STREQ(expected[k].name, seen[k].name) << what << ", heap " << k;
        }
    };
    const HeapHandle i = mm.InternalHeap(), g = mm.GeneralHeap();
    check("from 0", 0, {{i, "MM Internal Heap"}, {g, "General Heap"}, {first, "first"},
                        {nameless, nullptr}, {third, "third"}});
    // A start of 1 means the beginning, like 0. It isn't taken as the internal heap to go on from,
    // or the internal heap would be missing from the list.
    check("from 1", 1, {{i, "MM Internal Heap"}, {g, "General Heap"}, {first, "first"},
                        {nameless, nullptr}, {third, "third"}});
    // Index 2 is the heap named first, after the internal and the general heap. Pointers are
    // compared here, not texts.
    EXPECT_EQ(reinterpret_cast<const char *>(Root(first)->name), enumerate(0)[2].name)
        << "the record names the heap's own copy";

    // At the end the answer is 0 and the record is left alone.
    HeapEnumRec record = {0x1234, reinterpret_cast<const char *>(0x5678)};
    // The record was filled with marker values before the call, so a write to either field at the
    // end of the chain would show below.
    EXPECT_EQ(0u, mm.slots().HeapEnum(mm.mem(), third, &record) & 0xFFFF);
    EXPECT_EQ(0x1234u, record.heap);
    EXPECT_EQ(reinterpret_cast<const char *>(0x5678), record.name);

    mm.Destroy(nameless);
    HeapHandle fourth = mm.Create("fourth");
    check("after a destroy and a new heap", 0,
          {{i, "MM Internal Heap"}, {g, "General Heap"}, {first, "first"}, {third, "third"},
           {fourth, "fourth"}});
    // The nameless heap stood between these two, so its removal has to join them. The new heap
    // goes to the end and does not take the vacated place.
    EXPECT_EQ(third, Root(first)->nextHeap);
    EXPECT_EQ(fourth, Root(third)->nextHeap);
}

TEST(MemHeaps, NamesAreCopiedIntoTheInternalHeap) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("the addresses the roving scan and the free lists give in the root and its segments");
    Instance mm;
    char name[] = "copied";
    HeapHandle h = mm.Create(name);
    // Changes the caller's buffer after the creation. A heap that had kept the pointer would now
    // read as Xopied.
    name[0] = 'X';
    const char *stored = reinterpret_cast<const char *>(Root(h)->name);
    ASSERT_NE(nullptr, stored);
    EXPECT_NE(static_cast<const char *>(name), stored);
    EXPECT_STREQ("copied", stored);
    EXPECT_TRUE(mm.IsFrom(HEAP_INTERNAL, stored));
    EXPECT_FALSE(mm.IsFrom(h, stored)) << "a heap's name is not in the heap itself";
    EXPECT_EQ(BLK_USED, HeaderOf(stored)->type);
    EXPECT_EQ(8u, HeaderOf(stored)->size) << "7 bytes rounded to 8";
    // The name takes a block from the internal heap, so a named heap still starts without a used
    // block of its own.
    EXPECT_EQ(0u, Root(h)->usedBlocks);

    std::string longName(300, 'n');
    HeapHandle lh = mm.Create(longName.c_str());
    EXPECT_EQ(longName, reinterpret_cast<const char *>(Root(lh)->name));
    // 300 characters and the closing zero are 301 bytes, rounded up to the next multiple of 8.
    EXPECT_EQ(304u, HeaderOf(reinterpret_cast<void *>(Root(lh)->name))->size);

    HeapHandle none = mm.Create(nullptr);
    EXPECT_EQ(0u, Root(none)->name);

    // Destroying a heap gives its name block back.
    mm.Destroy(h);
    // The header can still be read after the destroy because the name block lies in the internal
    // heap's memory, which stays committed.
    EXPECT_EQ(BLK_FREE, HeaderOf(stored)->type);
}

TEST(MemHeaps, EverySegmentButTheRootIsSignedHsEgAndTakesTheHeapFlags) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("segment sizes and which segment serves a request");
    Instance mm;
    struct Case { const char *name; uint16_t creation; uint16_t flags; };
    const Case cases[] = {
        {"4-byte with mode mark", MM_CREATE_GRAN4 | MM_CREATE_MODEMARK, SEG_GRAN4 | SEG_MODEMARK},
        {"ordered 4-byte", MM_CREATE_ORDERED | MM_CREATE_GRAN4,
         SEG_FREELIST | SEG_ORDERED | SEG_GRAN4},
        {"NOOVERHEAD", MM_CREATE_NOOVERHEAD, SEG_NOOVERHEAD | SEG_FREELIST},
    };
    for (const Case &c : cases) {
        // A root of 1024 bytes has at most 960 for its first block, so the request for 2000 below
        // can't fit and forces a second segment.
        HeapHandle h = mm.CreateEx(c.name, c.creation, 1024, 1024);
        ASSERT_NE(0u, h) << c.name;
        // Param answers with the old value, 0, while it sets the new one. The level has to be set
        // before the second segment exists, so that the check on it further down shows a new
        // segment taking over the level of its heap.
        EXPECT_EQ(0u, mm.Param(MMPARAM_CHECK_LEVEL, 1, MMPARAM_HEAP, h)) << c.name;
        void *p = mm.Alloc(h, 2000);  // more than the root holds
        ASSERT_NE(nullptr, p) << c.name;
        std::vector<SegmentHeader *> list = Ordinary(h);
        ASSERT_EQ(2u, list.size()) << c.name;
        // The list starts with the root, and the segment made for the request follows it.
        const SegmentHeader *s = list[1];
        EXPECT_NE(Root(h), s) << c.name;
        EXPECT_EQ(0, std::memcmp(s, "HsEg", 4)) << c.name;
        EXPECT_EQ(0, std::memcmp(Root(h), "HeAp", 4)) << c.name;
        EXPECT_EQ(h, s->heap) << c.name;
        EXPECT_EQ(Addr(s), DescOf(s)->base) << c.name;
        // The growth size of 1024 is too small for this request. 2000 bytes and the 56-byte
        // segment header make 2056, just over 2048, and the segment comes out at 4096.
        EXPECT_EQ(4096u, s->size) << c.name;
        EXPECT_EQ(4096u, DescOf(s)->segmentSize) << c.name;
        EXPECT_EQ(c.flags, s->flags) << c.name;
        EXPECT_EQ(1u, s->checkLevel) << c.name << ": the heap's level";
        EXPECT_EQ(1u, s->usedBlocks) << c.name;
        // Root-only fields are zero here.
        EXPECT_EQ(0u, s->largeBlocks) << c.name;
        EXPECT_EQ(0u, s->name) << c.name;
        EXPECT_EQ(0u, s->nextHeap) << c.name;
        EXPECT_EQ(0u, s->ordinarySegs) << c.name;
        EXPECT_EQ(0u, s->smallBlockSegs) << c.name;
        EXPECT_EQ(0u, s->emptyOrdinary) << c.name;
        EXPECT_EQ(0u, s->emptySmallBlock) << c.name;
        EXPECT_EQ(0u, s->reserved) << c.name;
        EXPECT_EQ(0u, s->dedicatedThreshold) << c.name;
        EXPECT_EQ(0u, s->growthSize) << c.name;
        EXPECT_EQ(0u, s->smallBlockSize) << c.name;
        mm.Param(MMPARAM_CHECK_LEVEL, 0, MMPARAM_HEAP, h);
    }
}

// A descriptor page is 4096 bytes: a 4-byte link word and 341 descriptors of 12 bytes, since 4 +
// 341 * 12 is exactly 4096. The internal heap's root takes offset 4, the general heap's root
// offset 16, and the heaps made here go on from offset 28.
TEST(MemHeaps, DescriptorsComeFromPagesOf341) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("segment sizes and which segment serves a request");
    Instance mm;
    const uint32_t page = Root(mm.InternalHeap())->descriptor - 4;
    ASSERT_EQ(0u, page & 0xFFFu) << "the first descriptor follows the page's link word";
    EXPECT_EQ(page + 16, Root(mm.GeneralHeap())->descriptor);

    // 339 more heaps use up the first page, in address order.
    std::vector<HeapHandle> heaps;
    // Two descriptors are already in use, so 339 more fill the page. The last one, for k = 338, is
    // at 28 + 12 * 338 = 4084 and ends at 4096.
    for (uint32_t k = 0; k < 339; ++k) {
        // An initial size of 1 gives the smallest root, 1024 bytes, and each heap takes one
        // descriptor because nothing is allocated in it.
        HeapHandle h = mm.CreateEx(nullptr, 0, 1, 0);
        ASSERT_NE(0u, h) << "heap " << k;
        ASSERT_EQ(page + 28 + 12 * k, Root(h)->descriptor) << "heap " << k;
        heaps.push_back(h);
    }
    // The 342nd segment needs a second page.
    HeapHandle h342 = mm.CreateEx(nullptr, 0, 1, 0);
    HeapHandle h343 = mm.CreateEx(nullptr, 0, 1, 0);
    ASSERT_TRUE(h342 && h343);
    const uint32_t second = Root(h342)->descriptor - 4;
    EXPECT_EQ(0u, second & 0xFFFu);
    EXPECT_NE(page, second) << "a distinct 4 KB page";
    EXPECT_EQ(second + 16, Root(h343)->descriptor);
    EXPECT_TRUE(Committed(reinterpret_cast<void *>(second)));
    const SegmentDesc *d = DescOf(Root(h342));
    EXPECT_EQ(h342, d->base);
    EXPECT_EQ(0u, d->next);
    EXPECT_EQ(0xFFFFu, d->failedSize);
    EXPECT_EQ(1024u, d->segmentSize);

    std::set<uint32_t> pages;
    for (HeapHandle h : heaps) pages.insert(Root(h)->descriptor & ~0xFFFu);
    EXPECT_EQ(1u, pages.size()) << "the first 341 descriptors share one page";

    // A released descriptor is the next one handed out, whatever its page.
    SegmentDesc *freed = DescOf(Root(heaps[100]));
    mm.Destroy(heaps[100]);
    // A base of 0 marks a descriptor that belongs to no segment. It can be read after the destroy
    // because descriptors lie in their own pages, outside the heap's memory.
    EXPECT_EQ(0u, freed->base);
    HeapHandle again = mm.CreateEx(nullptr, 0, 1, 0);
    EXPECT_EQ(Addr(freed), Root(again)->descriptor);
    // With the released descriptor used up, the second page continues after its first two entries,
    // at offsets 4 and 16.
    EXPECT_EQ(second + 28, Root(mm.CreateEx(nullptr, 0, 1, 0))->descriptor)
        << "then the second page goes on in order";
    for (HeapHandle h : heaps)
        if (h != heaps[100]) mm.Destroy(h);
}

TEST(MemHeaps, HeapDestroyGivesBackEverySegmentLargeBlockAndDescriptor) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("the large region's header at its start (a fast large block starts 32 bytes into its reservation)");
    Instance mm;
    // Small blocks are switched on so that the heap gets both kinds of segment besides its large
    // blocks, and the destroy has to follow all three lists.
    HeapHandle h = mm.CreateEx("doomed", MM_CREATE_SMALLBLOCKS, 4096, 0);
    ASSERT_NE(0u, h);
    // 5000 bytes are more than the 4032 a root of 4096 can give, so this block gets a segment of
    // its own. The 10-byte block goes to a small-block segment, and the two requests above 64 KB
    // become large blocks.
    void *ordinary = mm.Alloc(h, 5000);
    void *small = mm.Alloc(h, 10);
    void *large1 = mm.Alloc(h, 70000);
    void *large2 = mm.Alloc(h, 100000);
    void *used = mm.Alloc(h, 100);
    ASSERT_TRUE(ordinary && small && large1 && large2 && used);
    const char *name = reinterpret_cast<const char *>(Root(h)->name);
    // These pointers and the descriptors must be fetched before the destroy. Afterwards the
    // headers they are found through belong to released memory, and reading them would fault.
    SegmentHeader *root = Root(h);
    SegmentHeader *s = SegmentOf(ordinary);
    SegmentHeader *sb = SegmentOf(small);
    ASSERT_NE(root, s);
    ASSERT_NE(root, sb);
    SegmentDesc *descriptors[] = {DescOf(root), DescOf(s), DescOf(sb)};

    mm.Destroy(h);  // with used blocks still in it
    EXPECT_TRUE(Released(root)) << "root";
    EXPECT_TRUE(Released(s)) << "ordinary segment";
    EXPECT_TRUE(Released(sb)) << "small-block segment";
    EXPECT_TRUE(Released(LargeHeaderOf(large1))) << "large block 1";
    EXPECT_TRUE(Released(LargeHeaderOf(large2))) << "large block 2";
    // A cleared base is what shows that the descriptor was given back, since its page stays in
    // place for the other heaps.
    for (SegmentDesc *d : descriptors) EXPECT_EQ(0u, d->base);
    EXPECT_EQ(BLK_FREE, HeaderOf(name)->type) << "the name block";
    EXPECT_EQ(0u, Root(mm.GeneralHeap())->nextHeap) << "unlinked from the chain";

    // The descriptors go back to the pool, newest released first.
    std::set<uint32_t> reused;
    // Each new heap takes one descriptor, so three heaps use up the three released ones. Both
    // sides are sets, so the comparison holds in whatever order they are handed out.
    for (int k = 0; k < 3; ++k) reused.insert(Root(mm.CreateEx(nullptr, 0, 1, 0))->descriptor);
    std::set<uint32_t> expected;
    for (SegmentDesc *d : descriptors) expected.insert(Addr(d));
    EXPECT_EQ(expected, reused);
}

// A destroyed heap's memory belongs to the system again: destroying it a
// second time must not read it, and the heaps that live on stay as they are.
TEST(MemHeaps, DestroyingAHeapTwiceChangesNothingTheSecondTime) {
    enum class Which { made, general, internal };
    struct Case { const char *name; Which which; };
    const Case cases[] = {
        {"a created heap", Which::made},
        {"the general heap by its handle", Which::general},
        {"the internal heap by its handle", Which::internal},
    };
    for (const Case &c : cases) {
        // Each case gets a fresh instance, because the destroy of the general or internal heap
        // changes the instance for good.
        Instance mm;
        ErrorRecorder errors(mm);
        const HeapHandle made = mm.Create("made");
        // The handles are taken while the three heaps still exist, since the survivors and the
        // chain are compared with them after one has gone.
        const HeapHandle internal = mm.InternalHeap(), general = mm.GeneralHeap();
        const HeapHandle target = c.which == Which::made      ? made
                                  : c.which == Which::general ? general
                                                              : internal;
        // Filled in the order of creation, which is also the order of the chain, so the two lists
        // can be compared directly further down.
        std::vector<HeapHandle> survivors;
        for (HeapHandle h : {internal, general, made})
            if (h != target) survivors.push_back(h);

        mm.Destroy(target);
        ASSERT_TRUE(Released(Root(target))) << c.name;
        mm.Destroy(target);

        std::vector<HeapHandle> chain;
        HeapEnumRec record = {};
        // Walks the chain from its start. With the internal heap gone the first heap it gives must
        // be the general one, so the start of the chain has to move on too.
        for (HeapHandle previous = 0; mm.slots().HeapEnum(mm.mem(), previous, &record) & 0xFFFF;
             previous = record.heap)
            chain.push_back(record.heap);
        EXPECT_EQ(survivors, chain) << c.name;
        for (HeapHandle h : survivors) {
            void *block = mm.Alloc(h, 100);
            EXPECT_NE(nullptr, block) << c.name;
            EXPECT_EQ(h, mm.FromBlk(block)) << c.name;
        }
        EXPECT_TRUE(errors.reports().empty()) << c.name << "\n" << Describe(errors.reports());
    }
}

TEST(MemHeaps, DestroyingTheGeneralHeapLeavesTheOtherHeapsWorking) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("the addresses the roving scan and the free lists give in the root and its segments");
    Instance mm;
    ErrorRecorder errors(mm);
    HeapHandle h = mm.Create("survivor");
    const HeapHandle i = mm.InternalHeap(), g = mm.GeneralHeap();
    void *before = mm.Alloc(h, 100);
    ASSERT_NE(nullptr, before);

    mm.Destroy(HEAP_GENERAL);
    EXPECT_TRUE(Released(Root(g)));
    // Offset 88 is the header of the block that holds the general heap's name, right after the
    // 24-byte block of the internal heap's own name.
    EXPECT_EQ(BLK_FREE, HeaderAt(At(Root(i), 88))->type) << "its name block";
    EXPECT_EQ(h, Root(i)->nextHeap) << "unlinked from the chain";

    // Heap argument 0 names nothing now and is refused.
    EXPECT_EQ(nullptr, mm.Alloc(HEAP_GENERAL, 10));
    // Asked for once more with a size far above a segment's 65535 bytes, because a large block
    // doesn't come from a segment and the refusal must hold there as well.
    EXPECT_EQ(nullptr, mm.Alloc(HEAP_GENERAL, 100000));
    EXPECT_EQ(0u, mm.Info(HEAP_GENERAL, HEAPINFO_TOTAL_BYTES));
    EXPECT_EQ(0u, mm.Param(MMPARAM_CHECK_LEVEL, 0, MMPARAM_HEAP | MMPARAM_READ, HEAP_GENERAL));
    EXPECT_EQ(0u, mm.Param(MMPARAM_CHECK_LEVEL, 2, MMPARAM_HEAP, HEAP_GENERAL));
    EXPECT_FALSE(mm.IsFrom(HEAP_GENERAL, before));
    EXPECT_TRUE(Walk(mm, HEAP_GENERAL).empty());
    mm.Destroy(HEAP_GENERAL);  // nothing left to destroy

    void *after = mm.Alloc(h, 100);
    ASSERT_NE(nullptr, after);
    // 100 bytes are rounded up to the next multiple of 8.
    EXPECT_EQ(104u, mm.Size(after));
    void *internal = mm.Alloc(HEAP_INTERNAL, 10);
    ASSERT_NE(nullptr, internal);
    EXPECT_EQ(i, mm.FromBlk(internal));
    mm.Free(before);
    EXPECT_EQ(BLK_FREE, HeaderOf(before)->type);
    HeapHandle later = mm.Create("later");
    ASSERT_NE(0u, later);
    // The chain still grows at its end, although the general heap was taken out of its middle.
    EXPECT_EQ(later, Root(h)->nextHeap);
    EXPECT_TRUE(errors.reports().empty()) << Describe(errors.reports());
}

// Service objects live in the internal heap: destroying it under them would
// free every one of them. It is refused with a report while it holds a
// block other than the heap names, and goes as before once it holds only
// those.
TEST(MemHeaps, TheInternalHeapIsNotDestroyedWhileItHoldsObjects) {
    // Starting this service also brings up the memory service, whose pointer is fetched next, and
    // puts the service's objects into the internal heap.
    ASSERT_NE(nullptr, ORVServiceInit(ORV_ID_SAM));
    void *mem = ORVServiceGetPtr(ORV_ID_MEM);
    ASSERT_NE(nullptr, mem);
    // The log is shared by the whole process, so it is emptied before the procedure that fills it
    // is installed, and again after each round of the loop below.
    ReportLog().clear();
    ORVMMSetErrorProc(nullptr, &RecordReport);
    HeapEnumRec first = {};
    // The first heap of an enumeration from 0 is the internal heap, which gives its real handle
    // here.
    ASSERT_EQ(1u, ORVMMHeapEnum(nullptr, 0, &first) & 0xFFFF);
    const HeapHandle internal = first.heap;

    // The heap can be named by the fixed argument or by its real handle, and both must be refused.
    // A check on only one of them would let the other through.
    for (HeapHandle argument : {HEAP_INTERNAL, internal}) {
        ORVMMHeapDestroy(nullptr, argument);
        ASSERT_EQ(1u, ReportLog().size()) << Describe(ReportLog());
        EXPECT_EQ("The internal heap holds objects. Unable to destroy.", ReportLog()[0].message);
        EXPECT_EQ(internal, ReportLog()[0].heap);
        // The report is about the heap as a whole, so it names no block.
        EXPECT_EQ(0u, ReportLog()[0].block);
        ReportLog().clear();
        EXPECT_TRUE(Committed(Root(internal)));
        HeapEnumRec record = {};
        ORVMMHeapEnum(nullptr, 0, &record);
        EXPECT_EQ(internal, record.heap) << "heap 1 is still the internal heap";
        EXPECT_STREQ("MM Internal Heap", record.name);
    }
    // The assertion service still works on the objects it keeps there.
    void *block = ORVSAMBlkAlloc(nullptr, HEAP_GENERAL, 40, 0);
    ASSERT_NE(nullptr, block);
    ORVSAMBlkFree(nullptr, block);
    ORVMMSetErrorProc(nullptr, nullptr);
    // The assertion service is ended before the memory service because its objects live in the
    // memory service's internal heap. After both are gone no context may be left.
    ORVServiceTerm(ORV_ID_SAM);
    ORVServiceTerm(ORV_ID_MEM);
    EXPECT_EQ(nullptr, ORVServiceGetContext());

    // An instance whose internal heap holds one block of a caller.
    Instance mm;
    ErrorRecorder errors(mm);
    const HeapHandle own = mm.InternalHeap();
    void *object = mm.Alloc(HEAP_INTERNAL, 24);
    ASSERT_NE(nullptr, object);
    mm.Destroy(HEAP_INTERNAL);
    EXPECT_EQ(1u, errors.reports().size()) << Describe(errors.reports());
    EXPECT_EQ(own, mm.InternalHeap());
    EXPECT_EQ(BLK_USED, HeaderOf(object)->type);
    mm.Free(object);
    // Drops the report of the refused destroy, so that the check at the end speaks only for the
    // second one, which must succeed without a word.
    errors.clear();
    mm.Destroy(HEAP_INTERNAL);
    EXPECT_TRUE(Released(Root(own))) << "only the names were left";
    EXPECT_TRUE(errors.reports().empty()) << Describe(errors.reports());
}

// A destroyed heap's handle names memory the system has taken back: every
// operation that takes a heap must refuse it without reading it, and the
// heaps that live on stay as they were.
TEST(MemHeaps, EveryOperationRefusesTheHandleOfADestroyedHeap) {
    // One plain heap, since 0x0100 sets no flag, one with free lists and one with NOOVERHEAD, so
    // that the refusal is tested for differently built heaps.
    const uint16_t kinds[] = {0x0100, MM_CREATE_FREELIST, MM_CREATE_NOOVERHEAD};
    for (uint16_t flags : kinds) {
        Instance mm;
        ErrorRecorder errors(mm);
        const HeapHandle survivor = mm.Create("survivor");
        void *kept = mm.Alloc(survivor, 100);
        ASSERT_NE(nullptr, kept);
        const HeapHandle dead = mm.CreateEx("dead", flags, 4096, 4096);
        ASSERT_NE(0u, dead);
        void *block = mm.Alloc(dead, 40);
        ASSERT_NE(nullptr, block);
        mm.Destroy(dead);
        ASSERT_TRUE(Released(Root(dead))) << flags;

        // Seven marks and a closing zero fill the buffer. A refused query must leave it untouched,
        // not even writing an empty name.
        char buffer[8] = "xxxxxxx";
        EXPECT_EQ(nullptr, mm.Alloc(dead, 10)) << flags;
        EXPECT_EQ(nullptr, mm.Alloc(dead, 100000)) << flags;
        // This call gives no result to check. What counts is that it neither faults on the
        // released memory nor leaves a report, which the last line of the loop looks at.
        mm.FreeEx(dead, block, 40);
        EXPECT_EQ(nullptr, mm.ResizeEx(dead, block, 80, 40)) << flags;
        EXPECT_EQ(0u, mm.Info(dead, HEAPINFO_USED_BYTES)) << flags;
        EXPECT_EQ(0u, mm.Info(dead, HEAPINFO_NAME, buffer, sizeof buffer)) << flags;
        EXPECT_STREQ("xxxxxxx", buffer) << flags;
        EXPECT_TRUE(Walk(mm, dead).empty()) << flags;
        EXPECT_FALSE(mm.IsFrom(dead, block)) << flags;
        EXPECT_EQ(0u, mm.Param(MMPARAM_CHECK_LEVEL, 0, MMPARAM_HEAP | MMPARAM_READ, dead));
        EXPECT_EQ(0u, mm.Param(MMPARAM_CHECK_LEVEL, 2, MMPARAM_HEAP, dead)) << flags;
        // The 7 is a marker that must survive, since a refused enumeration has no heap to put in
        // the record.
        HeapEnumRec record = {7, nullptr};
        EXPECT_EQ(0u, mm.slots().HeapEnum(mm.mem(), dead, &record) & 0xFFFF) << flags;
        EXPECT_EQ(7u, record.heap) << flags;
        mm.Destroy(dead);

        // An address that was never a heap is refused alike.
        void *stranger = VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS);
        ASSERT_NE(nullptr, stranger);
        // The address is reserved without access, so looking for a heap signature there would
        // fault. The refusal has to come from what the instance itself knows about its heaps.
        EXPECT_EQ(nullptr, mm.Alloc(Addr(stranger), 10)) << flags;
        EXPECT_EQ(0u, mm.Info(Addr(stranger), HEAPINFO_TOTAL_BYTES)) << flags;
        VirtualFree(stranger, 0, MEM_RELEASE);

        EXPECT_EQ(survivor, mm.FromBlk(kept)) << flags;
        // The kept block of 100 bytes counts as 104, without its header. The calls on the dead
        // heap must not have changed the survivor's figures.
        EXPECT_EQ(104u, mm.Info(survivor, HEAPINFO_USED_BYTES)) << flags;
        EXPECT_NE(nullptr, mm.Alloc(survivor, 10)) << flags;
        EXPECT_TRUE(errors.reports().empty()) << flags << "\n" << Describe(errors.reports());
    }
}

// With the chain's two heaps gone, a new heap is in no chain; it is still
// a heap of the instance and works.
TEST(MemHeaps, AHeapMadeAfterBothOwnHeapsWentStillWorks) {
    Instance mm;
    ErrorRecorder errors(mm);
    // The general heap goes first, while the internal heap, which holds its name block, is still
    // there. That leaves the internal heap with nothing but names, so it can be destroyed too.
    mm.Destroy(HEAP_GENERAL);
    mm.Destroy(HEAP_INTERNAL);
    const HeapHandle orphan = mm.Create("orphan");
    ASSERT_NE(0u, orphan);
    void *block = mm.Alloc(orphan, 24);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(orphan, mm.FromBlk(block));
    // With no internal heap to keep it, the name becomes a used block of the heap itself: orphan
    // with its closing zero is 7 bytes, rounded to 8, next to the caller's 24. Block headers are
    // not counted.
    EXPECT_EQ(24u + 8, mm.Info(orphan, HEAPINFO_USED_BYTES)) << "its name lives in itself";
    EXPECT_TRUE(mm.IsFrom(orphan, block));
    mm.Free(block);
    mm.Destroy(orphan);
    EXPECT_TRUE(Released(Root(orphan)));
    EXPECT_TRUE(errors.reports().empty()) << Describe(errors.reports());
}
