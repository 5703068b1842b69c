// The manager's enumeration slots 16 to 19: every value of a key once, an
// empty entry after the last one, the record in the manager's memory.
#include <cstring>
#include <map>
#include <string>

#include "locate/locate_test.h"

using loctest::Services;
using loctest::TestManager;
using zvstest::kComponentRoot;
using zvstest::RegistryGuard;

namespace {

// Every entry RegEnumNext gives, by name, until it answers 0.
std::map<std::string, std::string> TakeAll(ServiceManager *manager, RegEnum *enumeration,
                                           unsigned *taken) {
    std::map<std::string, std::string> values;
    RegEnumEntry entry;
    *taken = 0;
    // The entry is taken before the cap is looked at, so an enumeration that never answers 0 still
    // ends the loop once 100 values are counted. It then fails on the caller's count instead of
    // hanging the test.
    while (ORVSrvMgrRegEnumNext(manager, enumeration, &entry) == 1 && *taken < 100) {
        ++*taken;
        // Two entries of the same name fall together in the map. The caller therefore compares
        // `taken` as well: a value given twice raises the count to 4 where 3 were set, though the
        // map would still look right.
        values[entry.name] = entry.data;
    }
    // `entry` still holds whatever the last call left in it. Both texts must be empty here, so the
    // call that answers 0 has to clear the last value rather than leave it standing.
    EXPECT_STREQ("", entry.name) << "the entry after the last value is empty";
    EXPECT_STREQ("", entry.data);
    return values;
}

}  // namespace

TEST(RegEnum, GivesEachValueOnceThenAnEmptyEntryAndGivesItsRecordBack) {
    Services services;
    ASSERT_TRUE(services.ok());
    TestManager manager(services.mem());
    RegistryGuard registry;
    const std::string key = kComponentRoot + "LocEnum";
    ASSERT_TRUE(registry.Set(key, "First", "one"));
    ASSERT_TRUE(registry.Set(key, "Second", "two"));
    // 31 characters and a terminator make 32 bytes, 511 and a terminator make 512. Both sit
    // exactly at the entry's limits; the next test goes one past each.
    ASSERT_TRUE(registry.Set(key, std::string(31, 'n'), std::string(511, 'd')));

    // Counted before the open, so that the difference afterwards is the enumeration's record
    // alone.
    const uint32_t blocks = services.InternalBlocks();
    RegEnum *enumeration = ORVSrvMgrRegEnumOpen(manager.get(), "LocEnum");
    ASSERT_NE(nullptr, enumeration);
    EXPECT_EQ(blocks + 1, services.InternalBlocks()) << "one record from heap 1";
    EXPECT_EQ(0u, enumeration->index);
    // The count is already known when the enumeration is opened, before any value has been taken.
    EXPECT_EQ(3u, enumeration->count);
    unsigned taken = 0;
    const auto values = TakeAll(manager.get(), enumeration, &taken);
    EXPECT_EQ(3u, taken);
    EXPECT_EQ("one", values.at("First"));
    EXPECT_EQ("two", values.at("Second"));
    EXPECT_EQ(std::string(511, 'd'), values.at(std::string(31, 'n'))) << "the largest that fit";
    RegEnumEntry entry;
    // The end is a lasting state: asking again after the 0 neither starts over nor gives the last
    // value a second time.
    EXPECT_EQ(0u, ORVSrvMgrRegEnumNext(manager.get(), enumeration, &entry)) << "still at the end";
    ORVSrvMgrRegEnumClose(manager.get(), enumeration);
    EXPECT_EQ(blocks, services.InternalBlocks());

    // A null enumeration answers 0 just as a finished one does, so a caller's loop over a failed
    // open simply does not run.
    EXPECT_EQ(0u, ORVSrvMgrRegEnumNext(manager.get(), nullptr, &entry));
    EXPECT_EQ(0u, ORVSrvMgrRegEnumNext(manager.get(), enumeration, nullptr));
    ORVSrvMgrRegEnumClose(manager.get(), nullptr);
}

