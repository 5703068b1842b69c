// Invalid input: each invalid sequence becomes one U+FFFD with status 3,
// where the platform's strict decoding refuses the same bytes; and no
// entry reads past a source's length or terminator, shown with sources
// that end where an unreadable page begins.
#include "converter/converter_test.h"

using namespace csntest;

namespace {

struct Case {
    const char *what;
    Bytes source;
    std::wstring decoded;  // what the converter makes of it
};

// Converts `source` (no terminator) to UTF-16 with 1690, and checks the
// status against the platform's strict decoding.
void CheckDecoding(const Encoding &e, const Case &c) {
    Conv from(e.identifier), utf16(CSN_ID_UTF16);
    Guarded out(uint32_t(c.source.size()) * 4 + 8);
    const uint32_t length = uint32_t(c.source.size());
    const CsnConvertOptions options{0x2060, {}};
    CsnConvertResult result;
    const uint32_t status = Csn().ConvertBuffer(utf16.get(), from.get(), out.data(), out.capacity(),
                                                c.source.data(), &length, &options, nullptr, &result);
    const bool invalid = c.decoded.find(L'\ufffd') != std::wstring::npos;
    EXPECT_EQ(invalid ? CSN_INVALID : CSN_OK, status) << e.name << ": " << c.what;
    EXPECT_EQ(EncodeIn(kUtf16, c.decoded), out.Prefix(result.written)) << e.name << ": " << c.what;
    EXPECT_EQ(length, result.sourceRead) << c.what;
    EXPECT_TRUE(out.Untouched(result.written)) << c.what;
    if (e.identifier != CSN_ID_ASCII && e.unit == 1) {
        bool failed;
        PlatformDecodeStrict(e.codePage, c.source, &failed);
        EXPECT_EQ(invalid, failed) << e.name << ": the platform disagrees on " << c.what;
    }
    uint32_t replacements = 0;
    for (wchar_t ch : c.decoded) replacements += ch == L'\ufffd' ? 1 : 0;
    EXPECT_EQ(replacements, result.replaced) << c.what;
}

}  // namespace

// The longest start of a well-formed sequence, or a single byte, is one
// invalid sequence.
TEST(ConverterInvalid, Utf8SequencesAreReplacedPartByPart) {
    const Case cases[] = {
        {"a stray continuation byte", Text("a\x80" "b"), L"a\ufffd" L"b"},
        {"an overlong NUL", Text("\xC0\x80"), L"\ufffd\ufffd"},
        {"an overlong two-byte form", Text("\xC1\xBF"), L"\ufffd\ufffd"},
        {"an overlong three-byte form", Text("\xE0\x80\x80"), L"\ufffd\ufffd\ufffd"},
        {"a cut three-byte form", Text("\xE0\xA0x"), L"\ufffdx"},
        {"an encoded surrogate", Text("\xED\xA0\x80"), L"\ufffd\ufffd\ufffd"},
        {"an overlong four-byte form", Text("\xF0\x80\x80\x80"), L"\ufffd\ufffd\ufffd\ufffd"},
        {"beyond U+10FFFF", Text("\xF4\x90\x80\x80"), L"\ufffd\ufffd\ufffd\ufffd"},
        {"a five-byte lead", Text("\xF8\x88\x80\x80\x80"), L"\ufffd\ufffd\ufffd\ufffd\ufffd"},
        {"0xFF", Text("\xFF"), L"\ufffd"},
        {"a sequence cut by another", Text("\xE3\x81\xE3\x81\x82"), L"\ufffd\u3042"},
        {"a sequence cut at the end", Text("ok\xF0\x9F\x98"), L"ok\ufffd"},
        {"valid four bytes", Text("\xF0\x9F\x98\x80"), L"\xD83D\xDE00"},
        {"valid text around", Text("\xE3\x81\x82\x80\xE3\x81\x84"), L"\u3042\ufffd\u3044"},
    };
    for (const Case &c : cases) CheckDecoding(kUtf8, c);
}

// A lead byte and the byte after it are one character (unless that byte is
// 0); a byte that is no character is one.
TEST(ConverterInvalid, DoubleByteSequences) {
    const Case cases[] = {
        {"a lead byte at the end", Bytes{'a', 0x82}, L"a\ufffd"},
        {"a lead byte and a space", Bytes{0x82, 0x20, 'b'}, L"\ufffd" L"b"},
        {"an unassigned pair", Bytes{0x85, 0x40}, L"\ufffd"},
        {"a byte that is no character", Bytes{0xA0, 'x', 0xFD}, L"\ufffdx\ufffd"},
        {"a lead byte before a zero byte", Bytes{'a', 0x82, 0, 'b'}, std::wstring(L"a\ufffd\0b", 4)},
        {"valid pairs", Bytes{0x82, 0xA0, 0x83, 0x5C, 0xB1}, L"\u3042\u30bd\uff71"},
    };
    for (const Case &c : cases) CheckDecoding(kCp932, c);
}

