// Characters a target lacks: status 1 and the replacement order (the data
// file's fallback, the platform's best fit when the option byte allows it,
// the converter's default string, the code page's default character); and
// the data file itself: its line format and how loads replace the table.
#include "converter/converter_test.h"

#include <cstdio>

using namespace csntest;

namespace {

// 1690 with every replacement allowed and room enough.
struct Buffered {
    uint32_t status;
    Bytes bytes;
    CsnConvertResult result;
    bool untouched;  // nothing written after the reported bytes
};
Buffered ConvertBuffer(void *target, void *source, const Bytes &text) {
    Guarded out(uint32_t(text.size()) * 3 + 8);
    const uint32_t length = uint32_t(text.size());
    const CsnConvertOptions options{0x4060, {}};
    // Zero at the start of each call, so nothing is carried over from an earlier text.
    uint32_t state = 0;
    Buffered b;
    b.status = Csn().ConvertBuffer(target, source, out.data(), out.capacity(), text.data(),
                                   &length, &options, &state, &b.result);
    b.bytes = out.Prefix(b.result.written);
    b.untouched = out.Untouched(b.result.written);
    return b;
}

// U+0103 and U+00E9 have no line here, so the cases that use them pass the table by and reach the
// later steps.
const char kTestTable[] =
    "U+65E5 DAY\n"
    "U+0101 a1\n"     // has a best fit ('a') in 1252: the table comes first
    "U+2026 ...\n";   // best fit '.' in ASCII

}  // namespace

TEST(ConverterReplace, UnmappableCharactersAreReplacedInOrder) {
    TempFolder folder;
    ASSERT_EQ(CSN_OK, LoadTables({folder.Write("order.tbl", kTestTable)}));
    Conv utf16(CSN_ID_UTF16);
    Conv cp1252(CSN_ID_CODEPAGE(1252)), ascii(CSN_ID_ASCII), sjis(CSN_ID_CODEPAGE(932));
    // Asked of the platform and not written out, because the cases must agree with the best fit of
    // the system the test runs on.
    const Bytes bestFitA = PlatformEncode(1252, L"\u0103");  // what the platform makes of it
    ASSERT_EQ(1u, bestFitA.size());
    const Bytes bestFitE932 = PlatformEncode(932, L"\u00e9");
    struct Case {
        const char *what;
        void *target;
        std::wstring text;
        uint8_t options;
        const char *defaultString;
        Bytes expected;
        uint32_t replaced;
    };
    // The option byte governs best fit alone: with 0 the table still gives "DAY" for U+65E5.
    // U+2026 has a line in the table but also a place in 1252, so it comes out as 0x85 and counts
    // as no replacement. A default string is passed over for '?' if it is empty, has more than
    // three bytes as "long" has, or is no whole character of the target, such as 0xE9 in ASCII or
    // a lone 0x82 in 932.
    const Case cases[] = {
        {"the table", cp1252.get(), L"x\u65e5y", 1, nullptr, Text("xDAYy"), 1},
        {"the table before best fit", cp1252.get(), L"\u0101", 1, nullptr, Text("a1"), 1},
        {"the table before the default string", cp1252.get(), L"\u65e5", 0, "#", Text("DAY"), 1},
        {"best fit", cp1252.get(), L"\u0103", 1, nullptr, bestFitA, 1},
        {"best fit before the default string", cp1252.get(), L"\u0103", 1, "#", bestFitA, 1},
        {"no best fit: the default character", cp1252.get(), L"\u0103", 0, nullptr, Text("?"), 1},
        {"the default string", cp1252.get(), L"\u0103", 0, "\x7F", Bytes{0x7F}, 1},
        {"a default string of three", cp1252.get(), L"a\u0103", 0, "<?>", Text("a<?>"), 1},
        {"a default string too long", cp1252.get(), L"\u0103", 0, "long", Text("?"), 1},
        {"an empty default string", cp1252.get(), L"\u0103", 0, "", Text("?"), 1},
        {"nothing near in 1252", cp1252.get(), L"\u4e00\u4e01", 1, "\x7F", Bytes{0x7F, 0x7F}, 2},
        {"exact characters are kept", cp1252.get(), L"\u20ac\u2026", 1, "#", Bytes{0x80, 0x85}, 0},
        {"ASCII: the table", ascii.get(), L"wait\u2026", 1, nullptr, Text("wait..."), 1},
        {"ASCII: best fit", ascii.get(), L"caf\u00e9", 1, nullptr, Text("cafe"), 1},
        {"ASCII: no best fit", ascii.get(), L"caf\u00e9", 0, nullptr, Text("caf?"), 1},
        {"ASCII: a default string of 8 bits", ascii.get(), L"\u00e9", 0, "\xE9", Text("?"), 1},
        {"932: best fit", sjis.get(), L"\u00e9", 1, nullptr, bestFitE932, 1},
        {"932: the default character", sjis.get(), L"\u00e9", 0, nullptr, Text("?"), 1},
        {"932: a double-byte default string", sjis.get(), L"\u00e9", 0, "\x81\x48", Bytes{0x81, 0x48}, 1},
        {"932: a lone lead byte is no default string", sjis.get(), L"\u00e9", 0, "\x82", Text("?"), 1},
        {"a surrogate pair is one character", cp1252.get(), L"a\xD83D\xDE00" L"b", 0, nullptr, Text("a?b"), 1},
    };
    for (const Case &c : cases) {
        CsnConverter &target = *static_cast<CsnConverter *>(c.target);
        // Both fields are written straight into the live record, as a caller would do it. Every
        // case sets both before converting, so the converters can be shared and the order of the
        // cases does not matter. The record is given the pointer itself, so the string must last
        // until the conversions are done.
        target.options = c.options;
        target.defaultString = c.defaultString;
        const Bytes source = EncodeIn(kUtf16, c.text);
        const Buffered b = ConvertBuffer(c.target, utf16.get(), source);
        EXPECT_EQ(c.expected, b.bytes) << c.what << ": " << Hex(b.bytes);
        // The status follows from the count: one replaced character is enough for CSN_REPLACED,
        // and with none the conversion is an exact one.
        EXPECT_EQ(c.replaced != 0 ? CSN_REPLACED : CSN_OK, b.status) << c.what;
        EXPECT_EQ(c.replaced, b.result.replaced) << c.what;
        // The count is in bytes, so replacing a character must still consume all of it: 4 bytes
        // for a surrogate pair.
        EXPECT_EQ(source.size(), b.result.sourceRead) << c.what;
        EXPECT_TRUE(b.untouched) << c.what;
        // The same case through entry 1120, which has to agree with 1690 in both bytes and status.
        const Converted whole = Convert(c.target, utf16.get(), source, 1);
        EXPECT_EQ(c.expected, whole.bytes) << c.what << " (1120)";
        EXPECT_EQ(b.status, whole.status) << c.what << " (1120)";
        EXPECT_TRUE(whole.intact) << c.what << " (1120)";
        // Back to the values a new converter starts with.
        target.options = 1;
        target.defaultString = nullptr;
    }
    // Loading no files empties the table. It belongs to the library and not to a converter, so
    // leaving it filled would change the replacements seen by later tests.
    EXPECT_EQ(CSN_OK, Csn().LoadDataFiles(nullptr, 0));
}

