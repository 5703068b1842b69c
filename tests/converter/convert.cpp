// Entry 1120 against the platform's own conversions: round trips through
// UTF-16 for the covered encodings, every pair of them, and every code page
// the system knows; the modes and lengths; the bound on whole-text targets.
#include "converter/converter_test.h"

using namespace csntest;

namespace {

const std::wstring kSamples[] = {
    L"plain ASCII: 0123 ~!@#$%^&*()_+{}|:<>? end",
    L"Hello, w\u00f6rld! \u00e9\u00e8\u00ea \u20ac 100 \u201cquoted\u201d \u2026 \u00bd \u00ff",
    L"\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\u3001\u30ab\u30bf\u30ab\u30ca "
    L"\uff76\uff80\uff76\uff85 ABC 123\u3000\uff21\u30fb",
    L"mixed \u00e9 \u65e5 \xD83D\xDE00 \u0416\u05d0 \xD840\xDC0B.",
};

// Whether the encoding holds every character of the text exactly.
bool Holds(const Encoding &e, const std::wstring &text) {
    if (e.unit == 2 || e.codePage == CP_UTF8) return true;
    if (e.identifier == CSN_ID_ASCII) {
        for (wchar_t ch : text)
            if (ch >= 0x80) return false;
        return true;
    }
    bool used = false;
    PlatformEncode(e.codePage, text, WC_NO_BEST_FIT_CHARS, &used);
    return !used;
}

Bytes Utf16Bytes(const std::wstring &w) { return EncodeIn(kUtf16, w); }

}  // namespace

TEST(ConverterConvert, RoundTripsThroughUtf16MatchThePlatform) {
    Conv utf16(CSN_ID_UTF16);
    for (const Encoding &e : CoveredEncodings()) {
        Conv conv(e.identifier);
        ASSERT_EQ(CSN_OK, conv.status()) << e.name;
        for (const std::wstring &text : kSamples) {
            if (!Holds(e, text)) continue;
            const Bytes source = EncodeIn(e, text);
            const Converted wide = Convert(utf16.get(), conv.get(), source, 2);
            EXPECT_EQ(CSN_OK, wide.status) << e.name;
            EXPECT_TRUE(wide.intact) << e.name;
            EXPECT_EQ(Utf16Bytes(DecodeFrom(e, source)), wide.bytes) << e.name;
            const Converted back = Convert(conv.get(), utf16.get(), wide.bytes, e.unit);
            EXPECT_EQ(CSN_OK, back.status) << e.name;
            EXPECT_TRUE(back.intact) << e.name;
            EXPECT_EQ(source, back.bytes) << e.name << ": " << Hex(back.bytes);
        }
    }
}

TEST(ConverterConvert, EveryPairOfCoveredEncodingsMatchesThePlatform) {
    for (const Encoding &s : CoveredEncodings()) {
        for (const Encoding &t : CoveredEncodings()) {
            Conv source(s.identifier), target(t.identifier);
            for (const std::wstring &text : kSamples) {
                if (!Holds(s, text) || !Holds(t, text)) continue;
                const Converted c = Convert(target.get(), source.get(), EncodeIn(s, text), t.unit);
                EXPECT_EQ(CSN_OK, c.status) << s.name << " to " << t.name;
                EXPECT_TRUE(c.intact) << s.name << " to " << t.name;
                EXPECT_EQ(EncodeIn(t, text), c.bytes) << s.name << " to " << t.name;
            }
        }
    }
}

