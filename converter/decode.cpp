// Decoding a run of text to UTF-16. The platform decodes the whole run in
// one call when it is valid; only a run it refuses is decoded character by
// character, each invalid sequence becoming one U+FFFD.
#include "converter.h"

namespace csn {
namespace {

inline uint32_t UnitAt(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

Decoded DecodeAscii(const uint8_t *p, uint32_t bytes, WCHAR *out) {
    Decoded d{bytes, 0};
    for (uint32_t i = 0; i < bytes; ++i) {
        const bool valid = p[i] < 0x80;
        out[i] = valid ? WCHAR(p[i]) : WCHAR(kReplacementUnit);
        d.invalid += valid ? 0 : 1;
    }
    return d;
}

Decoded DecodeUtf16(const uint8_t *p, uint32_t bytes, WCHAR *out) {
    Decoded d{0, 0};
    uint32_t i = 0;
    while (i + 2 <= bytes) {
        const uint32_t u = UnitAt(p + i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 4 <= bytes) {
            const uint32_t next = UnitAt(p + i + 2);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                out[d.units++] = WCHAR(u);
                out[d.units++] = WCHAR(next);
                i += 4;
                continue;
            }
        }
        const bool lone = u >= 0xD800 && u <= 0xDFFF;
        out[d.units++] = lone ? WCHAR(kReplacementUnit) : WCHAR(u);
        d.invalid += lone ? 1 : 0;
        i += 2;
    }
    if (i < bytes) {  // an odd last byte
        out[d.units++] = WCHAR(kReplacementUnit);
        ++d.invalid;
    }
    return d;
}

// What the platform is asked for when it decodes a whole run: the check
// for invalid input, unless the code page has no invalid input.
DWORD DecodeFlags(const Converter &c) {
    if (c.kind == Kind::WholeText) return 0;
    if (c.kind == Kind::SingleByte && c.everyByteValid) return 0;
    return MB_ERR_INVALID_CHARS;
}

// One character at a time: out == null only counts.
Decoded DecodeEach(const Converter &c, const uint8_t *p, uint32_t bytes, WCHAR *out) {
    Decoded d{0, 0};
    const uint8_t *end = p + bytes;
    while (p < end) {
        const CharSpan span = CharAt(c, p, end);
        WCHAR units[2];
        uint32_t count;
        if (!DecodeCharUnits(c, p, span.length, units, &count)) {
            units[0] = WCHAR(kReplacementUnit);
            count = 1;
            ++d.invalid;
        }
        if (out != nullptr)
            for (uint32_t i = 0; i < count; ++i) out[d.units + i] = units[i];
        d.units += count;
        p += span.length;
    }
    return d;
}

}  // namespace

Decoded DecodeRun(const Converter &c, const uint8_t *p, uint32_t bytes, WCHAR *out) {
    if (bytes == 0) return {0, 0};
    switch (c.kind) {
    case Kind::Ascii: return DecodeAscii(p, bytes, out);
    case Kind::Utf16: return DecodeUtf16(p, bytes, out);
    default: break;
    }
    const int units = MultiByteToWideChar(c.head.codePage, DecodeFlags(c),
                                          reinterpret_cast<const char *>(p), int(bytes), out,
                                          int(PivotRoom(c, bytes)));
    if (units > 0) return {uint32_t(units), 0};
    return DecodeEach(c, p, bytes, out);
}

Decoded MeasureRun(const Converter &c, const uint8_t *p, uint32_t bytes) {
    if (bytes == 0) return {0, 0};
    switch (c.kind) {
    case Kind::Ascii: {
        Decoded d{bytes, 0};
        for (uint32_t i = 0; i < bytes; ++i) d.invalid += p[i] >= 0x80 ? 1 : 0;
        return d;
    }
    case Kind::Utf16: return DecodeEach(c, p, bytes, nullptr);
    default: break;
    }
    const int units = MultiByteToWideChar(c.head.codePage, DecodeFlags(c),
                                          reinterpret_cast<const char *>(p), int(bytes),
                                          nullptr, 0);
    if (units > 0) return {uint32_t(units), 0};
    return DecodeEach(c, p, bytes, nullptr);
}

}  // namespace csn
