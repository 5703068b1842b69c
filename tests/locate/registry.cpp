// The component settings in the registry: ORVServiceGetRegistryString and
// the manager's registry slots 12 to 15, on the real registry of the test
// prefix, with every buffer limit tried at its size and one past it.
#include <cstring>
#include <string>

#include "locate/locate_test.h"
#include "support/guarded_buffer.h"

using loctest::kRootKey;
using zvstest::GuardedBuffer;
using zvstest::kComponentRoot;
using zvstest::RegistryGuard;

namespace {

// The whole key path, for writing to the registry directly. The calls under test are given
// "LocTest" alone and put the root in front themselves.
const std::string kKey = kComponentRoot + "LocTest";

}  // namespace

TEST(RegistryString, ReadsTheValueOrTheDefaultAndNothingFromAMissingKey) {
    RegistryGuard registry;
    ASSERT_TRUE(registry.Set(kKey, "Module", "C:\\mods\\x.dll"));
    ASSERT_TRUE(registry.Set(kRootKey, "LocalPath", "D:\\lib"));
    // Lies outside the component root, so it can be reached only by a key that starts with a
    // backslash.
    ASSERT_TRUE(registry.Set("Software\\LocTop", "Where", "top of the hive"));
    struct Case {
        const char *key;
        const char *value;
        const char *defaultText;
        uint32_t result;
        const char *text;
    };
    // A result is the length of the text without its terminator, 13 for the module path and 4 for
    // "dflt". An empty or null key means the root itself. A missing value gives the default, but a
    // missing key gives 0 and an empty text even though a default was passed. The last row is the
    // one before it without its leading backslash: it is looked for below the root and not found.
    const Case cases[] = {
        {"LocTest", "Module", "dflt", 13, "C:\\mods\\x.dll"},
        {"", "LocalPath", "", 6, "D:\\lib"},
        {nullptr, "LocalPath", "", 6, "D:\\lib"},
        {"LocTest", "NoSuchValue", "dflt", 4, "dflt"},
        {"LocTest", "NoSuchValue", "", 0, ""},
        {"LocTest", "NoSuchValue", nullptr, 0, ""},
        {"NoSuchKey", "Module", "dflt", 0, ""},
        // A leading backslash names a key from the top of the hive.
        {"\\Software\\LocTop", "Where", "", 15, "top of the hive"},
        {"Software\\LocTop", "Where", "dflt", 0, ""},
    };
    for (const Case &c : cases) {
        char buffer[260];
        // Filled so that the empty results are shown to be written and are not just what the
        // buffer held.
        std::memset(buffer, 'X', sizeof buffer);
        EXPECT_EQ(c.result, ORVServiceGetRegistryString(c.key, c.value, c.defaultText, buffer,
                                                        sizeof buffer))
            << (c.key ? c.key : "(null)") << " " << c.value;
        EXPECT_STREQ(c.text, buffer) << (c.key ? c.key : "(null)") << " " << c.value;
    }
}

