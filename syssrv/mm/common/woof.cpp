// The Woof procedure: a caller's veto on allocations and growth, and the
// built-in procedure that refuses by count.
#include "mm/mm.h"

namespace mm {

namespace {

// Shared by every instance and reset whenever the procedure is installed.
struct CountingState {
    uint32_t target;
    uint32_t period;
    uint32_t counter;
};
CountingState counting;

uint32_t ORVAPI CountingWoof(uint32_t operation, uint32_t first, uint32_t second,
                             uint32_t third) {
    (void)first;
    switch (operation) {
    case WOOF_INSTALL:  // (0, target, period)
        counting.target = second;
        counting.period = third;
        counting.counter = 0;
        return 1;
    case WOOF_ALLOC:
    case WOOF_GROW: {
        const uint32_t n = ++counting.counter;
        if (n < counting.target) return 1;
        if (n == counting.target) return 0;
        if (counting.period == 0) return 1;
        return (n - counting.target) % counting.period == 0 ? 0 : 1;
    }
    default:
        return 1;
    }
}

}  // namespace

bool WoofAllows(MemService *ms, uint32_t operation, uint32_t first, uint32_t second,
                uint32_t third) {
    if (ms->woofProc == nullptr) return true;
    return (ms->woofProc(operation, first, second, third) & 0xFFFF) != 0;
}

uint32_t SetWoofProc(MemService *ms, WoofProc proc, uint32_t first, uint32_t second) {
    uint32_t answer = 0;
    if (ms->woofProc != nullptr) {
        WoofProc old = ms->woofProc;
        ms->woofProc = nullptr;
        answer = old(WOOF_REMOVE, 0, 0, 0) & 0xFFFF;
    }
    if (proc == MM_WOOF_COUNTING) proc = CountingWoof;
    if (proc != nullptr) {
        answer = proc(WOOF_INSTALL, 0, first, second) & 0xFFFF;
        ms->woofProc = proc;
    }
    return answer;
}

}  // namespace mm
