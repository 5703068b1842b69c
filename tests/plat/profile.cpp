// The international settings: the profile section "intl" (which Windows
// and Wine keep in the current user's "Control Panel\International" key)
// and, for three settings, the users' default settings under HKEY_USERS
// first. Every value a test changes is saved first and put back at its
// end. Tests run in parallel: each setting changed here (iCurrDigits,
// iCalendarType, sTime, s1159, s2359, sCurrency, sShortDate, sLongDate) is
// changed by one test only and read by no other, and everything that
// touches the HKEY_USERS key is one test, since the key may have to be made
// and removed again.
#include "plat/plat_test.h"

#include "support/guarded_buffer.h"

#include <cstring>
#include <string>

using plattest::Instance;
using plattest::kDefaultUserKey;
using plattest::kProfileKey;
using plattest::SavedRegistryValue;
using zvstest::GuardedBuffer;

namespace {

const char *const kNames[PF_SETTING_COUNT] = {
    "iTLZero", "iTime",  "iCurrency", "iCurrDigits", "iNegCurr",  "iDigits",
    "iLZero",  "iCountry", "iCalendarType", "sDecimal", "sThousand", "sDate",
    "sTime",   "s1159",  "s2359",     "sCurrency",   "sShortDate", "sLongDate",
};

// A setting of the profile, written the way a program writes it.
class ProfileSetting {
  public:
    explicit ProfileSetting(const char *name)
        : name_(name), saved_(HKEY_CURRENT_USER, kProfileKey, name) {}
    void Write(const std::string &text) const {
        EXPECT_TRUE(WriteProfileStringA("intl", name_, text.c_str())) << name_;
    }
    void Remove() const { saved_.Remove(); }

  private:
    const char *name_;
    SavedRegistryValue saved_;
};

struct Answer {
    int16_t found;
    uint32_t result;
};

class Profile : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(nullptr, instance.plat()); }
    // GetProfile into an 80-byte buffer that faults one byte past its end.
    Answer Get(uint16_t index) {
        uint32_t result = 0xDEADBEEF;
        const int16_t found = ORVPFGetProfile(instance.plat(), index, &result, buffer.data());
        return {found, result};
    }
    std::string Text() const { return std::string(buffer.data()); }
    uint32_t BufferAddress() const { return reinterpret_cast<uint32_t>(buffer.data()); }

    Instance instance;
    GuardedBuffer buffer{PF_TEXT_BUFFER};
};

// The settings the other tests here change, perhaps while this one runs.
bool ChangedByTests(uint16_t index) {
    for (uint16_t changed : {PF_ICURRDIGITS, PF_ICALENDARTYPE, PF_STIME, PF_S1159, PF_S2359,
                             PF_SCURRENCY, PF_SSHORTDATE, PF_SLONGDATE})
        if (index == changed) return true;
    return false;
}

}  // namespace

// Every setting reads as the profile has it, numbers as numbers and texts
// in the buffer with its address as the result (those the other tests
// change are read there).
TEST_F(Profile, ReadsEverySettingAsTheProfileHasIt) {
    unsigned compared = 0;
    for (uint16_t index = 0; index < PF_SETTING_COUNT; ++index) {
        if (ChangedByTests(index)) continue;
        char expected[PF_TEXT_BUFFER] = {};
        const Answer answer = Get(index);
        if (index < PF_SDECIMAL) {
            const UINT number = GetProfileIntA("intl", kNames[index], -1);
            if (number == static_cast<UINT>(-1)) continue;  // not set here
            EXPECT_EQ(1, answer.found) << kNames[index];
            EXPECT_EQ(number, answer.result) << kNames[index];
            ++compared;
        } else {
            if (GetProfileStringA("intl", kNames[index], "", expected, sizeof expected) == 0)
                continue;
            EXPECT_EQ(1, answer.found) << kNames[index];
            EXPECT_EQ(BufferAddress(), answer.result) << kNames[index];
            EXPECT_EQ(expected, Text()) << kNames[index];
            ++compared;
        }
    }
    // Settings the profile does not hold are passed over: some must be left.
    EXPECT_GT(compared, 0u) << "the profile holds none of the settings read here";
}

TEST_F(Profile, ReadsNumbersWrittenToTheProfile) {
    ProfileSetting digits("iCurrDigits");
    struct Case { const char *text; int16_t found; uint32_t result; };
    const Case cases[] = {
        {"7", 1, 7},
        {"42abc", 1, 42},
        {"0", 1, 0},
        // -1 is what the profile answers for a missing setting.
        {"-1", 0, 0},
    };
    for (const Case &c : cases) {
        digits.Write(c.text);
        const Answer answer = Get(PF_ICURRDIGITS);
        EXPECT_EQ(c.found, answer.found) << c.text;
        EXPECT_EQ(c.result, answer.result) << c.text;
    }
    digits.Remove();
    const Answer missing = Get(PF_ICURRDIGITS);
    EXPECT_EQ(0, missing.found);
    EXPECT_EQ(0u, missing.result);
}

