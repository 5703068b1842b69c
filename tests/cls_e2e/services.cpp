// The character services on the real converter under the single-byte code
// page 1252: the binding and its data file, conversions and sizing checked
// against the platform, buffer conversions with small capacities, the
// replacement of what a target lacks, comparisons, case mapping, measures,
// moves, classifications, numbers, the keyboard layout and the TLB path.
#include "cls_e2e/e2e.h"

#include "support/guarded_buffer.h"
#include "support/import_patch.h"
#include "support/scratch_dir.h"

#include <cstdio>
#include <cstring>

using e2e::BytesOf;
using e2e::Cls;
using e2e::Decoded;
using e2e::Encoded;
using e2e::Terminated;

namespace {

// "café €ÿ" in 1252, and a wide text with a character beyond the BMP.
const std::string kAnsi = "caf\xE9 \x80\xFF";
// wchar_t has 16 bits on Windows, so U+1F600 is stored as a surrogate pair. The five characters
// make six units, or 12 bytes, and 1 + 2 + 3 + 4 + 1 = 11 bytes in UTF-8. Several expected sizes
// below depend on these counts.
const std::wstring kWide = L"a\u00E9\u20AC\U0001F600z";

using ClsOnConverter = e2e::OnConverter<1252>;

}  // namespace

TEST(ClsOnConverterBinding, BindsTheConverterBesideTheProgramWithItsPairsAndDataFile) {
    // The library loaded first, its fallback table emptied: the binding
    // must hand it the data file beside it again.
    const std::string library = e2e::ProgramFolder() + CSN_LIBRARY_NAME;
    // This reference keeps the library loaded until the end of the test. The entries fetched from
    // it stay valid after the instance is gone, and the table emptied below belongs to the same
    // module that the instance then binds.
    HMODULE module = LoadLibraryA(library.c_str());
    ASSERT_NE(nullptr, module);
    auto load = reinterpret_cast<CsnLoadDataFilesProc>(e2e::ConverterEntry(CSN_ORD_LOADDATAFILES));
    auto count = reinterpret_cast<CsnFallbackCountProc>(e2e::ConverterEntry(CSN_ORD_FALLBACKCOUNT));
    auto fallbackOf = reinterpret_cast<CsnFallbackOfProc>(e2e::ConverterEntry(CSN_ORD_FALLBACKOF));
    auto identifierOf =
        reinterpret_cast<CsnIdentifierOfProc>(e2e::ConverterEntry(CSN_ORD_IDENTIFIEROF));
    ASSERT_TRUE(load && count && fallbackOf && identifierOf);
    const CsnDataFile none = {"", 0};
    ASSERT_EQ(0u, load(&none, 0));
    // Starts at a value other than 0, so an entry that never wrote its result could not pass for
    // an empty table.
    uint32_t fallbacks = 99;
    ASSERT_EQ(0u, count(&fallbacks));
    ASSERT_EQ(0u, fallbacks);

    {
        // The inner scope releases the instance before FreeLibrary gives back the test's own
        // reference.
        Cls cls;
        ASSERT_NE(nullptr, cls.get());
        char loaded[MAX_PATH] = {};
        GetModuleFileNameA(GetModuleHandleA(CSN_LIBRARY_NAME), loaded, sizeof loaded);
        // Paths are compared without regard to case, since the loader may report a different
        // spelling of the same file.
        EXPECT_EQ(0, lstrcmpiA(library.c_str(), loaded));

        ASSERT_EQ(0u, count(&fallbacks));
        EXPECT_GT(fallbacks, 40u) << "zvscsn10.tbl beside the library was loaded";
        // Room for three letters and the terminator, exactly what the fallback of the euro sign
        // needs.
        char euro[4] = {};
        ASSERT_EQ(0u, fallbackOf(0x20AC, euro));
        EXPECT_STREQ("EUR", euro);

        const uint32_t acp = GetACP();
        uint32_t ansi = 0;
        // The ANSI identifier is asked of the converter and then pinned to code page 1252, so the
        // table below does not repeat the number for sets 0 and 4.
        ASSERT_EQ(0u, identifierOf(&ansi, &acp, 1));
        EXPECT_EQ(CSN_ID_CODEPAGE(1252), ansi);
        // The position is the set number. Sets 6 to 12 hold 0xFFFF, the mark for a set without a
        // converter, and several other sets share one identifier: 2, 5, 13 and 14 all have 256.
        const uint32_t expected[CLS_SET_COUNT] = {
            ansi, 160, 256, 82, ansi, 256, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
            0xFFFF, 256, 256, 160};
        const e2e::StateFields &state = *cls.fields().state;
        for (uint32_t set = 0; set < CLS_SET_COUNT; ++set) {
            EXPECT_EQ(expected[set], state.pairs[set].identifier) << "set " << set;
            // This case has to leave the loop body early, because converter(set) dereferences the
            // handle, which is null here.
            if (expected[set] == 0xFFFF) {
                EXPECT_EQ(nullptr, state.pairs[set].handle) << "set " << set;
                continue;
            }
            ASSERT_NE(nullptr, state.pairs[set].handle) << "set " << set;
            EXPECT_EQ(CSN_SIGNATURE, cls.converter(set).signature) << "set " << set;
            EXPECT_EQ(expected[set], cls.converter(set).identifier) << "set " << set;
        }
        // A new instance starts with set 1, UTF-16, as its current set.
        EXPECT_EQ(1u, cls.slots().GetCharSet(cls.get()));
    }
    FreeLibrary(module);
}

