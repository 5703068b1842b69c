// Moving through texts (1290 to 1420) and searching them (1330, 1340,
// 1500): whole characters in every encoding, double-byte text stepped
// backwards where trail bytes look like lead bytes, and never past the
// terminator or before the start.
#include "converter/converter_test.h"

using namespace csntest;

namespace {

// Works on its own copy of the pointer, so the caller's position survives the move and the same
// start can be reused in later checks. A status other than CSN_OK is recorded but does not end the
// test; whatever the move left in the copy is returned.
const void *Moved(CsnMoveProc move, void *conv, const void *at) {
    EXPECT_EQ(CSN_OK, move(conv, &at));
    return at;
}
// For moves with one more argument, which depends on the move: the start of the text for Back and
// WordStart, a count for Forward, a code point for ToChar, a set for SkipSet and ToSet.
const void *Moved(CsnMoveExtraProc move, void *conv, const void *at, uintptr_t extra) {
    EXPECT_EQ(CSN_OK, move(conv, &at, extra));
    return at;
}
inline uintptr_t Arg(const void *p) { return reinterpret_cast<uintptr_t>(p); }

}  // namespace

TEST(ConverterMoves, ForwardAndBackStepWholeCharacters) {
    struct Case {
        Encoding e;
        std::wstring text;
    };
    const Case cases[] = {
        {kUtf8, L"a\u00e9\u65e5\xD83D\xDE00z"},
        {kUtf16, L"a\xD83D\xDE00\u65e5z"},
        {kCp932, L"a\u3042\uff71\u8868\u30bdz"},
        {kCp1252, L"caf\u00e9"},
    };
    for (const Case &c : cases) {
        Conv conv(c.e.identifier);
        const Bytes text = WithTerminator(EncodeIn(c.e, c.text), c.e.unit);
        const uint8_t *begin = text.data();
        // The address of the terminator, one unit before the end of the buffer: 1 byte back, or 2
        // for UTF-16.
        const uint8_t *end = begin + text.size() - c.e.unit;
        // Forward one character at a time, then back again.
        std::vector<const void *> stops{begin};
        for (const void *p = begin; p != end;) {
            p = Moved(Csn().Next, conv.get(), p);
            // Has to end the test, not just record a failure: a step over the terminator would
            // never equal end, and the loop would read on outside the buffer.
            ASSERT_LE(p, static_cast<const void *>(end)) << c.e.name;
            stops.push_back(p);
        }
        EXPECT_EQ(end, Moved(Csn().Next, conv.get(), end)) << "stays at the terminator";
        uint32_t characters = 0;
        EXPECT_EQ(CSN_OK, Csn().CharCount(conv.get(), begin, &characters));
        // The starting position is a stop too, so "café" has 4 characters and 5 stops.
        EXPECT_EQ(characters + 1, stops.size()) << c.e.name;
        for (size_t i = stops.size() - 1; i > 0; --i)
            EXPECT_EQ(stops[i - 1], Moved(Csn().Back, conv.get(), stops[i], Arg(begin))) << c.e.name << " " << i;
        EXPECT_EQ(begin, Moved(Csn().Back, conv.get(), begin, Arg(begin))) << "stays at the start";
        // Runs two counts past the last stop: with 5 stops, n goes from 0 to 6, and both 5 and 6
        // must give stops[4], the terminator.
        for (uint32_t n = 0; n < stops.size() + 2; ++n)
            EXPECT_EQ(stops[n < stops.size() ? n : stops.size() - 1],
                      Moved(Csn().Forward, conv.get(), begin, n)) << c.e.name << " " << n;
        EXPECT_EQ(end, Moved(Csn().ToEnd, conv.get(), begin));
        uint32_t count = 99;
        // The second position is exclusive: between stops[0] and stops[2] lie two characters,
        // whatever their size in bytes.
        EXPECT_EQ(CSN_OK, Csn().CountChars(conv.get(), begin, stops[2], &count));
        EXPECT_EQ(2u, count);
        EXPECT_EQ(CSN_OK, Csn().CountChars(conv.get(), begin, end + 50, &count));
        EXPECT_EQ(characters, count) << "the count stops at the terminator";
        EXPECT_EQ(CSN_BAD_ARGUMENT, Csn().CountChars(conv.get(), stops[1], begin, &count));
        const void *p = begin;
        // Called directly, since Moved expects CSN_OK. A start behind the position is refused and
        // the pointer keeps its value.
        EXPECT_EQ(CSN_BAD_ARGUMENT, Csn().Back(conv.get(), &p, Arg(begin + 1)));
        EXPECT_EQ(begin, p);
    }
}