TEST(ConverterInvalid, SingleByteHolesAndAsciiHighBytes) {
    const Encoding cp1253{"cp1253", CSN_ID_CODEPAGE(1253), 1253, 1};
    CheckDecoding(cp1253, {"a byte cp1253 does not define", Bytes{'a', 0xAA, 'b'}, L"a\ufffd" L"b"});
    // 7-bit ASCII refuses every byte from 0x80 (the platform's 20127 table
    // folds them into 7 bits instead).
    Bytes high;
    std::wstring decoded;
    for (uint32_t b = 0x7E; b < 0x100; ++b) {
        high.push_back(uint8_t(b));
        decoded += b < 0x80 ? wchar_t(b) : L'\ufffd';
    }
    CheckDecoding(kAscii, {"bytes 0x7E to 0xFF", high, decoded});
}

TEST(ConverterInvalid, LoneSurrogatesAndOddBytesOfUtf16) {
    const Case cases[] = {
        {"a high surrogate at the end", Bytes{'a', 0, 0x00, 0xD8}, L"a\ufffd"},
        {"a low surrogate alone", Bytes{0x00, 0xDC, 'a', 0}, L"\ufffd" L"a"},
        {"a high surrogate before a letter", Bytes{0x3D, 0xD8, 'a', 0}, L"\ufffd" L"a"},
        {"an odd last byte", Bytes{'a', 0, 'b'}, L"a\ufffd"},
        {"a pair", Bytes{0x3D, 0xD8, 0x00, 0xDE}, L"\xD83D\xDE00"},
    };
    for (const Case &c : cases) CheckDecoding(kUtf16, c);
}

// The measuring entries report invalid text with status 3, each invalid
// sequence taken as one U+FFFD.
TEST(ConverterInvalid, MeasuringReportsInvalidText) {
    Conv utf8(CSN_ID_UTF8);
    const Bytes text = WithTerminator(Text("a\xE0\x80" "b\xF0\x9F\x98\x80"), 1);
    uint32_t out = 0;
    EXPECT_EQ(CSN_INVALID, Csn().Length(utf8.get(), text.data(), &out));
    EXPECT_EQ(6u, out) << "a, two U+FFFD, b, a surrogate pair";
    EXPECT_EQ(CSN_INVALID, Csn().CharCount(utf8.get(), text.data(), &out));
    EXPECT_EQ(5u, out);
    EXPECT_EQ(CSN_INVALID, Csn().Validate(utf8.get(), text.data(), &out));
    EXPECT_EQ(1u, out) << "the offset of the first invalid sequence";
    const Bytes good = WithTerminator(Text("fine \xE3\x81\x82"), 1);
    EXPECT_EQ(CSN_OK, Csn().Validate(utf8.get(), good.data(), &out));
    EXPECT_EQ(CSN_NOT_FOUND, out);
}

