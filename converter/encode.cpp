// Encoding UTF-16 into a target, and the replacement of what the target
// lacks: the data file's fallback, the platform's best fit (option bit 0),
// the converter's default string, the code page's default character.
//
// A code-page target is first encoded in one platform call that refuses
// best fit; only when that used the default character is the run encoded
// again character by character. The first call writes one byte for each
// character it could not map, and every replacement takes at least one
// byte, so the second pass overwrites all the first one wrote.
#include "converter.h"

#include <cstring>

namespace csn {
namespace {

inline bool IsSurrogate(WCHAR u) { return u >= 0xD800 && u <= 0xDFFF; }

bool HasSurrogates(const WCHAR *units, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (IsSurrogate(units[i])) return true;
    return false;
}

// The exact mapping of 1 or 2 units into a code page, or 0.
uint32_t EncodeExact(const Converter &t, const WCHAR *units, uint32_t count, uint8_t *out,
                     uint32_t room) {
    BOOL used = FALSE;
    const int n = WideCharToMultiByte(t.head.codePage, WC_NO_BEST_FIT_CHARS, units, int(count),
                                      reinterpret_cast<char *>(out), int(room), nullptr, &used);
    return n > 0 && !used ? uint32_t(n) : 0;
}

// The fallback text in the target, when the target holds all of it exactly.
uint32_t EncodeFallback(const Converter &t, const char *fallback, uint8_t *out) {
    WCHAR units[4];
    uint32_t count = 0;
    while (fallback[count] != 0) {
        units[count] = WCHAR(uint8_t(fallback[count]));
        ++count;
    }
    if (t.kind == Kind::Ascii) {
        std::memcpy(out, fallback, count);
        return count;
    }
    uint8_t bytes[kMaxCharBytes];
    const uint32_t n = EncodeExact(t, units, count, bytes, sizeof bytes);
    if (n == 0 || n > 3) return 0;
    std::memcpy(out, bytes, n);
    return n;
}

// The platform's near character, when it has one of at most three bytes.
uint32_t EncodeBestFit(const Converter &t, const WCHAR *units, uint32_t count, uint8_t *out) {
    uint8_t bytes[kMaxCharBytes];
    BOOL used = FALSE;
    const int n = WideCharToMultiByte(t.head.codePage, 0, units, int(count),
                                      reinterpret_cast<char *>(bytes), sizeof bytes, nullptr,
                                      &used);
    if (n <= 0 || n > 3 || used) return 0;
    if (t.kind == Kind::Ascii)
        for (int i = 0; i < n; ++i)
            if (bytes[i] >= 0x80) return 0;
    std::memcpy(out, bytes, uint32_t(n));
    return uint32_t(n);
}

// The converter's default string, when it is 1 to 3 bytes of valid text.
uint32_t CopyDefaultString(const Converter &t, uint8_t *out) {
    const uint8_t *s = static_cast<const uint8_t *>(t.head.defaultString);
    if (s == nullptr) return 0;
    uint32_t n = 0;
    while (n < 4 && s[n] != 0) ++n;
    if (n == 0 || n > 3) return 0;
    const uint8_t *end = s + n;
    for (const uint8_t *p = s; p < end;) {
        const CharSpan span = CharAt(t, p, end);
        WCHAR units[2];
        uint32_t count;
        if (!span.complete || !DecodeCharUnits(t, p, span.length, units, &count)) return 0;
        p += span.length;
    }
    std::memcpy(out, s, n);
    return n;
}

uint32_t Replace(const Converter &t, const WCHAR *units, uint32_t count, uint8_t *out) {
    uint32_t codePoint = units[0];
    if (count == 2) codePoint = 0x10000 + ((uint32_t(units[0]) - 0xD800) << 10) + (units[1] - 0xDC00);
    if (const char *fallback = FindFallback(codePoint))
        if (const uint32_t n = EncodeFallback(t, fallback, out)) return n;
    if (t.head.options & CSN_OPTION_BESTFIT)
        if (const uint32_t n = EncodeBestFit(t, units, count, out)) return n;
    if (const uint32_t n = CopyDefaultString(t, out)) return n;
    std::memcpy(out, t.defaultChar, t.defaultCharLength);
    return t.defaultCharLength;
}

// Character by character, with replacements, into out.
Encoded EncodeEach(const Converter &t, const WCHAR *units, uint32_t count, uint8_t *out) {
    Encoded e{0, 0, 0};
    for (uint32_t i = 0; i < count;) {
        const uint32_t n = (i + 1 < count && units[i] >= 0xD800 && units[i] <= 0xDBFF) ? 2 : 1;
        bool exact;
        e.bytes += EncodeChar(t, units + i, n, out + e.bytes, &exact);
        if (!exact) ++(units[i] == kReplacementUnit ? e.replacedFffd : e.replaced);
        i += n;
    }
    return e;
}

}  // namespace

namespace {

// EncodeChar into a buffer of its own: a failed exact attempt may have
// written bytes that the replacement does not overwrite.
uint32_t EncodeCharHere(const Converter &t, const WCHAR *units, uint32_t count, uint8_t *out,
                        bool *exact) {
    *exact = true;
    switch (t.kind) {
    case Kind::Utf16:
        std::memcpy(out, units, count * 2);
        return count * 2;
    case Kind::Utf8:
    case Kind::WholeText:
        return uint32_t(WideCharToMultiByte(t.head.codePage, 0, units, int(count),
                                            reinterpret_cast<char *>(out), kMaxCharBytes,
                                            nullptr, nullptr));
    case Kind::Ascii:
        if (count == 1 && units[0] < 0x80) {
            out[0] = uint8_t(units[0]);
            return 1;
        }
        break;
    default:
        if (const uint32_t n = EncodeExact(t, units, count, out, kMaxCharBytes)) return n;
        break;
    }
    *exact = false;
    return Replace(t, units, count, out);
}

}  // namespace

uint32_t EncodeChar(const Converter &t, const WCHAR *units, uint32_t count, uint8_t *out,
                    bool *exact) {
    uint8_t bytes[kMaxCharBytes];
    const uint32_t n = EncodeCharHere(t, units, count, bytes, exact);
    std::memcpy(out, bytes, n);
    return n;
}

bool EncodesExactly(const Converter &t, const WCHAR *units, uint32_t count) {
    switch (t.kind) {
    case Kind::Ascii:
        for (uint32_t i = 0; i < count; ++i)
            if (units[i] >= 0x80) return false;
        return true;
    case Kind::SingleByte:
    case Kind::DoubleByte: {
        if (count == 0) return true;
        BOOL used = FALSE;
        WideCharToMultiByte(t.head.codePage, WC_NO_BEST_FIT_CHARS, units, int(count), nullptr, 0,
                            nullptr, &used);
        return !used;
    }
    default: return true;
    }
}

Encoded EncodeRun(const Converter &t, const WCHAR *units, uint32_t count, uint8_t *out) {
    if (count == 0) return {0, 0, 0};
    const uint32_t room = count * t.worstBytesPerUnit + t.pieceOverhead;
    switch (t.kind) {
    case Kind::Utf16:
        std::memcpy(out, units, count * 2);
        return {count * 2, 0, 0};
    case Kind::Utf8:
    case Kind::WholeText:
        return {uint32_t(WideCharToMultiByte(t.head.codePage, 0, units, int(count),
                                             reinterpret_cast<char *>(out), int(room), nullptr,
                                             nullptr)),
                0, 0};
    case Kind::Ascii: {
        uint32_t i = 0;
        while (i < count && units[i] < 0x80) {
            out[i] = uint8_t(units[i]);
            ++i;
        }
        if (i == count) return {count, 0, 0};
        Encoded rest = EncodeEach(t, units + i, count - i, out + i);
        rest.bytes += i;
        return rest;
    }
    default: break;
    }
    // A surrogate pair may take one byte replaced where the platform wrote
    // two, and a double-byte default character two where a replacement
    // takes one: then the first call's bytes could outlast the second pass.
    if (t.defaultCharLength == 1 && !HasSurrogates(units, count)) {
        BOOL used = FALSE;
        const int n = WideCharToMultiByte(t.head.codePage, WC_NO_BEST_FIT_CHARS, units,
                                          int(count), reinterpret_cast<char *>(out), int(room),
                                          nullptr, &used);
        if (n > 0 && !used) return {uint32_t(n), 0, 0};
    } else if (EncodesExactly(t, units, count)) {
        return {uint32_t(WideCharToMultiByte(t.head.codePage, WC_NO_BEST_FIT_CHARS, units,
                                             int(count), reinterpret_cast<char *>(out),
                                             int(room), nullptr, nullptr)),
                0, 0};
    }
    return EncodeEach(t, units, count, out);
}

}  // namespace csn
