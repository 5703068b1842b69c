// Reading string-table entries: the text cut to the buffer and always
// terminated, 0 with exception 1 (unless NoRaise) for a missing or empty
// string, and nothing written for a size below 1.
#include <cstring>
#include <string>

#include "estr/estr_test.h"
#include "support/guarded_buffer.h"

using estrtest::RunInFrame;
using estrtest::Services;
using zvstest::GuardedBuffer;

namespace {

// Opens the string library for one test. The open is quiet, so a failure shows as a null get(),
// which each test checks first. Declare it after Services: locals are destroyed in reverse order,
// and the close needs the ESTR instance to be there still.
class OpenStrings {
  public:
    OpenStrings() { resource_ = ORVESTRResourceOpen(nullptr, nullptr, estrtest::kStrings, NoRaise); }
    ~OpenStrings() { ORVESTRResourceClose(nullptr, resource_); }
    void *get() const { return resource_; }

  private:
    void *resource_;
};

// The arguments of one read, packed together because RunInFrame hands its function a single
// pointer. With flags of 0 a failed read raises, and with NoRaise it answers 0.
struct Read {
    void *resource;
    uint32_t number;
    uint32_t flags;
    bool wide;
};

// Both buffers have 32 places and both calls pass 32, because the size counts characters of the
// form being read: the 16-bit buffer is 64 bytes long. The text is dropped; only the count or the
// raise matters to the caller.
uint32_t ReadIt(void *context) {
    const Read *read = static_cast<const Read *>(context);
    char text[32];
    uint16_t wide[32];
    return read->wide ? ORVESTRGetStringUni(nullptr, read->resource, 0, read->number, wide, 32,
                                            read->flags)
                      : ORVESTRGetString(nullptr, read->resource, read->number, text, 32,
                                         read->flags);
}

// Keeps the low byte of each unit, which is right only for plain ASCII text, so the Japanese
// string is compared as units instead. The text must end in a zero unit, since nothing else stops
// the loop.
std::string Narrow(const uint16_t *wide) {
    std::string text;
    for (; *wide != 0; ++wide) text += static_cast<char>(*wide);
    return text;
}

}  // namespace

// Each case is read in both forms into a buffer of exactly the stated size. The result counts
// characters without the terminator, so the 20-character string gives 20 for size 21, 19 for size
// 20 and 1 for size 2.
TEST(GetString, CopiesTheTextCutToTheBufferAndTerminated) {
    Services services;
    ASSERT_TRUE(services.ok());
    OpenStrings strings;
    ASSERT_NE(nullptr, strings.get());
    const std::string a259 = std::string(250, 'a') + "123456789";
    // The two long strings sit on either side of a 260-character buffer: 259 characters and the
    // terminator just fit, while 260 lose their last one, the "0", and need a size of 261.
    const std::string b260 = std::string(250, 'b') + "1234567890";
    struct Case {
        uint32_t number;
        uint32_t size;
        std::string text;
    };
    const Case cases[] = {
        {1, 260, estrtest::kHello},
        {estrtest::kTwenty, 21, "twenty characters!!!"},
        {estrtest::kTwenty, 20, "twenty characters!!"},
        {estrtest::kTwenty, 10, "twenty ch"},
        {estrtest::kTwenty, 2, "t"},
        {estrtest::kLong259, 260, a259},
        {estrtest::kLong260, 260, b260.substr(0, 259)},
        {estrtest::kLong260, 261, b260},
        {estrtest::kOtherBlock, 64, "A string in another block"},
        {0x10000 + 1, 64, estrtest::kHello},  // the number is 16 bits
    };
    for (const Case &c : cases) {
        GuardedBuffer narrow(c.size);
        EXPECT_EQ(c.text.size(), ORVESTRGetString(nullptr, strings.get(), c.number, narrow.data(),
                                                  c.size, 0))
            << c.number << " into " << c.size;
        EXPECT_EQ(c.text, narrow.data()) << c.number << " into " << c.size;
        // The size passed is in 16-bit units, so the buffer needs twice as many bytes.
        GuardedBuffer wide(c.size * 2);
        auto *units = reinterpret_cast<uint16_t *>(wide.data());
        EXPECT_EQ(c.text.size(), ORVESTRGetStringUni(nullptr, strings.get(), 0, c.number, units,
                                                     c.size, 0))
            << c.number << " into " << c.size << " (16-bit)";
        EXPECT_EQ(c.text, Narrow(units)) << c.number << " into " << c.size << " (16-bit)";
    }
}