TEST_F(ClsOnConverter, ConvertsBetweenTheAnsiSetUtf16AndUtf8AsThePlatformDoes) {
    // U+1F600 has no place in code page 1252, so the rows that involve set 0 use the ANSI text and
    // its UTF-8 form instead of this one.
    const std::string utf8 = Encoded(CP_UTF8, kWide);
    const std::string ansiUtf8 = Encoded(CP_UTF8, Decoded(1252, kAnsi));
    struct Case {
        uint32_t from, to;
        std::string source, expected;
    };
    // Every target here can hold its whole source, so each row must finish with status 0. The last
    // row goes from UTF-8 to UTF-8 and must leave the bytes as they are.
    const Case cases[] = {
        {0, 1, kAnsi, BytesOf(Decoded(1252, kAnsi))},
        {1, 0, BytesOf(Decoded(1252, kAnsi)), kAnsi},
        {1, 2, BytesOf(kWide), utf8},  // pair 14
        {2, 1, utf8, BytesOf(kWide)},  // pair 15
        {1, 5, BytesOf(kWide), utf8},  // pair 13
        {5, 1, utf8, BytesOf(kWide)},  // pair 15
        {0, 2, kAnsi, ansiUtf8},
        {2, 0, ansiUtf8, kAnsi},
        {0, 3, "plain ascii", "plain ascii"},
        {2, 5, utf8, utf8},
    };
    for (const Case &c : cases) {
        const std::string name = std::to_string(c.from) + " to " + std::to_string(c.to);
        const e2e::Conversion r = e2e::ConvertGuarded(cls_, c.from, c.to, c.source);
        EXPECT_EQ(0u, r.status) << name;
        EXPECT_EQ(0u, cls_.lastStatus()) << name;
        EXPECT_TRUE(r.terminated) << name;
        EXPECT_EQ(c.expected, r.bytes) << name;
        // The announced size leaves out the terminator: for the wide text into UTF-8 it is 11, and
        // a caller has to add one byte.
        EXPECT_EQ(c.expected.size(), r.announced) << name << ": ConvertedSize";
    }
}

TEST_F(ClsOnConverter, ConvertNTakesExactlyTheCountedUnits) {
    const std::string source = Terminated(BytesOf(kWide), 1);
    // One UTF-16 unit gives at most three bytes of UTF-8, so three units and a terminator fit in
    // 10 bytes. The text used here needs 1 + 2 + 3 + 1 = 7.
    zvstest::GuardedBuffer destination(3 * 3 + 1);
    // ConvertN is not told its source set; it reads in the current one, which therefore has to be
    // chosen first.
    cls_.SetCharSet(1);
    // Three units: "a", "é", "€" (the surrogate pair after them is not read).
    EXPECT_EQ(0u, slots().ConvertN(cls(), source.data(), destination.data(), 3, 2));
    EXPECT_STREQ(Encoded(CP_UTF8, kWide.substr(0, 3)).c_str(), destination.data());
    // ConvertNFrom runs in the given set and leaves the current one.
    cls_.SetCharSet(0);
    EXPECT_EQ(0u, slots().ConvertNFrom(cls(), source.data(), destination.data(), 1, 1, 2));
    // The buffer still holds the six bytes of the previous result, so the match also proves that a
    // terminator was written straight after the "a".
    EXPECT_STREQ("a", destination.data());
    EXPECT_EQ(0u, slots().GetCharSet(cls()));
}

