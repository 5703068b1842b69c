// The buffer conversion, entry 1690: never past its capacity, nothing after
// what it reports, ending on a whole character with status 2 when the room
// runs out; its result record; the incomplete tail; stopping where the
// caller does not allow a replacement; long texts in small buffers.
#include "converter/converter_test.h"

using namespace csntest;

namespace {

// Holds the outcome of one conversion after its guarded buffer has gone out of scope. The returned
// status is kept apart from result.status so that a test can compare the two.
struct Call {
    uint32_t status;
    CsnConvertResult result;
    Bytes bytes;
    bool untouched;
};

// Passes the source with an explicit byte length, so zero bytes in it are data and no terminator
// is needed. Of the default flags, 0x40 allows replacing invalid input, 0x20 allows replacing
// unmappable characters and 0x4000 keeps an incomplete tail; tests that need other behaviour pass
// their own flags.
Call Buffer(void *target, void *source, const Bytes &text, uint32_t capacity,
            uint32_t flags = 0x4060) {
    Guarded out(capacity);
    const uint32_t length = uint32_t(text.size());
    const CsnConvertOptions options{flags, {}};
    Call c;
    // Filled with a pattern first, so a field the call leaves unset reads as 0xABABABAB and can't
    // pass for a genuine zero count or status.
    std::memset(&c.result, 0xAB, sizeof c.result);
    c.status = Csn().ConvertBuffer(target, source, out.data(), capacity, text.data(), &length,
                                   &options, nullptr, &c.result);
    // The count comes from the code under test, so it is clamped before bytes are copied. A count
    // above the capacity still fails the test, because result.written keeps the raw value.
    c.bytes = out.Prefix(c.result.written <= capacity ? c.result.written : capacity);
    c.untouched = out.Untouched(c.result.written);
    return c;
}

// Byte offsets where the characters of a text in an encoding begin, and
// its end.
std::vector<uint32_t> Boundaries(const Encoding &e, const Bytes &b) {
    std::vector<uint32_t> at;
    for (uint32_t i = 0; i < b.size();) {
        at.push_back(i);
        if (e.unit == 2) {
            // Units are little-endian. A high surrogate takes its low half with it, so a pair
            // counts as one character of 4 bytes.
            const uint32_t u = b[i] | b[i + 1] << 8;
            i += (u >= 0xD800 && u <= 0xDBFF) ? 4 : 2;
        } else if (e.codePage == CP_UTF8) {
            i += b[i] < 0x80 ? 1 : b[i] < 0xE0 ? 2 : b[i] < 0xF0 ? 3 : 4;
        } else if (e.codePage == 932) {
            // In 932 a character may be one byte or two: 0x82 0xA0 advances by 2, the half-width
            // kana 0xB1 by 1.
            i += IsDBCSLeadByteEx(932, b[i]) ? 2 : 1;
        } else {
            i += 1;
        }
    }
    at.push_back(uint32_t(b.size()));
    return at;
}

}  // namespace

