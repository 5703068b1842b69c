// The character services on the real converter under the double-byte code
// page 932: round trips through the ANSI set, sizing, buffer conversions
// cut inside a character, moves over lead and trail bytes, lead bytes,
// wide characters, kana and case mapping, comparisons.
#include "cls_e2e/e2e.h"

#include "support/guarded_buffer.h"

#include <cstring>

using e2e::BytesOf;
using e2e::Cls;
using e2e::Decoded;
using e2e::Encoded;
using e2e::Terminated;

namespace {

// "日本語のテキスト、ｶﾀｶﾅ abc 表示" (表 ends in the trail byte 0x5C).
const std::wstring kJapanese =
    L"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8\u3001\uFF76\uFF80\uFF76\uFF85 abc "
    L"\u8868\u793A";

using ClsOnConverterDbcs = e2e::OnConverter<932>;

}  // namespace

// The fixture's SetUp has already checked that the process runs under code page 932 and that an
// instance exists, so the body can use cls_ without checking either.
TEST_F(ClsOnConverterDbcs, TheAnsiSetIsCodePage932AndRoundTripsThroughUtf16AndUtf8) {
    EXPECT_EQ(CSN_ID_CODEPAGE(932), cls_.fields().state->pairs[0].identifier);
    EXPECT_EQ(932u, cls_.converter(0).codePage);
    // Only the low 16 bits of the answer are compared; the upper half is masked off and may hold
    // anything.
    EXPECT_EQ(1u, slots().IsDBCSEnabled(cls()) & 0xFFFF);

    const std::string sjis = Encoded(932, kJapanese);
    const std::string utf8 = Encoded(CP_UTF8, kJapanese);
    // The text must survive 932 unchanged before it can serve as a round trip; a character lost
    // here would make every case below expect the wrong bytes.
    ASSERT_EQ(kJapanese, Decoded(932, sjis));
    struct Case {
        uint32_t from, to;
        std::string source, expected;
    };
    // Each row is followed by its reverse with source and expected text exchanged, so a loss in
    // either direction shows up in one of the two.
    const Case cases[] = {
        {0, 1, sjis, BytesOf(kJapanese)}, {1, 0, BytesOf(kJapanese), sjis},
        {0, 2, sjis, utf8},               {2, 0, utf8, sjis},
        {1, 5, BytesOf(kJapanese), utf8}, {5, 1, utf8, BytesOf(kJapanese)},
    };
    for (const Case &c : cases) {
        const std::string name = std::to_string(c.from) + " to " + std::to_string(c.to);
        const e2e::Conversion r = e2e::ConvertGuarded(cls_, c.from, c.to, c.source);
        EXPECT_EQ(0u, r.status) << name;
        EXPECT_TRUE(r.terminated) << name;
        EXPECT_EQ(c.expected, r.bytes) << name;
        EXPECT_EQ(c.expected.size(), r.announced) << name << ": ConvertedSize";
    }
    // A text the ANSI set lacks: the data file's fallback, else 0x7F.
    const e2e::Conversion r = e2e::ConvertGuarded(cls_, 1, 0, BytesOf(L"\u20AC\u0E01"));
    // Status 1 reports that something was replaced. The euro sign becomes three bytes and U+0E01
    // the single 0x7F, so two units give four bytes.
    EXPECT_EQ(1u, r.status);
    EXPECT_EQ("EUR\x7F", r.bytes);
}

