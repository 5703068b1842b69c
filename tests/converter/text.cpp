// Copying, appending and measuring texts of one encoding (entries 1060 to
// 1100, 1250, 1480, 1490): whole characters, always terminated, nothing
// written beyond; lengths as the platform counts them.
#include "converter/converter_test.h"

using namespace csntest;

TEST(ConverterText, CopyTakesTheTextWithItsTerminator) {
    for (const Encoding &e : CoveredEncodings()) {
        Conv conv(e.identifier);
        // Each encoding gets a text it can hold. One without Japanese characters needs a branch of
        // its own here if it is added to the covered encodings.
        const Bytes text = EncodeIn(e, e.identifier == CSN_ID_ASCII ? L"copy me" :
                                       e.codePage == 1252 ? L"caf\u00e9" : L"\u3042a\u3044");
        const Bytes source = WithTerminator(text, e.unit);
        Guarded out(64);
        EXPECT_EQ(CSN_OK, Csn().Copy(conv.get(), out.data(), source.data())) << e.name;
        EXPECT_EQ(source, out.Prefix(uint32_t(source.size()))) << e.name;
        // Copy is given no size, so the only sign of writing too far is a change in the bytes
        // after the terminator.
        EXPECT_TRUE(out.Untouched(uint32_t(source.size()))) << e.name;
    }
}

// At most `length` units and never part of a character; a terminator is
// added unless one was copied.
TEST(ConverterText, CopyNCutsOnlyBetweenCharacters) {
    struct Case {
        Encoding e;
        Bytes text;
        uint32_t length;
        Bytes copied;  // before the terminator
    };
    const Bytes sjis{0x82, 0xA0, 'a', 0x82, 0xA2};  // あaい
    const Bytes utf8 = Text("\xC3\xA9\xE2\x82\xAC!");   // é€!
    const Bytes utf16{'a', 0, 0x3D, 0xD8, 0x00, 0xDE, 'b', 0};  // a, a surrogate pair, b
    // The length counts units, not characters or bytes. In 932 a length of 4 has room for 2 + 1
    // bytes, and the next character would need a fifth, so 3 are copied. In UTF-16 a length of 2
    // stops after 'a', because the pair takes units 2 and 3. From 6 on, the terminator of the
    // 5-byte text is itself within the length and no second one follows.
    const Case cases[] = {
        {kCp932, sjis, 0, {}},
        {kCp932, sjis, 1, {}},
        {kCp932, sjis, 2, {0x82, 0xA0}},
        {kCp932, sjis, 3, {0x82, 0xA0, 'a'}},
        {kCp932, sjis, 4, {0x82, 0xA0, 'a'}},
        {kCp932, sjis, 5, sjis},
        {kCp932, sjis, 6, sjis},
        {kCp932, sjis, 1000, sjis},
        {kUtf8, utf8, 1, {}},
        {kUtf8, utf8, 2, Text("\xC3\xA9")},
        {kUtf8, utf8, 4, Text("\xC3\xA9")},
        {kUtf8, utf8, 5, Text("\xC3\xA9\xE2\x82\xAC")},
        {kUtf16, utf16, 1, {'a', 0}},
        {kUtf16, utf16, 2, {'a', 0}},
        {kUtf16, utf16, 3, {'a', 0, 0x3D, 0xD8, 0x00, 0xDE}},
        {kUtf16, utf16, 4, utf16},
    };
    for (const Case &c : cases) {
        Conv conv(c.e.identifier);
        const Bytes source = WithTerminator(c.text, c.e.unit);
        Guarded out(64);
        EXPECT_EQ(CSN_OK, Csn().CopyN(conv.get(), out.data(), source.data(), c.length));
        // The terminator comes on top of the length: 5 units of the 932 text fill 6 bytes, so a
        // destination needs room for one unit more than it asks for.
        const Bytes expected = WithTerminator(c.copied, c.e.unit);
        EXPECT_EQ(expected, out.Prefix(uint32_t(expected.size()))) << c.e.name << " " << c.length;
        EXPECT_TRUE(out.Untouched(uint32_t(expected.size()))) << c.e.name << " " << c.length;
    }
}