// Converts each sample at every capacity from 0 to two bytes more than it needs, and works out
// from two boundary tables where the conversion must stop on both sides.
TEST(ConverterBuffer, EveryCapacityEndsOnAWholeCharacter) {
    struct Case {
        Encoding from, to;
        std::wstring text;
    };
    // The samples mix character widths, so that many capacities fall inside a character. Each text
    // is representable in both of its encodings; otherwise the expected replacement count of 0
    // would not hold.
    const Case cases[] = {
        {kUtf16, kUtf8, L"a\u00e9\u65e5\xD83D\xDE00" L"b"},
        {kCp932, kUtf16, L"\u3042a\u3044\uff76\u65e5"},
        {kUtf8, kCp932, L"x\u65e5\u672c\uff76y"},
        {kUtf8, kUtf16, L"\xD83D\xDE00\u00e9z\xD840\xDC0B"},
        {kCp1252, kUtf8, L"caf\u00e9 \u20ac\u2026!"},
        {kUtf16, kAscii, L"plain"},
    };
    for (const Case &c : cases) {
        Conv from(c.from.identifier), to(c.to.identifier);
        const Bytes source = EncodeIn(c.from, c.text);
        const Bytes full = EncodeIn(c.to, c.text);
        const std::vector<uint32_t> sourceAt = Boundaries(c.from, source);
        const std::vector<uint32_t> targetAt = Boundaries(c.to, full);
        // Index k must mean the same character in both tables, because sourceAt is read below with
        // an index found in targetAt. An assertion is used so that a mismatch ends the test before
        // that lookup.
        ASSERT_EQ(sourceAt.size(), targetAt.size()) << "one character for one";
        for (uint32_t capacity = 0; capacity <= full.size() + 2; ++capacity) {
            const Call call = Buffer(to.get(), from.get(), source, capacity);
            // Finds the last target boundary that fits; the loop ends at the latest at entry 0,
            // which is offset 0. In the first case the UTF-8 boundaries are 0, 1, 3, 6, 10, 11, so
            // capacity 7 gives k = 3: 6 bytes written, and 6 bytes read from the UTF-16 source,
            // just before the surrogate pair.
            size_t k = targetAt.size() - 1;
            while (targetAt[k] > capacity) --k;
            const std::string where = std::string(c.from.name) + " to " + c.to.name +
                                      ", capacity " + std::to_string(capacity);
            EXPECT_EQ(targetAt[k], call.result.written) << where;
            EXPECT_EQ(sourceAt[k], call.result.sourceRead) << where;
            EXPECT_EQ(Bytes(full.begin(), full.begin() + targetAt[k]), call.bytes) << where;
            // Only the last entry means the whole text fitted. A capacity equal to the full size
            // is therefore already CSN_OK, with no spare byte required.
            const uint32_t status = k + 1 == targetAt.size() ? CSN_OK : CSN_NO_ROOM;
            EXPECT_EQ(status, call.status) << where;
            EXPECT_EQ(status, call.result.status) << where;
            EXPECT_EQ(0u, call.result.replaced) << where;
            EXPECT_TRUE(call.untouched) << where;
        }
    }
}

TEST(ConverterBuffer, TheResultRecordAndTheArgumentsLeftAlone) {
    Conv utf8(CSN_ID_UTF8), utf16(CSN_ID_UTF16);
    const Bytes text = WithTerminator(Text("h\xC3\xA9llo"), 1);
    Guarded out(32);
    const uint32_t length = CSN_TERMINATED;
    // The words behind the flags are deliberately nonzero: the call must succeed whatever they
    // hold.
    const CsnConvertOptions options{0x4060, {0x11, 0x22, 0x33}};
    uint32_t state = 0x12345678;
    CsnConvertResult result;
    std::memset(&result, 0xAB, sizeof result);
    EXPECT_EQ(CSN_OK, Csn().ConvertBuffer(utf16.get(), utf8.get(), out.data(), 32, text.data(),
                                          &length, &options, &state, &result));
    EXPECT_EQ(EncodeIn(kUtf16, L"h\u00e9llo"), out.Prefix(10)) << "no terminator is converted";
    EXPECT_TRUE(out.Untouched(10));
    EXPECT_EQ(6u, result.sourceRead);
    EXPECT_EQ(10u, result.written);
    EXPECT_EQ(0u, result.replaced);
    EXPECT_EQ(CSN_OK, result.status);
    for (uint32_t word : result.reserved) EXPECT_EQ(0u, word);
    EXPECT_EQ(CSN_TERMINATED, length) << "the source length is read, not written";
    EXPECT_EQ(0x12345678u, state) << "the state word is reserved";
    EXPECT_EQ(0x4060u, options.flags);

    // No room and no destination: nothing can be written.
    const Call none = Buffer(utf16.get(), utf8.get(), Text("abc"), 0);
    EXPECT_EQ(CSN_NO_ROOM, none.status);
    EXPECT_EQ(0u, none.result.written);
    EXPECT_EQ(0u, none.result.sourceRead);
    // An empty source is complete at once, so zero capacity gives CSN_OK here and not CSN_NO_ROOM
    // as above, and both text pointers may be null.
    uint32_t empty = 0;
    EXPECT_EQ(CSN_OK, Csn().ConvertBuffer(utf16.get(), utf8.get(), nullptr, 0, nullptr, &empty,
                                          &options, nullptr, &result));
    // The record still held 10 from the first conversion, so a 0 shows that the call fills it in
    // even when there is nothing to convert.
    EXPECT_EQ(0u, result.written);
}