// Targets that hold every character need no replacement.
TEST(ConverterReplace, UnicodeTargetsReplaceNothing) {
    Conv utf16(CSN_ID_UTF16), utf8(CSN_ID_UTF8);
    // The surrogate pair has to become one sequence of four bytes and not two of three. U+FFFF is
    // a noncharacter but still passes unchanged in both directions.
    const std::wstring text = L"\u65e5\u0103\xD83D\xDE00\uffff";
    const Converted u8 = Convert(utf8.get(), utf16.get(), EncodeIn(kUtf16, text), 1);
    EXPECT_EQ(CSN_OK, u8.status);
    EXPECT_EQ(EncodeIn(kUtf8, text), u8.bytes);
    const Converted u16 = Convert(utf16.get(), utf8.get(), EncodeIn(kUtf8, text), 2);
    EXPECT_EQ(CSN_OK, u16.status);
    EXPECT_EQ(EncodeIn(kUtf16, text), u16.bytes);
}

// An invalid sequence becomes U+FFFD; a target without it replaces that
// in turn, and the character counts once, with status 3.
TEST(ConverterReplace, AnInvalidSequenceTheTargetLacksCountsOnce) {
    Conv utf8(CSN_ID_UTF8), cp1252(CSN_ID_CODEPAGE(1252));
    // 0x80 continues a sequence that was never begun. The literal is split because the 'b' would
    // otherwise be read as another digit of the hexadecimal escape.
    Buffered b = ConvertBuffer(cp1252.get(), utf8.get(), Text("a\x80" "b"));
    // CSN_INVALID takes precedence over CSN_REPLACED, although one character was replaced too.
    EXPECT_EQ(CSN_INVALID, b.status);
    EXPECT_EQ(Text("a?b"), b.bytes);
    EXPECT_EQ(1u, b.result.replaced);
    cp1252.record().defaultString = "#";
    // The stray 0x80 and the genuine U+FFFD at the end are each replaced once, which makes two.
    // The status is still CSN_INVALID because of the first.
    b = ConvertBuffer(cp1252.get(), utf8.get(), Text("a\x80" "b\xEF\xBF\xBD"));
    EXPECT_EQ(CSN_INVALID, b.status);
    EXPECT_EQ(Text("a#b#"), b.bytes) << "a real U+FFFD is replaced the same way";
    EXPECT_EQ(2u, b.result.replaced);
    cp1252.record().defaultString = nullptr;
}

