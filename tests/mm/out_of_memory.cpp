// The system refusing memory: every request that needs a new region (a
// segment, a large block, a heap's root, an instance) answers null, reports
// nothing and leaves the heaps as they were. The refusal comes from a stand-
// in for VirtualAlloc in the library's import table.
#include "mm/mm_test.h"

#include "support/import_patch.h"

using namespace mmtest;

namespace {

// Regions of at least `fromBytes` are refused while the patch lives.
struct Refusal {
    // The bound is inclusive, and 0 refuses every request because no unsigned size is below it.
    uint32_t fromBytes;
    uint32_t refused;
};
// Shared with the replacement function, which has VirtualAlloc's own signature and so no room for
// a context argument. There is one limit and one count, so only one RefusedRegions can be in use
// at a time.
Refusal refusal;

// Must keep the exact signature and calling convention of VirtualAlloc, since callers reach it
// through an import entry meant for the original. The forwarding call below needs this file's own
// import left unpatched; otherwise it would call itself without end.
LPVOID WINAPI RefusingVirtualAlloc(LPVOID address, SIZE_T bytes, DWORD type, DWORD protect) {
    if (bytes >= refusal.fromBytes) {
        ++refusal.refused;
        return nullptr;
    }
    return VirtualAlloc(address, bytes, type, protect);
}

class RefusedRegions {
  public:
    explicit RefusedRegions(uint32_t fromBytes)
        : patch_("kernel32.dll", "VirtualAlloc", reinterpret_cast<void *>(&RefusingVirtualAlloc)) {
        // Limit and count are set together, so each object counts its refusals from 0 whatever an
        // earlier one left behind.
        refusal = {fromBytes, 0};
    }
    bool ok() const { return patch_.ok(); }
    uint32_t refused() const { return refusal.refused; }

  private:
    zvstest::ImportPatch patch_;
};

}  // namespace

TEST(MemOutOfMemory, ARefusedSegmentGivesNullAndLeavesTheHeapAsItWas) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("segment sizes and which segment serves a request");
    struct Case { const char *name; uint16_t flags; uint32_t fill, request; };
    // A fill of 3900 leaves at most 196 of the root's 4096 bytes, so a request of 3000 needs a new
    // region. The 40000 row needs no filler because the root could never hold it, and the
    // small-block row needs none because its first block already asks for a segment.
    const Case cases[] = {
        {"roving scan, a second segment", 0x0100, 3900, 3000},
        {"roving scan, a dedicated segment", 0x0100, 0, 40000},
        {"free list, a second segment", MM_CREATE_FREELIST, 3900, 3000},
        {"address-ordered, a second segment", MM_CREATE_ORDERED, 3900, 3000},
        {"small blocks, the first small-block segment", MM_CREATE_SMALLBLOCKS, 0, 1},
        {"no overhead, a second segment", MM_CREATE_NOOVERHEAD, 3900, 3000},
    };
    for (const Case &c : cases) {
        Instance mm;
        ErrorRecorder errors(mm);
        const HeapHandle h = mm.CreateEx(c.name, c.flags, 4096, 4096);
        ASSERT_NE(0u, h) << c.name;
        void *filler = c.fill ? mm.Alloc(h, c.fill) : nullptr;
        const uint32_t total = mm.Info(h, HEAPINFO_TOTAL_BYTES);
        const uint32_t used = mm.Info(h, HEAPINFO_USED_BYTES);
        // Block-by-block snapshot, taken with the totals, so that a block split or merged during a
        // failed search would show even where the byte counts agree.
        const std::vector<Walked> before = Walk(mm, h);
        {
            // The limit lies below the 4096-byte segments used here, so any new segment is
            // refused. The inner scope ends the refusal before the heap is examined and the
            // request repeated.
            RefusedRegions refused(1024);
            ASSERT_TRUE(refused.ok());
            EXPECT_EQ(nullptr, mm.Alloc(h, c.request)) << c.name;
            EXPECT_EQ(nullptr, mm.Alloc(h, c.request, MM_ZERO_FILL)) << c.name;
            // Two calls and two refusals: a failed request is not tried again with a smaller
            // region.
            EXPECT_EQ(2u, refused.refused()) << c.name << ": one region asked for each time";
        }
        EXPECT_EQ(total, mm.Info(h, HEAPINFO_TOTAL_BYTES)) << c.name;
        EXPECT_EQ(used, mm.Info(h, HEAPINFO_USED_BYTES)) << c.name;
        EXPECT_EQ(before, Walk(mm, h)) << c.name;
        // Only the root may be listed; a segment linked in before its memory was obtained would be
        // counted here.
        EXPECT_EQ(1u, Ordinary(h).size()) << c.name;
        EXPECT_TRUE(SmallBlock(h).empty()) << c.name;
        EXPECT_TRUE(errors.reports().empty()) << c.name << "\n" << Describe(errors.reports());

        // Memory back: the same request is served by a new segment.
        void *block = mm.Alloc(h, c.request);
        EXPECT_NE(nullptr, block) << c.name;
        // The total must grow, which proves that the block came from a new region and not from
        // space the root had all along.
        EXPECT_GT(mm.Info(h, HEAPINFO_TOTAL_BYTES), total) << c.name;
        (void)filler;
    }
}