TEST_F(ClsOnConverterDbcs, BufferConversionsNeverSplitADoubleByteCharacter) {
    // The bytes are 61, 93 FA, 96 7B, so a source length of 2 ends between 93 and FA.
    const std::string sjis = "a" + Encoded(932, L"\u65E5\u672C");  // a 日本: 5 bytes
    cls_.SetCharSet(0);
    // Cut after the lead byte of 日: kept unread, or one invalid sequence.
    char kept[8];
    std::memset(kept, 0xFF, sizeof kept);
    // An unfinished character at the end counts as no error here: the status stays 0, and a caller
    // can supply the lead byte again with the next piece.
    EXPECT_EQ(0u, slots().ConvertBuf(cls(), sjis.data(), kept, 2, sizeof kept, 1));
    // "a" takes two bytes in UTF-16. The 0xFF bytes after it show that neither a replacement nor a
    // terminator was written.
    EXPECT_EQ(BytesOf(L"a") + "\xFF\xFF", std::string(kept, 4));
    char invalid[8];
    std::memset(invalid, 0xFF, sizeof invalid);
    // The same two source bytes now give status 3 and U+FFFD, which is stored as FD FF. The two
    // fill bytes compared after it are untouched, so the output is four bytes long.
    EXPECT_EQ(3u, slots().ConvertBuf2(cls(), sjis.data(), invalid, 2, sizeof invalid, 1));
    EXPECT_EQ(BytesOf(L"a\uFFFD") + "\xFF\xFF", std::string(invalid, 6));

    // Into UTF-8 with room for "a" and part of 日: status 2, "a" only.
    for (uint32_t capacity : {1u, 2u, 3u}) {
        // The buffer ends where the capacity ends, so a write past it faults instead of going
        // unnoticed.
        zvstest::GuardedBuffer destination(capacity);
        std::memset(destination.data(), 0xFF, capacity);
        // 日 needs three bytes in UTF-8, so "a" and 日 together need four. At capacity 3 two bytes
        // are left over, and they must stay unused.
        EXPECT_EQ(2u, slots().ConvertBuf(cls(), sjis.data(), destination.data(),
                                         static_cast<uint32_t>(sjis.size()), capacity, 2));
        EXPECT_EQ('a', destination.data()[0]);
        for (uint32_t i = 1; i < capacity; ++i)
            EXPECT_EQ('\xFF', destination.data()[i]) << "capacity " << capacity;
    }
    // 1 + 3 + 3 bytes fill the buffer exactly. Status 0 shows that buffer conversions need no room
    // for a terminator.
    zvstest::GuardedBuffer exact(7);
    EXPECT_EQ(0u, slots().ConvertBuf(cls(), sjis.data(), exact.data(), 5, 7, 2));
    EXPECT_EQ(Encoded(CP_UTF8, L"a\u65E5\u672C"), std::string(exact.data(), 7));
}

TEST_F(ClsOnConverterDbcs, MovesStepOverLeadAndTrailBytes) {
    // a 日 ｶ 表 表 b: 1, 2, 1, 2 (trail byte 0x5C), 2, 1 bytes.
    const std::string text = Encoded(932, L"a\u65E5\uFF76\u8868\u8868b");
    // Confirms that 表 really ends in 0x5C at offset 5; without that byte the moves below would not
    // meet the difficult case.
    ASSERT_EQ("\x95\x5C", text.substr(4, 2));
    const uint32_t boundaries[] = {0, 1, 3, 4, 6, 8, 9};
    cls_.SetCharSet(0);
    const char *start = text.c_str();
    const char *p = start;
    // p is not reset after this loop. It ends on the terminator at offset 9, which is where the
    // backward loop starts.
    for (size_t i = 1; i < std::size(boundaries); ++i) {
        p = static_cast<const char *>(slots().Next(cls(), p));
        EXPECT_EQ(boundaries[i], p - start) << "forward " << i;
    }
    // The decrement in the condition makes the first pass use index 5, so the offsets expected are
    // 8, 6, 4, 3, 1 and 0. Back is also given the start of the text, because 0x5C seen from behind
    // could be a backslash or a trail byte. The start travels as a 32-bit integer, so the code
    // relies on 32-bit pointers.
    for (size_t i = std::size(boundaries) - 1; i-- > 0;) {
        p = static_cast<const char *>(
            slots().Back(cls(), p, reinterpret_cast<uint32_t>(start)));
        EXPECT_EQ(boundaries[i], p - start) << "back " << i;
    }
    // Four characters are 1 + 2 + 1 + 2 = 6 bytes; a count of bytes would stop at 4, between the
    // two 表.
    EXPECT_EQ(6, static_cast<const char *>(slots().Forward(cls(), start, 4)) - start);
    EXPECT_EQ(8, static_cast<const char *>(slots().ToChar(cls(), start, 'b')) - start);
    // The backslash searched for is not the trail byte of 表.
    const std::string path = Encoded(932, L"\u8868\\x");
    // The bytes are 95 5C 5C 78. A plain byte search would answer 1, the middle of 表.
    EXPECT_EQ(2, static_cast<const char *>(slots().ToChar(cls(), path.c_str(), '\\')) -
                     path.c_str());
    // Length counts the six characters, while Size counts the nine bytes and the terminator.
    EXPECT_EQ(6u, slots().Length(cls(), text.c_str()));
    EXPECT_EQ(10u, slots().Size(cls(), text.c_str()));
}

