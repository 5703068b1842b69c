// Reading numbers (1240, 1260, 1265): decimal, after white space, in every
// encoding, with the converter's locale's decimal separator.
#include "converter/converter_test.h"

#include <cmath>
#include <cstdlib>
#include <limits>

using namespace csntest;

TEST(ConverterNumbers, Integers) {
    struct Case {
        std::wstring text;
        uint32_t status;
        // What the 32-bit and the 64-bit reading give for the same text. A number out of range is
        // not an error: it is held at the nearest limit with CSN_OK, so 2147483648 gives
        // 2147483647 in 32 bits and itself in 64.
        int64_t value32, value64;
    };
    // The minimum is written as a subtraction because 2147483648 does not fit an int before the
    // minus sign is applied.
    const int64_t max32 = 2147483647, min32 = -2147483647 - 1;
    const int64_t max64 = std::numeric_limits<int64_t>::max();
    const int64_t min64 = std::numeric_limits<int64_t>::min();
    const Case cases[] = {
        {L"42", CSN_OK, 42, 42},
        {L"  -17x", CSN_OK, -17, -17},
        {L"+5", CSN_OK, 5, 5},
        {L"\u3000 12", CSN_OK, 12, 12},
        {L"2147483647", CSN_OK, max32, max32},
        {L"2147483648", CSN_OK, max32, 2147483648LL},
        {L"-2147483648", CSN_OK, min32, min32},
        {L"-99999999999", CSN_OK, min32, -99999999999LL},
        {L"9223372036854775807", CSN_OK, max32, max64},
        {L"-9223372036854775808", CSN_OK, min32, min64},
        {L"99999999999999999999999", CSN_OK, max32, max64},
        {L"abc", CSN_INVALID, 0, 0},
        {L"", CSN_INVALID, 0, 0},
        {L"- 5", CSN_INVALID, 0, 0},
        {L"\uff11\uff12", CSN_INVALID, 0, 0},
    };
    for (const Encoding &e : {kUtf8, kUtf16, kCp932}) {
        Conv conv(e.identifier);
        for (const Case &c : cases) {
            const Bytes text = WithTerminator(EncodeIn(e, c.text), e.unit);
            // A marker that no case expects as a result: after CSN_INVALID it must still be there,
            // so a failed reading leaves the output alone.
            int32_t v32 = 0x5A5A;
            int64_t v64 = 0x5A5A;
            EXPECT_EQ(c.status, Csn().ToInt(conv.get(), text.data(), &v32)) << e.name;
            EXPECT_EQ(c.status, Csn().ToInt64(conv.get(), text.data(), &v64)) << e.name;
            EXPECT_EQ(c.status == CSN_OK ? c.value32 : 0x5A5A, v32) << e.name;
            EXPECT_EQ(c.status == CSN_OK ? c.value64 : 0x5A5A, v64) << e.name;
        }
    }
}

TEST(ConverterNumbers, DecimalNumbersAndWhereTheyEnd) {
    struct Case {
        std::wstring text;
        uint32_t status;
        double value;
        // Counts from the start of the text, white space and sign included: " -1.5e3xyz" ends
        // after 7. An exponent without digits is not read, so "1e+" ends after 1. When nothing can
        // be read, the end is the start of the text.
        uint32_t end;  // characters read
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {L"3.25", CSN_OK, 3.25, 4},      {L" -1.5e3xyz", CSN_OK, -1500, 7},
        {L"1e", CSN_OK, 1, 1},           {L"1e+", CSN_OK, 1, 1},
        {L".5", CSN_OK, 0.5, 2},         {L"5.", CSN_OK, 5, 2},
        {L"0.1", CSN_OK, 0.1, 3},        {L"1E-2", CSN_OK, 0.01, 4},
        {L"1e400", CSN_OK, inf, 5},      {L"-1e400", CSN_OK, -inf, 6},
        {L"abc", CSN_INVALID, 0, 0},     {L".", CSN_INVALID, 0, 0},
        {L"-", CSN_INVALID, 0, 0},       {L"\u3000 7.5", CSN_OK, 7.5, 5},
        {L"123456789012345678901234567890", CSN_OK, std::strtod("123456789012345678901234567890", nullptr), 30},
    };
    for (const Encoding &e : {kUtf8, kUtf16, kCp932}) {
        Conv conv(e.identifier, 1, "ENU");
        for (const Case &c : cases) {
            const Bytes text = WithTerminator(EncodeIn(e, c.text), e.unit);
            double value = 42;
            const void *end = nullptr;
            EXPECT_EQ(c.status, Csn().ToDouble(conv.get(), text.data(), &value, &end)) << e.name;
            // Compared exactly, without a tolerance, so 0.1 and the 30-digit number must come out
            // as the very double the compiler or strtod gives.
            EXPECT_EQ(c.status == CSN_OK ? c.value : 42, value) << e.name;
            const uint32_t endBytes = uint32_t(EncodeIn(e, c.text.substr(0, c.end)).size());
            EXPECT_EQ(static_cast<const void *>(text.data() + endBytes), end) << e.name;
            // The end is optional: a null pointer for it must not change the status.
            EXPECT_EQ(c.status, Csn().ToDouble(conv.get(), text.data(), &value, nullptr));
        }
    }
}

// "." is always a decimal separator; the locale's own one too.
TEST(ConverterNumbers, TheLocalesDecimalSeparator) {
    Conv german(CSN_ID_UTF8, 49, "DEU"), english(CSN_ID_UTF8, 1, "ENU");
    WCHAR separator[4];
    // The returned length includes the terminator, so 2 means a separator of one character. These
    // checks end the test because the German case below relies on the comma.
    ASSERT_EQ(2, GetLocaleInfoW(german.record().locale, LOCALE_SDECIMAL, separator, 4));
    ASSERT_EQ(L',', separator[0]);
    double value = 0;
    EXPECT_EQ(CSN_OK, Csn().ToDouble(german.get(), "1,5", &value, nullptr));
    EXPECT_EQ(1.5, value);
    EXPECT_EQ(CSN_OK, Csn().ToDouble(german.get(), "2.5", &value, nullptr));
    EXPECT_EQ(2.5, value);
    const void *end = nullptr;
    const char *text = "1,5";
    // For the English locale the comma is ordinary text after the number: reading gives 1 and ends
    // at offset 1, on the comma.
    EXPECT_EQ(CSN_OK, Csn().ToDouble(english.get(), text, &value, &end));
    EXPECT_EQ(1.0, value);
    EXPECT_EQ(static_cast<const void *>(text + 1), end);
}
