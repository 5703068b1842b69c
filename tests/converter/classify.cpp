// What a character is (1510 to 1650) against the platform's character
// types, in every encoding that holds it; and 1255, a character's length
// and code point.
#include "converter/converter_test.h"

using namespace csntest;

namespace {

// Gives 0 for a surrogate pair, because GetStringTypeW classifies single UTF-16 units; callers
// must handle pairs themselves.
WORD Type1(const std::wstring &ch) {
    WORD t = 0;
    if (ch.size() == 1) GetStringTypeW(CT_CTYPE1, ch.c_str(), 1, &t);
    return t;
}

}  // namespace

TEST(ConverterClassify, EachQuestionAnswersAsThePlatformsTypes) {
    struct Case {
        std::wstring ch;
        // Stated by hand for each character, since the expected answers for these two questions
        // are not taken from the type bits.
        bool wide, hex;
    };
    const Case cases[] = {
        {L"a", false, true},        {L"Z", false, false},      {L"5", false, true},
        {L"F", false, true},        {L"g", false, false},      {L" ", false, false},
        {L"\t", false, false},      {L"!", false, false},      {L"_", false, false},
        {L"\x01", false, false},    {L"\u00e9", false, false}, {L"\uff21", true, false},
        {L"\uff15", true, false},   {L"\uff71", false, false}, {L"\u3042", true, false},
        {L"\u30a2", true, false},   {L"\u65e5", true, false},  {L"\uac00", true, false},
        {L"\u3000", true, false},   {L"\u0660", false, false}, {L"\u00b2", false, false},
        {L"\u2026", false, false},  {L"\xD83D\xDE00", false, false},
        {L"\xD842\xDF9F", true, false},
    };
    // Pairs each entry with the number shown in failure messages. The order must match the
    // expected[] array below, which is read with the same index; a new question needs a new
    // element at the same position in both.
    const struct {
        CsnClassifyProc Library::*entry;
        const char *name;
    } questions[] = {{&Library::IsLetter, "1520"}, {&Library::IsDigit, "1530"},
                     {&Library::IsSpace, "1550"},  {&Library::IsUpper, "1570"},
                     {&Library::IsLower, "1580"},  {&Library::IsPunct, "1590"},
                     {&Library::IsAlnum, "1600"},  {&Library::IsControl, "1630"},
                     {&Library::IsPrint, "1510"},  {&Library::IsGraph, "1620"},
                     {&Library::IsWide, "1640"},   {&Library::IsHexDigit, "1610"},
                     {&Library::IsLeadUnit, "1650"}};
    for (const Encoding &e : CoveredEncodings()) {
        Conv conv(e.identifier);
        for (const Case &c : cases) {
            bool used = false;
            // Skips characters the encoding can't hold. ASCII is decided by value; for other
            // single-byte-unit pages the comma expression encodes first and then yields whether a
            // default character was used. UTF-8 and UTF-16 hold them all.
            if (e.identifier == CSN_ID_ASCII ? c.ch[0] >= 0x80
                : e.unit == 1 && e.codePage != CP_UTF8
                    ? (PlatformEncode(e.codePage, c.ch, WC_NO_BEST_FIT_CHARS, &used), used)
                    : false)
                continue;
            const Bytes text = WithTerminator(EncodeIn(e, c.ch), e.unit);
            const WORD t = Type1(c.ch);
            const bool supplementary = c.ch.size() == 2;
            const bool expected[] = {
                supplementary ? c.wide : (t & C1_ALPHA) != 0, (t & C1_DIGIT) != 0,
                (t & C1_SPACE) != 0, (t & C1_UPPER) != 0, (t & C1_LOWER) != 0,
                (t & C1_PUNCT) != 0, supplementary ? c.wide : (t & (C1_ALPHA | C1_DIGIT)) != 0,
                (t & C1_CNTRL) != 0, !(t & C1_CNTRL), !(t & (C1_CNTRL | C1_SPACE)), c.wide, c.hex,
                text.size() - e.unit > e.unit};
            for (size_t q = 0; q < sizeof questions / sizeof questions[0]; ++q) {
                const uint32_t answer = (Csn().*questions[q].entry)(conv.get(), text.data());
                // Compared with CSN_YES itself, so another nonzero value does not count as a yes.
                EXPECT_EQ(expected[q] ? CSN_YES : 0u, answer)
                    << e.name << " " << questions[q].name << " U+" << std::hex << uint32_t(c.ch[0]);
            }
        }
        // At the terminator and at an invalid sequence every answer is no.
        const Bytes end(e.unit, 0);
        // A high surrogate followed by the terminator for UTF-16, and one byte that starts no
        // character for the others. 932 gets 0xA0 instead of 0x80.
        const Bytes invalid = e.unit == 2 ? Bytes{0x00, 0xD8, 0, 0}
                              : Bytes{uint8_t(e.codePage == 932 ? 0xA0 : 0x80), 0};
        for (const auto &q : questions) {
            EXPECT_EQ(0u, (Csn().*q.entry)(conv.get(), end.data())) << e.name << " " << q.name;
            // In 1252 the byte 0x80 is the euro sign, so it is no invalid sequence there.
            if (e.codePage != 1252) {
                EXPECT_EQ(0u, (Csn().*q.entry)(conv.get(), invalid.data())) << e.name << " " << q.name;
            }
            // A null argument must be distinguishable from a plain no, which is 0.
            EXPECT_EQ(CSN_BAD_ARGUMENT, (Csn().*q.entry)(conv.get(), nullptr));
            EXPECT_EQ(CSN_BAD_ARGUMENT, (Csn().*q.entry)(nullptr, end.data()));
        }
    }
}

