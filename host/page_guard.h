// Whether a block sits against a guard page, judged from the address space
// alone: whatever put the guard there, it is a page inside the block's own
// reservation that may not be touched.
#pragma once

#include <cstdint>

namespace zvshost {

enum GuardSide : unsigned {
    kNotGuarded = 0,
    kGuardedAfter = 1,   // an overrun past the block's pages faults
    kGuardedBefore = 2,  // an underrun below them faults
};

// The sides of a block of `size` bytes at `block` (the caller's pointer)
// that a no-access or merely reserved page of the same reservation bounds
// right at the block: after, when the block ends within 8 bytes of its
// accessible pages' end; before, when its 8-byte header starts them. An
// ordinary large block is its own reservation, all of it accessible, and
// has no such side.
unsigned GuardSides(const void *block, uint32_t size);

// "after", "before", "after before", or "" when not guarded.
const char *GuardSideText(unsigned sides);

}  // namespace zvshost