// Every failure is tried in both forms, first with NoRaise, where the call must return 0, and then
// with flags of 0, where it must land in the handler with the lookup exception.
TEST(GetString, AMissingOrEmptyStringGives0AndRaises1UnlessNoRaise) {
    Services services;
    ASSERT_TRUE(services.ok());
    OpenStrings strings;
    ASSERT_NE(nullptr, strings.get());
    for (bool wide : {false, true}) {
        for (uint32_t number : {estrtest::kMissing, estrtest::kEmpty}) {
            Read quiet = {strings.get(), number, NoRaise, wide};
            zvstest::Outcome outcome = RunInFrame(ReadIt, &quiet);
            EXPECT_FALSE(outcome.landed) << number << (wide ? " 16-bit" : "");
            EXPECT_EQ(0u, outcome.result) << number << (wide ? " 16-bit" : "");
            Read loud = {strings.get(), number, 0, wide};
            outcome = RunInFrame(ReadIt, &loud);
            EXPECT_TRUE(outcome.landed) << number << (wide ? " 16-bit" : "");
            EXPECT_EQ(ORV_EXCEPTION_LOOKUP, outcome.code);
        }
        // A null handle is no library, not the program's own strings.
        Read none = {nullptr, 1, 0, wide};
        EXPECT_TRUE(RunInFrame(ReadIt, &none).landed) << (wide ? "16-bit" : "8-bit");
    }
    // A failed read still terminates the buffer, so a caller that ignores the 0 finds an empty
    // text.
    GuardedBuffer text(8);
    EXPECT_EQ(0u, ORVESTRGetString(nullptr, strings.get(), estrtest::kEmpty, text.data(), 8, NoRaise));
    EXPECT_STREQ("", text.data());
}

// The size is cut to 16 bits and taken as signed: 0x8000 becomes -32768, 0xFFFF becomes -1 and
// 0x10000 becomes 0. String 1 exists, so the 0 answers come from the size alone.
TEST(GetString, ASizeBelow1WritesNothing) {
    Services services;
    ASSERT_TRUE(services.ok());
    OpenStrings strings;
    ASSERT_NE(nullptr, strings.get());
    // Sizes are signed 16-bit counts: 0x8000 and 0xFFFF are below 1 too.
    for (uint32_t size : {0u, 0x8000u, 0xFFFFu, 0x10000u}) {
        // The buffer has no bytes at all, so even a lone terminator would be written outside it.
        GuardedBuffer none(0);
        EXPECT_EQ(0u, ORVESTRGetString(nullptr, strings.get(), 1, none.data(), size, NoRaise))
            << size;
        EXPECT_EQ(0u, ORVESTRGetStringUni(nullptr, strings.get(), 0, 1,
                                          reinterpret_cast<uint16_t *>(none.data()), size, NoRaise))
            << size;
    }
    // Size 1 is the smallest that writes: no character fits, so the count is 0 although the string
    // exists, but the terminator is stored.
    GuardedBuffer one(1);
    EXPECT_EQ(0u, ORVESTRGetString(nullptr, strings.get(), 1, one.data(), 1, NoRaise));
    EXPECT_STREQ("", one.data()) << "room for the terminator only";
}

TEST(GetStringUni, GivesTheUtf16TextAndIgnoresItsSecondArgument) {
    Services services;
    ASSERT_TRUE(services.ok());
    OpenStrings strings;
    ASSERT_NE(nullptr, strings.get());
    // The final 0 is part of the array, so comparing all 14 bytes checks the terminator along with
    // the six characters.
    const uint16_t expected[] = {0x65E5, 0x672C, 0x8A9E, 0x306E, 0x6587, 0x5B57, 0};
    for (uint32_t ignored : {0u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
        // Seven units are just enough for the six characters and the terminator, so nothing is
        // cut.
        GuardedBuffer wide(7 * 2);
        auto *units = reinterpret_cast<uint16_t *>(wide.data());
        EXPECT_EQ(6u, ORVESTRGetStringUni(nullptr, strings.get(), ignored, estrtest::kJapanese,
                                          units, 7, 0));
        EXPECT_EQ(0, std::memcmp(expected, units, sizeof expected)) << std::hex << ignored;
    }
    // Four units hold three characters and the terminator. The count is in units, not bytes, so
    // the answer is 3.
    GuardedBuffer cut(4 * 2);
    auto *units = reinterpret_cast<uint16_t *>(cut.data());
    EXPECT_EQ(3u, ORVESTRGetStringUni(nullptr, strings.get(), 0, estrtest::kJapanese, units, 4, 0));
    EXPECT_EQ(0, std::memcmp(expected, units, 3 * 2));
    EXPECT_EQ(0, units[3]);
}