TEST_F(ClsOnConverter, BufferConversionsStopOnAWholeCharacterAndTreatTheTailByTheirOptions) {
    // UTF-16 to UTF-8: characters of 1, 2, 3 and 4 bytes.
    const std::wstring text = L"a\u00E9\u20AC\U0001F600";
    const std::string source = BytesOf(text);
    const std::string full = Encoded(CP_UTF8, text);
    // These are the only lengths at which the output may end, the running sums of 1, 2, 3 and 4
    // bytes.
    const uint32_t boundaries[] = {0, 1, 3, 6, 10};
    ASSERT_EQ(10u, full.size());
    cls_.SetCharSet(1);
    // The range runs past the full 10 bytes, so it covers too little room, an exact fit and room
    // to spare.
    for (uint32_t capacity = 1; capacity <= 12; ++capacity) {
        zvstest::GuardedBuffer destination(capacity);
        std::memset(destination.data(), 0xFF, capacity);  // never a byte of UTF-8
        const uint32_t status = slots().ConvertBuf(cls(), source.data(), destination.data(),
                                                   static_cast<uint32_t>(source.size()),
                                                   capacity, 2);
        // Finds the largest boundary within the capacity: 5 gives 3, and 9 gives 6, because the
        // four-byte character would need 10.
        uint32_t fits = 0;
        for (uint32_t b : boundaries)
            if (b <= capacity) fits = b;
        const std::string written(destination.data(), capacity);
        // The first fill byte left marks the end of the output; if there is none, the buffer was
        // filled completely. A terminator would be counted as output here, so the check also shows
        // that none is written.
        const size_t end = written.find('\xFF');
        const size_t count = end == std::string::npos ? capacity : end;
        // Status 2 means the output stopped for lack of room. At 10 bytes everything fits and the
        // status is 0.
        EXPECT_EQ(capacity >= full.size() ? 0u : 2u, status) << "capacity " << capacity;
        EXPECT_EQ(fits, count) << "capacity " << capacity;
        EXPECT_EQ(full.substr(0, fits), written.substr(0, count)) << "capacity " << capacity;
    }

    // The source cut inside the surrogate pair (8 bytes) or inside a unit
    // (7): ConvertBuf leaves the tail unread, ConvertBuf2 takes it as one
    // invalid sequence.
    for (uint32_t length : {7u, 8u}) {
        // The surrogate pair occupies source bytes 6 to 9. Length 7 keeps half of its first unit
        // and length 8 only that unit, and both must give the same result.
        char kept[16];
        std::memset(kept, 0xFF, sizeof kept);
        EXPECT_EQ(0u, slots().ConvertBuf(cls(), source.data(), kept, length, sizeof kept, 2))
            << length;
        // Six bytes are the three complete characters; the seventh is still the fill byte, so
        // nothing was written for the tail.
        EXPECT_EQ(full.substr(0, 6) + "\xFF", std::string(kept, 7)) << length;
        char invalid[16];
        std::memset(invalid, 0xFF, sizeof invalid);
        EXPECT_EQ(3u, slots().ConvertBuf2(cls(), source.data(), invalid, length, sizeof invalid,
                                          2)) << length;
        // The loop must end with this status, because the copy between equal sets below is
        // expected to return it unchanged.
        EXPECT_EQ(3u, cls_.lastStatus());
        EXPECT_EQ(full.substr(0, 6) + "\xEF\xBF\xBD\xFF", std::string(invalid, 10)) << length;
    }

    // Equal sets copy the smaller count and keep the last status.
    char copy[8];
    std::memset(copy, 0xFF, sizeof copy);
    // The source has six bytes and the room is four, so four are copied and the fifth byte of the
    // buffer keeps its fill. The 3 is left over from the loop above and says nothing about this
    // copy.
    EXPECT_EQ(3u, slots().ConvertBufFrom(cls(), "abcdef", copy, 6, 4, 2, 2));
    EXPECT_EQ("abcd\xFF", std::string(copy, 5));
}

TEST_F(ClsOnConverter, WhatTheTargetLacksTakesTheDataFilesFallbackElseTheDefaultString) {
    struct Case {
        const wchar_t *text;
        uint32_t to;
        const char *expected;
    };
    const Case cases[] = {
        {L"a\u20ACb", 3, "aEURb"},        // the data file's line
        {L"\u00A9 \u2026", 3, "(C) ..."},
        {L"x\u4E00y", 3, "x\x7Fy"},       // no fallback, no best fit: 0x7F
        {L"\u2192\u4E00", 0, "->\x7F"},  // into 1252
    };
    for (const Case &c : cases) {
        // The source is UTF-16, which can hold all the characters used here, so any replacement is
        // due to the target.
        const e2e::Conversion r = e2e::ConvertGuarded(cls_, 1, c.to, BytesOf(c.text));
        // A replacement gives status 1 even when the fallback reads well, so callers can tell an
        // exact result from an approximate one.
        EXPECT_EQ(1u, r.status) << c.expected;
        EXPECT_EQ(1u, cls_.lastStatus()) << c.expected;
        EXPECT_EQ(c.expected, r.bytes);
        // Fallbacks can be longer than what they replace: the second text has three units and
        // becomes seven bytes. ConvertedSize has to count the replaced text, or the destination
        // would be too small.
        EXPECT_EQ(r.bytes.size(), r.announced) << c.expected;
    }
}

TEST_F(ClsOnConverter, TheConversionOptionReachesTheOptionBytesOfSets5And13Only) {
    EXPECT_EQ(1u, slots().GetConvOption(cls()));
    // The answer 0 stands for success, not for the earlier option, which was 1.
    EXPECT_EQ(0u, slots().SetConvOption(cls(), 0));
    EXPECT_EQ(0u, cls_.converter(5).options);
    EXPECT_EQ(0u, cls_.converter(13).options);
    // Sets 0 and 3 keep the 1 they started with, which shows that the new option was not written
    // to every converter.
    EXPECT_EQ(1u, cls_.converter(0).options);
    EXPECT_EQ(1u, cls_.converter(3).options);
    // 256 is the first value that does not fit in a byte, and its low byte is 0. The stored option
    // is 0 as well, so the returned 0xFFFFFFFF is what tells a refusal from a truncated store.
    EXPECT_EQ(0xFFFFFFFFu, slots().SetConvOption(cls(), 256));
    EXPECT_EQ(0u, slots().GetConvOption(cls()));
    // The UTF-8 target still converts everything exactly.
    const e2e::Conversion r = e2e::ConvertGuarded(cls_, 1, 5, BytesOf(kWide));
    EXPECT_EQ(0u, r.status);
    EXPECT_EQ(Encoded(CP_UTF8, kWide), r.bytes);
}

