// Character boundaries of every encoding. Everything here reads only
// inside the range it is given, so that no entry reads past a text's
// length or terminator; double-byte boundaries are found from runs of
// lead-byte values, UTF-8 ones by the longest well-formed start.
#include "converter.h"

#include <cstring>

namespace csn {
namespace {

// Built from single bytes, low one first, so a UTF-16 text may begin at an odd address.
inline uint32_t UnitAt(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline bool IsHigh(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLow(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
inline bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }
inline bool IsLead(const Converter &c, uint8_t b) { return TestBit(c.byteSet, b); }

// The UTF-8 sequence a lead byte begins: its length and the range of its
// second byte (which excludes overlong forms, surrogates and code points
// above U+10FFFF); 0 for a byte that begins no sequence.
struct Utf8Lead {
    uint32_t length;
    uint8_t low, high;
};
Utf8Lead Utf8LeadOf(uint8_t b) {
    if (b < 0x80) return {1, 0, 0};
    // 80 to BF are continuation bytes, and C0 and C1 could only begin overlong forms of ASCII.
    if (b < 0xC2) return {0, 0, 0};
    if (b < 0xE0) return {2, 0x80, 0xBF};
    if (b < 0xF0) return {3, uint8_t(b == 0xE0 ? 0xA0 : 0x80), uint8_t(b == 0xED ? 0x9F : 0xBF)};
    if (b < 0xF5) return {4, uint8_t(b == 0xF0 ? 0x90 : 0x80), uint8_t(b == 0xF4 ? 0x8F : 0xBF)};
    return {0, 0, 0};
}

// The second byte has its own range, the later ones need only be continuations. A sequence that
// breaks off gives the well-formed part as one character: E2 82 41 gives length 2, and ED A0 gives
// length 1 because A0 is above 9F. The byte at p must be before end.
CharSpan Utf8CharAt(const uint8_t *p, const uint8_t *end) {
    const Utf8Lead lead = Utf8LeadOf(p[0]);
    if (lead.length <= 1) return {1, true};
    uint32_t i = 1;
    if (p + i < end && p[i] >= lead.low && p[i] <= lead.high) {
        ++i;
        while (i < lead.length && p + i < end && IsContinuation(p[i])) ++i;
    }
    if (i == lead.length) return {i, true};
    // A well-formed start that the end cut off could have been completed.
    return {i, p + i < end ? true : false};
}

// Lead-byte values immediately before p, back to begin at most.
uint32_t LeadRunBefore(const Converter &c, const uint8_t *begin, const uint8_t *p) {
    // The byte before the run is no lead value, so it ends a character and the run starts on a
    // boundary. From there the bytes pair up, and callers need only whether the run is odd. This
    // holds only if begin is itself a boundary.
    uint32_t k = 0;
    while (p - k > begin && IsLead(c, p[-1 - int32_t(k)])) ++k;
    return k;
}

}  // namespace

uint32_t TextBytes(const Converter &c, const void *text) {
    const uint8_t *p = static_cast<const uint8_t *>(text);
    // A UTF-16 text ends at a whole zero unit, found in steps of two; a single zero byte, as in 41
    // 00, is part of a character.
    if (IsNarrow(c)) return uint32_t(std::strlen(reinterpret_cast<const char *>(p)));
    const uint8_t *q = p;
    while (q[0] != 0 || q[1] != 0) q += 2;
    return uint32_t(q - p);
}

// As TextBytes, but a text without a terminator ends at the limit, which is in bytes. For UTF-16
// an odd limit leaves its last byte out: 5 gives at most 4.
uint32_t TextBytesWithin(const Converter &c, const void *text, uint64_t limit) {
    const uint8_t *p = static_cast<const uint8_t *>(text);
    if (IsNarrow(c)) {
        const void *zero = std::memchr(p, 0, size_t(limit));
        return uint32_t(zero != nullptr ? static_cast<const uint8_t *>(zero) - p : limit);
    }
    uint64_t n = 0;
    while (n + 2 <= limit && (p[n] != 0 || p[n + 1] != 0)) n += 2;
    return uint32_t(n);
}

void WriteTerminator(const Converter &c, uint8_t *at) {
    at[0] = 0;
    if (!IsNarrow(c)) at[1] = 0;
}

// Needs p before end. The length is then at least 1, which callers rely on to advance; complete is
// false only when the end cut the character off.
CharSpan CharAt(const Converter &c, const uint8_t *p, const uint8_t *end) {
    switch (c.kind) {
    case Kind::Utf16: {
        if (end - p < 2) return {1, false};
        if (!IsHigh(UnitAt(p))) return {2, true};
        if (end - p < 4) return {2, false};
        // A high surrogate without a low one after it is a character of one unit, which
        // DecodeCharUnits later refuses.
        return {IsLow(UnitAt(p + 2)) ? 4u : 2u, true};
    }
    case Kind::Utf8: return Utf8CharAt(p, end);
    case Kind::DoubleByte:
        if (!IsLead(c, p[0])) return {1, true};
        if (p + 1 == end) return {1, false};
        // A zero byte is never a second byte: it is a character (or the
        // terminator) of its own.
        return {p[1] != 0 ? 2u : 1u, true};
    default: return {1, true};
    }
}

// A window of up to four bytes, the longest character CharAt can return, closed early by the
// terminator. Bytes are tested in order, so nothing after the terminator is read, and a move need
// not measure the whole text first.
const uint8_t *LocalEnd(const Converter &c, const uint8_t *p) {
    if (IsNarrow(c)) {
        uint32_t n = 0;
        while (n < 4 && p[n] != 0) ++n;
        return p + n;
    }
    uint32_t n = 0;
    while (n < 4 && (p[n] != 0 || p[n + 1] != 0)) n += 2;
    return p + n;
}

CharSpan CharAtTerminated(const Converter &c, const uint8_t *p) {
    const uint8_t *end = LocalEnd(c, p);
    // Length 0 is the sign for the terminator; CharAt itself never gives it.
    if (end == p) return {0, true};
    return CharAt(c, p, end);
}

uint32_t DecodeChar(const Converter &c, const uint8_t *p, uint32_t length) {
    WCHAR units[2];
    uint32_t count;
    if (!DecodeCharUnits(c, p, length, units, &count)) return kInvalid;
    // Two units are joined as a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600.
    if (count == 2) return 0x10000 + ((uint32_t(units[0]) - 0xD800) << 10) + (units[1] - 0xDC00);
    return units[0];
}

// The length must be one that CharAt gave for this position, and units needs room for two. On
// false, units may hold a partial value or nothing new.
bool DecodeCharUnits(const Converter &c, const uint8_t *p, uint32_t length, WCHAR *units,
                     uint32_t *count) {
    *count = 1;
    switch (c.kind) {
    case Kind::Ascii:
        units[0] = p[0];
        return p[0] < 0x80;
    case Kind::Utf16: {
        if (length < 2) return false;
        const uint32_t u = UnitAt(p);
        units[0] = WCHAR(u);
        // CharAt gives 4 only for a high surrogate followed by a low one, so the pair is not
        // tested again. A surrogate of length 2 stands alone and is refused below.
        if (length == 4) {
            units[1] = WCHAR(UnitAt(p + 2));
            *count = 2;
            return true;
        }
        return !IsHigh(u) && !IsLow(u);
    }
    case Kind::Utf8: {
        const Utf8Lead lead = Utf8LeadOf(p[0]);
        // Refuses cut sequences, whose length is short, and stray bytes, whose lead length is 0
        // while CharAt gave them 1.
        if (lead.length != length) return false;
        if (length == 1) {
            units[0] = p[0];
            return true;
        }
        const CharSpan span = Utf8CharAt(p, p + length);
        if (span.length != length || !span.complete) return false;
        // The shift leaves the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and
        // 4. E2 82 AC gives 2, then 0x82, then 0x20AC.
        uint32_t cp = p[0] & (0x7F >> length);
        for (uint32_t i = 1; i < length; ++i) cp = cp << 6 | (p[i] & 0x3F);
        if (cp < 0x10000) {
            units[0] = WCHAR(cp);
        } else {
            units[0] = WCHAR(0xD800 + ((cp - 0x10000) >> 10));
            units[1] = WCHAR(0xDC00 + ((cp - 0x10000) & 0x3FF));
            *count = 2;
        }
        return true;
    }
    case Kind::SingleByte:
        // For single-byte pages the set holds the bytes that are no character; for double-byte
        // pages the same set holds the lead bytes.
        if (TestBit(c.byteSet, p[0])) return false;
        return MultiByteToWideChar(c.head.codePage, 0, reinterpret_cast<const char *>(p), 1,
                                   units, 1) == 1;
    case Kind::DoubleByte: {
        const int n = MultiByteToWideChar(c.head.codePage, MB_ERR_INVALID_CHARS,
                                          reinterpret_cast<const char *>(p), int(length),
                                          units, 2);
        if (n < 1 || uint32_t(n) > length) return false;
        *count = uint32_t(n);
        return true;
    }
    case Kind::WholeText: {
        // No checking flag is passed, because this kind includes pages for which the platform
        // refuses it.
        const int n = MultiByteToWideChar(c.head.codePage, 0, reinterpret_cast<const char *>(p),
                                          int(length), units, 2);
        if (n < 1) return false;
        *count = uint32_t(n);
        return true;
    }
    }
    return false;
}

// The number of bytes at the end that belong to a character still to be completed, so that they
// can wait for more input. Five UTF-16 bytes whose second unit is a high surrogate give 3: the odd
// byte and that unit.
uint32_t IncompleteTail(const Converter &c, const uint8_t *begin, const uint8_t *end) {
    const uint32_t n = uint32_t(end - begin);
    switch (c.kind) {
    case Kind::Utf16: {
        const uint32_t odd = n & 1;
        const uint8_t *last = end - odd;
        if (last - begin >= 2 && IsHigh(UnitAt(last - 2))) return odd + 2;
        return odd;
    }
    case Kind::Utf8:
        for (uint32_t i = 1; i <= 4 && i <= n; ++i) {
            // Goes back to the nearest byte that is no continuation and asks whether its sequence
            // was cut: a text ending in E2 82 gives 2.
            if (IsContinuation(end[-int32_t(i)])) continue;
            const CharSpan span = Utf8CharAt(end - i, end);
            return span.complete ? 0 : i;
        }
        return 0;
    // Lead-byte values pair up from the start of the run, so after three of them the last one
    // still lacks its second byte.
    case Kind::DoubleByte: return LeadRunBefore(c, begin, end) & 1;
    default: return 0;
    }
}

const uint8_t *BoundaryAtOrBefore(const Converter &c, const uint8_t *begin,
                                  const uint8_t *limit, const uint8_t *end) {
    if (limit >= end) return end;
    switch (c.kind) {
    case Kind::Utf16: {
        // Rounds down to a whole unit counted from begin, then steps back one more unit if that
        // would part a surrogate pair.
        const uint8_t *x = begin + ((limit - begin) & ~1);
        if (x - begin >= 2 && IsHigh(UnitAt(x - 2)) && end - x >= 2 && IsLow(UnitAt(x)))
            return x - 2;
        return x;
    }
    case Kind::Utf8: {
        if (!IsContinuation(limit[0])) return limit;
        for (uint32_t i = 1; i <= 3 && limit - i >= begin; ++i) {
            const uint8_t *lead = limit - i;
            if (IsContinuation(lead[0])) continue;
            // Inside E2 82 AC the character reaches beyond the limit, so the cut moves to its
            // lead. In 41 80 the lead ends at the limit, so the 80 is a stray byte and the limit
            // is already a boundary.
            return lead + Utf8CharAt(lead, end).length > limit ? lead : limit;
        }
        return limit;
    }
    case Kind::DoubleByte:
        // An odd run of lead-byte values before the limit ends on a lead
        // byte whose character the limit would cut.
        if ((LeadRunBefore(c, begin, limit) & 1) && limit[0] != 0) return limit - 1;
        return limit;
    default: return limit;
    }
}

const uint8_t *PreviousChar(const Converter &c, const uint8_t *start, const uint8_t *p) {
    if (p <= start) return p;
    switch (c.kind) {
    case Kind::Utf16:
        if (p - start < 2) return start;
        // Both units must be seen to form a pair; a lone surrogate is stepped over as one unit.
        if (p - start >= 4 && IsLow(UnitAt(p - 2)) && IsHigh(UnitAt(p - 4))) return p - 4;
        return p - 2;
    case Kind::Utf8:
        for (uint32_t i = 1; i <= 4 && p - i >= start; ++i) {
            const uint8_t *lead = p - i;
            if (IsContinuation(lead[0]) && i < 4) continue;
            // A candidate lead counts only if its character ends exactly at p, which keeps steps
            // back in line with steps forward. Otherwise the last byte is a stray one and is a
            // character alone, as the 80 in 41 80.
            return lead + Utf8CharAt(lead, p).length == p ? lead : p - 1;
        }
        return p - 1;
    case Kind::DoubleByte: {
        const uint8_t *last = p - 1;
        // The last byte is a second byte when an odd run of lead values stands before it. After 81
        // 81 the run is 1 and the step is two bytes; after 81 81 81 it is 2 and the step is one.
        if (last[0] != 0 && (LeadRunBefore(c, start, last) & 1)) return last - 1;
        return last;
    }
    default: return p - 1;
    }
}

}  // namespace csn
