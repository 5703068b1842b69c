// The ctest side of the chaos host: one seeded sequence run as a child
// process of its own (ZVS_CHAOS_SEED / ZVS_CHAOS_OPS set for it), judged by
// its exit status; its output is shown when it found something.
#pragma once

#include <cstdint>

void RunSeedInChild(uint64_t seed, uint32_t ops, const char *why);
