// The CI run of the chaos host: the kept seeds (each one found a fault once,
// fixed since) and a fixed range of seeds, every sequence in a child
// process of its own so that the library's process-wide state starts fresh
// and a crash ends only that child.
#include "seeds.h"

#include "support/child_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

struct KeptSeed {
    uint64_t seed;
    uint32_t ops;
    const char *found;  // what it found before its fix
};

// Each was run against the library before its fault's fix and found it at
// the step named. A seed draws from the call table as it is: a change to
// the table draws other sequences, so every fault also has a small test of
// its own beside its service's tests.
const KeptSeed kKeptSeeds[] = {
    {8, 400, "step 53: an instance ended with DeleteByPtr at count 0 kept its block"},
    {2, 400, "step 199: a cancel whose completion queues again never returned"},
    {3, 400, "step 278: a module's code was unloaded under its service entered by name"},
    {15, 400, "final unwind: key lists outlived the last keystroke service"},
    {11, 400, "step 41: a module whose entry raised stayed loaded"},
    {10, 400, "step 371: ORVIPCShell with a null command line faulted in Wine's CreateProcessA"},
};

}  // namespace

void RunSeedInChild(uint64_t seed, uint32_t ops, const char *why) {
    char text[32];
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(seed));
    SetEnvironmentVariableA("ZVS_CHAOS_SEED", text);
    std::snprintf(text, sizeof text, "%u", ops);
    SetEnvironmentVariableA("ZVS_CHAOS_OPS", text);
    const zvstest::ProgramRun run =
        zvstest::RunProgram("\"" + zvstest::BesideThisProgram("test_chaos.exe") + "\"", "", 120000);
    SetEnvironmentVariableA("ZVS_CHAOS_SEED", nullptr);
    SetEnvironmentVariableA("ZVS_CHAOS_OPS", nullptr);
    EXPECT_TRUE(run.started && run.finished && run.status == 0)
        << "seed " << seed << " (" << why << "), " << ops << " steps: " << run.failure << "\n"
        << run.out << run.err;
}

TEST(Chaos, KeptSeedsFindNothing) {
    for (const KeptSeed &kept : kKeptSeeds) RunSeedInChild(kept.seed, kept.ops, kept.found);
}

// Seeds 1000 to 1011, 400 steps each: the count CI can afford.
TEST(Chaos, SeedRangeFindsNothing) {
    for (uint64_t seed = 1000; seed < 1012; ++seed) RunSeedInChild(seed, 400, "range");
}
