// Giving services up: Term and TermByPtr give back one reference and clear
// the entry at 0, Delete and DeleteByPtr destroy whatever the count, a
// Release through ORVServiceRelease that reaches 0 clears the entry too, and
// a started service manager keeps the default instances alive.
#include <gtest/gtest.h>

#include "framework/fake_service.h"
#include "support/recording_mem.h"

#include <initializer_list>

using namespace fwtest;

namespace {
// Identifiers of no standard service, for the cases where an entry must stand in the table without
// being a default instance.
constexpr uint32_t kX = ORV_ID('X', 'T', 'D', ' ');
constexpr uint32_t kY = ORV_ID('Y', 'T', 'D', ' ');
}  // namespace

TEST(ServiceTeardown, TermByPtrOfAnObjectHeldTwiceLeavesItEnteredWithOne) {
    FakeService fake = MakeFake();
    ORVServiceOverride(kX, &fake, 0);
    // Override entered the fake without taking a reference: MakeFake started it at 0, so these two
    // calls alone make the count 2.
    ORVServiceAddRef(kX);
    ORVServiceAddRef(kX);
    ASSERT_EQ(2u, fake.count);

    ORVServiceTermByPtr(&fake);
    EXPECT_EQ(1u, fake.count);
    EXPECT_EQ(&fake, ORVServiceGetPtr(kX)) << "still entered";
    EXPECT_NE(nullptr, ORVServiceGetContext());

    // Takes the count from 1 to 0, which clears the entry. It was the only one, so the context
    // goes as well.
    ORVServiceTerm(kX);
    EXPECT_EQ(0u, fake.count);
    EXPECT_EQ(1u, fake.deaths);
    EXPECT_EQ(nullptr, ORVServiceGetContext()) << "the last entry left";
}

TEST(ServiceTeardown, TermByPtrOfTheMemoryServiceHeldTwiceKeepsIt) {
    void *mem = ORVServiceInit(ORV_ID_MEM);
    // The second Init returns the same instance and adds a reference, so two are held when
    // TermByPtr gives one back.
    ASSERT_EQ(mem, ORVServiceInit(ORV_ID_MEM));
    ORVServiceTermByPtr(mem);
    EXPECT_EQ(mem, ORVServiceGetPtr(ORV_ID_MEM));
    // AddRef returns the count after adding, which is how the tests read the count of a real
    // service: 2 means 1 was held. The Release below puts it back.
    EXPECT_EQ(2u, ORVServiceAddRef(ORV_ID_MEM)) << "one reference was left";
    ORVServiceRelease(ORV_ID_MEM);
    // Still usable.
    void *block = ORVMMBlkAlloc(mem, HEAP_GENERAL, 16, 0);
    EXPECT_NE(nullptr, block);
    ORVMMBlkFree(mem, block);
}

TEST(ServiceTeardown, UnknownIdentifiersAndObjectsAreLeftAlone) {
    // Held once but entered nowhere. Term by pointer must not take that reference, since the table
    // never knew the object.
    FakeService stranger = MakeFake(1);
    // With no context at all, and then with one.
    for (int withContext = 0; withContext < 2; ++withContext) {
        const char *phase = withContext ? "with a context" : "with no context";
        if (withContext) {
            // The second pass repeats the same calls with a context whose only entry is MEM.
            ASSERT_NE(nullptr, ORVServiceInit(ORV_ID_MEM)) << phase;
        }
        ORVServiceTerm(kX);
        ORVServiceTermByPtr(&stranger);
        ORVServiceTermByPtr(nullptr);
        EXPECT_EQ(nullptr, ORVServiceGetPtr(kX)) << phase;
        EXPECT_EQ(0u, ORVServiceAddRef(kX)) << phase;
        EXPECT_EQ(0u, ORVServiceRelease(kX)) << phase;
        EXPECT_EQ(0u, ORVServiceDelete(kX)) << phase;
        EXPECT_EQ(0u, ORVServiceDeleteByPtr(nullptr)) << phase;
        // Both counters are unsigned, so a sum of 0 means neither AddRef nor Release reached the
        // object.
        EXPECT_EQ(0u, stranger.addRefs + stranger.releases) << phase;
        EXPECT_EQ(withContext ? 1u : 0u, EnteredCount()) << phase;
    }
    // One reference from Init plus this one; the calls in the loop took none.
    EXPECT_EQ(2u, ORVServiceAddRef(ORV_ID_MEM)) << "MEM kept its one reference";
}

