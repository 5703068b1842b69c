// Comparing texts (entries 1440 and 1471): both decoded to UTF-16, then
// compared by code point or by the platform in the converter's locale.
#include "converter.h"
#include "entries.h"

using namespace csn;

namespace {

// A text decoded, limited to whole characters within `length` units.
class DecodedText {
  public:
    DecodedText(const Converter &c, const void *text, uint32_t length)
        : bytes_(Limit(c, text, length)), scratch_(PivotRoom(c, bytes_) * sizeof(WCHAR)) {
        // Without memory decoded_ keeps its zero counts, and ok() must be checked before units()
        // is read.
        if (scratch_.ok())
            decoded_ = DecodeRun(c, static_cast<const uint8_t *>(text), bytes_, units());
    }
    bool ok() const { return scratch_.ok(); }
    const WCHAR *units() const { return reinterpret_cast<const WCHAR *>(scratch_.get()); }
    uint32_t count() const { return decoded_.units; }
    uint32_t invalid() const { return decoded_.invalid; }

  private:
    WCHAR *units() { return reinterpret_cast<WCHAR *>(scratch_.get()); }
    static uint32_t Limit(const Converter &c, const void *text, uint32_t length) {
        const uint8_t *p = static_cast<const uint8_t *>(text);
        const uint32_t bytes = TextBytes(c, text);
        // The product is taken in 64 bits so that a huge length cannot wrap to a small one. Past
        // this test it is below `bytes`, and the 32-bit product in the next line is exact.
        if (length == CSN_TERMINATED || uint64_t(length) * c.head.unitSize >= bytes) return bytes;
        // A limit inside a character moves back to its start: 3 units of a text of two double-byte
        // characters keep 2 bytes.
        return uint32_t(BoundaryAtOrBefore(c, p, p + length * c.head.unitSize, p + bytes) - p);
    }
    // Members are initialized in this order, and the size of scratch_ is computed from bytes_, so
    // bytes_ has to stay first.
    uint32_t bytes_;
    Scratch scratch_;
    Decoded decoded_{0, 0};
};

uint32_t CodePointOf(const WCHAR *u, uint32_t count, uint32_t &i) {
    const uint32_t unit = u[i++];
    // Takes two units only for a complete pair; i then moves by 2, otherwise by 1.
    if (unit >= 0xD800 && unit <= 0xDBFF && i < count && u[i] >= 0xDC00 && u[i] <= 0xDFFF)
        return 0x10000 + ((unit - 0xD800) << 10) + (u[i++] - 0xDC00);
    return unit;
}

// Comparing raw units would put U+10000, whose first unit is 0xD800, before U+FF5E. Joining pairs
// first gives the order of the code points.
int16_t CompareCodePoints(const DecodedText &a, const DecodedText &b) {
    uint32_t i = 0, j = 0;
    while (i < a.count() && j < b.count()) {
        const uint32_t x = CodePointOf(a.units(), a.count(), i);
        const uint32_t y = CodePointOf(b.units(), b.count(), j);
        if (x != y) return x < y ? -1 : 1;
    }
    // One text is a prefix of the other here, and the longer one sorts after it.
    if (i < a.count()) return 1;
    return j < b.count() ? -1 : 0;
}

DWORD CompareFlags(uint32_t options) {
    DWORD flags = 0;
    if (options & CSN_COMPARE_IGNORE_CASE) flags |= NORM_IGNORECASE;
    if (options & CSN_COMPARE_IGNORE_WIDTH) flags |= NORM_IGNOREWIDTH;
    if (options & CSN_COMPARE_IGNORE_KANATYPE) flags |= NORM_IGNOREKANATYPE;
    if (options & CSN_COMPARE_IGNORE_ACCENTS) flags |= NORM_IGNORENONSPACE;
    if (options & CSN_COMPARE_IGNORE_SYMBOLS) flags |= NORM_IGNORESYMBOLS;
    return flags;
}

}  // namespace

extern "C" uint32_t CSNAPI CsnCompare(void *conv, const void *text1, const void *text2,
                                      uint32_t length, int16_t *out) {
    const Converter *c = Lookup(conv);
    if (c == nullptr || text1 == nullptr || text2 == nullptr || out == nullptr)
        return CSN_BAD_ARGUMENT;
    const DecodedText a(*c, text1, length), b(*c, text2, length);
    if (!a.ok() || !b.ok()) return CSN_NO_MEMORY;
    *out = CompareCodePoints(a, b);
    // The order is stored even when this reports invalid input. Each invalid sequence was compared
    // as U+FFFD, so two different ones can come out equal.
    return a.invalid() + b.invalid() != 0 ? CSN_INVALID : CSN_OK;
}

extern "C" uint32_t CSNAPI CsnCompareLocale(void *conv, const void *text1, const void *text2,
                                            uint32_t options, uint32_t length, int16_t *out) {
    const Converter *c = Lookup(conv);
    if (c == nullptr || text1 == nullptr || text2 == nullptr || out == nullptr)
        return CSN_BAD_ARGUMENT;
    const DecodedText a(*c, text1, length), b(*c, text2, length);
    if (!a.ok() || !b.ok()) return CSN_NO_MEMORY;
    const int order = CompareStringW(c->head.locale, CompareFlags(options), a.units(),
                                     int(a.count()), b.units(), int(b.count()));
    // CompareStringW returns 0 on failure, and *out then stays unwritten. Its other results are 1,
    // 2 and 3, so subtracting CSTR_EQUAL, which is 2, gives -1, 0 or 1.
    if (order == 0) return CSN_BAD_ARGUMENT;
    *out = int16_t(order - CSTR_EQUAL);
    return a.invalid() + b.invalid() != 0 ? CSN_INVALID : CSN_OK;
}