// The characters start at offsets 0, 2, 3 and 4, which the pointer additions below rely on.
TEST_F(ClsOnConverterDbcs, LeadBytesAndWideCharactersOfTheAnsiSet) {
    const std::string text = Encoded(932, L"\u65E5\uFF76a\u3042");
    cls_.SetCharSet(0);
    EXPECT_EQ(1u, slots().IsLeadByte(cls(), text.c_str()));      // 日
    EXPECT_EQ(0u, slots().IsLeadByte(cls(), text.c_str() + 2));  // ｶ
    EXPECT_EQ(0u, slots().IsLeadByte(cls(), text.c_str() + 3));  // a
    EXPECT_EQ(1u, slots().IsWide(cls(), text.c_str()));
    EXPECT_EQ(0u, slots().IsWide(cls(), text.c_str() + 2)) << "half-width";
    EXPECT_EQ(0u, slots().IsWide(cls(), text.c_str() + 3));
    EXPECT_EQ(1u, slots().IsWide(cls(), text.c_str() + 4));
    EXPECT_EQ(1u, slots().IsLetter(cls(), text.c_str()));
    // The lead byte is the system's, whatever the current set.
    cls_.SetCharSet(1);
    // The pointer still addresses 932 bytes although set 1 is UTF-16, so the 1 can only come from
    // testing the byte 0x93 against the system code page.
    EXPECT_EQ(1u, slots().IsLeadByte(cls(), text.c_str()));
    cls_.SetCharSet(0);
    EXPECT_EQ(6u, slots().Width(cls(), text.c_str())) << "2 + 1 + 1 + 2 columns";
}

TEST_F(ClsOnConverterDbcs, KanaAndCaseMappingAndComparisonsAgreeWithThePlatform) {
    // The expected texts are computed in the converter's own locale, since mapping and comparison
    // results can depend on it.
    const uint32_t locale = cls_.converter(0).locale;
    cls_.SetCharSet(0);
    const std::wstring katakana = L"\u30AB\u30BF\u30AB\u30CA abc \uFF41\uFF42";
    std::string text = Encoded(932, katakana);
    // The mapping rewrites the string in place. That works at this length because the katakana and
    // hiragana used here both take two bytes in 932.
    slots().MapHiragana(cls(), text.data());
    const std::wstring hiragana = e2e::Mapped(locale, LCMAP_HIRAGANA, katakana);
    ASSERT_NE(katakana, hiragana);
    EXPECT_EQ(Encoded(932, hiragana), text);
    slots().MapKatakana(cls(), text.data());
    EXPECT_EQ(Encoded(932, e2e::Mapped(locale, LCMAP_KATAKANA, hiragana)), text);
    // Each mapping starts from the result of the one before, so the expected text is built from
    // the same chain of platform calls. Reordering the calls means reordering that chain as well.
    slots().MapUpper(cls(), text.data());
    EXPECT_EQ(Encoded(932, e2e::Mapped(locale, LCMAP_UPPERCASE,
                                       e2e::Mapped(locale, LCMAP_KATAKANA, hiragana))),
              text);

    struct Case {
        const wchar_t *a, *b;
    };
    const Case cases[] = {
        {L"\u65E5\u672C", L"\u65E5\u672C"}, {L"\u30AB\u30BF", L"\u304B\u305F"},
        {L"\uFF41", L"\uFF21"},             {L"abc", L"\u65E5"},
    };
    for (const Case &c : cases) {
        const std::string a = Encoded(932, c.a), b = Encoded(932, c.b);
        const std::wstring wa = c.a, wb = c.b;
        // The difference of the two tests gives -1, 0 or 1 by UTF-16 unit. For カタ against かた it is
        // 1, as U+30AB is above U+304B.
        EXPECT_EQ((wa > wb) - (wa < wb), slots().Compare(cls(), a.c_str(), b.c_str()));
        EXPECT_EQ(e2e::Compared(locale, NORM_IGNORECASE, wa, wb),
                  slots().CompareOpt1(cls(), a.c_str(), b.c_str()));
    }
}