// A text fills the 80-byte buffer with 79 characters and its terminator; a
// longer one is cut inside the buffer; an empty or missing one is none.
TEST_F(Profile, ReadsTextsWithinTheEightyByteBuffer) {
    ProfileSetting am("s1159"), pm("s2359"), currency("sCurrency");
    pm.Write("pm");
    Answer answer = Get(PF_S2359);
    EXPECT_EQ(1, answer.found);
    EXPECT_EQ(BufferAddress(), answer.result);
    EXPECT_EQ("pm", Text());

    const std::string full(79, 'c');
    currency.Write(full);
    answer = Get(PF_SCURRENCY);
    EXPECT_EQ(1, answer.found);
    EXPECT_EQ(full, Text()) << "79 characters fill the buffer exactly";

    currency.Write(full + "d");
    answer = Get(PF_SCURRENCY);
    EXPECT_EQ(1, answer.found) << "the profile cuts the text to fit";
    EXPECT_EQ(full, Text());

    am.Write("");
    answer = Get(PF_S1159);
    EXPECT_EQ(0, answer.found) << "an empty text is no setting";
    EXPECT_EQ(0u, answer.result);
    EXPECT_EQ("", Text()) << "the buffer is emptied";
    am.Remove();
    answer = Get(PF_S1159);
    EXPECT_EQ(0, answer.found);
    EXPECT_EQ(0u, answer.result);
}

// Indexes 8, 16 and 17 come from HKEY_USERS ".DEFAULT\Control Panel\
// International" when it has them, whatever the profile says; every other
// index reads the profile even when that key has a value of its name.
TEST_F(Profile, ReadsThreeSettingsFromTheDefaultUserFirst) {
    ProfileSetting calendar("iCalendarType"), shortDate("sShortDate"), longDate("sLongDate"),
        separator("sTime");
    calendar.Write("1");
    shortDate.Write("profile-short");
    longDate.Write("profile-long");
    separator.Write("p");
    // The key may not exist yet: the first saved value notes what it makes.
    SavedRegistryValue regCalendar(HKEY_USERS, kDefaultUserKey, "iCalendarType");
    SavedRegistryValue regShort(HKEY_USERS, kDefaultUserKey, "sShortDate");
    SavedRegistryValue regLong(HKEY_USERS, kDefaultUserKey, "sLongDate");
    SavedRegistryValue regSeparator(HKEY_USERS, kDefaultUserKey, "sTime");
    regCalendar.Remove();
    regShort.Remove();
    regLong.Remove();

    // No values there: the profile.
    EXPECT_EQ(1u, Get(PF_ICALENDARTYPE).result);
    Get(PF_SSHORTDATE);
    EXPECT_EQ("profile-short", Text());

    regCalendar.Set("2");
    regShort.Set("yy-MM-dd");
    regLong.Set("d MMMM yyyy");
    regSeparator.Set("r");
    Answer answer = Get(PF_ICALENDARTYPE);
    EXPECT_EQ(1, answer.found);
    EXPECT_EQ(2u, answer.result) << "the registry before the profile";
    answer = Get(PF_SSHORTDATE);
    EXPECT_EQ(1, answer.found);
    EXPECT_EQ(BufferAddress(), answer.result);
    EXPECT_EQ("yy-MM-dd", Text());
    Get(PF_SLONGDATE);
    EXPECT_EQ("d MMMM yyyy", Text());
    Get(PF_STIME);
    EXPECT_EQ("p", Text()) << "index 12 reads only the profile";

    // Limits of the registry reads: a number's text of 10 characters fits
    // the 11-byte buffer, one of 11 does not and the profile answers; a
    // text of 79 characters fits the caller's buffer, one of 80 does not.
    regCalendar.Set("1234567890");
    EXPECT_EQ(1234567890u, Get(PF_ICALENDARTYPE).result);
    regCalendar.Set("12345678901");
    EXPECT_EQ(1u, Get(PF_ICALENDARTYPE).result);
    const std::string full(79, 'y');
    regShort.Set(full);
    EXPECT_EQ(1, Get(PF_SSHORTDATE).found);
    EXPECT_EQ(full, Text());
    regShort.Set(full + "y");
    EXPECT_EQ(1, Get(PF_SSHORTDATE).found);
    EXPECT_EQ("profile-short", Text());
    // 80 bytes stored without a terminator: cut to 79 inside the buffer.
    const std::string raw(80, 'z');
    regLong.SetRaw(REG_BINARY, raw.data(), raw.size());
    EXPECT_EQ(1, Get(PF_SLONGDATE).found);
    EXPECT_EQ(std::string(79, 'z'), Text());

    // Removing the values brings the profile back.
    regCalendar.Remove();
    regShort.Remove();
    EXPECT_EQ(1u, Get(PF_ICALENDARTYPE).result);
    Get(PF_SSHORTDATE);
    EXPECT_EQ("profile-short", Text());
}

// Indexes past the table, and null destinations: 0, nothing written past.
TEST_F(Profile, AnswersNoneForBadIndexesAndMissingDestinations) {
    for (uint16_t index : {18, 19, 0x7FFF, 0xFFFF}) {
        std::memset(buffer.data(), 'k', buffer.size());
        const Answer answer = Get(index);
        EXPECT_EQ(0, answer.found) << index;
        EXPECT_EQ(0u, answer.result) << index << ": the result is set to 0";
        EXPECT_EQ('k', buffer.data()[0]) << index << ": the buffer is not touched";
    }
    char text[PF_TEXT_BUFFER];
    EXPECT_EQ(0, ORVPFGetProfile(instance.plat(), PF_ICOUNTRY, nullptr, text));
    EXPECT_EQ(0, ORVPFGetProfile(instance.plat(), PF_STIME, nullptr, text));
    uint32_t result = 0xDEADBEEF;
    EXPECT_EQ(0, ORVPFGetProfile(instance.plat(), PF_STIME, &result, nullptr));
    EXPECT_EQ(0u, result);
    // A number needs no buffer.
    if (GetProfileIntA("intl", "iCountry", -1) != static_cast<UINT>(-1)) {
        EXPECT_EQ(1, ORVPFGetProfile(instance.plat(), PF_ICOUNTRY, &result, nullptr));
        EXPECT_EQ(static_cast<uint32_t>(GetProfileIntA("intl", "iCountry", -1)), result);
    }
}