TEST(ConverterReplace, DataFileLinesAndTheirForms) {
    TempFolder folder;
    // A line that breaks the format is skipped by itself and the lines after it still count. White
    // space separates the fields, which is why a space as fallback needs the escape \s.
    const std::string table =
        "\xEF\xBB\xBF# a comment after the byte-order mark\n"
        "U+20AC EUR\n"
        "U+00A0 \\s          # an escaped space\n"
        "  U+2026   ...   # white space before and between\r\n"
        "U+0023 x\n"          // below U+0080: skipped
        "U+D800 x\n"          // a surrogate
        "U+110000 x\n"        // beyond Unicode
        "U+1F600 :-)\n"       // five digits
        "U+0100000 x\n"       // seven digits
        "U+20A1 ABCD\n"       // four characters
        "U+20A2\n"            // no fallback
        "U+20A3x y\n"         // no white space after the code point
        "U+20A4 \\#1\n"
        "U+20A5 a\\\\\n"
        "U+20A6 \\q\n"        // no such escape
        "U+20A7 \xC3\xA9\n"   // not ASCII
        "U+20A8 Rs junk\n"    // something after the fallback
        "U+20A9 W # a comment\n"
        "u+20AA x\n"          // lower-case u
        "U+20ab y\r\n"        // lower-case digits, CRLF
        "U+20AC E\n"          // a later line wins
        "\n"
        "   \n"
        "U+20AD #x\n"         // # starts a comment where the fallback would
        "U+20AE z";           // no end of line
    // The load succeeds in spite of the many lines that are skipped.
    ASSERT_EQ(CSN_OK, LoadTables({folder.Write("forms.tbl", table)}));
    // Every code point the file mentions is listed, with an empty string where its line must be
    // refused. The line with seven digits is looked up as 0x100000, the value it would have had if
    // it were accepted.
    const struct {
        uint32_t codePoint;
        const char *fallback;
    } expected[] = {{0x20AC, "E"},   {0x00A0, " "},  {0x2026, "..."}, {0x0023, ""},
                    {0xD800, ""},    {0x110000, ""}, {0x1F600, ":-)"}, {0x100000, ""},
                    {0x20A1, ""},    {0x20A2, ""},   {0x20A3, ""},     {0x20A4, "#1"},
                    {0x20A5, "a\\"}, {0x20A6, ""},   {0x20A7, ""},     {0x20A8, ""},
                    {0x20A9, "W"},   {0x20AA, ""},   {0x20AB, "y"},    {0x20AD, ""},
                    {0x20AE, "z"}};
    uint32_t found = 0;
    for (const auto &e : expected) {
        // Room for three characters and the terminator. A code point without a fallback is no
        // error: the call succeeds and must replace the "zzz" with an empty string.
        char text[4] = "zzz";
        EXPECT_EQ(CSN_OK, Csn().FallbackOf(e.codePoint, text));
        EXPECT_STREQ(e.fallback, text) << std::hex << e.codePoint;
        found += e.fallback[0] != 0 ? 1 : 0;
    }
    uint32_t count = 0;
    EXPECT_EQ(CSN_OK, Csn().FallbackCount(&count));
    // Nine of the lines above leave a fallback. An equal count shows that no line was taken under
    // some other code point, and that the second line for U+20AC replaced the first without adding
    // an entry.
    EXPECT_EQ(found, count);
    EXPECT_EQ(CSN_BAD_ARGUMENT, Csn().FallbackCount(nullptr));
    EXPECT_EQ(CSN_BAD_ARGUMENT, Csn().FallbackOf(0x20AC, nullptr));
    EXPECT_EQ(CSN_OK, Csn().LoadDataFiles(nullptr, 0));
}