TEST(RegistryString, AValueFitsWithItsTerminatorAndOneCharacterMoreGives0) {
    RegistryGuard registry;
    const size_t kSize = 260;
    // 259 characters and the terminator fill the 260 bytes exactly; the other value is one
    // character longer.
    const std::string fits(kSize - 1, 'f'), over(kSize, 'o');
    ASSERT_TRUE(registry.Set(kKey, "Fits", fits));
    ASSERT_TRUE(registry.Set(kKey, "Over", over));
    {
        GuardedBuffer buffer(kSize);
        EXPECT_EQ(kSize - 1, ORVServiceGetRegistryString("LocTest", "Fits", "d", buffer.data(), kSize));
        EXPECT_EQ(fits, buffer.data());
    }
    {
        GuardedBuffer buffer(kSize);
        // The value exists, so the default does not apply, and it is not cut either: a shortened
        // path could name something else. The caller sees the same answer as for a missing key.
        EXPECT_EQ(0u, ORVServiceGetRegistryString("LocTest", "Over", "d", buffer.data(), kSize));
        EXPECT_STREQ("", buffer.data()) << "too large: nothing, not the default";
    }
    // The default is cut to the buffer, terminated.
    GuardedBuffer small(8);
    // Unlike a value, a default that is too long is shortened: 7 characters and the terminator in
    // 8 bytes.
    EXPECT_EQ(7u, ORVServiceGetRegistryString("LocTest", "Missing", "a default text",
                                              small.data(), 8));
    EXPECT_STREQ("a defau", small.data());
    // Data stored without a terminator: a text when it leaves room for one.
    ASSERT_TRUE(registry.SetRaw(kKey, "Raw8", REG_BINARY, "12345678", 8));
    GuardedBuffer nine(9), eight(8);
    // The 8 stored bytes bring no terminator, so one has to be added: 9 bytes hold them. With 8
    // the data itself would fit, but there is no room to end it and the answer is 0.
    EXPECT_EQ(8u, ORVServiceGetRegistryString("LocTest", "Raw8", "", nine.data(), 9));
    EXPECT_STREQ("12345678", nine.data());
    EXPECT_EQ(0u, ORVServiceGetRegistryString("LocTest", "Raw8", "", eight.data(), 8));
    EXPECT_STREQ("", eight.data());
    // Length 0 writes nothing at all.
    GuardedBuffer none(0);
    EXPECT_EQ(0u, ORVServiceGetRegistryString("LocTest", "Fits", "d", none.data(), 0));
}

TEST(RegistryString, KeyNamesFitA512ByteBufferWithTheRoot) {
    // Root (27) + key + terminator in 512 bytes: keys of up to 484
    // characters reach the registry, longer ones are not tried at all.
    const std::string longest(484, 'k'), tooLong(485, 'k');
    RegistryGuard registry;
    registry.Expect(kComponentRoot + longest, "W");
    // Records the key names that reach the registry, so the test can tell a name that was refused
    // beforehand from one that was tried and not found.
    zvstest::KeyNameRecorder recorder;
    ASSERT_TRUE(recorder.ok());
    char buffer[16];
    // The results of these two calls do not matter: the keys need not exist, only their names have
    // to arrive whole.
    ORVServiceGetRegistryString(longest.c_str(), "V", "", buffer, sizeof buffer);
    // The leading backslash is dropped and no root is added, so the full 511 characters are left
    // for the name, and the terminator makes 512.
    ORVServiceGetRegistryString(("\\" + std::string(511, 't')).c_str(), "V", "", buffer, 16);
    ASSERT_EQ(2u, recorder.names.size());
    EXPECT_EQ(kComponentRoot + longest, recorder.names[0]);
    EXPECT_EQ(std::string(511, 't'), recorder.names[1]) << "the backslash rule: 511 after it";
    // 27 + 485 + 1 is 513 bytes, one too many. The name must not be shortened, as that would read
    // some other key.
    EXPECT_EQ(0u, ORVServiceGetRegistryString(tooLong.c_str(), "V", "dflt", buffer, 16));
    EXPECT_STREQ("", buffer) << "a key name that does not fit is a key that cannot be opened";
    EXPECT_EQ(0u, ORVServiceGetRegistryString(("\\" + std::string(512, 't')).c_str(), "V",
                                              "dflt", buffer, 16));
    // Still the two names from before: neither of the long keys was tried.
    EXPECT_EQ(2u, recorder.names.size());

    // The manager's slots: the default, as for a key that cannot be opened;
    // nothing is made.
    recorder.names.clear();
    // The manager is null here and in the tests below: the registry slots work without one.
    ORVSrvMgrRegQueryString(nullptr, longest.c_str(), "V", "", buffer, sizeof buffer);
    ORVSrvMgrRegSetString(nullptr, longest.c_str(), "W", "set");
    ASSERT_EQ(2u, recorder.names.size());
    EXPECT_EQ(kComponentRoot + longest, recorder.names[0]);
    EXPECT_EQ(kComponentRoot + longest, recorder.names[1]);
    // For the same kind of key name ORVServiceGetRegistryString answers 0 and an empty text,
    // whereas this slot answers 1 and gives the default.
    EXPECT_EQ(1u, ORVSrvMgrRegQueryString(nullptr, tooLong.c_str(), "V", "dflt", buffer,
                                          sizeof buffer));
    EXPECT_STREQ("dflt", buffer);
    EXPECT_EQ(0u, ORVSrvMgrRegSetString(nullptr, tooLong.c_str(), "W", "set"));
    EXPECT_EQ(2u, recorder.names.size());
}