TEST_F(ClsOnConverter, ComparisonsAgreeWithTheCodePointsAndCompareStringW) {
    struct Case {
        const wchar_t *a, *b;
    };
    const Case cases[] = {
        {L"apple", L"Banana"}, {L"a", L"A"},         {L"r\u00E9sum\u00E9", L"resume"},
        {L"abc", L"abd"},      {L"", L"a"},          {L"same", L"same"},
        {L"\u00E9", L"z"},     {L"Zebra", L"zebra"},
    };
    // One locale serves all three sets, so a pair of texts must compare alike however it is
    // encoded.
    const uint32_t locale = cls_.converter(1).locale;
    for (uint32_t set : {1u, 2u, 0u}) {
        cls_.SetCharSet(set);
        for (const Case &c : cases) {
            const std::wstring a = c.a, b = c.b;
            const uint32_t codePage = set == 2 ? CP_UTF8 : 1252;
            // Set 1 takes UTF-16 bytes with a two-byte terminator, the others encoded text with
            // one zero byte. The texts contain only characters that 1252 can hold.
            const std::string ta = Terminated(set == 1 ? BytesOf(a) : Encoded(codePage, a), set);
            const std::string tb = Terminated(set == 1 ? BytesOf(b) : Encoded(codePage, b), set);
            const std::string name = "set " + std::to_string(set) + ": " + Encoded(CP_UTF8, a) +
                                     " / " + Encoded(CP_UTF8, b);
            const int32_t byCodePoint = (a > b) - (a < b);
            // Compare goes by code point and so is sensitive to case: "apple" against "Banana"
            // gives 1, since 0x61 is above 0x42, while the comparison that ignores case puts
            // "apple" first.
            EXPECT_EQ(byCodePoint, slots().Compare(cls(), ta.data(), tb.data())) << name;
            EXPECT_EQ(e2e::Compared(locale, NORM_IGNORECASE, a, b),
                      slots().CompareOpt1(cls(), ta.data(), tb.data())) << name;
            EXPECT_EQ(e2e::Compared(locale, 0, a, b),
                      slots().CompareOpt(cls(), ta.data(), tb.data(), 0)) << name;
            EXPECT_EQ(0u, cls_.lastStatus()) << name;
        }
    }
    cls_.SetCharSet(1);
    // The fourth letters differ beyond case, so the count decides the outcome. Compare finds "a"
    // above "A" at once. Ignoring case, three letters are equal, and with the fourth "X" sorts
    // before "y".
    const std::string a = Terminated(BytesOf(L"abcX"), 1), b = Terminated(BytesOf(L"ABCy"), 1);
    EXPECT_EQ(1, slots().CompareN(cls(), a.data(), b.data(), 3));
    EXPECT_EQ(0, slots().CompareOpt1N(cls(), a.data(), b.data(), 3));
    EXPECT_EQ(-1, slots().CompareOpt1N(cls(), a.data(), b.data(), 4));
}

TEST_F(ClsOnConverter, CaseAndKanaMappingAgreeWithLCMapStringW) {
    struct Case {
        uint32_t set;
        const wchar_t *text;
    };
    // The text for set 0 leaves out the Cyrillic letters and U+1F600, which 1252 lacks; they would
    // be lost in encoding before any mapping took place.
    const Case cases[] = {
        {1, L"Stra\u00DFe \u00C4rger \u00FF \u0416\u0436 \U0001F600"},
        {0, L"Stra\u00DFe \u00C4rger \u00FF"},
        {2, L"Stra\u00DFe \u00C4rger \u00FF \u0416\u0436 \U0001F600"},
    };
    const uint32_t locale = cls_.converter(1).locale;
    for (const Case &c : cases) {
        cls_.SetCharSet(c.set);
        const uint32_t codePage = c.set == 2 ? CP_UTF8 : 1252;
        auto inSet = [&](const std::wstring &w) {
            return c.set == 1 ? BytesOf(w) : Encoded(codePage, w);
        };
        for (uint32_t flags : {LCMAP_UPPERCASE, LCMAP_LOWERCASE}) {
            // The mapping works inside this string, so it must be writable and carry the
            // terminator of its set.
            std::string text = Terminated(inSet(c.text), c.set);
            void *answer = flags == LCMAP_UPPERCASE ? slots().MapUpper(cls(), text.data())
                                                    : slots().MapLower(cls(), text.data());
            // The slot answers the pointer it was given, which shows that the text was changed in
            // place.
            EXPECT_EQ(text.data(), answer);
            EXPECT_EQ(0u, cls_.lastStatus());
            // The whole string is compared, terminator included. A letter whose other case needs a
            // different number of bytes would not fit this test; ÿ and Ÿ take one byte each in
            // 1252 and two each in UTF-8.
            EXPECT_EQ(Terminated(inSet(e2e::Mapped(locale, flags, c.text)), c.set), text)
                << "set " << c.set << " flags " << flags;
        }
    }
    // Kana need set 1 here, since code page 1252 has none.
    cls_.SetCharSet(1);
    const std::wstring katakana = L"\u30AB\u30BF\u30AB\u30CA abc";
    std::string text = Terminated(BytesOf(katakana), 1);
    slots().MapHiragana(cls(), text.data());
    const std::wstring hiragana = e2e::Mapped(locale, LCMAP_HIRAGANA, katakana);
    EXPECT_EQ(Terminated(BytesOf(hiragana), 1), text);
    // Guards against a platform mapping that changes nothing, in which case the check above would
    // pass without any work being done.
    EXPECT_NE(katakana, hiragana);
    slots().MapKatakana(cls(), text.data());
    EXPECT_EQ(Terminated(BytesOf(e2e::Mapped(locale, LCMAP_KATAKANA, hiragana)), 1), text);
}

