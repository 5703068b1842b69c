// Every heap kind at check level 3 (and some at level 0, with a reserve or
// with guard pages) under a long seeded run of allocations, frees and
// resizes, checked against the shadow after every batch.
#include "mmstress/kinds.h"

#include <gtest/gtest.h>

using namespace mmstress;

namespace {

void RunStress(const HeapKind &kind, uint32_t stream, uint32_t operations = kDefaultOperations) {
    const RunOptions options = OptionsFromEnvironment(operations, stream, 0);
    std::printf("stress %s: seed 0x%08x stream %u, %u operations\n", kind.name, options.seed,
                options.stream, options.operations);
    const std::string failure = RunModel(kind, options);
    EXPECT_EQ("", failure) << kind.name;
}

}  // namespace

TEST(MemStress, RovingScan8ByteHeap) { RunStress(kRoving8, 1); }
TEST(MemStress, RovingScan4ByteHeap) { RunStress(kRoving4, 2); }
TEST(MemStress, FreeListHeap) { RunStress(kFreeList, 3); }
TEST(MemStress, AddressOrderedFreeListHeap) { RunStress(kOrdered, 4); }
TEST(MemStress, NoOverheadHeapThroughTheCallersSize) { RunStress(kNoOverhead, 5); }
TEST(MemStress, AddressOrderedNoOverheadHeap) { RunStress(kNoOverheadOrdered, 8); }
TEST(MemStress, SmallBlockHeap) { RunStress(kSmallBlock, 6); }
TEST(MemStress, ModeMarkedHeap) { RunStress(kModeMarked, 7); }
TEST(MemStress, FreeListHeapAtLevelZero) { RunStress(kFreeListLevel0, 9); }
TEST(MemStress, AddressOrderedFreeListHeapAtLevelZero) { RunStress(kOrderedLevel0, 10); }
TEST(MemStress, NoOverheadHeapAtLevelZero) { RunStress(kNoOverheadLevel0, 11); }
TEST(MemStress, RovingScanHeapWithAReserve) { RunStress(kRovingReserve, 12); }
TEST(MemStress, FreeListHeapAtLevelZeroWithAReserve) { RunStress(kFreeListReserve, 13); }
TEST(MemStress, RovingScanHeapWithAReserveBudget) { RunStress(kRovingBudget, 14); }
TEST(MemStress, SmallBlockHeapWithAReserveBudgetAndAge) { RunStress(kSmallBlockBudget, 15); }
TEST(MemStress, AddressOrderedHeapWithAReserveBudgetAndCount) { RunStress(kOrderedBudget, 16); }

// With guard pages on: every block guarded after or before it, or a sample
// of them; every check of the model holds and nothing is reported.
TEST(MemStressGuarded, RovingScanHeapGuardedAfterEveryBlock) {
    RunStress(kRovingGuardedAfter, 21, kGuardedOperations);
}
TEST(MemStressGuarded, FreeListHeapGuardedBeforeEveryBlock) {
    RunStress(kFreeListGuardedBefore, 22, kGuardedOperations);
}
TEST(MemStressGuarded, SmallBlockHeapGuardedAfterEveryBlock) {
    RunStress(kSmallBlockGuardedAfter, 23, kGuardedOperations);
}
TEST(MemStressGuarded, AddressOrderedHeapSampled) {
    RunStress(kOrderedSampled, 24, kGuardedOperations);
}
TEST(MemStressGuarded, RovingScanHeapWithAReserveSampled) {
    RunStress(kRovingReserveSampled, 25, kGuardedOperations);
}
TEST(MemStressGuarded, NoOverheadHeapStaysUnguarded) {
    RunStress(kNoOverheadGuarded, 26, kGuardedOperations);
}