// Converts every text twice, with 0x4060 to leave an incomplete tail unread and with 0x2060 to
// replace it, then compares the two outputs. The 64-byte buffer is ample for these texts, so room
// never decides the status.
TEST(ConverterBuffer, AnIncompleteLastCharacterIsKeptOrReplaced) {
    struct Case {
        const char *what;
        Encoding from;
        Bytes text;
        uint32_t keptRead;  // with CSN_CONVERT_KEEP_TAIL
        uint32_t keptStatus;
        bool tail;          // the last character is incomplete
    };
    // A tail is a sequence that more input could still complete. E3 81 at the end qualifies, but
    // E3 81 41 is already broken and is replaced in both modes. In 932 the bytes pair up from the
    // start: 82 82 82 is one pair and a lone lead byte, so 2 bytes are read, while 'a' 82 82 ends
    // on a whole pair.
    const Case cases[] = {
        {"UTF-8 cut after two of three bytes", kUtf8, Text("abc\xE3\x81"), 3, CSN_OK, true},
        {"UTF-8 cut after three of four", kUtf8, Text("ab\xF0\x9F\x98"), 2, CSN_OK, true},
        {"UTF-8 lead byte alone", kUtf8, Text("ab\xE3"), 2, CSN_OK, true},
        {"UTF-8 stray continuation byte: no tail", kUtf8, Text("ab\x80"), 3, CSN_INVALID, false},
        {"UTF-8 broken sequence: no tail", kUtf8, Text("ab\xE3\x81\x41"), 5, CSN_INVALID, false},
        {"932 lead byte", kCp932, Bytes{'a', 'b', 0x82}, 2, CSN_OK, true},
        {"932 pair, lead byte", kCp932, Bytes{0x82, 0xA0, 0x82}, 2, CSN_OK, true},
        {"932 three lead-byte values", kCp932, Bytes{0x82, 0x82, 0x82}, 2, CSN_OK, true},
        {"932 two lead-byte values: a pair", kCp932, Bytes{'a', 0x82, 0x82}, 3, CSN_OK, false},
        {"UTF-16 odd byte", kUtf16, Bytes{'a', 0, 'b'}, 2, CSN_OK, true},
        {"UTF-16 high surrogate", kUtf16, Bytes{'a', 0, 0x3D, 0xD8}, 2, CSN_OK, true},
        {"UTF-16 high surrogate and a byte", kUtf16, Bytes{'a', 0, 0x3D, 0xD8, 0}, 2, CSN_OK, true},
    };
    Conv utf16(CSN_ID_UTF16);
    for (const Case &c : cases) {
        Conv from(c.from.identifier);
        const Call kept = Buffer(utf16.get(), from.get(), c.text, 64, 0x4060);
        EXPECT_EQ(c.keptRead, kept.result.sourceRead) << c.what;
        EXPECT_EQ(c.keptStatus, kept.status) << c.what;
        EXPECT_TRUE(kept.untouched) << c.what;
        // An unread remainder is how a caller learns of a kept tail, since the status is CSN_OK in
        // that case.
        EXPECT_EQ(c.tail, kept.result.sourceRead < c.text.size()) << c.what;
        const Call replaced = Buffer(utf16.get(), from.get(), c.text, 64, 0x2060);
        EXPECT_EQ(c.text.size(), replaced.result.sourceRead) << c.what;
        // Replacing the tail turns CSN_OK into CSN_INVALID. Texts without a tail must report the
        // same status in both modes.
        EXPECT_EQ(c.tail ? CSN_INVALID : c.keptStatus, replaced.status) << c.what;
        const std::wstring decoded = DecodeFrom(kUtf16, replaced.bytes);
        if (c.tail) {
            // What was kept, then the tail replaced (a high surrogate and a
            // stray byte are two replacements).
            const std::wstring head = DecodeFrom(kUtf16, kept.bytes);
            EXPECT_EQ(head, decoded.substr(0, head.size())) << c.what;
            // Without this check the loop below would pass vacuously if the tail had been dropped
            // instead of replaced.
            EXPECT_GT(decoded.size(), head.size()) << c.what;
            for (size_t i = head.size(); i < decoded.size(); ++i)
                EXPECT_EQ(L'\ufffd', decoded[i]) << c.what;
        } else {
            EXPECT_EQ(kept.bytes, replaced.bytes) << c.what;
        }
        EXPECT_TRUE(replaced.untouched) << c.what;
    }
}

