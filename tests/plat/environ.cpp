// Environment variables by name and by position. Variables are set with
// _putenv, which the library's C runtime (the same msvcrt) sees at once.
// The runtime's getenv compares names without regard to case, so the
// upper-casing is seen through a recorder of the name the library passes.
#include "plat/plat_test.h"

#include "support/guarded_buffer.h"
#include "support/import_patch.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using plattest::Instance;
using zvstest::GuardedBuffer;
using zvstest::ImportPatch;

namespace {

std::vector<std::string> askedNames;

char *__cdecl RecordGetenv(const char *name) {
    askedNames.push_back(name);
    return getenv(name);
}

class Environment : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(nullptr, instance.plat());
        askedNames.clear();
    }
    int16_t ByName(const char *name, char **result) {
        return ORVPFEnviron(instance.plat(), 0, name, result);
    }
    int16_t ByIndex(uint16_t index, char **result) {
        return ORVPFEnviron(instance.plat(), index, nullptr, result);
    }
    Instance instance;
};

char kUnchanged[] = "unchanged";

}  // namespace

TEST_F(Environment, FindsVariablesByTheUpperCasedName) {
    ASSERT_EQ(0, _putenv("ZVSPLAT_COLOUR=teal"));
    ImportPatch getenvPatch("msvcrt.dll", "getenv", reinterpret_cast<void *>(RecordGetenv));
    ASSERT_TRUE(getenvPatch.ok());
    for (const char *name : {"zvsplat_colour", "ZvsPlat_Colour", "ZVSPLAT_COLOUR"}) {
        char *value = kUnchanged;
        EXPECT_EQ(1, ByName(name, &value)) << name;
        ASSERT_NE(nullptr, value) << name;
        EXPECT_STREQ("teal", value) << name;
    }
    const std::vector<std::string> asked(3, "ZVSPLAT_COLOUR");
    EXPECT_EQ(asked, askedNames);

    char *path = kUnchanged;
    EXPECT_EQ(1, ByName("path", &path));
    EXPECT_EQ(getenv("PATH"), path);
    char *missing = kUnchanged;
    EXPECT_EQ(1, ByName("zvsplat_never_set", &missing)) << "found or not, the answer is 1";
    EXPECT_EQ(nullptr, missing);
}

// At most 255 characters of a name are used: a name of 300 finds the
// variable named by its first 255, and a name of 255 that ends at an
// inaccessible page with no terminator is never read past.
TEST_F(Environment, UsesAtMost255CharactersOfAName) {
    const std::string head = "ZVSPLAT_" + std::string(255 - 8, 'L');
    ASSERT_EQ(0, _putenv((head + "=long").c_str()));
    const std::string longer = head + std::string(45, 'X');
    char *value = nullptr;
    EXPECT_EQ(1, ByName(longer.c_str(), &value));
    ASSERT_NE(nullptr, value);
    EXPECT_STREQ("long", value);

    GuardedBuffer unterminated(255);
    std::memcpy(unterminated.data(), head.data(), 255);
    value = nullptr;
    EXPECT_EQ(1, ByName(unterminated.data(), &value));
    ASSERT_NE(nullptr, value);
    EXPECT_STREQ("long", value);
}

// Without a name the runtime's environment array is walked: entry by entry
// the same strings, NAME=value, until its end, where the answer is 0 and
// the result is left as it was.
TEST_F(Environment, WalksTheEnvironmentByIndexToItsEnd) {
    ASSERT_EQ(0, _putenv("ZVSPLAT_WALK=here"));
    char **entries = *__p__environ();
    ASSERT_NE(nullptr, entries);
    size_t count = 0;
    while (entries[count] != nullptr) ++count;
    ASSERT_GT(count, 0u);
    bool sawOwn = false;
    for (size_t index = 0; index < count; ++index) {
        char *entry = nullptr;
        ASSERT_EQ(1, ByIndex(static_cast<uint16_t>(index), &entry)) << index;
        EXPECT_EQ(entries[index], entry) << index;
        EXPECT_NE(nullptr, std::strchr(entry, '=')) << entry;
        if (std::strcmp(entry, "ZVSPLAT_WALK=here") == 0) sawOwn = true;
    }
    EXPECT_TRUE(sawOwn) << "the variable set by the test is among the entries";
    for (uint32_t past : {count, count + 1, size_t{0xFFFF}}) {
        char *entry = kUnchanged;
        EXPECT_EQ(0, ByIndex(static_cast<uint16_t>(past), &entry)) << past;
        EXPECT_EQ(kUnchanged, entry) << past;
    }
}

TEST_F(Environment, RefusesANullResult) {
    EXPECT_EQ(0, ByName("PATH", nullptr));
    EXPECT_EQ(0, ByIndex(0, nullptr));
}
