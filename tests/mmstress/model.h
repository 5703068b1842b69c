// A seeded model test of one heap: long runs of allocations, frees and
// resizes over every size range, checked against a shadow record of every
// live block, optionally under a Woof procedure that refuses every Nth
// allocation or growth.
#pragma once

#include <cstdint>
#include <string>

namespace mmstress {

struct HeapKind {
    const char *name;
    uint16_t creation;        // HeapCreateEx flags
    uint16_t checkLevel = 3;  // the heap's check level for the run
    uint16_t reserve = 0;     // heap parameter 4: released regions kept
    uint16_t budget = 0;      // parameter 8: the instance's reserve budget, KB
    uint16_t age = 0;         // parameter 9: the instance's reserve age limit, ms
    uint16_t guard = 0;       // heap parameter 5: the guard mode
    uint16_t guardEvery = 1000;  // heap parameter 6: N of the sampled mode
};

struct RunOptions {
    uint32_t operations;
    uint32_t seed;        // the base seed the failure message names
    uint32_t stream;      // mixed into the seed: one stream per test
    uint32_t refuseEvery; // 0: no Woof procedure; N: the counting one (N, N)
};

// The options for one test: ZVS_STRESS_OPS overrides the number of
// operations, ZVS_STRESS_SEED the base seed.
RunOptions OptionsFromEnvironment(uint32_t defaultOperations, uint32_t stream,
                                  uint32_t refuseEvery);

// Runs the model on a fresh instance; returns "" or what went wrong, with
// the seed and the step.
std::string RunModel(const HeapKind &kind, const RunOptions &options);

}  // namespace mmstress
