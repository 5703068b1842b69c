// Extension modules (ORVORXGetMsgProc): "*name" through the manager's
// extension key, "!..." refused, anything else a path; the module is told
// with message 11 where it was loaded from.
#include <string>

#include "locate/locate_test.h"

using loctest::IsLoaded;
using loctest::kExtension;
using loctest::kTwin;
using loctest::ReportOf;
using loctest::SamePath;
using loctest::Services;
using loctest::TestManager;
using zvstest::RegistryGuard;

TEST(ExtensionModules, AStarNameIsLookedUpThroughTheManagerAndGivenWhole) {
    Services services;
    ASSERT_TRUE(services.ok());
    RegistryGuard registry;
    ASSERT_TRUE(registry.Set(loctest::kExtensionKey, "Ext", kExtension));
    // A value that is not 0, so the check after the failed call shows that the handle is cleared
    // on failure too and not merely left alone.
    uint32_t handle = 0xBAD;
    // The value is already in the registry, so it is the missing manager alone that makes this
    // fail; the name is not looked up by any other way.
    EXPECT_EQ(nullptr, ORVORXGetMsgProc("*Ext", &handle)) << "no manager is running";
    EXPECT_EQ(0u, handle);
    EXPECT_FALSE(IsLoaded(kExtension));

    TestManager manager(services.mem());
    manager.Install();
    MessageProc proc = ORVORXGetMsgProc("*Ext", &handle);
    // The manager is needed for the lookup only. The procedure, the handle and the loaded module
    // stay good after it is gone.
    manager.Uninstall();
    ASSERT_NE(nullptr, proc);
    EXPECT_NE(0u, handle);
    // The record is asked from the loaded module, so everything in it has to be checked before the
    // library is freed below.
    const ModuleReportRecord *report = ReportOf(kExtension);
    ASSERT_NE(nullptr, report);
    EXPECT_STREQ("*Ext", report->lastName) << "the whole specification, asterisk included";
    EXPECT_EQ(1u, report->loadedMessages);
    EXPECT_STREQ(kExtension, report->loadedFrom) << "the path that loaded";
    EXPECT_EQ(0u, report->created) << "no service object is made";
    ORVLMFreeLib(nullptr, handle);
    EXPECT_FALSE(IsLoaded(kExtension));

    // Installed again so that the refusals below come from the specifications themselves and not
    // from an absent manager.
    manager.Install();
    EXPECT_EQ(nullptr, ORVORXGetMsgProc("*Missing", &handle)) << "no value";
    EXPECT_EQ(nullptr, ORVORXGetMsgProc("!Ext", &handle));
    EXPECT_EQ(nullptr, ORVORXGetMsgProc("!loc_extension.dll", &handle)) << "even a real file";
    EXPECT_EQ(nullptr, ORVORXGetMsgProc(nullptr, &handle));
    manager.Uninstall();
    EXPECT_FALSE(IsLoaded(kExtension));
}

TEST(ExtensionModules, APathIsLoadedWithANullNameAndFoundLikeAServiceModule) {
    Services services;
    ASSERT_TRUE(services.ok());
    uint32_t handle = 0;
    MessageProc proc = ORVORXGetMsgProc(kExtension, &handle);
    ASSERT_NE(nullptr, proc);
    EXPECT_EQ(loctest::kExtensionVersion, loctest::VersionOf(proc));
    EXPECT_EQ(1u, ReportOf(kExtension)->nameWasNull);
    EXPECT_STREQ(kExtension, ReportOf(kExtension)->loadedFrom);
    ORVLMFreeLib(nullptr, handle);

    // Found through a directory value: message 11 names the merged path.
    RegistryGuard registry;
    ASSERT_TRUE(registry.Set(loctest::kRootKey, "CDPath", loctest::TwinFolder('b')));
    proc = ORVORXGetMsgProc(kTwin, &handle);
    ASSERT_NE(nullptr, proc);
    EXPECT_TRUE(SamePath(loctest::TwinFolder('b') + "\\" + kTwin, ReportOf(kTwin)->loadedFrom))
        << ReportOf(kTwin)->loadedFrom;
    ORVLMFreeLib(nullptr, handle);
    EXPECT_FALSE(IsLoaded(kTwin));

    // Without an out library the module stays loaded for good: even once
    // the library manager's handle of it is given back, its code stays.
    ASSERT_NE(nullptr, ORVORXGetMsgProc(kExtension, nullptr));
    EXPECT_TRUE(IsLoaded(kExtension));
    const uint32_t kept = ORVLMLoadLib(nullptr, kExtension, NoRaise);
    ORVLMFreeLib(nullptr, kept);
    ORVLMFreeLib(nullptr, kept);
    EXPECT_TRUE(IsLoaded(kExtension));

    EXPECT_EQ(nullptr, ORVORXGetMsgProc(loctest::kNoEntry, &handle));
    EXPECT_FALSE(IsLoaded(loctest::kNoEntry));
}

TEST(ExtensionModules, ASpecificationHoldsAt259Characters) {
    Services services;
    ASSERT_TRUE(services.ok());
    uint32_t handle = 0;
    // 259 characters and the terminator fill 260 bytes. The module is told the whole text, which
    // shows that nothing was cut on the way.
    const std::string fits = loctest::PaddedPath(kExtension, 259);
    ASSERT_NE(nullptr, ORVORXGetMsgProc(fits.c_str(), &handle));
    EXPECT_EQ(fits, ReportOf(kExtension)->loadedFrom);
    ORVLMFreeLib(nullptr, handle);
    // One more would be cut to another file name: refused.
    const std::string over = loctest::PaddedPath(kExtension, 260);
    EXPECT_EQ(nullptr, ORVORXGetMsgProc(over.c_str(), &handle));
    EXPECT_FALSE(IsLoaded(kExtension));
}