// Every character of every code page the system lists, decoded and encoded
// again, as the platform does it: single-byte pages byte by byte,
// double-byte pages over all their lead bytes, UTF-7 on a sample.
TEST(ConverterConvert, EveryCodePageOfTheSystemConvertsLikeThePlatform) {
    Conv utf16(CSN_ID_UTF16);
    std::vector<uint32_t> pages = SystemCodePages();
    pages.push_back(65000);
    for (uint32_t cp : pages) {
        uint32_t id;
        ASSERT_EQ(CSN_OK, Csn().IdentifierOf(&id, &cp, 1)) << cp;
        Conv conv(id);
        ASSERT_EQ(CSN_OK, conv.status()) << cp;
        CPINFOEXA info;
        ASSERT_TRUE(GetCPInfoExA(cp, 0, &info));
        Bytes text;
        if (cp == 65000) {
            text = PlatformEncode(65000, kSamples[3]);
        } else if (info.MaxCharSize == 1) {
            // 1660 gives 20127 the strict ASCII identifier; the platform's
            // own table folds bytes 0x80-0xFF into 7 bits instead.
            const uint32_t end = cp == 20127 ? 0x80 : 0x100;
            for (uint32_t b = 1; b < end; ++b) {
                bool failed;
                const std::wstring unit = PlatformDecodeStrict(cp, Bytes{uint8_t(b)}, &failed);
                // (Wine's Mac Thai table reads 0x7F as U+0000, which no
                // terminated text can hold.)
                if (!failed && unit != std::wstring(1, L'\0')) text.push_back(uint8_t(b));
            }
        } else {
            for (int i = 0; info.LeadByte[i] != 0; i += 2)
                for (uint32_t lead = info.LeadByte[i]; lead <= info.LeadByte[i + 1]; ++lead)
                    for (uint32_t trail : {0x40u, 0x5Cu, 0x7Eu, 0x80u, 0xA1u, 0xC8u, 0xFCu}) {
                        bool failed;
                        const Bytes pair{uint8_t(lead), uint8_t(trail)};
                        PlatformDecodeStrict(cp, pair, &failed);
                        if (!failed) text.insert(text.end(), pair.begin(), pair.end());
                    }
            text.push_back('A');
        }
        ASSERT_FALSE(text.empty()) << cp;
        const std::wstring decoded = PlatformDecode(cp, text);
        const Converted wide = Convert(utf16.get(), conv.get(), text, 2);
        EXPECT_EQ(CSN_OK, wide.status) << cp;
        EXPECT_TRUE(wide.intact) << cp;
        EXPECT_EQ(Utf16Bytes(decoded), wide.bytes) << cp;
        bool used = false;
        const Bytes expected =
            PlatformEncode(cp, decoded, cp == 65000 ? 0 : WC_NO_BEST_FIT_CHARS, cp == 65000 ? nullptr : &used);
        const Converted back = Convert(conv.get(), utf16.get(), wide.bytes, 1);
        EXPECT_EQ(used ? CSN_REPLACED : CSN_OK, back.status) << cp;
        EXPECT_TRUE(back.intact) << cp;
        EXPECT_EQ(expected, back.bytes) << cp;
    }
}

TEST(ConverterConvert, ModesAndLengths) {
    Conv utf8(CSN_ID_UTF8), utf16(CSN_ID_UTF16), sjis(CSN_ID_CODEPAGE(932));
    // Mode 0: exactly `length` units, zero units included.
    {
        const Bytes source{'a', 0, 'b', 'c'};
        Guarded out(32);
        EXPECT_EQ(CSN_OK, Csn().Convert(utf16.get(), utf8.get(), out.data(), source.data(), 3, 0));
        EXPECT_EQ((Bytes{'a', 0, 0, 0, 'b', 0, 0, 0}), out.Prefix(8));
        EXPECT_TRUE(out.Untouched(8));
    }
    // Mode 2: up to the terminator, or `length` units when that comes first.
    {
        const Bytes source = WithTerminator(Text("abcd"), 1);
        Guarded out(32);
        EXPECT_EQ(CSN_OK, Csn().Convert(utf16.get(), utf8.get(), out.data(), source.data(), 2, 2));
        EXPECT_EQ((Bytes{'a', 0, 'b', 0, 0, 0}), out.Prefix(6));
        EXPECT_TRUE(out.Untouched(6));
        Guarded all(32);
        EXPECT_EQ(CSN_OK, Csn().Convert(utf16.get(), utf8.get(), all.data(), source.data(), 99, 2));
        EXPECT_EQ(Utf16Bytes(L"abcd"), all.Prefix(8));
        Guarded zero(32);
        EXPECT_EQ(CSN_OK, Csn().Convert(utf16.get(), utf8.get(), zero.data(), source.data(),
                                        CSN_TERMINATED, 0))
            << "mode 0 with 0xFFFFFFFF is up to the terminator";
        EXPECT_EQ(Utf16Bytes(L"abcd"), zero.Prefix(8));
        EXPECT_TRUE(zero.Untouched(10));
    }
    // A length that cuts a double-byte character leaves a truncated one:
    // replaced and reported.
    {
        const Bytes source{0x82, 0xA0, 0x82, 0xA2, 0};
        Guarded out(32);
        EXPECT_EQ(CSN_INVALID,
                  Csn().Convert(utf16.get(), sjis.get(), out.data(), source.data(), 3, 0));
        EXPECT_EQ(Utf16Bytes(L"\u3042\ufffd"), out.Prefix(4));
        EXPECT_TRUE(out.Untouched(6));
    }
    // Other modes and missing pointers: nothing written.
    const Bytes text = WithTerminator(Text("abc"), 1);
    for (uint32_t mode : {1u, 3u, 4u, 0xFFFFFFFFu}) {
        Guarded out(32);
        EXPECT_EQ(CSN_BAD_ARGUMENT,
                  Csn().Convert(utf16.get(), utf8.get(), out.data(), text.data(), CSN_TERMINATED, mode));
        EXPECT_TRUE(out.Untouched(0)) << mode;
    }
    Guarded out(32);
    EXPECT_EQ(CSN_BAD_ARGUMENT, Csn().Convert(utf16.get(), utf8.get(), nullptr, text.data(), 3, 0));
    EXPECT_EQ(CSN_BAD_ARGUMENT, Csn().Convert(utf16.get(), utf8.get(), out.data(), nullptr, 3, 0));
    EXPECT_TRUE(out.Untouched(0));
}