TEST(ConverterBuffer, WithoutReplacementsItStopsBeforeTheCharacter) {
    Conv utf8(CSN_ID_UTF8), utf16(CSN_ID_UTF16), cp1252(CSN_ID_CODEPAGE(1252));
    // No CSN_CONVERT_REPLACE_INVALID: stops before the invalid byte.
    Call c = Buffer(utf16.get(), utf8.get(), Text("ab\x80" "cd"), 64, 0x0020);
    EXPECT_EQ(CSN_INVALID, c.status);
    EXPECT_EQ(2u, c.result.sourceRead);
    EXPECT_EQ(EncodeIn(kUtf16, L"ab"), c.bytes);
    EXPECT_EQ(0u, c.result.replaced);
    EXPECT_TRUE(c.untouched);
    // No CSN_CONVERT_REPLACE_UNMAPPABLE: stops before the character 1252 lacks.
    c = Buffer(cp1252.get(), utf8.get(), Text("ab\xE6\x97\xA5" "cd"), 64, 0x0040);
    // The status names the reason for stopping, so it is CSN_REPLACED although nothing was
    // replaced. The count of 0 and the 2 bytes read tell this case from the one below, where the
    // conversion runs to the end.
    EXPECT_EQ(CSN_REPLACED, c.status);
    EXPECT_EQ(2u, c.result.sourceRead);
    EXPECT_EQ(Text("ab"), c.bytes);
    EXPECT_EQ(0u, c.result.replaced);
    EXPECT_TRUE(c.untouched);
    // ... and converts it when allowed.
    c = Buffer(cp1252.get(), utf8.get(), Text("ab\xE6\x97\xA5" "cd"), 64, 0x0060);
    EXPECT_EQ(CSN_REPLACED, c.status);
    EXPECT_EQ(Text("ab?cd"), c.bytes);
    // The room running out first is what stops it.
    c = Buffer(utf16.get(), utf8.get(), Text("abcd\x80"), 4, 0x0000);
    // Four bytes hold two UTF-16 units, so the conversion stops after "ab" and never reaches the
    // invalid byte at offset 4.
    EXPECT_EQ(CSN_NO_ROOM, c.status);
    EXPECT_EQ(2u, c.result.sourceRead);
}

TEST(ConverterBuffer, NoRoomWinsOverReplacedCharacters) {
    Conv utf16(CSN_ID_UTF16), cp1252(CSN_ID_CODEPAGE(1252));
    const Call c = Buffer(cp1252.get(), utf16.get(), EncodeIn(kUtf16, L"\u65e5\u65e5\u65e5"), 2);
    // Each ideograph becomes one "?", so two fit and 4 source bytes are consumed. The status
    // reports the lack of room; that characters were also replaced shows only in the count.
    EXPECT_EQ(CSN_NO_ROOM, c.status);
    EXPECT_EQ(Text("??"), c.bytes);
    EXPECT_EQ(2u, c.result.replaced);
    EXPECT_EQ(4u, c.result.sourceRead);
}

