// Upper-casing a name under a double-byte code page changes its single-byte
// letters only: a trail byte that looks like a lower-case letter is part of
// its character and stays as it is.
#include "plat/plat_test.h"

#include "support/import_patch.h"

#include <cstdlib>
#include <string>

using plattest::Instance;
using zvstest::ImportPatch;

namespace {

std::string askedName;

char *__cdecl RecordGetenv(const char *name) {
    askedName = name;
    return getenv(name);
}

}  // namespace

TEST(EnvironmentDbcs, UpperCasesAroundDoubleByteCharacters) {
    ASSERT_NE(0, GetSystemMetrics(SM_DBCSENABLED)) << "this pass runs under code page 932";
    Instance instance;
    ASSERT_NE(nullptr, instance.plat());
    // 0x83 0x61 is one katakana character; its trail byte is the code of "a".
    const std::string name = "zvs\x83\x61name";
    const std::string upper = "ZVS\x83\x61NAME";
    ASSERT_EQ(0, _putenv((upper + "=kana").c_str()));
    ImportPatch getenvPatch("msvcrt.dll", "getenv", reinterpret_cast<void *>(RecordGetenv));
    ASSERT_TRUE(getenvPatch.ok());
    char *value = nullptr;
    EXPECT_EQ(1, ORVPFEnviron(instance.plat(), 0, name.c_str(), &value));
    EXPECT_EQ(upper, askedName);
    ASSERT_NE(nullptr, value);
    EXPECT_STREQ("kana", value);
}
