// ORVServiceOverride: the replacement takes the replaced object's count
// plus the table's reference, the replaced object is handed back untouched,
// and "SRV " is never replaced.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/fake_service.h"

using namespace fwtest;

namespace {
// Puts fake services into the table in place of others and checks the counts, the table position,
// the library handle and the context's default words afterwards. Override on an identifier not yet
// entered makes an entry and returns null; on an entered one it swaps the object in the same
// position and returns the old one, which is then the caller's to release. The fakes record their
// AddRef and Release calls, so a test can tell an untouched object from one whose count was
// changed and restored.
constexpr uint32_t kX = ORV_ID('X', 'O', 'V', ' ');
}

TEST(ServiceOverride, TheReplacementEndsWithTheReplacedCountPlusOne) {
    struct Case { uint32_t replacementCount; const char *name; };
    // The replaced object has count 3 in each row, so the measure is 3 + 1 = 4. A replacement at 0
    // must gain four references, one at 4 stays as it is, and one at 10 must come down by six.
    const Case cases[] = {
        {0, "a new replacement"},
        {4, "a replacement already at the measure"},
        {10, "a replacement held more than the measure"},
    };
    for (const Case &c : cases) {
        FakeService old = MakeFake();
        ASSERT_EQ(nullptr, ORVServiceOverride(kX, &old, 0)) << c.name;
        for (int i = 0; i < 3; ++i) ORVServiceAddRef(kX);
        ASSERT_EQ(3u, old.count) << c.name;
        // The entry's address is kept so that the replacement can be shown to sit in the very same
        // position.
        const ServiceEntry *before = EntryOf(&old);
        ASSERT_NE(nullptr, before) << c.name;

        FakeService replacement = MakeFake(c.replacementCount);
        EXPECT_EQ(&old, ORVServiceOverride(kX, &replacement, 0)) << c.name;
        EXPECT_EQ(3u, old.count) << c.name << ": the replaced object keeps its count";
        EXPECT_EQ(0u, old.deaths) << c.name;
        EXPECT_EQ(4u, replacement.count) << c.name;
        EXPECT_EQ(&replacement, ORVServiceGetPtr(kX)) << c.name;
        EXPECT_EQ(before, EntryOf(&replacement)) << c.name << ": same position";
        EXPECT_EQ(nullptr, EntryOf(&old)) << c.name;
        EXPECT_EQ(1u, EnteredCount()) << c.name;

        // Deleting takes the entry out at once, although the replacement still has count 4. That
        // also removes the context, so the next row enters its first object into an empty table.
        ASSERT_EQ(1u, ORVServiceDeleteByPtr(&replacement)) << c.name;
        EXPECT_EQ(nullptr, ORVServiceGetContext()) << c.name;
    }
}

TEST(ServiceOverride, ANewIdentifierIsEnteredWithTheReplacementAsItIs) {
    FakeService fake = MakeFake(2);
    EXPECT_EQ(nullptr, ORVServiceOverride(kX, &fake, 0));
    const ServiceContext *ctx = ORVServiceGetContext();
    ASSERT_NE(nullptr, ctx) << "Override makes the context";
    EXPECT_EQ(2u, fake.count) << "entering adds no reference";
    EXPECT_EQ(&fake, ORVServiceGetPtr(kX));
    EXPECT_EQ(nullptr, ctx->mem) << "Override does not bring in the memory service";
    EXPECT_EQ(1u, EnteredCount());

    // Counted in: the context goes with this entry.
    ORVServiceTermByPtr(&fake);
    EXPECT_EQ(&fake, ORVServiceGetPtr(kX)) << "count 2 -> 1";
    ORVServiceTermByPtr(&fake);
    EXPECT_EQ(nullptr, ORVServiceGetContext());
}

TEST(ServiceOverride, KeepsTheGivenLibraryInTheEntry) {
    // The made-up handle is never released: the entry is not cleared before
    // the process ends, so it never reaches the library manager.
    FakeService first = MakeFake(), second = MakeFake();
    ORVServiceOverride(kX, &first, 0x1111);
    ASSERT_NE(nullptr, EntryOf(&first));
    EXPECT_EQ(0x1111u, EntryOf(&first)->library);
    // The second handle must overwrite the first: the library belongs to the object in the entry,
    // and the old object has left it.
    ORVServiceOverride(kX, &second, 0x2222);
    ASSERT_NE(nullptr, EntryOf(&second));
    EXPECT_EQ(0x2222u, EntryOf(&second)->library);
}

