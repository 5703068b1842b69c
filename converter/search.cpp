// Searching terminated texts (entries 1330, 1340, 1500). Characters are
// compared as the bytes of the encoding, always from a character boundary,
// so a match never begins or ends inside a character.
#include "converter.h"
#include "entries.h"

#include <cstring>

using namespace csn;

namespace {

// Whether the pattern's characters stand at p, character for character.
bool MatchesAt(const Converter &c, const uint8_t *p, const uint8_t *pattern) {
    // Text and pattern advance by the same length, because a step is taken only after both
    // characters proved equal. The loop ends at the pattern's terminator, so an empty pattern
    // matches at any position.
    for (CharSpan s = CharAtTerminated(c, pattern); s.length != 0;
         pattern += s.length, p += s.length, s = CharAtTerminated(c, pattern)) {
        const CharSpan t = CharAtTerminated(c, p);
        // The length test comes first: at the text's terminator t.length is 0, so the match fails
        // before memcmp could read beyond it.
        if (t.length != s.length || std::memcmp(p, pattern, s.length) != 0) return false;
    }
    return true;
}

}  // namespace

extern "C" uint32_t CSNAPI CsnFindChar(void *conv, const void *text, uint32_t codePoint,
                                       uint32_t *out) {
    const Converter *c = Lookup(conv);
    if (c == nullptr || text == nullptr || out == nullptr || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return CSN_BAD_ARGUMENT;
    // The loop below stops at the terminator without comparing it, so a search for 0 needs its own
    // path.
    if (codePoint == 0) {
        *out = TextBytes(*c, text);
        return CSN_OK;
    }
    uint8_t wanted[kMaxCharBytes];
    const uint32_t n = EncodeCodePoint(*c, codePoint, wanted);
    const uint8_t *begin = static_cast<const uint8_t *>(text);
    *out = CSN_NOT_FOUND;
    // With no encoded bytes to look for, the CSN_NOT_FOUND already stored is the answer.
    if (n == 0) return CSN_OK;
    for (const uint8_t *p = begin;;) {
        const CharSpan s = CharAtTerminated(*c, p);
        if (s.length == 0) break;
        if (s.length == n && std::memcmp(p, wanted, n) == 0) {
            *out = uint32_t(p - begin);
            break;
        }
        p += s.length;
    }
    return CSN_OK;
}

extern "C" uint32_t CSNAPI CsnFindText(void *conv, const void *text, const void *pattern,
                                       uint32_t *out) {
    const Converter *c = Lookup(conv);
    if (c == nullptr || text == nullptr || pattern == nullptr || out == nullptr)
        return CSN_BAD_ARGUMENT;
    const uint8_t *begin = static_cast<const uint8_t *>(text);
    const uint8_t *wanted = static_cast<const uint8_t *>(pattern);
    *out = CSN_NOT_FOUND;
    for (const uint8_t *p = begin;;) {
        // Tested before the terminator check, so an empty pattern is found at 0 even in an empty
        // text.
        if (MatchesAt(*c, p, wanted)) {
            *out = uint32_t(p - begin);
            break;
        }
        const CharSpan s = CharAtTerminated(*c, p);
        if (s.length == 0) break;
        // One character on, however much of the pattern matched: "ab" in "aab" fails at 0 on its
        // second character and is found at 1.
        p += s.length;
    }
    return CSN_OK;
}

extern "C" uint32_t CSNAPI CsnCountChars(void *conv, const void *position1,
                                         const void *position2, uint32_t *out) {
    const Converter *c = Lookup(conv);
    const uint8_t *p = static_cast<const uint8_t *>(position1);
    const uint8_t *until = static_cast<const uint8_t *>(position2);
    if (c == nullptr || p == nullptr || until == nullptr || out == nullptr || until < p)
        return CSN_BAD_ARGUMENT;
    uint32_t count = 0;
    // A character that straddles position 2 counts: with a two-byte character at 0 and position 2
    // at offset 1, the count is 1.
    for (; p < until; ++count) {
        const CharSpan s = CharAtTerminated(*c, p);
        // Leaving here skips the increment, so the terminator is not counted.
        if (s.length == 0) break;
        p += s.length;
    }
    *out = count;
    return CSN_OK;
}
