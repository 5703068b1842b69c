// The recording memory service of tests/support, through its own slots as
// a service under test calls them: what it records, what it refuses, and
// that the real instance behind it does the work.
#include <gtest/gtest.h>

#include <iterator>

#include "support/recording_mem.h"

using zvstest::MemOp;
using zvstest::RecordingMem;

TEST(RecordingMem, RecordsWhatItGivesForwardsTheRestAndRefusesOnDemand) {
    RecordingMem mem;
    ASSERT_TRUE(mem.ok());
    void *self = mem.object();
    const MemServiceSlots &slots = mem.slots();
    // The count starts at 0 here although the recorder itself holds a reference on the real
    // instance.
    EXPECT_EQ(1u, slots.AddRef(self));
    EXPECT_EQ(0u, slots.Release(self)) << "its own count: what the services on it hold";

    unsigned char *plain = static_cast<unsigned char *>(slots.BlkAlloc(self, HEAP_GENERAL, 10, 0));
    unsigned char *zeroed =
        static_cast<unsigned char *>(slots.BlkAlloc(self, HEAP_INTERNAL, 10, MM_ZERO_FILL));
    ASSERT_NE(nullptr, plain);
    ASSERT_NE(nullptr, zeroed);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(0xA5, plain[i]) << "byte " << i << ": no zero fill asked, none given";
        EXPECT_EQ(0, zeroed[i]) << "byte " << i;
    }
    EXPECT_TRUE(mem.BlockAt(zeroed)->zeroed);
    // Ten bytes were asked and the real block has 16, so the answer cannot come from the ledger,
    // which keeps the size asked.
    EXPECT_EQ(16u, slots.BlkSize(self, plain)) << "the real instance's block";
    EXPECT_EQ(1u, slots.IsFromHeap(self, HEAP_INTERNAL, zeroed) & 0xFFFF);

    // Marks the entry of plain as freed and adds one for moved, so plain must not be used from
    // here on.
    void *moved = slots.BlkResize(self, plain, 4000, 0);
    ASSERT_NE(nullptr, moved);
    mem.refuseResize = true;
    // The refusal leaves the entry of moved live, which the count of outstanding blocks below
    // relies on.
    EXPECT_EQ(nullptr, slots.BlkResize(self, moved, 8000, 0));
    mem.refuseResize = false;
    mem.refuseSize = 24;
    EXPECT_EQ(nullptr, slots.BlkAlloc(self, HEAP_GENERAL, 24, 0));
    mem.refuseSize = 0;
    mem.refuseAlloc = true;
    EXPECT_EQ(nullptr, slots.BlkAlloc(self, HEAP_GENERAL, 8, 0));
    mem.refuseAlloc = false;
    // Left are moved and zeroed; the refused allocations never entered the ledger.
    EXPECT_EQ(2u, mem.OutstandingBlocks());
    slots.BlkFree(self, moved);
    slots.BlkFree(self, zeroed);
    slots.BlkFree(self, zeroed);
    EXPECT_EQ(0u, mem.OutstandingBlocks());
    EXPECT_EQ(1u, mem.strayFrees()) << "the second free of the same block";

    const HeapHandle heap = slots.HeapCreateEx(self, "recorded", 0x20, 2048, 0);
    ASSERT_NE(0u, heap);
    // Not logged, so HeapCreateEx stays the last call, as the list and the check on back() below
    // need.
    slots.HeapDestroy(self, heap);

    // The whole log in order, so a recorded call added above needs its row here. answered stands
    // for a non-null result, which is false for BlkFree and also for HeapCreateEx, whose handle
    // goes into heap instead.
    struct Expected { MemOp op; uint32_t size; uint32_t flags; bool answered; };
    const Expected expected[] = {
        {MemOp::BlkAlloc, 10, 0, true},       {MemOp::BlkAlloc, 10, MM_ZERO_FILL, true},
        {MemOp::BlkResize, 4000, 0, true},    {MemOp::BlkResize, 8000, 0, false},
        {MemOp::BlkAlloc, 24, 0, false},      {MemOp::BlkAlloc, 8, 0, false},
        {MemOp::BlkFree, 0, 0, false},        {MemOp::BlkFree, 0, 0, false},
        {MemOp::BlkFree, 0, 0, false},        {MemOp::HeapCreateEx, 0, 0x20, false},
    };
    // Stops the test on a mismatch, since the loop below indexes the log by the length of the
    // list.
    ASSERT_EQ(std::size(expected), mem.calls().size());
    for (size_t i = 0; i < std::size(expected); ++i) {
        const zvstest::MemCall &call = mem.calls()[i];
        EXPECT_EQ(expected[i].op, call.op) << "call " << i;
        EXPECT_EQ(expected[i].size, call.size) << "call " << i;
        EXPECT_EQ(expected[i].flags, call.flags) << "call " << i;
        EXPECT_EQ(expected[i].answered, call.result != nullptr) << "call " << i;
    }
    EXPECT_EQ(heap, mem.calls().back().heap);
    // The refused resize counts too: one call was answered and one was not.
    EXPECT_EQ(2u, mem.CallsOf(MemOp::BlkResize).size());
    mem.ForgetCalls();
    EXPECT_TRUE(mem.calls().empty());
    EXPECT_EQ(3u, mem.blocks().size()) << "the ledger stays: two blocks and the moved one";
}
