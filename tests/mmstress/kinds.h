// The heap kinds the model runs on, one test each.
#pragma once

#include "mmstress/model.h"

#include <zvssn31.h>

namespace mmstress {

// About a million operations over all the tests of this program by default.
constexpr uint32_t kDefaultOperations = 70000;

inline const HeapKind kRoving8 = {"roving scan, 8-byte", 0};
inline const HeapKind kRoving4 = {"roving scan, 4-byte", MM_CREATE_GRAN4};
inline const HeapKind kFreeList = {"free list", MM_CREATE_FREELIST};
inline const HeapKind kOrdered = {"address-ordered free list", MM_CREATE_ORDERED};
inline const HeapKind kNoOverhead = {"NOOVERHEAD", MM_CREATE_NOOVERHEAD};
inline const HeapKind kNoOverheadOrdered = {"NOOVERHEAD, address-ordered",
                                            MM_CREATE_NOOVERHEAD | MM_CREATE_ORDERED};
inline const HeapKind kSmallBlock = {"small-block", MM_CREATE_SMALLBLOCKS};
inline const HeapKind kModeMarked = {"mode-marked", MM_CREATE_MODEMARK};
// At level 0 the allocator takes its shortcuts (the free-list bound); with a
// reserve its segments come back in kept regions.
inline const HeapKind kFreeListLevel0 = {"free list, level 0", MM_CREATE_FREELIST, 0};
inline const HeapKind kOrderedLevel0 = {"address-ordered, level 0", MM_CREATE_ORDERED, 0};
inline const HeapKind kNoOverheadLevel0 = {"NOOVERHEAD, level 0", MM_CREATE_NOOVERHEAD, 0};
inline const HeapKind kRovingReserve = {"roving scan, reserve 4", 0, 3, 4};
inline const HeapKind kFreeListReserve = {"free list, level 0, reserve 4", MM_CREATE_FREELIST,
                                          0, 4};
// The reserve's budget form, which keeps every heap's regions up to a byte
// budget (and with an age limit gives them back after a while).
inline const HeapKind kRovingBudget = {"roving scan, budget 256 KB", 0, 3, 0, 256};
inline const HeapKind kSmallBlockBudget = {"small-block, level 0, budget 64 KB, age 5 ms",
                                           MM_CREATE_SMALLBLOCKS, 0, 0, 64, 5};
inline const HeapKind kOrderedBudget = {"address-ordered, level 0, budget 1 MB and reserve 2",
                                        MM_CREATE_ORDERED, 0, 2, 1024};

// With guard pages: fewer operations, as every guarded block costs system
// calls of its own.
constexpr uint32_t kGuardedOperations = 20000;
inline const HeapKind kRovingGuardedAfter = {"roving scan, guarded after", 0, 3, 0, 0, 0,
                                             MM_GUARD_AFTER};
inline const HeapKind kFreeListGuardedBefore = {"free list, guarded before", MM_CREATE_FREELIST, 3,
                                                0, 0, 0, MM_GUARD_BEFORE};
inline const HeapKind kSmallBlockGuardedAfter = {"small-block, guarded after",
                                                 MM_CREATE_SMALLBLOCKS, 3, 0, 0, 0, MM_GUARD_AFTER};
inline const HeapKind kOrderedSampled = {"address-ordered, level 0, one in 4 guarded",
                                         MM_CREATE_ORDERED, 0, 0, 0, 0, MM_GUARD_SAMPLE, 4};
inline const HeapKind kRovingReserveSampled = {"roving scan, reserve 4, one in 2 guarded", 0, 2,
                                               4, 0, 0, MM_GUARD_SAMPLE, 2};
// Never guarded: its blocks have no header.
inline const HeapKind kNoOverheadGuarded = {"NOOVERHEAD, guard mode after", MM_CREATE_NOOVERHEAD,
                                            3, 0, 0, 0, MM_GUARD_AFTER};

}  // namespace mmstress
