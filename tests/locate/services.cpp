// Services that live in separate modules, made and entered through the
// framework: the module's object, the entry holding the library, the
// library given back when the entry is cleared.
#include <string>

#include "locate/locate_test.h"

using loctest::IsLoaded;
using loctest::kLoc;
using loctest::kService;
constexpr const char *kBarren = "loc_barren.dll";  // message 2 makes nothing
using loctest::ReportOf;
using loctest::Services;
using zvstest::RegistryGuard;

namespace {

// Finds an entry by its object pointer, since an entry made by name has identifier 0 and could not
// be found by identifier. It yields null when there is no context, no table or no match. The
// result points into the live table, so read it before the term call that clears the entry.
const ServiceEntry *EntryOf(const void *object) {
    const ServiceContext *ctx = ORVServiceGetContext();
    if (ctx == nullptr || ctx->table == nullptr) return nullptr;
    for (uint16_t i = 0; i < ctx->capacity; ++i)
        if (ctx->table[i].service == object) return &ctx->table[i];
    return nullptr;
}

}  // namespace

TEST(ModuleServices, InitEntersTheModulesObjectAndTermGivesTheLibraryBack) {
    Services services;
    ASSERT_TRUE(services.ok());
    RegistryGuard registry;
    // ORVServiceInit receives nothing but an identifier, so the module's file name has to come
    // from this registry value.
    ASSERT_TRUE(registry.Set(loctest::kServiceKey, "LOC", kService));

    void *object = ORVServiceInit(kLoc);
    ASSERT_NE(nullptr, object);
    const ServiceEntry *entry = EntryOf(object);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(kLoc, entry->identifier);
    EXPECT_STREQ("LOC ", entry->name);
    EXPECT_NE(0u, entry->library) << "the entry holds the module";
    EXPECT_EQ(1u, ReportOf(kService)->created);
    // The second init returns the same object without entering the module again, but it still has
    // to be balanced: the first term below leaves the library loaded and the second one clears the
    // entry.
    EXPECT_EQ(object, ORVServiceInit(kLoc)) << "entered once";
    EXPECT_EQ(1u, ReportOf(kService)->entryCalls) << "located once";
    ORVServiceTerm(kLoc);
    EXPECT_TRUE(IsLoaded(kService));
    ORVServiceTerm(kLoc);
    EXPECT_EQ(nullptr, ORVServiceGetPtr(kLoc));
    EXPECT_FALSE(IsLoaded(kService)) << "clearing the entry released the library";
}

TEST(ModuleServices, InitByNameAndTheCreateCallsReachTheModule) {
    Services services;
    ASSERT_TRUE(services.ok());

    // The file name is passed in here, so this part runs before any registry value is set. The
    // entry keeps the name as given, without the trailing blank that an entry made from an
    // identifier shows.
    void *object = ORVServiceInitByName("LOC", kService, 0);
    ASSERT_NE(nullptr, object);
    const ServiceEntry *entry = EntryOf(object);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(0u, entry->identifier);
    EXPECT_STREQ("LOC", entry->name);
    EXPECT_NE(0u, entry->library);
    ORVServiceTermByPtr(object);
    EXPECT_FALSE(IsLoaded(kService));

    // Created, not entered: the library is the caller's.
    uint32_t handle = 0;
    void *made = ORVServiceCreateByName("LOC", "C:\\nowhere\\loc_service.dll", services.mem(),
                                        &handle);
    ASSERT_NE(nullptr, made);
    EXPECT_NE(0u, handle);
    EXPECT_EQ(nullptr, EntryOf(made));
    // After this call made must not be used, because the module that produced the object is
    // unloaded.
    ORVLMFreeLib(nullptr, handle);
    EXPECT_FALSE(IsLoaded(kService));

    RegistryGuard registry;
    ASSERT_TRUE(registry.Set(loctest::kServiceKey, "LOC", kService));
    made = ORVServiceCreateInstance(kLoc, services.mem(), &handle);
    ASSERT_NE(nullptr, made);
    EXPECT_NE(0u, handle);
    ORVLMFreeLib(nullptr, handle);
    EXPECT_FALSE(IsLoaded(kService));

    // A name the module does not answer makes nothing and keeps nothing.
    EXPECT_EQ(nullptr, ORVServiceInitByName("LOX", kService, 0));
    // handle still holds the nonzero value from the create call above, as ORVLMFreeLib took it by
    // value. The 0 checked next was therefore written by this failing call.
    EXPECT_EQ(nullptr, ORVServiceCreateByName("LOX", kService, services.mem(), &handle));
    EXPECT_EQ(0u, handle);
    EXPECT_FALSE(IsLoaded(kService));
}

TEST(ModuleServices, AModuleWhoseMessage2MakesNothingIsGivenBack) {
    Services services;
    ASSERT_TRUE(services.ok());
    RegistryGuard registry;
    ASSERT_TRUE(registry.Set(loctest::kServiceKey, "BAR", kBarren));
    const uint32_t bar = ORV_ID('B', 'A', 'R', ' ');
    EXPECT_EQ(nullptr, ORVServiceInit(bar));
    EXPECT_FALSE(IsLoaded(kBarren));
    EXPECT_EQ(nullptr, ORVServiceInitByName("BAR", kBarren, 0));
    EXPECT_FALSE(IsLoaded(kBarren));
    // A nonzero start value proves that the failing call itself stores 0.
    uint32_t handle = 0xBAD;
    EXPECT_EQ(nullptr, ORVServiceCreateInstance(bar, services.mem(), &handle));
    EXPECT_EQ(0u, handle) << "no library is handed out with no object";
    EXPECT_FALSE(IsLoaded(kBarren));
    handle = 0xBAD;
    EXPECT_EQ(nullptr, ORVServiceCreateByName("BAR", kBarren, services.mem(), &handle));
    EXPECT_EQ(0u, handle);
    EXPECT_FALSE(IsLoaded(kBarren));
    // The procedure itself is there: only the object is missing.
    ASSERT_NE(nullptr, ORVServiceGetMsgProc(bar, &handle));
    // ORVServiceGetMsgProc succeeded and handed out a library, so the caller has to free it.
    ORVLMFreeLib(nullptr, handle);
}