TEST(ConverterText, AppendAndAppendN) {
    Conv sjis(CSN_ID_CODEPAGE(932)), utf16(CSN_ID_UTF16);
    const Bytes tail = WithTerminator(Bytes{0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4}, 1);  // あいう
    struct Case {
        uint32_t count;  // 0xFFFFFFFF: entry 1060
        Bytes result;
    };
    // AppendN counts characters, where CopyN counts units: 2 adds four bytes here. A count beyond
    // the text, such as 99, stops at its terminator.
    const Case cases[] = {
        {0xFFFFFFFF, Bytes{'a', 'b', 0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4}},
        {0, Text("ab")},
        {2, Bytes{'a', 'b', 0x82, 0xA0, 0x82, 0xA2}},
        {3, Bytes{'a', 'b', 0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4}},
        {99, Bytes{'a', 'b', 0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4}},
    };
    for (const Case &c : cases) {
        Guarded out(32);
        // Three bytes, to include the terminator that marks where the appended text begins.
        std::memcpy(out.data(), "ab", 3);
        EXPECT_EQ(CSN_OK, c.count == 0xFFFFFFFF ? Csn().Append(sjis.get(), out.data(), tail.data())
                                               : Csn().AppendN(sjis.get(), out.data(), tail.data(), c.count));
        const Bytes expected = WithTerminator(c.result, 1);
        EXPECT_EQ(expected, out.Prefix(uint32_t(expected.size()))) << c.count;
        EXPECT_TRUE(out.Untouched(uint32_t(expected.size()))) << c.count;
    }
    // 16-bit texts: a surrogate pair is one character.
    const Bytes pair = WithTerminator(EncodeIn(kUtf16, L"\xD83D\xDE00z"), 2);
    Guarded out(32);
    // The literal's own terminator is the fourth byte, so this is a 16-bit 'x' followed by a
    // 16-bit zero.
    std::memcpy(out.data(), "x\0\0", 4);
    // A count of 1 must bring both halves of the pair and leave the 'z' behind.
    EXPECT_EQ(CSN_OK, Csn().AppendN(utf16.get(), out.data(), pair.data(), 1));
    const Bytes expected = WithTerminator(EncodeIn(kUtf16, L"x\xD83D\xDE00"), 2);
    EXPECT_EQ(expected, out.Prefix(uint32_t(expected.size())));
    EXPECT_TRUE(out.Untouched(uint32_t(expected.size())));
}

TEST(ConverterText, LengthSizeCountAndWidth) {
    struct Case {
        Encoding e;
        std::wstring text;
        uint32_t characters, width;
    };
    // Width counts columns. The 932 text has 1 for 'a', 2 for the hiragana, 1 for the half-width
    // katakana and 2 each for the ideograph, the full-width letter and the ideographic space, 10
    // in all. In the UTF-8 text U+1F600 counts as 1, unlike the ideograph beyond U+FFFF, which
    // counts as 2.
    const Case cases[] = {
        {kAscii, L"seven!!", 7, 7},
        {kCp1252, L"caf\u00e9 \u20ac", 6, 6},
        {kCp932, L"a\u3042\uff71\u65e5\uff21\u3000", 6, 10},
        {kUtf8, L"a\u3042\uac00\xD840\xDC0B\xD83D\xDE00\u00e9", 6, 9},
        {kUtf16, L"a\u3042\xD840\xDC0B\u00e9", 4, 6},
    };
    for (const Case &c : cases) {
        Conv conv(c.e.identifier);
        const Bytes text = EncodeIn(c.e, c.text);
        const Bytes source = WithTerminator(text, c.e.unit);
        uint32_t out = 0;
        EXPECT_EQ(CSN_OK, Csn().Length(conv.get(), source.data(), &out)) << c.e.name;
        // wchar_t has 16 bits on Windows, so a surrogate pair adds 2 here but 1 to the character
        // count: the UTF-8 text has length 8 and 6 characters.
        EXPECT_EQ(c.text.size(), out) << c.e.name << ": the UTF-16 length";
        EXPECT_EQ(CSN_OK, Csn().Size(conv.get(), source.data(), &out)) << c.e.name;
        // Size is in bytes and includes the terminator, so "seven!!" gives 8 where its length is
        // 7.
        EXPECT_EQ(source.size(), out) << c.e.name;
        EXPECT_EQ(CSN_OK, Csn().CharCount(conv.get(), source.data(), &out)) << c.e.name;
        EXPECT_EQ(c.characters, out) << c.e.name;
        EXPECT_EQ(CSN_OK, Csn().Width(conv.get(), source.data(), &out)) << c.e.name;
        EXPECT_EQ(c.width, out) << c.e.name;
    }
    Conv utf16(CSN_ID_UTF16);
    const Bytes empty{0, 0};
    uint32_t out = 9;
    EXPECT_EQ(CSN_OK, Csn().Size(utf16.get(), empty.data(), &out));
    EXPECT_EQ(2u, out) << "a 16-bit terminator";
    EXPECT_EQ(CSN_OK, Csn().Length(utf16.get(), empty.data(), &out));
    EXPECT_EQ(0u, out);
}