TEST(ServiceOverride, SetsTheDefaultWordOfAStandardIdentifier) {
    ServiceContext *ctx = nullptr;
    // A pointer to member names the context word each identifier should set, so one loop can check
    // a different word for each row.
    struct Case { uint32_t identifier; void *ServiceContext::*word; const char *name; };
    const Case cases[] = {
        {ORV_ID_SAM, &ServiceContext::sam, "SAM "},
        {ORV_ID_FILE, &ServiceContext::file, "FILE"},
        {ORV_ID_DLIB, &ServiceContext::dlib, "DLIB"},
        {ORV_ID_CLS, &ServiceContext::cls, "CLS "},
        {ORV_ID_PLAT, &ServiceContext::plat, "PLAT"},
        {ORV_ID_ESTR, &ServiceContext::estr, "ESTR"},
        {ORV_ID_IPC, &ServiceContext::ipc, "IPC "},
    };
    // The 7 here and in the loop must match the number of rows. The arrays stand outside the loop
    // because the table keeps pointing at the fakes of earlier rows.
    FakeService first[7], second[7];
    for (unsigned i = 0; i < 7; ++i) {
        first[i] = MakeFake();
        second[i] = MakeFake();
        ORVServiceOverride(cases[i].identifier, &first[i], 0);
        ctx = ORVServiceGetContext();
        ASSERT_NE(nullptr, ctx) << cases[i].name;
        EXPECT_EQ(&first[i], ctx->*cases[i].word) << cases[i].name << " entered";
        EXPECT_EQ(&first[i], ORVServiceOverride(cases[i].identifier, &second[i], 0))
            << cases[i].name;
        EXPECT_EQ(&second[i], ctx->*cases[i].word) << cases[i].name << " replaced";
    }
    EXPECT_EQ(nullptr, ctx->mem);
    // Overriding "CLS " sets the cls word only; clsSecond stays null.
    EXPECT_EQ(nullptr, ctx->clsSecond);
    EXPECT_EQ(nullptr, ctx->manager);
}

TEST(ServiceOverride, ReplacesTheMemoryServiceTooAndHandsTheOldOneBack) {
    void *mem = ORVServiceInit(ORV_ID_MEM);
    ASSERT_NE(nullptr, mem);
    FakeService fake = MakeFake();
    EXPECT_EQ(mem, ORVServiceOverride(ORV_ID_MEM, &fake, 0));
    const ServiceContext *ctx = ORVServiceGetContext();
    EXPECT_EQ(&fake, ctx->mem);
    // The old service had the single reference from Init, so the fake rises from 0 to 1 + 1 = 2.
    EXPECT_EQ(2u, fake.count) << "the old memory service had one reference";
    // The old instance is ours now, still alive with its one reference.
    const ServiceSlots *slots = static_cast<const ServiceSlots *>(
        static_cast<ServiceObject *>(mem)->slots);
    EXPECT_EQ(2u, slots->AddRef(mem));
    EXPECT_EQ(1u, slots->Release(mem));
    // This Release drops the last reference, so mem must not be used after it. The table is
    // unaffected, as it already points to the fake.
    EXPECT_EQ(0u, slots->Release(mem));
    EXPECT_EQ(&fake, ORVServiceGetPtr(ORV_ID_MEM));
}

TEST(ServiceOverride, RefusesTheServiceManagerAndChangesNothing) {
    FakeService fake = MakeFake();
    EXPECT_EQ(nullptr, ORVServiceOverride(ORV_ID_SRV, &fake, 0));
    EXPECT_EQ(nullptr, ORVServiceGetContext()) << "no context made";
    // The two counters are unsigned, so a sum of 0 means that neither AddRef nor Release was
    // called on the refused object.
    EXPECT_EQ(0u, fake.addRefs + fake.releases);

    void *mem = ORVServiceInit(ORV_ID_MEM);
    ASSERT_NE(nullptr, mem);
    // Refused once more, now with a context and a table in place: the manager word stays null and
    // MEM remains the only entry.
    EXPECT_EQ(nullptr, ORVServiceOverride(ORV_ID_SRV, &fake, 0));
    EXPECT_EQ(nullptr, ORVServiceGetContext()->manager);
    EXPECT_EQ(nullptr, ORVServiceGetPtr(ORV_ID_SRV));
    EXPECT_EQ(1u, EnteredCount());
    EXPECT_EQ(0u, fake.addRefs + fake.releases);
}