TEST_F(ClsOnConverter, LengthAndSizeOfEachSet) {
    struct Case {
        uint32_t set;
        std::string text;
        uint32_t length, size;
    };
    // Length counts UTF-16 units even for UTF-8 text: U+1F600 counts as two, so five characters
    // give 6. Size is in bytes and includes the terminator, 11 + 1 = 12.
    const Case cases[] = {
        {1, BytesOf(kWide), 6, 14},                  // 6 units, a 2-byte terminator
        {2, Encoded(CP_UTF8, kWide), 6, 12},         // 1+2+3+4+1 bytes
        {5, Encoded(CP_UTF8, kWide), 6, 12},
        {0, kAnsi, 7, 8},
        {3, "ascii", 5, 6},
        {1, "", 0, 2},
    };
    for (const Case &c : cases) {
        const std::string text = Terminated(c.text, c.set);
        cls_.SetCharSet(c.set);
        EXPECT_EQ(c.length, slots().Length(cls(), text.data())) << "set " << c.set;
        EXPECT_EQ(c.size, slots().Size(cls(), text.data())) << "set " << c.set;
        // The current set is switched to a different one, so LengthIn and SizeIn can only be right
        // by using the set they are given.
        cls_.SetCharSet(c.set == 1 ? 0 : 1);
        EXPECT_EQ(c.length, slots().LengthIn(cls(), text.data(), c.set)) << "set " << c.set;
        EXPECT_EQ(c.size, slots().SizeIn(cls(), text.data(), c.set)) << "set " << c.set;
    }
}

TEST_F(ClsOnConverter, MovesStepWholeCharactersOfUtf8AndSurrogatePairs) {
    struct Case {
        uint32_t set;
        std::string text;
        std::vector<uint32_t> boundaries;  // ends at the terminator
    };
    const std::wstring wide = L"a\u20AC\U0001F600b";
    // The euro sign takes three bytes in UTF-8 and two in UTF-16, and U+1F600 takes four in both.
    // That puts "b" at offset 8 in either text.
    const Case cases[] = {
        {2, Encoded(CP_UTF8, wide), {0, 1, 4, 8, 9}},
        {1, BytesOf(wide), {0, 2, 4, 8, 10}},
    };
    for (const Case &c : cases) {
        const std::string text = Terminated(c.text, c.set);
        const char *start = text.data();
        cls_.SetCharSet(c.set);
        const char *p = start;
        for (size_t i = 1; i < c.boundaries.size(); ++i) {
            p = static_cast<const char *>(slots().Next(cls(), p));
            EXPECT_EQ(c.boundaries[i], p - start) << "set " << c.set << " forward " << i;
        }
        // Next does not run past the end, so a loop over a text has to test for the terminator,
        // not for an answer of its own.
        EXPECT_EQ(p, slots().Next(cls(), p)) << "stays at the terminator";
        // Starts at the terminator, where the forward loop left p, and visits the same boundaries
        // in reverse.
        for (size_t i = c.boundaries.size() - 1; i-- > 0;) {
            p = static_cast<const char *>(
                slots().Back(cls(), p, reinterpret_cast<uint32_t>(start)));
            EXPECT_EQ(c.boundaries[i], p - start) << "set " << c.set << " back " << i;
        }
        // The third argument is the lower limit: at the start of the text Back stays where it is
        // and does not read the byte before it.
        EXPECT_EQ(start, slots().Back(cls(), start, reinterpret_cast<uint32_t>(start)));
        // Two characters lead to offset 4 in both encodings, past "a" and the whole euro sign.
        EXPECT_EQ(c.boundaries[2], static_cast<const char *>(slots().Forward(cls(), start, 2)) -
                                       start) << "set " << c.set;
        EXPECT_EQ(c.boundaries.back(),
                  static_cast<const char *>(slots().ToEnd(cls(), start)) - start);
        EXPECT_EQ(c.boundaries[3],
                  static_cast<const char *>(slots().ToChar(cls(), start, 'b')) - start);
        EXPECT_EQ(0u, cls_.lastStatus());
    }
    // White space and words, in the ANSI set.
    cls_.SetCharSet(0);
    // The hex escape ends at the underscore, so é is one byte at offset 5, the underscore is at 6
    // and "2" at 7.
    const char *words = "  caf\xE9_2 next";
    const char *word = static_cast<const char *>(slots().SkipSpace(cls(), words));
    EXPECT_EQ(2, word - words);
    // Letters, the underscore and digits all belong to the word, so the skip ends at the space at
    // offset 8.
    EXPECT_EQ(8, static_cast<const char *>(slots().SkipWord(cls(), word)) - words);
    // Starts inside the word, on the underscore, and goes back to the "c" at offset 2. The start
    // of the text is passed as the limit, as for Back.
    EXPECT_EQ(2, static_cast<const char *>(slots().WordStart(
                     cls(), words + 6, reinterpret_cast<uint32_t>(words))) - words);
}

