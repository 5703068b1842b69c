// The chaos host under the double-byte pass (code page 932): the children
// inherit the locale, so texts, paths and key strings meet lead bytes.
#include "seeds.h"

#include <gtest/gtest.h>

// Seeds 1100 to 1107, 400 steps each.
TEST(ChaosDoubleByte, SeedRangeFindsNothing) {
    for (uint64_t seed = 1100; seed < 1108; ++seed) RunSeedInChild(seed, 400, "double-byte range");
}