TEST(ConverterReplace, ALoadReplacesTheTableAndAFailedOneKeepsIt) {
    TempFolder folder;
    const std::string first = folder.Write("first.tbl", "U+20AC A1\nU+2026 B1\n");
    const std::string second = folder.Write("second.tbl", "U+2026 B2\nU+2122 C2\n");
    const std::string missing = folder.path() + "missing.tbl";
    // The status is dropped, but a call that writes nothing gives back "zzz", which no check here
    // expects.
    auto fallbackOf = [](uint32_t cp) {
        char text[4] = "zzz";
        Csn().FallbackOf(cp, text);
        return std::string(text);
    };
    auto count = [] {
        uint32_t n = 0;
        Csn().FallbackCount(&n);
        return n;
    };
    // Four lines make three entries, because both files have U+2026.
    ASSERT_EQ(CSN_OK, LoadTables({first, second}));
    EXPECT_EQ(3u, count());
    EXPECT_EQ("A1", fallbackOf(0x20AC));
    EXPECT_EQ("B2", fallbackOf(0x2026)) << "the later file wins";
    EXPECT_EQ("C2", fallbackOf(0x2122));

    EXPECT_EQ(CSN_BAD_ARGUMENT, LoadTables({missing}));
    EXPECT_EQ(3u, count()) << "a load that reads nothing keeps the table";
    const CsnDataFile noPath{nullptr, 0};
    EXPECT_EQ(CSN_BAD_ARGUMENT, Csn().LoadDataFiles(&noPath, 1));
    // A null list is refused when the count says there is a file in it. With a count of 0 the same
    // null pointer is valid and empties the table.
    EXPECT_EQ(CSN_BAD_ARGUMENT, Csn().LoadDataFiles(nullptr, 1));
    EXPECT_EQ(3u, count());

    // One readable file is enough for a load to succeed, and the table then holds that file's two
    // entries alone. The missing file comes first, so a load that gave up there would be noticed.
    ASSERT_EQ(CSN_OK, LoadTables({missing, second}));
    EXPECT_EQ(2u, count()) << "the table is replaced, not added to";
    EXPECT_EQ("", fallbackOf(0x20AC));
    EXPECT_EQ(CSN_OK, Csn().LoadDataFiles(nullptr, 0));
    EXPECT_EQ(0u, count());
}

// At most CSN_FALLBACK_MAX fallbacks (the first code points of the file)
// and the first megabyte of a file.
TEST(ConverterReplace, TheTableKeepsItsLimits) {
    TempFolder folder;
    std::string many;
    char line[32];
    // Code points rise by one from U+10000 and none repeats, so the line number alone decides
    // which entries fit.
    for (uint32_t i = 0; i < CSN_FALLBACK_MAX + 500; ++i) {
        std::snprintf(line, sizeof line, "U+%05X a\n", 0x10000 + i);
        many += line;
    }
    ASSERT_EQ(CSN_OK, LoadTables({folder.Write("many.tbl", many)}));
    uint32_t count = 0;
    EXPECT_EQ(CSN_OK, Csn().FallbackCount(&count));
    EXPECT_EQ(CSN_FALLBACK_MAX, count);
    char text[4];
    // The last entry that fits and the first that does not, to catch a limit that is off by one.
    EXPECT_EQ(CSN_OK, Csn().FallbackOf(0x10000 + CSN_FALLBACK_MAX - 1, text));
    EXPECT_STREQ("a", text);
    EXPECT_EQ(CSN_OK, Csn().FallbackOf(0x10000 + CSN_FALLBACK_MAX, text));
    EXPECT_STREQ("", text);

    // The first line lies well within the limit. Comments then carry the file 1000 bytes or more
    // past a megabyte before the last entry follows, so only the cut can keep U+2026 out; comments
    // add no entries.
    std::string large = "U+20AC E\n";
    while (large.size() < (1u << 20) + 1000) large += "# a comment line to fill the first megabyte\n";
    large += "U+2026 x\n";
    ASSERT_EQ(CSN_OK, LoadTables({folder.Write("large.tbl", large)}));
    EXPECT_EQ(CSN_OK, Csn().FallbackOf(0x20AC, text));
    EXPECT_STREQ("E", text);
    EXPECT_EQ(CSN_OK, Csn().FallbackOf(0x2026, text));
    EXPECT_STREQ("", text) << "beyond the first megabyte";
    EXPECT_EQ(CSN_OK, Csn().LoadDataFiles(nullptr, 0));
}