TEST(MemOutOfMemory, ARefusedLargeRegionGivesNullAndKeepsTheBlockBeingResized) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("the large region's header at its start (a fast large block starts 32 bytes into its reservation)");
    Instance mm;
    ErrorRecorder errors(mm);
    const HeapHandle h = mm.Create("large");
    void *small = mm.Alloc(h, 100);
    void *large = mm.Alloc(h, 70000);
    ASSERT_TRUE(small && large);
    FillSeq(small, 100, 3);
    FillSeq(large, 70000, 5);
    const uint32_t total = mm.Info(h, HEAPINFO_TOTAL_BYTES);
    {
        // The bound of 65537 lets segment requests through and stops only large blocks. The
        // smallest request below, 65537 bytes, just reaches it.
        RefusedRegions refused(65536 + 1);  // no segment is this large
        ASSERT_TRUE(refused.ok());
        EXPECT_EQ(nullptr, mm.Alloc(h, 100000));
        EXPECT_EQ(nullptr, mm.Alloc(HEAP_GENERAL, 65537));
        // A resize that has to move needs the new region before it gives up the old block, so a
        // refusal must leave the old pointer valid with its contents.
        EXPECT_EQ(nullptr, mm.Resize(small, 100000)) << "small to large";
        EXPECT_EQ(nullptr, mm.Resize(large, 200000)) << "large to larger";
        // One refusal for each of the four calls, so neither resize was answered in place.
        EXPECT_EQ(4u, refused.refused());
    }
    // The 100 requested bytes were rounded up to 104 when the block was made; the large block
    // further down keeps its exact 70000.
    EXPECT_EQ(104u, mm.Size(small));
    EXPECT_TRUE(HasSeq(small, 100, 3));
    EXPECT_EQ(70000u, mm.Size(large));
    EXPECT_TRUE(HasSeq(large, 70000, 5));
    // The root holds the head of the large-block list. With this block at the head and no
    // successor, none of the refused regions left an entry.
    EXPECT_EQ(Addr(LargeHeaderOf(large)), Root(h)->largeBlocks) << "still the only large block";
    EXPECT_EQ(0u, LargeHeaderOf(large)->next);
    EXPECT_EQ(total, mm.Info(h, HEAPINFO_TOTAL_BYTES));
    EXPECT_TRUE(errors.reports().empty()) << Describe(errors.reports());
    EXPECT_NE(nullptr, mm.Resize(large, 200000)) << "memory back";
}

TEST(MemOutOfMemory, NoHeapAndNoInstanceWithoutMemory) {
    Instance mm;
    ErrorRecorder errors(mm);
    const HeapHandle general = mm.GeneralHeap();
    {
        RefusedRegions refused(0);
        ASSERT_TRUE(refused.ok());
        EXPECT_EQ(0u, mm.Create("refused"));
        EXPECT_EQ(0u, mm.CreateEx("refused", MM_CREATE_FREELIST, 1024, 0));
        EXPECT_EQ(0u, MEM_MessageProc(MsgCreateInstance, 0, 0)) << "message 2 answers 0";
        // A lower bound only: each of the three calls must be refused at least once, but how many
        // regions one of them asks for is not fixed here.
        EXPECT_GE(refused.refused(), 3u);
    }
    EXPECT_EQ(0u, Root(general)->nextHeap) << "nothing was chained";
    EXPECT_TRUE(errors.reports().empty()) << Describe(errors.reports());
    EXPECT_NE(0u, mm.Create("memory back"));
}