TEST(ServiceTeardown, DeleteByPtrWithNoContextChangesNothing) {
    FakeService fake = MakeFake(3);
    // Without a context even a held object is refused. With one, DeleteByPtr destroys an object
    // that is in no entry, as DeleteByPtrDestroysEnteredAndUnenteredObjects shows.
    EXPECT_EQ(0u, ORVServiceDeleteByPtr(&fake));
    EXPECT_EQ(3u, fake.count);
    EXPECT_EQ(nullptr, ORVServiceGetContext());
}

TEST(ServiceTeardown, DeleteDestroysAServiceWhateverItsCount) {
    ASSERT_NE(nullptr, ORVServiceInit(ORV_ID_MEM));
    const ServiceContext *ctx = ORVServiceGetContext();
    const uint32_t counts[] = {0, 1, 3, 100};
    for (uint32_t held : counts) {
        FakeService fake = MakeFake();
        ORVServiceOverride(ORV_ID_CLS, &fake, 0);
        for (uint32_t i = 0; i < held; ++i) ORVServiceAddRef(ORV_ID_CLS);
        ASSERT_EQ(&fake, ctx->cls) << "count " << held;

        EXPECT_EQ(1u, ORVServiceDelete(ORV_ID_CLS)) << "count " << held;
        EXPECT_EQ(0u, fake.count) << "count " << held;
        EXPECT_EQ(1u, fake.deaths) << "count " << held << ": ended once";
        EXPECT_EQ(nullptr, ctx->cls) << "count " << held << ": default word cleared";
        EXPECT_EQ(nullptr, ORVServiceGetPtr(ORV_ID_CLS)) << "count " << held;
        EXPECT_EQ(nullptr, EntryOf(&fake)) << "count " << held;
        EXPECT_EQ(1u, EnteredCount()) << "count " << held << ": only MEM is left";
    }
    EXPECT_EQ(0u, ORVServiceDelete(ORV_ID_CLS)) << "nothing left to delete";
}

TEST(ServiceTeardown, DeleteByPtrDestroysEnteredAndUnenteredObjects) {
    // Keeps a context in being, without which DeleteByPtr would refuse the loose object below.
    ASSERT_NE(nullptr, ORVServiceInit(ORV_ID_MEM));
    FakeService entered = MakeFake();
    ORVServiceOverride(kX, &entered, 0);
    ORVServiceAddRef(kX);
    ORVServiceAddRef(kX);
    EXPECT_EQ(1u, ORVServiceDeleteByPtr(&entered));
    EXPECT_EQ(0u, entered.count);
    EXPECT_EQ(nullptr, ORVServiceGetPtr(kX));

    FakeService loose = MakeFake(2);
    EXPECT_EQ(1u, ORVServiceDeleteByPtr(&loose)) << "an object in no entry";
    EXPECT_EQ(0u, loose.count);
    EXPECT_EQ(1u, loose.deaths);
    EXPECT_EQ(1u, EnteredCount()) << "the table is unchanged";
}

// A service made by ORVServiceCreateInstance starts at count 0, and
// DeleteByPtr ends it whatever its count: its block and its reference on
// the memory service go back, and 1 says so.
TEST(ServiceTeardown, DeleteByPtrEndsAStandardServiceAtAnyCount) {
    ASSERT_NE(nullptr, ORVServiceInit(ORV_ID_MEM));
    struct Case { uint32_t identifier; const char *name; };
    const Case cases[] = {
        {ORV_ID_SAM, "SAM "}, {ORV_ID_FILE, "FILE"}, {ORV_ID_DLIB, "DLIB"},
        {ORV_ID_CLS, "CLS "}, {ORV_ID_PLAT, "PLAT"}, {ORV_ID_ESTR, "ESTR"},
        {ORV_ID_IPC, "IPC "},
    };
    for (const Case &c : cases) {
        for (uint32_t held : {0u, 1u, 3u}) {
            zvstest::RecordingMem mem;
            ASSERT_TRUE(mem.ok()) << c.name;
            void *object = ORVServiceCreateInstance(c.identifier, mem.object(), nullptr);
            ASSERT_NE(nullptr, object) << c.name;
            const ServiceSlots *slots =
                static_cast<const ServiceSlots *>(static_cast<ServiceObject *>(object)->slots);
            for (uint32_t i = 0; i < held; ++i) slots->AddRef(object);
            ASSERT_EQ(1u, mem.references()) << c.name << " held " << held;

            EXPECT_EQ(1u, ORVServiceDeleteByPtr(object)) << c.name << " held " << held;
            EXPECT_EQ(0u, mem.references())
                << c.name << " held " << held << ": the memory service is let go";
            EXPECT_EQ(0u, mem.OutstandingBlocks())
                << c.name << " held " << held << ": every block came back";
            EXPECT_EQ(0u, mem.strayFrees()) << c.name << " held " << held;
        }
    }
}

