// The same model with the built-in counting Woof procedure refusing every
// Nth allocation or growth: each refused operation returns null and leaves
// the heap as it was, and every check still holds.
#include "mmstress/kinds.h"

#include <gtest/gtest.h>

using namespace mmstress;

namespace {

void RunRefusing(const HeapKind &kind, uint32_t stream, uint32_t refuseEvery) {
    const RunOptions options = OptionsFromEnvironment(kDefaultOperations, stream, refuseEvery);
    std::printf("stress %s, refusing every %u: seed 0x%08x stream %u, %u operations\n",
                kind.name, refuseEvery, options.seed, options.stream, options.operations);
    const std::string failure = RunModel(kind, options);
    EXPECT_EQ("", failure) << kind.name << ", refusing every " << refuseEvery;
}

}  // namespace

TEST(MemFaultInjection, RovingScan8ByteHeap) { RunRefusing(kRoving8, 11, 7); }
TEST(MemFaultInjection, RovingScan4ByteHeap) { RunRefusing(kRoving4, 12, 3); }
TEST(MemFaultInjection, FreeListHeap) { RunRefusing(kFreeList, 13, 5); }
TEST(MemFaultInjection, AddressOrderedFreeListHeap) { RunRefusing(kOrdered, 14, 2); }
TEST(MemFaultInjection, NoOverheadHeapThroughTheCallersSize) { RunRefusing(kNoOverhead, 15, 4); }
TEST(MemFaultInjection, AddressOrderedNoOverheadHeap) { RunRefusing(kNoOverheadOrdered, 18, 5); }
TEST(MemFaultInjection, SmallBlockHeap) { RunRefusing(kSmallBlock, 16, 6); }
TEST(MemFaultInjection, ModeMarkedHeap) { RunRefusing(kModeMarked, 17, 11); }