// Each source ends at the last readable byte: a read past its length (1690,
// 1120 in mode 2) or past its terminator (every other entry) would fault.
TEST(ConverterInvalid, NoEntryReadsPastTheLengthOrTheTerminator) {
    struct Source {
        Encoding encoding;
        Bytes text;  // its last character is cut off
    };
    const Source sources[] = {
        {kUtf8, Text("ab \xE3\x81")},     {kUtf8, Text("a\xF0\x9F\x98")},
        {kUtf8, Text("a\xF0")},           {kCp932, Bytes{'a', ' ', 0x82, 0xA0, 0x82}},
        {kCp932, Bytes{0x82}},            {kUtf16, Bytes{'a', 0, ' ', 0, 0x3D, 0xD8}},
        {kUtf16, Bytes{'a', 0, 'b'}},     {kAscii, Text("abc\xFF")},
        {kCp1252, Text("ab\xE9")},
    };
    Conv utf16(CSN_ID_UTF16), utf8(CSN_ID_UTF8);
    for (const Source &s : sources) {
        Conv conv(s.encoding.identifier);
        // Length-bounded: the buffer conversion with every option.
        const PageEnd bounded(s.text);
        for (uint32_t flags : {0x4060u, 0x2060u, 0x0000u, 0x0060u}) {
            Guarded out(64);
            const uint32_t length = uint32_t(s.text.size());
            const CsnConvertOptions options{flags, {}};
            CsnConvertResult result;
            const uint32_t status = Csn().ConvertBuffer(utf8.get(), conv.get(), out.data(), 64,
                                                        bounded.data(), &length, &options, nullptr,
                                                        &result);
            EXPECT_NE(CSN_BAD_ARGUMENT, status);
            EXPECT_LE(result.sourceRead, length);
            EXPECT_TRUE(out.Untouched(result.written));
        }
        // 1120 in mode 2 ends the source after `length` units when no
        // terminator comes first.
        const uint32_t units = uint32_t(s.text.size()) / s.encoding.unit;
        Guarded converted(3 * uint32_t(s.text.size()) + 4);
        EXPECT_NE(CSN_BAD_ARGUMENT,
                  Csn().Convert(utf16.get(), conv.get(), converted.data(), bounded.data(), units, 2));
        EXPECT_TRUE(converted.Intact());
        // Terminated: the terminator is the last readable unit (a UTF-16
        // text of an odd number of bytes has no unit to end it).
        if (s.text.size() % s.encoding.unit != 0) continue;
        const PageEnd terminated(WithTerminator(s.text, s.encoding.unit));
        const void *text = terminated.data();
        Guarded out(64);
        EXPECT_NE(CSN_BAD_ARGUMENT,
                  Csn().Convert(utf16.get(), conv.get(), out.data(), text, CSN_TERMINATED, 2));
        uint32_t n;
        int16_t order;
        double number;
        EXPECT_NE(CSN_BAD_ARGUMENT, Csn().Length(conv.get(), text, &n));
        EXPECT_EQ(CSN_OK, Csn().Size(conv.get(), text, &n));
        EXPECT_EQ(s.text.size() + s.encoding.unit, n);
        EXPECT_NE(CSN_BAD_ARGUMENT, Csn().CharCount(conv.get(), text, &n));
        EXPECT_NE(CSN_BAD_ARGUMENT, Csn().Width(conv.get(), text, &n));
        EXPECT_NE(CSN_BAD_ARGUMENT, Csn().Validate(conv.get(), text, &n));
        EXPECT_NE(CSN_BAD_ARGUMENT, Csn().Compare(conv.get(), text, text, CSN_TERMINATED, &order));
        EXPECT_NE(CSN_BAD_ARGUMENT, Csn().CompareLocale(conv.get(), text, text, 1, CSN_TERMINATED, &order));
        EXPECT_NE(CSN_BAD_ARGUMENT, Csn().FindChar(conv.get(), text, 'z', &n));
        EXPECT_NE(CSN_BAD_ARGUMENT, Csn().FindText(conv.get(), text, "zz\0", &n));
        Csn().ToDouble(conv.get(), text, &number, nullptr);
        Csn().ToInt64(conv.get(), text, reinterpret_cast<int64_t *>(&number));
        EXPECT_NE(CSN_BAD_ARGUMENT, Csn().Map(conv.get(), const_cast<void *>(text), text, CSN_MAP_UPPER));
        // Every move and question from every unit of the text.
        const uint8_t *begin = terminated.data();
        for (uint32_t at = 0; at <= s.text.size(); at += s.encoding.unit) {
            const void *p = begin + at;
            for (CsnMoveProc move : {Csn().Next, Csn().SkipSpace, Csn().SkipWord, Csn().ToEnd}) {
                const void *q = p;
                EXPECT_EQ(CSN_OK, move(conv.get(), &q));
                EXPECT_LE(q, static_cast<const void *>(begin + s.text.size()));
            }
            const void *q = p;
            EXPECT_EQ(CSN_OK, Csn().Forward(conv.get(), &q, 100));
            EXPECT_EQ(static_cast<const void *>(begin + s.text.size()), q);
            q = p;
            EXPECT_EQ(CSN_OK, Csn().ToChar(conv.get(), &q, 'z'));
            q = p;
            EXPECT_EQ(CSN_OK, Csn().ToSet(conv.get(), &q, reinterpret_cast<uintptr_t>("zz\0")));
            q = p;
            EXPECT_EQ(CSN_OK, Csn().Back(conv.get(), &q, reinterpret_cast<uintptr_t>(begin)));
            EXPECT_GE(q, static_cast<const void *>(begin));
            EXPECT_LE(Csn().CharAt(conv.get(), p, &n, 0), s.text.size() - at);
            Csn().IsLetter(conv.get(), p);
            Csn().IsWide(conv.get(), p);
            Csn().IsLeadUnit(conv.get(), p);
        }
    }
}