TEST_F(ClsOnConverter, ClassificationsAgreeWithGetStringTypeW) {
    using IsSlot = uint32_t(ORVAPI *ClsServiceSlots::*)(void *, const void *);
    struct Slot {
        IsSlot slot;
        const char *name;
        WORD types;  // any of these CT_CTYPE1 bits means yes
    };
    // The slots are called through member pointers, so adding a classification takes one row.
    // IsAlnum combines two bits, and either of them is enough.
    const Slot slotsToCheck[] = {
        {&ClsServiceSlots::IsLetter, "IsLetter", C1_ALPHA}, {&ClsServiceSlots::IsDigit, "IsDigit", C1_DIGIT},
        {&ClsServiceSlots::IsSpace, "IsSpace", C1_SPACE}, {&ClsServiceSlots::IsUpper, "IsUpper", C1_UPPER},
        {&ClsServiceSlots::IsLower, "IsLower", C1_LOWER}, {&ClsServiceSlots::IsPunct, "IsPunct", C1_PUNCT},
        {&ClsServiceSlots::IsControl, "IsControl", C1_CNTRL},
        {&ClsServiceSlots::IsAlnum, "IsAlnum", C1_ALPHA | C1_DIGIT},
    };
    // A character may belong to several classes: the tab is both white space and a control
    // character.
    const std::wstring characters = L"Aa1 !\t\u3042\u00E9fG\u0416";
    cls_.SetCharSet(1);
    for (wchar_t ch : characters) {
        WORD type = 0;
        ASSERT_TRUE(GetStringTypeW(CT_CTYPE1, &ch, 1, &type));
        // The slots take a pointer to text, not a character, so each one is made into a string of
        // one unit with its terminator.
        const wchar_t text[2] = {ch, 0};
        const std::string name = "U+" + std::to_string(static_cast<unsigned>(ch));
        for (const Slot &s : slotsToCheck)
            EXPECT_EQ((type & s.types) ? 1u : 0u, (slots().*s.slot)(cls(), text) & 0xFFFF)
                << s.name << " " << name;
        // The expected answer is worked out from the ranges themselves; "f" and "G" lie on either
        // side of the limit.
        const bool hex = (ch >= L'0' && ch <= L'9') || (ch >= L'a' && ch <= L'f') ||
                         (ch >= L'A' && ch <= L'F');
        EXPECT_EQ(hex ? 1u : 0u, slots().IsHexDigit(cls(), text)) << name;
        EXPECT_EQ(ch == 0x3042 ? 1u : 0u, slots().IsWide(cls(), text)) << name;
    }
    // In the ANSI set, é (0xE9) is a lower-case letter; nothing at the
    // terminator.
    cls_.SetCharSet(0);
    EXPECT_EQ(1u, slots().IsLetter(cls(), "\xE9"));
    EXPECT_EQ(1u, slots().IsLower(cls(), "\xE9"));
    EXPECT_EQ(0u, slots().IsLetter(cls(), ""));
    // 0x93 begins a double-byte character in 932 but is a complete character in 1252, so the
    // answer depends on the system code page.
    EXPECT_EQ(0u, slots().IsLeadByte(cls(), "\x93"));
    EXPECT_EQ(0u, slots().IsDBCSEnabled(cls()) & 0xFFFF);
}

TEST_F(ClsOnConverter, NumbersAndWidthsAreReadInTheCurrentSet) {
    cls_.SetCharSet(0);
    const char *text = "  -12.5e2xyz";
    const void *end = nullptr;
    // The address of end is passed as a 32-bit integer. The two spaces are skipped and the seven
    // characters "-12.5e2" are read, so end lands at offset 9, on the "x".
    EXPECT_DOUBLE_EQ(-1250.0,
                     slots().StrToDouble(cls(), text, reinterpret_cast<uint32_t>(&end)));
    EXPECT_EQ(0u, cls_.lastStatus());
    EXPECT_EQ(text + 9, end);
    // A zero in place of the end address means that the caller does not want the position.
    EXPECT_DOUBLE_EQ(0.5, slots().StrToDouble(cls(), "0.5", 0));
    EXPECT_DOUBLE_EQ(0.0, slots().StrToDouble(cls(), "abc", 0));
    // "abc" and a real zero both give 0.0, so the status is the only way to tell them apart.
    EXPECT_EQ(3u, cls_.lastStatus()) << "no number";
    // The answer is unsigned, so a negative number arrives as its two's complement and has to be
    // cast back. Text after the digits is ignored.
    EXPECT_EQ(static_cast<uint32_t>(-42), slots().ToInt(cls(), " -42x"));
    // A successful call resets the status, so the 3 from the failed reading does not linger.
    EXPECT_EQ(0u, cls_.lastStatus());
    cls_.SetCharSet(1);
    const std::string wide = Terminated(BytesOf(L"7.25"), 1);
    EXPECT_DOUBLE_EQ(7.25, slots().StrToDouble(cls(), wide.data(), 0));
    const std::string columns = Terminated(BytesOf(L"a\u3042\u65E5b"), 1);
    // The two Japanese characters take two columns each: 1 + 2 + 2 + 1 = 6.
    EXPECT_EQ(6u, slots().Width(cls(), columns.data()));
}

