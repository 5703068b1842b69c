// Changes to the shared locale state: the conversion option written into
// the converters of sets 5 and 13, and set 4 re-made for a keyboard
// layout's code page, which only the non-NT family does. Wine reports the
// NT family; the other family's paths are reached by replacing the
// library's imported GetVersion.
#include "cls/cls_test.h"

#include "support/import_patch.h"

#include <cstdlib>

using clstest::CallsOf;
using clstest::Instance;

namespace {

DWORD WINAPI Windows98Version() { return 0xC0000A04; }
HKL WINAPI JapaneseKeyboard(DWORD) { return reinterpret_cast<HKL>(0x04110411); }

// The code page the platform gives a locale, as the service reads it.
uint32_t CodePageOf(uint32_t locale) {
    char text[10] = {};
    GetLocaleInfoA(locale, 0x1004, text, sizeof text);
    return static_cast<uint32_t>(std::atoi(text));
}

constexpr uint32_t kWildcardWord = 0x00002A2A;  // "**" and two zero bytes

}  // namespace

TEST(ClsConvOption, WritesTheOptionByteOfSets5And13Only) {
    clstest::OnStandin on;
    ASSERT_TRUE(on.ok());
    Instance cls;
    ASSERT_NE(nullptr, cls.get());
    Instance other;  // a state of its own, not touched
    ASSERT_NE(nullptr, other.get());
    EXPECT_EQ(0u, cls.slots().SetConvOption(cls.get(), 255));
    EXPECT_EQ(255u, cls.slots().GetConvOption(cls.get()));
    for (uint32_t set : {0u, 1u, 2u, 3u, 4u, 5u, 13u, 14u, 15u}) {
        EXPECT_EQ(set == 5 || set == 13 ? 255 : 1, cls.converter(set)->option) << "set " << set;
        EXPECT_EQ(1, other.converter(set)->option) << "set " << set;
    }
    EXPECT_EQ(0xFFFFFFFFu, cls.slots().SetConvOption(cls.get(), 256));
    EXPECT_EQ(0xFFFFFFFFu, cls.slots().SetConvOption(cls.get(), 0xFFFFFFFF));
    EXPECT_EQ(255u, cls.slots().GetConvOption(cls.get()));
    // The value it has already: nothing is written.
    cls.converter(5)->option = 9;
    EXPECT_EQ(0u, cls.slots().SetConvOption(cls.get(), 255));
    EXPECT_EQ(9, cls.converter(5)->option);
    EXPECT_EQ(0u, cls.slots().SetConvOption(cls.get(), 0));
    EXPECT_EQ(0, cls.converter(5)->option);
    EXPECT_EQ(0, cls.converter(13)->option);
    // Clones share the state.
    void *clone = cls.slots().Clone(cls.get());
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(0u, clstest::Slots(clone).GetConvOption(clone));
    clstest::Slots(clone).Release(clone);
}

TEST(ClsKeyboardLayout, OnTheNTFamilyChangesNothing) {
    clstest::OnStandin on;
    ASSERT_TRUE(on.ok());
    Instance cls;
    ASSERT_NE(nullptr, cls.get());
    StandinRecord *before = cls.converter(4);
    on.standin()->callCount = 0;
    EXPECT_EQ(0xFFFFFFFFu, cls.slots().SetKeyboardLayout(cls.get(), 0x04110411));
    EXPECT_EQ(0u, on.standin()->callCount);
    EXPECT_EQ(before, cls.converter(4));
}