// The object's reference on the entered memory service goes back with it,
// so the memory service's own Term ends the context.
TEST(ServiceTeardown, DeleteByPtrOfANewObjectLetsTheMemoryServiceEnd) {
    void *mem = ORVServiceInit(ORV_ID_MEM);
    ASSERT_NE(nullptr, mem);
    void *file = ORVServiceCreateInstance(ORV_ID_FILE, mem, nullptr);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(1u, ORVServiceDeleteByPtr(file));
    ORVServiceTerm(ORV_ID_MEM);
    EXPECT_EQ(nullptr, ORVServiceGetContext()) << "nothing holds the memory service any more";
}

TEST(ServiceTeardown, AStartedManagerKeepsDefaultInstancesFromDeletion) {
    ASSERT_NE(nullptr, ORVServiceInit(ORV_ID_MEM));
    // The character service stands for a default instance and plain for an ordinary entry, so the
    // same Delete can be seen refused for one and done for the other.
    FakeService manager = MakeFake(1), cls = MakeFake(), plain = MakeFake();
    ORVServiceOverride(ORV_ID_CLS, &cls, 0);
    ORVServiceAddRef(ORV_ID_CLS);
    ORVServiceAddRef(ORV_ID_CLS);
    ORVServiceOverride(kY, &plain, 0);
    ORVServiceAddRef(kY);
    // From here until the call with null, the library sees a started manager.
    SimulateManager(&manager);

    EXPECT_EQ(0u, ORVServiceDelete(ORV_ID_CLS));
    EXPECT_EQ(0u, ORVServiceDeleteByPtr(&cls));
    EXPECT_EQ(2u, cls.count) << "refused without a release";
    EXPECT_EQ(&cls, ORVServiceGetContext()->cls);
    EXPECT_EQ(&cls, ORVServiceGetPtr(ORV_ID_CLS));
    EXPECT_EQ(0u, ORVServiceDelete(ORV_ID_MEM)) << "MEM is a default too";

    // The rule protects defaults only.
    EXPECT_EQ(1u, ORVServiceDelete(kY));
    // Its one reference was released by Delete, while the two on cls were left untouched.
    EXPECT_EQ(0u, plain.count);

    // Nor is the manager itself torn down through the table's operations.
    EXPECT_EQ(0u, ORVServiceDeleteByPtr(&manager));
    EXPECT_EQ(1u, manager.count);

    SimulateManager(nullptr);
    // The call refused above now succeeds. The context can still be read after it, because MEM's
    // deletion was refused and its entry is left.
    EXPECT_EQ(1u, ORVServiceDelete(ORV_ID_CLS));
    EXPECT_EQ(0u, cls.count);
    EXPECT_EQ(nullptr, ORVServiceGetContext()->cls);
}

TEST(ServiceTeardown, TermByPtrLeavesTheManagerAlone) {
    FakeService manager = MakeFake();
    // The manager is entered like any service, so TermByPtr and Term would both find it; each has
    // to recognise it and give back nothing.
    ORVServiceOverride(kX, &manager, 0);
    ORVServiceAddRef(kX);
    SimulateManager(&manager);
    ORVServiceTermByPtr(&manager);
    ORVServiceTerm(kX);
    EXPECT_EQ(1u, manager.count);
    EXPECT_EQ(0u, manager.releases);

    SimulateManager(nullptr);
    // With no manager set, the same object is ordinary again: 1 goes to 0, and the context goes
    // with its only entry.
    ORVServiceTermByPtr(&manager);
    EXPECT_EQ(0u, manager.count);
    EXPECT_EQ(nullptr, ORVServiceGetContext());
}