TEST(RegQueryString, GivesTheDefaultWith1UnlessTheValueIsTooLarge) {
    RegistryGuard registry;
    ASSERT_TRUE(registry.Set(kKey, "Module", "C:\\mods\\x.dll"));
    // 16 characters need 17 bytes, one more than the buffer used in the loop.
    ASSERT_TRUE(registry.Set(kKey, "Over", std::string(16, 'o')));
    struct Case {
        const char *key;
        const char *value;
        uint32_t result;
        const char *text;
    };
    // Here the result says whether the buffer holds a usable text and is not a length. A missing
    // value and a missing key both count as success with the default; only a value that is present
    // but too large gives 0 and an empty text.
    const Case cases[] = {
        {"LocTest", "Module", 1, "C:\\mods\\x.dll"},
        {"LocTest", "Missing", 1, "dflt"},
        {"NoSuchKey", "Module", 1, "dflt"},
        {"LocTest", "Over", 0, ""},
    };
    for (const Case &c : cases) {
        GuardedBuffer buffer(16);
        EXPECT_EQ(c.result, ORVSrvMgrRegQueryString(nullptr, c.key, c.value, "dflt",
                                                    buffer.data(), 16))
            << c.key << " " << c.value;
        EXPECT_STREQ(c.text, buffer.data()) << c.key << " " << c.value;
    }
    // The buffer is larger than both lengths passed. What counts is the length the caller states:
    // 13 is refused, 14 holds the 13 characters and the terminator.
    GuardedBuffer fifteen(15);
    EXPECT_EQ(0u, ORVSrvMgrRegQueryString(nullptr, "LocTest", "Module", "dflt", fifteen.data(), 13))
        << "13 characters need 14 bytes";
    EXPECT_EQ(1u, ORVSrvMgrRegQueryString(nullptr, "LocTest", "Module", "dflt", fifteen.data(), 14));
    EXPECT_STREQ("C:\\mods\\x.dll", fifteen.data());
    GuardedBuffer small(5);
    // The default is cut to 4 characters and the terminator, and the answer is still 1, so a
    // shortened default is not reported.
    EXPECT_EQ(1u, ORVSrvMgrRegQueryString(nullptr, "NoSuchKey", "V", "a long default",
                                          small.data(), 5));
    EXPECT_STREQ("a lo", small.data());
}