// In code page 932 a trail byte can hold a lead-byte value, or even "\":
// stepping back finds the boundary from the run of lead-byte values.
TEST(ConverterMoves, DoubleByteStepsBackOverTrailBytesThatLookLikeLeads) {
    Conv sjis(CSN_ID_CODEPAGE(932));
    const Bytes text{0x81, 0x81, 0x81, 0x81, 0x95, 0x5C, 0x83, 0x5C, 'A', 0x88, 0x9F, 0};
    //               ＝        ＝        表        ソ        A    亜
    const uint8_t *b = text.data();
    // Offsets of the six characters and the terminator; only 'A' takes one byte, hence the single
    // step from 8 to 9.
    const uint8_t *expected[] = {b, b + 2, b + 4, b + 6, b + 8, b + 9, b + 11};
    // From b + 6, the byte 0x5C is preceded by five lead-byte values, 81 81 81 81 95. The odd
    // count makes 95 the lead of 5C, so the step is two bytes, to b + 4.
    for (size_t i = 6; i > 0; --i)
        EXPECT_EQ(expected[i - 1], Moved(Csn().Back, sjis.get(), expected[i], Arg(b))) << i;
    // A start in the middle of the text counts as a boundary.
    EXPECT_EQ(b + 4, Moved(Csn().Back, sjis.get(), b + 6, Arg(b + 4)));
    // The "\" inside 表 and ソ is not a backslash of the text.
    uint32_t at = 0;
    // The byte 0x5C occurs at offsets 5 and 7, both times as a trail byte.
    EXPECT_EQ(CSN_OK, Csn().FindChar(sjis.get(), b, '\\', &at));
    EXPECT_EQ(CSN_NOT_FOUND, at);
    // These two bytes do stand side by side at offset 5, but the first is the trail of one
    // character and the second the lead of the next.
    EXPECT_EQ(CSN_OK, Csn().FindText(sjis.get(), b, "\x5C" "\x83", &at));
    EXPECT_EQ(CSN_NOT_FOUND, at);
    EXPECT_EQ(CSN_OK, Csn().FindChar(sjis.get(), b, 0x30BD, &at));
    EXPECT_EQ(6u, at);
    // The literal is split because "A" is a hex digit and would otherwise be taken into the \x5C
    // escape.
    EXPECT_EQ(CSN_OK, Csn().FindText(sjis.get(), b, "\x83\x5C" "A", &at));
    EXPECT_EQ(6u, at);
}

TEST(ConverterMoves, SkippingSpacesWordsAndSets) {
    Conv utf8(CSN_ID_UTF8), sjis(CSN_ID_CODEPAGE(932)), utf16(CSN_ID_UTF16);
    // White space, including the ideographic space.
    Bytes t = WithTerminator(EncodeIn(kCp932, L" \t\u3000 x y"), 1);
    // Space, tab, two bytes of ideographic space and another space make 5; the space after "x" is
    // not reached.
    EXPECT_EQ(t.data() + 5, Moved(Csn().SkipSpace, sjis.get(), t.data()));
    t = WithTerminator(EncodeIn(kUtf16, L" \u3000\tx"), 2);
    EXPECT_EQ(t.data() + 6, Moved(Csn().SkipSpace, utf16.get(), t.data()));
    // Words: letters, digits and "_"; ideographs are letters.
    t = WithTerminator(Text("ab_12 cd"), 1);
    EXPECT_EQ(t.data() + 5, Moved(Csn().SkipWord, utf8.get(), t.data()));
    EXPECT_EQ(t.data() + 5, Moved(Csn().SkipWord, utf8.get(), t.data() + 5)) << "not in a word";
    EXPECT_EQ(t.data(), Moved(Csn().WordStart, utf8.get(), t.data() + 3, Arg(t.data())));
    // Starting from the terminator at 8, the word before it is "cd", which begins at 6.
    EXPECT_EQ(t.data() + 6, Moved(Csn().WordStart, utf8.get(), t.data() + 8, Arg(t.data())));
    // The given start bounds the search: the word begins at 0, but the move may not go below 2.
    EXPECT_EQ(t.data() + 2, Moved(Csn().WordStart, utf8.get(), t.data() + 3, Arg(t.data() + 2)));
    t = WithTerminator(EncodeIn(kCp932, L"\u65e5\u672c\u8a9e abc"), 1);
    EXPECT_EQ(t.data() + 6, Moved(Csn().SkipWord, sjis.get(), t.data()));
    EXPECT_EQ(t.data(), Moved(Csn().WordStart, sjis.get(), t.data() + 4, Arg(t.data())));
    // Sets: characters compared whole.
    const Bytes set = WithTerminator(EncodeIn(kCp932, L"\u3042x"), 1);
    t = WithTerminator(EncodeIn(kCp932, L"x\u3042x\u3044\u3042"), 1);
    // Offsets here are x 0, あ 1, x 3, い 4, あ 6, terminator 8. あ and い share the lead byte 0x82, so
    // a comparison byte by byte would wrongly go into い.
    EXPECT_EQ(t.data() + 4, Moved(Csn().SkipSet, sjis.get(), t.data(), Arg(set.data())));
    EXPECT_EQ(t.data() + 6, Moved(Csn().ToSet, sjis.get(), t.data() + 4, Arg(set.data())))
        << "the next one in the set is after the one that is not";
    const Bytes none = WithTerminator(Text("q"), 1);
    EXPECT_EQ(t.data() + t.size() - 1, Moved(Csn().ToSet, sjis.get(), t.data(), Arg(none.data())));
    // To a code point, or the terminator.
    EXPECT_EQ(t.data() + 4, Moved(Csn().ToChar, sjis.get(), t.data(), 0x3044));
    EXPECT_EQ(t.data() + t.size() - 1, Moved(Csn().ToChar, sjis.get(), t.data(), 0x4E00 + 1));
    EXPECT_EQ(t.data() + t.size() - 1, Moved(Csn().ToChar, sjis.get(), t.data(), 0x1F600))
        << "one 932 cannot hold";
}

