// The directory search under code page 932: a directory value whose last
// character is a double-byte one with a backslash for its trail byte still
// gets a backslash before the module's name.
#include <string>

#include "locate/locate_test.h"
#include "support/scratch_dir.h"

using loctest::kTwin;
using zvstest::RegistryGuard;

TEST(DirectorySearchDbcs, ATrailByteThatIsABackslashEndsNoDirectory) {
    ASSERT_EQ(932u, GetACP()) << "run in the double-byte pass";
    loctest::Services services;
    ASSERT_TRUE(services.ok());
    zvstest::ScratchDir scratch;
    // U+8868, code page 932 0x95 0x5C: its trail byte is a backslash.
    const std::string folder = scratch / "\x95\x5C";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    const std::string module = folder + "\\" + kTwin;
    ASSERT_TRUE(CopyFileA((loctest::TwinFolder('a') + "\\" + kTwin).c_str(), module.c_str(), TRUE));

    RegistryGuard registry;
    ASSERT_TRUE(registry.Set(loctest::kRootKey, "LocalPath", folder));
    uint32_t handle = 0;
    MessageProc proc = ORVORXGetMsgProc(kTwin, &handle);
    ASSERT_NE(nullptr, proc);
    EXPECT_EQ(module, loctest::ReportOf(kTwin)->loadedFrom);
    ORVLMFreeLib(nullptr, handle);
    EXPECT_FALSE(loctest::IsLoaded(kTwin)) << "so the scratch folder can go";
}