TEST(ServiceTeardown, AStartedManagerKeepsTheDefaultMemoryServiceAlive) {
    void *mem = ORVServiceInit(ORV_ID_MEM);
    ASSERT_NE(nullptr, mem);
    FakeService manager = MakeFake(1);
    SimulateManager(&manager);

    EXPECT_EQ(1u, ORVServiceRelease(ORV_ID_MEM)) << "count set back to 1";
    EXPECT_EQ(mem, ORVServiceGetPtr(ORV_ID_MEM));
    ORVServiceTerm(ORV_ID_MEM);
    EXPECT_EQ(mem, ORVServiceGetPtr(ORV_ID_MEM)) << "Term cannot end it either";
    void *block = ORVMMBlkAlloc(mem, HEAP_GENERAL, 100, MM_ZERO_FILL);
    EXPECT_NE(nullptr, block) << "the instance still works";
    ORVMMBlkFree(mem, block);

    SimulateManager(nullptr);
    // One Term is enough, since the count was set back to 1 each time the manager kept the
    // instance alive.
    ORVServiceTerm(ORV_ID_MEM);
    EXPECT_EQ(nullptr, ORVServiceGetContext()) << "destroyed once the manager is gone";
}

TEST(ServiceTeardown, AReleaseThatReachesZeroClearsTheEntry) {
    FakeService fake = MakeFake();
    ORVServiceOverride(kX, &fake, 0);
    EXPECT_EQ(1u, ORVServiceAddRef(kX));
    EXPECT_EQ(0u, ORVServiceRelease(kX));
    EXPECT_EQ(1u, fake.deaths);
    EXPECT_EQ(nullptr, ORVServiceGetContext()) << "the entry went with the object";

    void *mem = ORVServiceInit(ORV_ID_MEM);
    ASSERT_NE(nullptr, mem);
    // Init took the only reference, so this one Release ends the real service just as it ended the
    // fake.
    EXPECT_EQ(0u, ORVServiceRelease(ORV_ID_MEM));
    EXPECT_EQ(nullptr, ORVServiceGetContext());
    // A new memory service is made on demand, in a new table.
    void *again = ORVServiceInit(ORV_ID_MEM);
    ASSERT_NE(nullptr, again);
    // The earlier table went with its context, so the new instance takes the first position of a
    // fresh one.
    EXPECT_EQ(again, ORVServiceGetContext()->table[0].service);
    EXPECT_EQ(2u, ORVServiceAddRef(ORV_ID_MEM));
}

TEST(ServiceTeardown, DestructionClearsTheFirstDefaultWordThatHoldsTheObject) {
    ASSERT_NE(nullptr, ORVServiceInit(ORV_ID_MEM));
    ServiceContext *ctx = ORVServiceGetContext();
    // The manager's start puts its second character service in clsSecond;
    // the test writes the word itself, as no manager exists yet.
    FakeService second = MakeFake();
    ORVServiceOverride(kX, &second, 0);
    ctx->clsSecond = &second;
    // Entered under an identifier that has no default word, so the word can only be found by
    // comparing the object's address.
    EXPECT_EQ(1u, ORVServiceDelete(kX));
    EXPECT_EQ(nullptr, ctx->clsSecond) << "a word of no identifier is cleared too";

    // One object in two words: only the first, in the order mem, sam, dlib,
    // file, cls, clsSecond, plat, estr, ipc, is cleared.
    FakeService both = MakeFake();
    // Entering under ESTR also sets the estr word. With clsSecond written below, the one object
    // then stands in two words.
    ORVServiceOverride(ORV_ID_ESTR, &both, 0);
    ctx->clsSecond = &both;
    EXPECT_EQ(1u, ORVServiceDelete(ORV_ID_ESTR));
    EXPECT_EQ(nullptr, ctx->clsSecond) << "clsSecond comes before estr";
    EXPECT_EQ(&both, ctx->estr) << "only the first word is cleared";
    EXPECT_EQ(nullptr, ORVServiceGetPtr(ORV_ID_ESTR)) << "the entry is cleared all the same";
}