TEST(RegSetString, WritesMakesTheKeyAndDeletesWithAnEmptyText) {
    RegistryGuard registry;
    registry.Expect(kComponentRoot + "LocMade\\Sub", "Name");
    std::string text;
    // Neither "LocMade" nor "Sub" is set up by the test; writing the value makes the path down to
    // it.
    EXPECT_EQ(1u, ORVSrvMgrRegSetString(nullptr, "LocMade\\Sub", "Name", "value one"));
    ASSERT_TRUE(zvstest::ReadRegistryString(kComponentRoot + "LocMade\\Sub", "Name", &text));
    EXPECT_EQ("value one", text);
    // Shorter than the text before it, so reading back "two" also shows that nothing of "value
    // one" is left behind.
    EXPECT_EQ(1u, ORVSrvMgrRegSetString(nullptr, "LocMade\\Sub", "Name", "two"));
    ASSERT_TRUE(zvstest::ReadRegistryString(kComponentRoot + "LocMade\\Sub", "Name", &text));
    EXPECT_EQ("two", text);

    // An empty text is not stored: the value itself is gone afterwards, so a later query gives the
    // default.
    EXPECT_EQ(1u, ORVSrvMgrRegSetString(nullptr, "LocMade\\Sub", "Name", ""));
    EXPECT_FALSE(zvstest::ReadRegistryString(kComponentRoot + "LocMade\\Sub", "Name", nullptr));
    // Deleting reports whether there was something to delete, so a second delete answers 0 though
    // the value is absent, as wanted.
    EXPECT_EQ(0u, ORVSrvMgrRegSetString(nullptr, "LocMade\\Sub", "Name", nullptr))
        << "nothing left to delete";
    EXPECT_EQ(1u, ORVSrvMgrRegSetString(nullptr, "LocMade\\Sub", "Name", "three"));
    // With the value back in place, null deletes it just as the empty text did; the 0 above came
    // from the missing value and not from the null.
    EXPECT_EQ(1u, ORVSrvMgrRegSetString(nullptr, "LocMade\\Sub", "Name", nullptr));
    EXPECT_FALSE(zvstest::ReadRegistryString(kComponentRoot + "LocMade\\Sub", "Name", nullptr));
}

TEST(ModuleValues, GoToTheServiceAndExtensionKeysAndOtherKindsGive0) {
    RegistryGuard registry;
    registry.Expect(loctest::kServiceKey, "SVC");
    registry.Expect(loctest::kExtensionKey, "EXT");
    EXPECT_EQ(1u, ORVSrvMgrWriteModuleValue(nullptr, ORV_MODULE_SERVICE, "SVC", "C:\\s.dll"));
    EXPECT_EQ(1u, ORVSrvMgrWriteModuleValue(nullptr, ORV_MODULE_EXTENSION, "EXT", "C:\\e.dll"));
    // An unknown kind is refused before anything is written, and not sent to one of the two keys.
    EXPECT_EQ(0u, ORVSrvMgrWriteModuleValue(nullptr, 3, "OTHER", "C:\\o.dll"));
    EXPECT_EQ(0u, ORVSrvMgrWriteModuleValue(nullptr, 0, "OTHER", "C:\\o.dll"));
    std::string text;
    // Read back directly and not through the manager's slot: if writing and reading agreed on a
    // wrong key, a check with the slot alone would not notice.
    ASSERT_TRUE(zvstest::ReadRegistryString(loctest::kServiceKey, "SVC", &text));
    EXPECT_EQ("C:\\s.dll", text);
    ASSERT_TRUE(zvstest::ReadRegistryString(loctest::kExtensionKey, "EXT", &text));
    EXPECT_EQ("C:\\e.dll", text);

    char buffer[32];
    EXPECT_EQ(1u, ORVSrvMgrReadModuleValue(nullptr, ORV_MODULE_SERVICE, "SVC", "", buffer, 32));
    EXPECT_STREQ("C:\\s.dll", buffer);
    // "SVC" exists under the service key only. Asked for as an extension it is a missing value,
    // which answers 1 with the default.
    EXPECT_EQ(1u, ORVSrvMgrReadModuleValue(nullptr, ORV_MODULE_EXTENSION, "SVC", "none", buffer, 32));
    EXPECT_STREQ("none", buffer) << "each kind has its own key";
    std::strcpy(buffer, "untouched");
    // An unknown kind differs from a missing value: the answer is 0, and the buffer gets neither
    // the default nor an empty text, so a caller must check the result before reading it.
    EXPECT_EQ(0u, ORVSrvMgrReadModuleValue(nullptr, 3, "SVC", "none", buffer, 32));
    EXPECT_STREQ("untouched", buffer);
    // The empty text deletes here too, as it does in ORVSrvMgrRegSetString.
    EXPECT_EQ(1u, ORVSrvMgrWriteModuleValue(nullptr, ORV_MODULE_SERVICE, "SVC", ""));
    EXPECT_FALSE(zvstest::ReadRegistryString(loctest::kServiceKey, "SVC", nullptr));
}
