// Case and kana mapping in place (entries 1160 and 1170). Each character
// is mapped by the platform in the converter's locale and written back
// only when the encoding holds the result exactly in as many bytes, so a
// text never changes its size and never gets a character it cannot hold.
#include "converter.h"
#include "entries.h"

#include <cstring>

using namespace csn;

namespace {

// LCMapStringW flags of a mode, or 0 for a mode that is not one.
DWORD MapFlags(uint32_t mode) {
    if (mode == 0 || (mode & ~0xFu) != 0 || (mode & 3) == 3 || (mode & 0xC) == 0xC) return 0;
    DWORD flags = 0;
    if (mode & CSN_MAP_UPPER) flags |= LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING;
    if (mode & CSN_MAP_LOWER) flags |= LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING;
    if (mode & CSN_MAP_HIRAGANA) flags |= LCMAP_HIRAGANA;
    if (mode & CSN_MAP_KATAKANA) flags |= LCMAP_KATAKANA;
    return flags;
}

// A whole-text encoding has no characters of its own to map one by one:
// the text is mapped as a whole, and kept when its size would change.
uint32_t MapWhole(const Converter &c, uint8_t *p, uint32_t bytes, DWORD flags) {
    Scratch pivot(PivotRoom(c, bytes) * 2 * sizeof(WCHAR));
    Scratch encoded(PivotRoom(c, bytes) * c.worstBytesPerUnit + c.pieceOverhead);
    if (!pivot.ok() || !encoded.ok()) return CSN_NO_MEMORY;
    WCHAR *units = reinterpret_cast<WCHAR *>(pivot.get());
    const Decoded d = DecodeRun(c, p, bytes, units);
    WCHAR *mapped = units + PivotRoom(c, bytes);
    if (LCMapStringW(c.head.locale, flags, units, int(d.units), mapped, int(d.units)) !=
        int(d.units))
        return CSN_OK;
    const Encoded e = EncodeRun(c, mapped, d.units, encoded.get());
    if (e.bytes == bytes) std::memcpy(p, encoded.get(), bytes);
    return CSN_OK;
}

uint32_t MapRange(const Converter &c, uint8_t *p, uint32_t bytes, DWORD flags) {
    if (c.kind == Kind::WholeText) return MapWhole(c, p, bytes, flags);
    uint32_t invalid = 0;
    const uint8_t *end = p + bytes;
    while (p < end) {
        const uint32_t length = CharAt(c, p, end).length;
        WCHAR units[2], mapped[4];
        uint32_t count;
        if (!DecodeCharUnits(c, p, length, units, &count)) {
            ++invalid;
        } else if (LCMapStringW(c.head.locale, flags, units, int(count), mapped, 4) ==
                       int(count) &&
                   std::memcmp(units, mapped, count * sizeof(WCHAR)) != 0) {
            uint8_t bytesOut[kMaxCharBytes];
            bool exact;
            if (EncodeChar(c, mapped, count, bytesOut, &exact) == length && exact)
                std::memcpy(p, bytesOut, length);
        }
        p += length;
    }
    return invalid != 0 ? CSN_INVALID : CSN_OK;
}

}  // namespace

extern "C" uint32_t CSNAPI CsnMap(void *conv, void *destination, const void *text,
                                  uint32_t mode) {
    const Converter *c = Lookup(conv);
    const DWORD flags = MapFlags(mode);
    if (c == nullptr || destination == nullptr || text == nullptr || flags == 0)
        return CSN_BAD_ARGUMENT;
    const uint32_t bytes = TextBytes(*c, text);
    if (destination != text) std::memmove(destination, text, bytes + TerminatorBytes(*c));
    return MapRange(*c, static_cast<uint8_t *>(destination), bytes, flags);
}

extern "C" uint32_t CSNAPI CsnMapN(void *conv, void *text, uint32_t length, uint32_t mode) {
    const Converter *c = Lookup(conv);
    const DWORD flags = MapFlags(mode);
    if (c == nullptr || text == nullptr || flags == 0) return CSN_BAD_ARGUMENT;
    uint8_t *p = static_cast<uint8_t *>(text);
    const uint32_t bytes = TextBytes(*c, text);
    const uint64_t limit = uint64_t(length) * c->head.unitSize;
    const uint8_t *cut = BoundaryAtOrBefore(*c, p, p + (limit < bytes ? limit : bytes), p + bytes);
    return MapRange(*c, p, uint32_t(cut - p), flags);
}