namespace {

// The set high bit marks a system outside the NT family. The low byte 4 is the major version and
// the next byte, 0x0A, the minor one, which makes 4.10.
DWORD WINAPI Windows98Version() { return 0xC0000A04; }

}  // namespace

TEST_F(ClsOnConverter, AKeyboardLayoutOffTheNTFamilyRetargetsSet4ToItsCodePage) {
    ASSERT_EQ(0u, GetVersion() & 0x80000000u) << "Wine reports the NT family";
    // On the NT family the call is refused and set 4 keeps its converter. This has to run before
    // the patch below changes the reported version.
    EXPECT_EQ(0xFFFFFFFFu, slots().SetKeyboardLayout(cls(), 0x04110411));
    EXPECT_EQ(CSN_ID_CODEPAGE(1252), cls_.fields().state->pairs[4].identifier);

    // The replacement lasts until the end of the test body, so the later calls in this test see
    // the older system too.
    zvstest::ImportPatch version("KERNEL32.dll", "GetVersion",
                                 reinterpret_cast<void *>(Windows98Version));
    ASSERT_TRUE(version.ok());
    // The low word 0x0411 is the language identifier for Japanese, whose ANSI code page is 932.
    EXPECT_EQ(0u, slots().SetKeyboardLayout(cls(), 0x04110411));
    EXPECT_EQ(CSN_ID_CODEPAGE(932), cls_.fields().state->pairs[4].identifier);
    EXPECT_EQ(932u, cls_.converter(4).codePage);

    // Set 4 now reads Japanese text while the ANSI set stays 1252.
    const std::wstring japanese = L"\u65E5\u672C\u8A9E \uFF76\uFF85";
    const e2e::Conversion r = e2e::ConvertGuarded(cls_, 4, 1, Encoded(932, japanese));
    EXPECT_EQ(0u, r.status);
    EXPECT_EQ(BytesOf(japanese), r.bytes);
    // Sets 0 and 4 had the same identifier before, so this shows that only the keyboard set was
    // moved.
    EXPECT_EQ(CSN_ID_CODEPAGE(1252), cls_.fields().state->pairs[0].identifier);
}

