// The service table: 32 positions, grown by 32 with every entry kept at its
// index, the lowest free position reused, freed when nothing is left in it.
// The entries are fake services put in with ORVServiceOverride.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/fake_service.h"

using namespace fwtest;

namespace {

// More than 32 and fewer than 64: entering all of them grows the table exactly once and leaves 24
// positions free.
constexpr unsigned kFakes = 40;

// Enters fakes[0..n) under T00, T01, ... in that order.
void EnterFakes(FakeService *fakes, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
        fakes[i] = MakeFake();
        // A failed ASSERT here returns from this helper only; the calling test goes on.
        ASSERT_EQ(nullptr, ORVServiceOverride(NumberedId('T', i), &fakes[i], 0)) << "T" << i;
    }
}

}  // namespace

TEST(ServiceTable, GrowsBy32PositionsKeepingEveryEntryAtItsIndex) {
    FakeService fakes[kFakes];
    EnterFakes(fakes, 32);
    // Read once and used through the growth below: the context record stays where it is, while its
    // table member is read afresh after the 33rd entry.
    const ServiceContext *ctx = ORVServiceGetContext();
    ASSERT_NE(nullptr, ctx);
    EXPECT_EQ(32u, ctx->capacity) << "32 entries fit the first table";

    ASSERT_EQ(nullptr, ORVServiceOverride(NumberedId('T', 32), &fakes[32], 0));
    EXPECT_EQ(64u, ctx->capacity) << "the 33rd entry grows the table";
    ASSERT_NE(nullptr, ctx->table);
    for (unsigned i = 0; i <= 32; ++i) {
        const ServiceEntry &entry = ctx->table[i];
        EXPECT_EQ(&fakes[i], entry.service) << "position " << i;
        EXPECT_EQ(NumberedId('T', i), entry.identifier) << "position " << i;
        char name[5];
        // The identifier's bytes in memory order are the name's characters, as the first character
        // is the low byte. Comparing 5 bytes also checks the terminator.
        std::memcpy(name, &entry.identifier, 4);
        name[4] = '\0';
        EXPECT_EQ(0, std::memcmp(entry.name, name, 5)) << "name at position " << i;
    }
    // The 31 added positions after the new entry must be zero in every byte, not just have a null
    // service.
    const ServiceEntry free = {};
    for (unsigned i = 33; i < 64; ++i)
        EXPECT_EQ(0, std::memcmp(&ctx->table[i], &free, sizeof free)) << "added position " << i;

    // T33 to T39 go into positions 33 to 39 of the grown table, so the capacity stays at 64.
    for (unsigned i = 33; i < kFakes; ++i) {
        fakes[i] = MakeFake();
        ORVServiceOverride(NumberedId('T', i), &fakes[i], 0);
        EXPECT_EQ(&fakes[i], ctx->table[i].service) << "position " << i;
    }
    EXPECT_EQ(64u, ctx->capacity);
    for (unsigned i = 0; i < kFakes; ++i)
        EXPECT_EQ(&fakes[i], ORVServiceGetPtr(NumberedId('T', i))) << "T" << i;
}

TEST(ServiceTable, ANewEntryTakesTheLowestFreePosition) {
    FakeService fakes[kFakes];
    EnterFakes(fakes, kFakes);
    const ServiceContext *ctx = ORVServiceGetContext();
    ASSERT_NE(nullptr, ctx);
    // Position 5 is neither the first nor the last one freed, so a table that reused positions in
    // either of those orders would already fail at U0.
    const unsigned freed[] = {35, 5, 20};
    for (unsigned i : freed) ASSERT_EQ(1u, ORVServiceDeleteByPtr(&fakes[i])) << "T" << i;
    for (unsigned i : freed)
        EXPECT_EQ(nullptr, ctx->table[i].service) << "position " << i << " is free";

    // New entries fill 5, 20, 35 in that order, whatever order they were freed in.
    FakeService late[3] = {MakeFake(), MakeFake(), MakeFake()};
    const unsigned expected[] = {5, 20, 35};
    for (unsigned k = 0; k < 3; ++k) {
        ASSERT_EQ(nullptr, ORVServiceOverride(NumberedId('U', k), &late[k], 0)) << "U" << k;
        EXPECT_EQ(&late[k], ctx->table[expected[k]].service) << "U" << k;
        EXPECT_EQ(NumberedId('U', k), ctx->table[expected[k]].identifier) << "U" << k;
    }
    EXPECT_EQ(64u, ctx->capacity) << "no growth while a position was free";
}

TEST(ServiceTable, IsFreedWithTheContextWhenNoPositionHoldsAService) {
    FakeService fakes[kFakes];
    EnterFakes(fakes, 33);
    ServiceContext *ctx = ORVServiceGetContext();
    ASSERT_NE(nullptr, ctx);
    // Clears the whole first half. Only T32 is left, at position 32 in the added half, and that
    // one entry keeps both the context and the 64 positions.
    for (unsigned i = 0; i < 32; ++i) ASSERT_EQ(1u, ORVServiceDeleteByPtr(&fakes[i])) << "T" << i;
    EXPECT_EQ(ctx, ORVServiceGetContext()) << "one entry is left";
    EXPECT_NE(nullptr, ctx->table);
    EXPECT_EQ(64u, ctx->capacity) << "the table does not shrink";

    ASSERT_EQ(1u, ORVServiceDeleteByPtr(&fakes[32]));
    EXPECT_EQ(nullptr, ORVServiceGetContext());
    // The record is the library's own memory, not freed: it shows what the
    // last clearing left in it.
    EXPECT_EQ(nullptr, ctx->table);
    EXPECT_EQ(0u, ctx->capacity);
    EXPECT_EQ(0u, ctx->reserved);
    EXPECT_EQ(nullptr, ORVServiceGetPtr(NumberedId('T', 32)));
}

TEST(ServiceTable, EntryNamesSpellTheIdentifierWithItsBlanks) {
    // Four characters and the terminator fill name, so the comparison of 5 bytes below covers
    // blanks inside and at the end.
    struct Case { uint32_t identifier; const char name[5]; };
    const Case cases[] = {
        {ORV_ID_IPC, "IPC "},
        {ORV_ID('A', ' ', 'B', ' '), "A B "},
        {ORV_ID('W', 'X', 'Y', 'Z'), "WXYZ"},
    };
    FakeService fakes[3] = {MakeFake(), MakeFake(), MakeFake()};
    for (unsigned i = 0; i < 3; ++i) {
        ORVServiceOverride(cases[i].identifier, &fakes[i], 0);
        const ServiceEntry *entry = EntryOf(&fakes[i]);
        ASSERT_NE(nullptr, entry) << cases[i].name;
        EXPECT_EQ(0, std::memcmp(entry->name, cases[i].name, 5)) << cases[i].name;
        EXPECT_EQ(cases[i].identifier, entry->identifier) << cases[i].name;
    }
    // Read from the low byte up: 49 is I, 50 is P, 43 is C and 20 is the blank.
    EXPECT_EQ(0x20435049u, EntryOf(&fakes[0])->identifier);
}