TEST(RegEnum, AValueTooLargeForTheEntryIsCountedAndLeftEmpty) {
    Services services;
    ASSERT_TRUE(services.ok());
    TestManager manager(services.mem());
    RegistryGuard registry;
    const std::string key = kComponentRoot + "LocEnumLarge";
    // Only the name is too long here, 32 characters needing 33 bytes; its data would fit. The next
    // value is the reverse case, a short name with 512 characters of data.
    ASSERT_TRUE(registry.Set(key, std::string(32, 'N'), "name one past"));
    ASSERT_TRUE(registry.Set(key, "Data", std::string(512, 'D')));
    RegEnum *enumeration = ORVSrvMgrRegEnumOpen(manager.get(), "LocEnumLarge");
    ASSERT_NE(nullptr, enumeration);
    unsigned taken = 0;
    RegEnumEntry entry;
    // The fill makes the first pass meaningful: the empty texts must have been written by the call
    // and cannot be what the entry held before.
    std::memset(&entry, 'X', sizeof entry);
    while (ORVSrvMgrRegEnumNext(manager.get(), enumeration, &entry) == 1 && taken < 10) {
        ++taken;
        // Both fields are emptied although only one of them is too large. The call still answers
        // 1, so a caller must take an empty name as a value passed over, not as the end.
        EXPECT_STREQ("", entry.name) << "value " << taken;
        EXPECT_STREQ("", entry.data) << "value " << taken;
    }
    EXPECT_EQ(2u, taken) << "both were taken, neither cut";
    ORVSrvMgrRegEnumClose(manager.get(), enumeration);
}

TEST(RegEnum, AKeyWithoutValuesGivesNullAndModuleKindsPickTheirKey) {
    Services services;
    ASSERT_TRUE(services.ok());
    TestManager manager(services.mem());
    RegistryGuard registry;
    registry.Expect(kComponentRoot + "LocEmpty", "");
    const uint32_t blocks = services.InternalBlocks();
    // Null means "no values" as well as "failed", and the call is not free of effects: the key
    // exists afterwards.
    EXPECT_EQ(nullptr, ORVSrvMgrRegEnumOpen(manager.get(), "LocEmpty"));
    EXPECT_TRUE(zvstest::RegistryKeyExists(kComponentRoot + "LocEmpty")) << "a missing key is made";
    EXPECT_EQ(blocks, services.InternalBlocks()) << "the record went back";
    EXPECT_EQ(nullptr, ORVSrvMgrRegEnumOpen(nullptr, "LocEmpty")) << "no manager, no memory";

    // One service value against two extension values: if both kinds read the same key, the counts
    // 1 and 2 below could not both come out.
    ASSERT_TRUE(registry.Set(loctest::kServiceKey, "SVC", "s.dll"));
    ASSERT_TRUE(registry.Set(loctest::kExtensionKey, "EXT", "e.dll"));
    ASSERT_TRUE(registry.Set(loctest::kExtensionKey, "EXT2", "e2.dll"));
    struct Case {
        uint32_t kind;
        unsigned values;
        const char *one;
    };
    for (const Case c : {Case{ORV_MODULE_SERVICE, 1, "SVC"}, Case{ORV_MODULE_EXTENSION, 2, "EXT"}}) {
        RegEnum *enumeration = ORVSrvMgrEnumModuleValues(manager.get(), c.kind);
        ASSERT_NE(nullptr, enumeration) << "kind " << c.kind;
        unsigned taken = 0;
        const auto values = TakeAll(manager.get(), enumeration, &taken);
        EXPECT_EQ(c.values, taken) << "kind " << c.kind;
        EXPECT_EQ(1u, values.count(c.one)) << "kind " << c.kind;
        ORVSrvMgrRegEnumClose(manager.get(), enumeration);
    }
    // A kind that is neither of the two gives null and chooses no key by default.
    EXPECT_EQ(nullptr, ORVSrvMgrEnumModuleValues(manager.get(), 0));
    EXPECT_EQ(nullptr, ORVSrvMgrEnumModuleValues(manager.get(), 3));
    // The same count as before the first open, so neither the closed enumerations nor the refused
    // ones hold a record.
    EXPECT_EQ(blocks, services.InternalBlocks());
}