TEST(ConverterMoves, SearchingGivesOffsetsOfWholeCharacters) {
    Conv utf8(CSN_ID_UTF8), utf16(CSN_ID_UTF16);
    // Byte offsets: a 0, é 1, b 3, é 4, the emoji 6, "!" 10, terminator 11.
    const Bytes t = WithTerminator(EncodeIn(kUtf8, L"a\u00e9b\u00e9\xD83D\xDE00!"), 1);
    uint32_t at = 0;
    EXPECT_EQ(CSN_OK, Csn().FindChar(utf8.get(), t.data(), 0xE9, &at));
    EXPECT_EQ(1u, at);
    EXPECT_EQ(CSN_OK, Csn().FindChar(utf8.get(), t.data(), 0x1F600, &at));
    EXPECT_EQ(6u, at);
    EXPECT_EQ(CSN_OK, Csn().FindChar(utf8.get(), t.data(), 0, &at));
    EXPECT_EQ(t.size() - 1, at) << "0 finds the terminator";
    EXPECT_EQ(CSN_OK, Csn().FindChar(utf8.get(), t.data(), 'z', &at));
    EXPECT_EQ(CSN_NOT_FOUND, at);
    for (uint32_t bad : {0xD800u, 0x110000u}) {
        // A surrogate and a value above 0x10FFFF are no code points to search for; the 7 shows
        // that the output is not written on refusal.
        at = 7;
        EXPECT_EQ(CSN_BAD_ARGUMENT, Csn().FindChar(utf8.get(), t.data(), bad, &at));
        EXPECT_EQ(7u, at);
    }
    EXPECT_EQ(CSN_OK, Csn().FindText(utf8.get(), t.data(), "b\xC3\xA9", &at));
    EXPECT_EQ(3u, at);
    EXPECT_EQ(CSN_OK, Csn().FindText(utf8.get(), t.data(), "", &at));
    EXPECT_EQ(0u, at);
    EXPECT_EQ(CSN_OK, Csn().FindText(utf8.get(), t.data(), "\xA9", &at));
    EXPECT_EQ(CSN_NOT_FOUND, at) << "a byte inside a character";
    const Bytes w = WithTerminator(EncodeIn(kUtf16, L"xy\xD83D\xDE00z"), 2);
    const Bytes pattern = WithTerminator(EncodeIn(kUtf16, L"\xDE00z"), 2);
    // The pattern's bytes occur at offset 6, but that is the low half of the pair which starts at
    // 4.
    EXPECT_EQ(CSN_OK, Csn().FindText(utf16.get(), w.data(), pattern.data(), &at));
    EXPECT_EQ(CSN_NOT_FOUND, at) << "half a surrogate pair";
    EXPECT_EQ(CSN_OK, Csn().FindChar(utf16.get(), w.data(), 'z', &at));
    // Offsets count bytes in UTF-16 too: "z" is the fifth unit, so 4 * 2 = 8.
    EXPECT_EQ(8u, at);
}
