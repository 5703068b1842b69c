// Moving a position through a terminated text (entries 1290 to 1420), a
// whole character at a time, never past the terminator nor before the
// start the caller gives.
#include "converter.h"
#include "entries.h"

#include <cstring>

using namespace csn;

namespace {

// Checks the arguments of every move; null when they are bad.
const Converter *Begin(void *conv, const void **position) {
    // The order matters: position must be known to be non-null before it is read. Lookup gives
    // null for a bad handle too, so callers have one result to test.
    if (position == nullptr || *position == nullptr) return nullptr;
    return Lookup(conv);
}

inline const uint8_t *At(const void **position) {
    return static_cast<const uint8_t *>(*position);
}

// Past the characters for which keep(code point, bytes) holds.
template <typename Keep>
const uint8_t *SkipWhile(const Converter &c, const uint8_t *p, Keep keep) {
    // The terminator shows as length 0 and is tested before keep is called, so a predicate gets at
    // least one byte and cannot carry the walk past the end.
    for (;;) {
        uint32_t length;
        const uint32_t cp = CodePointAt(c, p, &length);
        if (length == 0 || !keep(cp, p, length)) return p;
        p += length;
    }
}

// The caller's position is written here alone, after the arguments have passed, so a refused call
// leaves it as it was.
uint32_t Done(const void **position, const uint8_t *p) {
    *position = p;
    return CSN_OK;
}

}  // namespace

// At the terminator the length is 0: the position stays and the result is still CSN_OK, so a
// caller sees the end by the position not moving.
extern "C" uint32_t CSNAPI CsnNext(void *conv, const void **position) {
    const Converter *c = Begin(conv, position);
    if (c == nullptr) return CSN_BAD_ARGUMENT;
    return Done(position, At(position) + CharAtTerminated(*c, At(position)).length);
}

extern "C" uint32_t CSNAPI CsnForward(void *conv, const void **position, uintptr_t count) {
    const Converter *c = Begin(conv, position);
    if (c == nullptr) return CSN_BAD_ARGUMENT;
    const uint8_t *p = At(position);
    // A count beyond the text is no error. With three characters left and a count of 5, the fourth
    // step finds length 0 and the position rests on the terminator.
    for (uintptr_t i = 0; i < count; ++i) {
        const uint32_t length = CharAtTerminated(*c, p).length;
        if (length == 0) break;
        p += length;
    }
    return Done(position, p);
}

// The new position is on the terminator itself, not after it, so other moves can start from it.
extern "C" uint32_t CSNAPI CsnToEnd(void *conv, const void **position) {
    const Converter *c = Begin(conv, position);
    if (c == nullptr) return CSN_BAD_ARGUMENT;
    return Done(position, At(position) + TextBytes(*c, *position));
}

extern "C" uint32_t CSNAPI CsnSkipSpace(void *conv, const void **position) {
    const Converter *c = Begin(conv, position);
    if (c == nullptr) return CSN_BAD_ARGUMENT;
    return Done(position, SkipWhile(*c, At(position), [](uint32_t cp, const uint8_t *, uint32_t) {
                    return IsSpaceCodePoint(cp);
                }));
}

extern "C" uint32_t CSNAPI CsnSkipWord(void *conv, const void **position) {
    const Converter *c = Begin(conv, position);
    if (c == nullptr) return CSN_BAD_ARGUMENT;
    return Done(position, SkipWhile(*c, At(position), [](uint32_t cp, const uint8_t *, uint32_t) {
                    return IsWordCodePoint(cp);
                }));
}

// The set argument carries the address of the set's characters as an integer. Members are matched
// by their encoded bytes, so the predicate ignores the code point.
extern "C" uint32_t CSNAPI CsnSkipSet(void *conv, const void **position, uintptr_t set) {
    const Converter *c = Begin(conv, position);
    const uint8_t *chars = reinterpret_cast<const uint8_t *>(set);
    if (c == nullptr || chars == nullptr) return CSN_BAD_ARGUMENT;
    return Done(position, SkipWhile(*c, At(position), [&](uint32_t, const uint8_t *p, uint32_t n) {
                    return InSet(*c, chars, p, n);
                }));
}

// The opposite test of CsnSkipSet: it stops on the first character that is in the set. Finding
// none also gives CSN_OK, with the position on the terminator.
extern "C" uint32_t CSNAPI CsnToSet(void *conv, const void **position, uintptr_t set) {
    const Converter *c = Begin(conv, position);
    const uint8_t *chars = reinterpret_cast<const uint8_t *>(set);
    if (c == nullptr || chars == nullptr) return CSN_BAD_ARGUMENT;
    return Done(position, SkipWhile(*c, At(position), [&](uint32_t, const uint8_t *p, uint32_t n) {
                    return !InSet(*c, chars, p, n);
                }));
}

extern "C" uint32_t CSNAPI CsnToChar(void *conv, const void **position, uintptr_t codePoint) {
    const Converter *c = Begin(conv, position);
    if (c == nullptr) return CSN_BAD_ARGUMENT;
    uint8_t wanted[kMaxCharBytes];
    // A code point the encoding cannot hold is nowhere: to the terminator.
    const uint32_t n = codePoint == 0 ? 0 : EncodeCodePoint(*c, uint32_t(codePoint), wanted);
    // The wanted character is encoded once and compared as bytes. When n is 0 no length equals it,
    // since SkipWhile passes lengths above 0, so the walk runs to the terminator. The length test
    // comes first, so memcmp reads only bytes of the current character.
    return Done(position, SkipWhile(*c, At(position), [&](uint32_t, const uint8_t *p, uint32_t length) {
                    return length != n || std::memcmp(p, wanted, n) != 0;
                }));
}

// A position equal to start is accepted and stays put. The start has to be a character boundary,
// since double-byte and UTF-16 characters are worked out relative to it.
extern "C" uint32_t CSNAPI CsnBack(void *conv, const void **position, uintptr_t start) {
    const Converter *c = Begin(conv, position);
    const uint8_t *first = reinterpret_cast<const uint8_t *>(start);
    if (c == nullptr || first == nullptr || At(position) < first) return CSN_BAD_ARGUMENT;
    return Done(position, PreviousChar(*c, first, At(position)));
}

extern "C" uint32_t CSNAPI CsnWordStart(void *conv, const void **position, uintptr_t start) {
    const Converter *c = Begin(conv, position);
    const uint8_t *first = reinterpret_cast<const uint8_t *>(start);
    if (c == nullptr || first == nullptr || At(position) < first) return CSN_BAD_ARGUMENT;
    const uint8_t *p = At(position);
    // Each character before p is examined and p moves onto it only if it belongs to the word. In
    // "ab cd" from offset 5, p goes to 4 and 3, then the space ends the loop and 3 is stored.
    // PreviousChar goes back at least one byte when p is after first, so the loop ends.
    while (p > first) {
        const uint8_t *previous = PreviousChar(*c, first, p);
        if (!IsWordCodePoint(DecodeChar(*c, previous, uint32_t(p - previous)))) break;
        p = previous;
    }
    return Done(position, p);
}
