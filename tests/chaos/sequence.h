// One seeded sequence of the chaos host, and the seeds CI replays.
#pragma once

#include <cstdint>

namespace chaos {

// Runs `ops` drawn steps from the seed and gives everything back; false
// when something was found (host.finding says what, and where).
bool RunSequence(uint64_t seed, uint32_t ops);

// The step count of a sequence when ZVS_CHAOS_OPS is not set.
constexpr uint32_t kDefaultOps = 400;

}  // namespace chaos