TEST(ClsKeyboardLayout, OffTheNTFamilyRemakesSet4ForTheLayoutsCodePage) {
    clstest::OnStandin on;
    ASSERT_TRUE(on.ok());
    Instance cls;
    ASSERT_NE(nullptr, cls.get());
    void *clone = cls.slots().Clone(cls.get());
    ASSERT_NE(nullptr, clone);
    zvstest::ImportPatch version("KERNEL32.dll", "GetVersion",
                                 reinterpret_cast<void *>(Windows98Version));
    ASSERT_TRUE(version.ok());
    StandinState *s = on.standin();
    const uint32_t japanese = CodePageOf(0x0411);
    ASSERT_EQ(932u, japanese);
    const uint32_t wanted = 0x10000 + japanese;

    // A code page without an identifier: its status, set 4 as it was.
    StandinRecord *old = cls.converter(4);
    const uint32_t oldIdentifier = cls.state().pairs[4].identifier;
    s->unknownCodePage = japanese;
    s->callCount = 0;
    EXPECT_EQ(4u, cls.slots().SetKeyboardLayout(cls.get(), 0x04110411));
    ASSERT_EQ(1u, s->callCount);
    EXPECT_EQ(japanese, s->calls[0].country) << "the code page handed to entry 1660";
    EXPECT_EQ(old, cls.converter(4));
    s->unknownCodePage = 0;

    // A converter that cannot be made: its status, set 4 as it was.
    s->createCalls = 0;
    s->failCreateAt = 1;
    EXPECT_EQ(4u, cls.slots().SetKeyboardLayout(cls.get(), 0x04110411));
    EXPECT_EQ(old, cls.converter(4));
    EXPECT_EQ(oldIdentifier, cls.state().pairs[4].identifier);
    s->failCreateAt = 0;

    cls.fields().lastStatus = 31;
    s->callCount = 0;
    EXPECT_EQ(0u, cls.slots().SetKeyboardLayout(cls.get(), 0x04110411));
    EXPECT_EQ(31u, cls.fields().lastStatus) << "not recorded";
    ASSERT_EQ(3u, s->callCount);
    EXPECT_EQ(1660u, s->calls[0].ordinal);
    EXPECT_EQ(2u, s->calls[1].ordinal);
    EXPECT_EQ(wanted, s->calls[1].args[3]);
    EXPECT_EQ(0u, s->calls[1].preset) << "the handle variable preset to null";
    EXPECT_EQ(kWildcardWord, s->calls[1].country);
    EXPECT_STREQ("**", s->calls[1].text);
    EXPECT_EQ(3u, s->calls[2].ordinal);
    EXPECT_EQ(reinterpret_cast<uint32_t>(old), s->calls[2].args[0]) << "the old converter destroyed";
    EXPECT_EQ(wanted, cls.state().pairs[4].identifier);
    ASSERT_NE(nullptr, cls.converter(4));
    EXPECT_EQ(nullptr, cls.converter(4)->defaultString) << "not written for a re-made converter";
    EXPECT_EQ(cls.converter(4), clstest::FieldsOf(clone).state->pairs[4].handle) << "shared";

    // The identifier set 4 has already: nothing made.
    s->callCount = 0;
    EXPECT_EQ(0u, cls.slots().SetKeyboardLayout(cls.get(), 0x0411));
    EXPECT_EQ(1u, s->callCount);
    clstest::Slots(clone).Release(clone);
}

TEST(ClsKeyboardLayout, OffTheNTFamilyANewStateTakesTheKeyboardsCodePageForSet4) {
    clstest::OnStandin on;
    ASSERT_TRUE(on.ok());
    zvstest::ImportPatch version("KERNEL32.dll", "GetVersion",
                                 reinterpret_cast<void *>(Windows98Version));
    zvstest::ImportPatch keyboard("USER32.dll", "GetKeyboardLayout",
                                  reinterpret_cast<void *>(JapaneseKeyboard));
    ASSERT_TRUE(version.ok());
    ASSERT_TRUE(keyboard.ok());
    const uint32_t ansi = 0x10000 + GetACP();
    {
        Instance cls;
        ASSERT_NE(nullptr, cls.get());
        EXPECT_EQ(0x10000 + CodePageOf(0x0411), cls.state().pairs[4].identifier);
        EXPECT_EQ(ansi, cls.state().pairs[0].identifier);
        const auto creations = CallsOf(on.standin(), 2);
        ASSERT_EQ(9u, creations.size());
        EXPECT_EQ(kWildcardWord, creations[4].country) << "set 4 takes the wildcards";
        EXPECT_STREQ("**", creations[4].text);
        EXPECT_NE(kWildcardWord, creations[0].country);
    }
    // No identifier for the keyboard's code page: set 4 falls back to the
    // ANSI set's identifier, country and language.
    on.standin()->callCount = 0;
    on.standin()->unknownCodePage = CodePageOf(0x0411);
    Instance cls;
    ASSERT_NE(nullptr, cls.get());
    EXPECT_EQ(ansi, cls.state().pairs[4].identifier);
    const auto creations = CallsOf(on.standin(), 2);
    ASSERT_EQ(9u, creations.size());
    EXPECT_EQ(creations[0].country, creations[4].country);
    EXPECT_STREQ(creations[0].text, creations[4].text);
}
