// Case and kana mapping (1170, 1160) against LCMapStringW: a character is
// mapped when its mapping fits the encoding exactly in as many bytes;
// otherwise it stays, and the text never changes its size.
#include "converter/converter_test.h"

using namespace csntest;

namespace {

// What 1170 should make of a text: each character mapped by the platform
// where the encoding holds the result in the same number of bytes.
Bytes Expected(const Encoding &e, LCID locale, DWORD flags, const std::wstring &text) {
    Bytes out;
    for (size_t i = 0; i < text.size();) {
        const size_t n = (text[i] >= 0xD800 && text[i] <= 0xDBFF) ? 2 : 1;
        const std::wstring ch = text.substr(i, n);
        wchar_t mapped[4];
        const int m = LCMapStringW(locale, flags, ch.c_str(), int(n), mapped, 4);
        const Bytes before = EncodeIn(e, ch);
        Bytes after = before;
        if (m == int(n)) {
            const std::wstring to(mapped, n);
            bool used = false;
            const Bytes b = e.unit == 2 || e.codePage == CP_UTF8
                                ? EncodeIn(e, to)
                                : PlatformEncode(e.codePage, to, WC_NO_BEST_FIT_CHARS, &used);
            if (!used && b.size() == before.size() && DecodeFrom(e, b) == to) after = b;
        }
        out.insert(out.end(), after.begin(), after.end());
        i += n;
    }
    return out;
}

}  // namespace

TEST(ConverterMap, CaseAndKanaMappingMatchTheLocalesMapping) {
    struct Case {
        Encoding e;
        std::wstring text;
        uint32_t mode;
        DWORD flags;
    };
    const DWORD upper = LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING;
    const DWORD lower = LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING;
    const Case cases[] = {
        {kUtf16, L"Hello W\u00f6rld \u00ff \u0131 \u00b5 \xD801\xDC28", CSN_MAP_UPPER, upper},
        {kUtf16, L"HELLO \u0178 \u0130 \xD801\xDC00", CSN_MAP_LOWER, lower},
        {kUtf8, L"Hello \u00f6\u00ff \u0131 \u00b5 \u017f", CSN_MAP_UPPER, upper},
        {kUtf8, L"HELLO \u00d6 \u212a", CSN_MAP_LOWER, lower},
        {kCp1252, L"caf\u00e9 \u00ff \u00b5 \u0153", CSN_MAP_UPPER, upper},
        {kCp1252, L"CAF\u00c9 \u0178 \u0152", CSN_MAP_LOWER, lower},
        {kAscii, L"Mixed Case 123", CSN_MAP_UPPER, upper},
        {kCp932, L"abc\uff41\u3042\u30a2\uff71", CSN_MAP_UPPER, upper},
        {kCp932, L"\u3042\u3044\u3046\u3094 \uff71 x", CSN_MAP_KATAKANA, LCMAP_KATAKANA},
        {kCp932, L"\u30a2\u30a4\u30a6\u30f4 \uff71 x", CSN_MAP_HIRAGANA, LCMAP_HIRAGANA},
        {kCp932, L"a\u3042", CSN_MAP_UPPER | CSN_MAP_KATAKANA, upper | LCMAP_KATAKANA},
        {kUtf16, L"\u30a2\u30f4", CSN_MAP_HIRAGANA, LCMAP_HIRAGANA},
    };
    for (const Case &c : cases) {
        Conv conv(c.e.identifier);
        const Bytes text = EncodeIn(c.e, c.text);
        const Bytes expected = Expected(c.e, conv.record().locale, c.flags, c.text);
        ASSERT_EQ(text.size(), expected.size());
        // In place.
        Bytes inPlace = WithTerminator(text, c.e.unit);
        EXPECT_EQ(CSN_OK, Csn().Map(conv.get(), inPlace.data(), inPlace.data(), c.mode)) << c.e.name;
        EXPECT_EQ(WithTerminator(expected, c.e.unit), inPlace) << c.e.name << " mode " << c.mode;
        // Into another destination: the source stays.
        const Bytes source = WithTerminator(text, c.e.unit);
        Guarded out(64);
        EXPECT_EQ(CSN_OK, Csn().Map(conv.get(), out.data(), source.data(), c.mode));
        EXPECT_EQ(WithTerminator(expected, c.e.unit), out.Prefix(uint32_t(source.size())));
        EXPECT_TRUE(out.Untouched(uint32_t(source.size())));
        EXPECT_EQ(WithTerminator(text, c.e.unit), source);
    }
}