// One converter as source and target converts its encoding into itself:
// valid text is kept, invalid sequences are replaced.
TEST(ConverterConvert, ASourceIntoItsOwnEncodingIsChecked) {
    Conv utf8(CSN_ID_UTF8), sjis(CSN_ID_CODEPAGE(932));
    const Converted bad = Convert(utf8.get(), utf8.get(), Text("ok\x80!"), 1);
    EXPECT_EQ(CSN_INVALID, bad.status);
    EXPECT_EQ(Text("ok\xEF\xBF\xBD!"), bad.bytes);
    const Converted good = Convert(sjis.get(), sjis.get(), Bytes{0x82, 0xA0, 'x', 0x83, 0x5C}, 1);
    EXPECT_EQ(CSN_OK, good.status);
    EXPECT_EQ((Bytes{0x82, 0xA0, 'x', 0x83, 0x5C}), good.bytes);
}

// A whole-text target may take more than 3 bytes a unit (UTF-7 "+AKM-" for
// one pound sign): 1120 is held to 3 bytes a unit and cuts after the last
// whole character that fits.
TEST(ConverterConvert, AWholeTextTargetIsHeldToThreeBytesAUnit) {
    Conv utf16(CSN_ID_UTF16), utf7(CSN_ID_CODEPAGE(65000));
    struct Case {
        std::wstring text;
        uint32_t status;
    };
    const Case cases[] = {{L"plain text", CSN_OK},
                          {L"\u00a3", CSN_NO_ROOM},
                          {L"\u00a3\u00a3", CSN_NO_ROOM},
                          {L"x\u00a3", CSN_OK},
                          {L"ab \u00a3\u00a3\u00a3\u00a3\u00a3\u00a3 cd", CSN_OK}};
    for (const Case &c : cases) {
        const Bytes source = WithTerminator(Utf16Bytes(c.text), 2);
        const uint32_t bound = uint32_t(c.text.size()) * 3 + 1;
        Guarded out(bound);
        EXPECT_EQ(c.status, Csn().Convert(utf7.get(), utf16.get(), out.data(), source.data(),
                                          CSN_TERMINATED, 2))
            << Hex(Utf16Bytes(c.text));
        EXPECT_TRUE(out.Intact());
        const Bytes written = out.Prefix(uint32_t(strnlen(reinterpret_cast<char *>(out.data()), bound)));
        const std::wstring back = PlatformDecode(65000, written);
        EXPECT_EQ(c.text.substr(0, back.size()), back) << "a prefix of the text";
        if (c.status == CSN_OK) {
            EXPECT_EQ(c.text, back);
        }
    }
}