// A long text through a small buffer, call after call from where the last
// one stopped, gives the platform's conversion of the whole.
TEST(ConverterBuffer, ALongTextThroughSmallBuffersGivesTheWhole) {
    // Characters every target here holds: ASCII, kana, and the ideographs
    // that code page 932 has.
    std::wstring kanji;
    // Keeps the ideographs that encode to 932 without the default character, stopping at 3000 of
    // them.
    for (wchar_t ch = 0x4E00; ch < 0x9FA0 && kanji.size() < 3000; ++ch) {
        bool used;
        PlatformEncode(932, std::wstring(1, ch), WC_NO_BEST_FIT_CHARS, &used);
        if (!used) kanji += ch;
    }
    std::wstring text;
    for (int i = 0; i < 6000; ++i) {
        text += L"abc \u3042\u30a2\u3001\uff76";
        text += kanji[size_t(i) % kanji.size()];
    }
    struct Case {
        Encoding from, to;
        uint32_t capacity;
    };
    // The capacities are chosen to cut through characters: 77 is no multiple of the three-byte
    // UTF-8 characters, and 3 bytes hold just one UTF-16 unit, so that case moves one character a
    // call.
    const Case cases[] = {{kUtf8, kCp932, 1000}, {kCp932, kUtf8, 4096}, {kUtf16, kUtf8, 77},
                          {kCp932, kUtf16, 3}};
    for (const Case &c : cases) {
        Conv from(c.from.identifier), to(c.to.identifier);
        const Bytes source = EncodeIn(c.from, text);
        Bytes joined;
        uint32_t at = 0, calls = 0;
        while (at < source.size()) {
            const Call call = Buffer(to.get(), from.get(), Bytes(source.begin() + at, source.end()),
                                     c.capacity);
            ASSERT_TRUE(call.untouched);
            // Without progress the loop would never end, so this has to be an assertion.
            ASSERT_GT(call.result.sourceRead, 0u) << "no progress at " << at;
            joined.insert(joined.end(), call.bytes.begin(), call.bytes.end());
            at += call.result.sourceRead;
            ++calls;
            // Every call but the last must report CSN_NO_ROOM; CSN_OK is right only once the
            // source is used up.
            ASSERT_EQ(at < source.size() ? CSN_NO_ROOM : CSN_OK, call.status);
        }
        EXPECT_EQ(EncodeIn(c.to, text), joined) << c.from.name << " to " << c.to.name;
        EXPECT_GT(calls, 1u);
    }
}

// A whole-text source (UTF-7) converts all or nothing.
TEST(ConverterBuffer, AWholeTextSourceConvertsAllOrNothing) {
    Conv utf7(CSN_ID_CODEPAGE(65000)), utf16(CSN_ID_UTF16);
    const Bytes source = Text("Hi +AKM-1");
    const Bytes expected = EncodeIn(kUtf16, PlatformDecode(65000, source));
    // Checks the platform's own UTF-7 decoding against a literal before it serves as the expected
    // value.
    ASSERT_EQ(EncodeIn(kUtf16, L"Hi \u00a31"), expected);
    const Call all = Buffer(utf16.get(), utf7.get(), source, 64);
    EXPECT_EQ(CSN_OK, all.status);
    EXPECT_EQ(expected, all.bytes);
    EXPECT_EQ(source.size(), all.result.sourceRead);
    // The full result is 10 bytes. With 9, four whole characters would fit, yet nothing may be
    // written or read.
    const Call none = Buffer(utf16.get(), utf7.get(), source, uint32_t(expected.size()) - 1);
    EXPECT_EQ(CSN_NO_ROOM, none.status);
    EXPECT_EQ(0u, none.result.written);
    EXPECT_EQ(0u, none.result.sourceRead);
    EXPECT_TRUE(none.untouched);
}