// What the rule keeps, case by case.
TEST(ConverterMap, ACharacterWhoseMappingDoesNotFitStays) {
    Conv cp1252(CSN_ID_CODEPAGE(1252)), sjis(CSN_ID_CODEPAGE(932));
    Bytes text = WithTerminator(Bytes{0xB5, 0xFF, 'a'}, 1);  // micro sign, y with diaeresis
    EXPECT_EQ(CSN_OK, Csn().Map(cp1252.get(), text.data(), text.data(), CSN_MAP_UPPER));
    EXPECT_EQ((Bytes{0xB5, 0x9F, 'A', 0}), text) << "U+039C is not in 1252; U+0178 is";
    // U+30F4 (katakana vu) has a hiragana U+3094 that 932 lacks.
    text = WithTerminator(Bytes{0x83, 0x94, 0x83, 0x41}, 1);
    EXPECT_EQ(CSN_OK, Csn().Map(sjis.get(), text.data(), text.data(), CSN_MAP_HIRAGANA));
    EXPECT_EQ((Bytes{0x83, 0x94, 0x82, 0xA0, 0}), text);
}

TEST(ConverterMap, MapNStopsAtTheLengthAndModesAreChecked) {
    Conv sjis(CSN_ID_CODEPAGE(932)), utf8(CSN_ID_UTF8);
    Bytes text = WithTerminator(EncodeIn(kCp932, L"\uff41\uff42\uff43"), 1);  // full-width abc
    EXPECT_EQ(CSN_OK, Csn().MapN(sjis.get(), text.data(), 5, CSN_MAP_UPPER));
    EXPECT_EQ(WithTerminator(EncodeIn(kCp932, L"\uff21\uff22\uff43"), 1), text)
        << "5 units hold two whole characters";
    for (uint32_t mode : {0u, 3u, 12u, 16u, 0x101u, 15u}) {
        Bytes same = WithTerminator(Text("abc"), 1);
        EXPECT_EQ(CSN_BAD_ARGUMENT, Csn().Map(utf8.get(), same.data(), same.data(), mode)) << mode;
        EXPECT_EQ(CSN_BAD_ARGUMENT, Csn().MapN(utf8.get(), same.data(), 3, mode)) << mode;
        EXPECT_EQ(WithTerminator(Text("abc"), 1), same);
    }
    // Invalid sequences stay as they are and are reported.
    Bytes bad = WithTerminator(Text("a\x80" "b"), 1);
    EXPECT_EQ(CSN_INVALID, Csn().Map(utf8.get(), bad.data(), bad.data(), CSN_MAP_UPPER));
    EXPECT_EQ(WithTerminator(Text("A\x80" "B"), 1), bad);
}

// A whole-text encoding (UTF-7) is mapped as a whole text.
TEST(ConverterMap, AWholeTextEncodingIsMappedAsAWhole) {
    Conv utf7(CSN_ID_CODEPAGE(65000));
    Bytes text = WithTerminator(Text("abc +AOk- xyz"), 1);  // "abc é xyz"
    EXPECT_EQ(CSN_OK, Csn().Map(utf7.get(), text.data(), text.data(), CSN_MAP_UPPER));
    const Bytes mapped(text.begin(), text.end() - 1);
    EXPECT_EQ(L"ABC \u00c9 XYZ", PlatformDecode(65000, mapped));
    EXPECT_EQ(14u, text.size()) << "the same size";
}
