// Comparisons: by code point (1440) in every encoding, and linguistic ones
// (1471) against CompareStringW in the converter's locale; the result is a
// 16-bit value.
#include "converter/converter_test.h"

using namespace csntest;

namespace {

// Result of one comparison, with the neighbouring 16 bits kept so that a write wider than the
// value shows up.
struct Order {
    uint32_t status;
    int16_t value;
    int16_t after;  // the 16 bits behind the out value, left alone
};

// Encodes both strings and compares them by code point when options is negative, or linguistically
// otherwise. The default of -1 is needed because 0 is itself a valid linguistic mode, with nothing
// ignored.
Order CompareIn(const Conv &conv, const Encoding &e, const std::wstring &a, const std::wstring &b,
                uint32_t length = CSN_TERMINATED, int options = -1) {
    const Bytes x = WithTerminator(EncodeIn(e, a), e.unit);
    const Bytes y = WithTerminator(EncodeIn(e, b), e.unit);
    // A 32-bit store to out would overwrite the 0x5A5A in the second element.
    int16_t out[2] = {-1, 0x5A5A};
    Order o;
    o.status = options < 0 ? Csn().Compare(conv.get(), x.data(), y.data(), length, out)
                           : Csn().CompareLocale(conv.get(), x.data(), y.data(), uint32_t(options),
                                                 length, out);
    o.value = out[0];
    o.after = out[1];
    return o;
}

}  // namespace

TEST(ConverterCompare, OrdinalComparisonIsByCodePoint) {
    struct Case {
        std::wstring a, b;
        int16_t order;
        uint32_t length;
    };
    // The row with length 3 differs only in its fourth character, so it is equal just because the
    // length cuts both strings to "abc".
    const Case cases[] = {
        {L"abc", L"abd", -1, CSN_TERMINATED},
        {L"abc", L"abc", 0, CSN_TERMINATED},
        {L"abd", L"abc", 1, CSN_TERMINATED},
        {L"ab", L"abc", -1, CSN_TERMINATED},
        {L"abc", L"ab", 1, CSN_TERMINATED},
        {L"", L"", 0, CSN_TERMINATED},
        {L"abcX", L"abcY", 0, 3},
        {L"\u3042", L"\u30a2", -1, CSN_TERMINATED},
        {L"ABC", L"abc", -1, CSN_TERMINATED},
    };
    for (const Encoding &e : CoveredEncodings()) {
        Conv conv(e.identifier);
        for (const Case &c : cases) {
            if (e.identifier == CSN_ID_ASCII && c.a[0] > 0x7F) continue;
            if (e.codePage == 1252 && c.a[0] > 0xFF) continue;
            const Order o = CompareIn(conv, e, c.a, c.b, c.length);
            EXPECT_EQ(CSN_OK, o.status) << e.name;
            EXPECT_EQ(c.order, o.value) << e.name << ": " << c.order;
            EXPECT_EQ(0x5A5A, o.after) << "written wider than 16 bits";
        }
    }
    // U+FFFF comes before U+10000, although its UTF-16 unit is the larger.
    for (const Encoding &e : {kUtf16, kUtf8}) {
        Conv conv(e.identifier);
        // U+10000 begins with the unit 0xD800, so comparing unit by unit would put it before
        // 0xFFFF.
        EXPECT_EQ(-1, CompareIn(conv, e, L"\uffff", L"\xD800\xDC00").value) << e.name;
        EXPECT_EQ(1, CompareIn(conv, e, L"\xD800\xDC00", L"\ue000").value) << e.name;
    }
}

TEST(ConverterCompare, LinguisticComparisonMatchesCompareStringW) {
    const std::pair<std::wstring, std::wstring> pairs[] = {
        {L"abc", L"ABC"}, {L"\uff21", L"A"}, {L"\u3042", L"\u30a2"}, {L"\u00e9", L"e"},
        {L"a-b", L"ab"},  {L"apple", L"Banana"}, {L"b", L"a"}, {L"same", L"same"},
    };
    // Pairs each option with the platform flag it must act like, first one at a time and then all
    // five together as 0x1F.
    const struct {
        int options;
        DWORD flags;
    } modes[] = {{0, 0},
                 {CSN_COMPARE_IGNORE_CASE, NORM_IGNORECASE},
                 {CSN_COMPARE_IGNORE_WIDTH, NORM_IGNOREWIDTH},
                 {CSN_COMPARE_IGNORE_KANATYPE, NORM_IGNOREKANATYPE},
                 {CSN_COMPARE_IGNORE_ACCENTS, NORM_IGNORENONSPACE},
                 {CSN_COMPARE_IGNORE_SYMBOLS, NORM_IGNORESYMBOLS},
                 {0x1F, NORM_IGNORECASE | NORM_IGNOREWIDTH | NORM_IGNOREKANATYPE |
                            NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS}};
    for (const Encoding &e : {kUtf16, kUtf8, kCp932}) {
        for (const auto &locale : {std::make_pair(81u, "JPN"), std::make_pair(1u, "ENU")}) {
            Conv conv(e.identifier, locale.first, locale.second);
            // The locale is read from the converter, so that both sides of the comparison use the
            // same one.
            const LCID lcid = conv.record().locale;
            for (const auto &m : modes) {
                for (const auto &p : pairs) {
                    if (e.codePage == 932 && (p.first == L"\u00e9")) continue;
                    // CompareStringW returns 1, 2 or 3 for less, equal or greater; subtracting
                    // CSTR_EQUAL, which is 2, gives -1, 0 or 1. A failed call returns 0 and so
                    // would yield -2, outside that range.
                    const int expected = CompareStringW(lcid, m.flags, p.first.c_str(), -1,
                                                        p.second.c_str(), -1) - CSTR_EQUAL;
                    const Order o = CompareIn(conv, e, p.first, p.second, CSN_TERMINATED, m.options);
                    EXPECT_EQ(CSN_OK, o.status);
                    EXPECT_EQ(expected, o.value) << e.name << " options " << m.options;
                    EXPECT_EQ(0x5A5A, o.after);
                }
            }
        }
    }
    // CLS's CompareOpt1 passes 1 with a length.
    Conv utf8(CSN_ID_UTF8);
    // Five characters leave "HELLO" and "hello", equal when case is ignored; the differing x and y
    // lie beyond the length.
    EXPECT_EQ(0, CompareIn(utf8, kUtf8, L"HELLOx", L"helloy", 5, 1).value);
}