TEST(ConverterClassify, CharAtGivesLengthAndCodePoint) {
    struct Case {
        Encoding e;
        Bytes text;
        uint32_t length, codePoint;
    };
    // Invalid input yields U+FFFD together with the length to skip. The truncated E3 81 is skipped
    // as one unit of 2 bytes, whereas 80 80 gives length 1, one stray byte at a time. The bytes 3D
    // D8 00 DE are the units D83D DE00, or 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
    const Case cases[] = {
        {kUtf8, Text("a"), 1, 'a'},
        {kUtf8, Text("\xC3\xA9x"), 2, 0xE9},
        {kUtf8, Text("\xF0\x9F\x98\x80"), 4, 0x1F600},
        {kUtf8, Text("\xE3\x81"), 2, 0xFFFD},
        {kUtf8, Text("\x80\x80"), 1, 0xFFFD},
        {kUtf16, Bytes{0x3D, 0xD8, 0x00, 0xDE}, 4, 0x1F600},
        {kUtf16, Bytes{0x42, 0x30}, 2, 0x3042},
        {kCp932, Bytes{0x82, 0xA0}, 2, 0x3042},
        {kCp932, Bytes{0xB1}, 1, 0xFF71},
        {kCp932, Bytes{0x82}, 1, 0xFFFD},
        {kCp1252, Bytes{0x80}, 1, 0x20AC},
        {kAscii, Bytes{0xE9}, 1, 0xFFFD},
    };
    for (const Case &c : cases) {
        Conv conv(c.e.identifier);
        // The terminator also bounds the truncated cases: the zero byte after E3 81 or 82 can't
        // complete the character.
        const Bytes text = WithTerminator(c.text, c.e.unit);
        uint32_t cp = 0;
        EXPECT_EQ(c.length, Csn().CharAt(conv.get(), text.data(), &cp, 0)) << c.e.name << " " << Hex(c.text);
        EXPECT_EQ(c.codePoint, cp) << c.e.name << " " << Hex(c.text);
        // The code point is optional; a null pointer must not change the length returned.
        EXPECT_EQ(c.length, Csn().CharAt(conv.get(), text.data(), nullptr, 0));
    }
    Conv utf8(CSN_ID_UTF8);
    // A recognisable value, to show that calls returning 0 leave the output alone.
    uint32_t cp = 7;
    EXPECT_EQ(0u, Csn().CharAt(utf8.get(), "", &cp, 0)) << "0 at the terminator";
    EXPECT_EQ(7u, cp);
    EXPECT_EQ(0u, Csn().CharAt(utf8.get(), nullptr, &cp, 0));
    EXPECT_EQ(0u, Csn().CharAt(nullptr, "a", &cp, 0));
    EXPECT_EQ(7u, cp);
}