TEST(ClsOnConverterTlbPath, ADataFileInTheTlbPathReplacesTheDefaultFallbacks) {
    zvstest::ScratchDir dir;
    FILE *f = std::fopen((dir / CSN_DATA_FILE_NAME).c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fputs("# our own table\nU+20AC E\nU+4E00 one\n", f);
    // Closing flushes the table to disk; it has to happen before the instance is made, because the
    // binding reads the file.
    std::fclose(f);
    // The path must be set before the instance exists. That is why this test does not use the
    // fixture, which creates its instance before the body runs.
    ORVSrvMgrSetTLBPath(dir.path().c_str());
    {
        Cls cls;
        ASSERT_NE(nullptr, cls.get());
        // U+4E01 has no line in this table and no best fit: the default string.
        const e2e::Conversion r =
            e2e::ConvertGuarded(cls, 1, 3, BytesOf(L"\u20AC\u4E00\u4E01"));
        EXPECT_EQ(1u, r.status);
        // The euro sign gives "E" and no longer "EUR", so the new table was used in place of the
        // default one.
        EXPECT_EQ("Eone\x7F", r.bytes);
    }
    // The path belongs to the process, not to an instance, so it is put back for the tests that
    // follow.
    ORVSrvMgrSetTLBPath("");
}

TEST_F(ClsOnConverter, CopiesAppendsSearchesAndCountsInUtf8) {
    cls_.SetCharSet(2);
    const std::string text = Encoded(CP_UTF8, L"a\u20AC\U0001F600b");  // 1, 3, 4, 1 bytes
    const char *t = text.c_str();
    // Turns a returned pointer into a byte offset from the start of the text, so expected
    // positions can be written as numbers.
    const auto at = [&](const void *p) { return static_cast<const char *>(p) - t; };
    // The position is a byte offset: "a" and the euro sign before the match take 1 + 3 = 4 bytes.
    EXPECT_EQ(4u, slots().FindChar(cls(), reinterpret_cast<uint32_t>(t), 0x1F600));
    const std::string pattern = Encoded(CP_UTF8, L"\U0001F600b");
    EXPECT_EQ(4u, slots().FindText(cls(), reinterpret_cast<uint32_t>(t),
                                    reinterpret_cast<uint32_t>(pattern.c_str())));
    // The end is exclusive. The first eight bytes hold three characters, and "b" at offset 8 is
    // not counted.
    EXPECT_EQ(3u, slots().CountChars(cls(), reinterpret_cast<uint32_t>(t),
                                    reinterpret_cast<uint32_t>(t + 8)));
    uint32_t codePoint = 0;
    // The answer is the number of bytes the character takes, and its code point goes to the
    // address passed as an integer.
    EXPECT_EQ(3u, slots().CharAt(cls(), reinterpret_cast<uint32_t>(t + 1),
                                   reinterpret_cast<uint32_t>(&codePoint), 0));
    EXPECT_EQ(0x20ACu, codePoint);
    const std::string euro = Encoded(CP_UTF8, L"\u20AC");
    EXPECT_EQ(1, at(slots().ToCharOf(cls(), t, reinterpret_cast<uint32_t>(euro.c_str()))));
    // Passes over every character that is in the given list and stops at the first that is not,
    // here U+1F600. The temporary string lives until the end of the full expression, so its
    // pointer is valid during the call.
    EXPECT_EQ(4, at(slots().SkipChars(cls(), t, reinterpret_cast<uint32_t>(("a" + euro).c_str()))));

    char copy[16];
    // The fill is not zero, so a copy that left out its terminator would show up as extra text.
    std::memset(copy, 0x55, sizeof copy);
    EXPECT_EQ(copy, slots().Copy(cls(), copy, t));
    EXPECT_EQ(text, std::string(copy));
    std::memset(copy, 0x55, sizeof copy);
    slots().CopyN(cls(), copy, t, 2);  // 2 units: "a" and not a part of "€"
    // Compares two bytes, so the terminator must follow the "a" directly.
    EXPECT_EQ(std::string("a\0", 2), std::string(copy, 2));
    char joined[16] = "ab";
    EXPECT_EQ(joined, slots().Append(cls(), joined, euro.c_str()));
    EXPECT_EQ("ab" + euro, std::string(joined));
    // The 2 counts characters here, unlike in CopyN: "a" and the whole euro sign are added, four
    // bytes in all. The result takes nine bytes and a terminator, within the 16 available.
    slots().AppendN(cls(), joined, t, 2);
    EXPECT_EQ("ab" + euro + "a" + euro, std::string(joined));
    EXPECT_EQ(0u, cls_.lastStatus());
}

// Each named character set holds the converter and the default string the
// header gives it (on the NT family the keyboard set is the ANSI one).
TEST_F(ClsOnConverter, EachNamedCharacterSetHoldsTheConverterItsNameSays) {
    const uint32_t ansi = CSN_ID_CODEPAGE(GetACP());
    struct Case {
        uint32_t set;
        uint32_t identifier;
        bool wide; // the wide default string {0x007F, 0}, else {0x7F, 0}
    };
    // The identifier alone does not tell these sets apart. Sets 0 and 4 share a converter, as do
    // the UTF-8 sets, and they differ in whether the default string is made of bytes or of 16-bit
    // units.
    const Case cases[] = {
        {CLS_SET_ANSI, ansi, false},
        {CLS_SET_WIDE, CLS_CONV_160, true},
        {CLS_SET_UTF8, CLS_CONV_256, false},
        {CLS_SET_ASCII, CLS_CONV_82, false},
        {CLS_SET_KEYBOARD, ansi, true},
        {CLS_SET_UTF8_WIDE, CLS_CONV_256, true},
        {CLS_SET_WIDE_TO_UTF8_WIDE, CLS_CONV_256, false},
        {CLS_SET_WIDE_TO_UTF8, CLS_CONV_256, false},
        {CLS_SET_UTF8_TO_WIDE, CLS_CONV_160, true},
    };
    const auto &state = *cls_.fields().state;
    for (const Case &c : cases) {
        // Has to stop the test on failure, since converter() below dereferences this handle.
        ASSERT_NE(nullptr, state.pairs[c.set].handle) << "set " << c.set;
        EXPECT_EQ(c.identifier, state.pairs[c.set].identifier) << "set " << c.set;
        const CsnConverter &converter = cls_.converter(c.set);
        EXPECT_EQ(c.identifier, converter.identifier) << "set " << c.set;
        if (c.wide) {
            // A wide default string is read in 16-bit units, and its terminator is a whole zero
            // unit.
            const auto *text = static_cast<const uint16_t *>(converter.defaultString);
            EXPECT_EQ(0x007Fu, text[0]) << "set " << c.set;
            EXPECT_EQ(0u, text[1]) << "set " << c.set;
        } else {
            const auto *text = static_cast<const unsigned char *>(converter.defaultString);
            EXPECT_EQ(0x7Fu, text[0]) << "set " << c.set;
            EXPECT_EQ(0u, text[1]) << "set " << c.set;
        }
    }
    for (uint32_t set : {CLS_SET_NONE_6, CLS_SET_NONE_7, CLS_SET_NONE_8, CLS_SET_NONE_9,
                         CLS_SET_NONE_10, CLS_SET_NONE_11, CLS_SET_NONE_12}) {
        EXPECT_EQ(CLS_CONV_NONE, state.pairs[set].identifier) << "set " << set;
        EXPECT_EQ(nullptr, state.pairs[set].handle) << "set " << set;
    }
    // The nine sets in the table and the seven without a converter make 16. If the count grows,
    // this fails as a reminder to add the new set to one of the two lists.
    EXPECT_EQ(16u, CLS_SET_COUNT);
}
