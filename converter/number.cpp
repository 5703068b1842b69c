// Reading numbers from terminated texts (entries 1240, 1260, 1265). The
// characters are decoded, so a number reads alike in every encoding; the
// digits are ASCII ones.
#include "converter.h"
#include "entries.h"

#include <clocale>
#include <cstdlib>

using namespace csn;

namespace {

// Walks a terminated text one code point at a time.
class Reader {
  public:
    Reader(const Converter &c, const void *text)
        : c_(c), p_(static_cast<const uint8_t *>(text)) { Load(); }
    uint32_t peek() const { return codePoint_; }  // 0 at the end
    const uint8_t *position() const { return p_; }
    void next() {
        p_ += length_;
        Load();
    }
    void SkipSpace() {
        while (IsSpaceCodePoint(codePoint_)) next();
    }

  private:
    void Load() { codePoint_ = CodePointAt(c_, p_, &length_); }
    const Converter &c_;
    const uint8_t *p_;
    uint32_t codePoint_;
    uint32_t length_;
};

inline bool IsDigit(uint32_t cp) { return cp >= '0' && cp <= '9'; }

// A sign and decimal digits: the magnitude, held at 2^63 when beyond.
struct Integer {
    bool found;
    bool negative;
    uint64_t magnitude;
};
constexpr uint64_t kMagnitudeLimit = uint64_t(1) << 63;

Integer ReadInteger(const Converter &c, const void *text) {
    Reader r(c, text);
    r.SkipSpace();
    Integer n{false, false, 0};
    if (r.peek() == '+' || r.peek() == '-') {
        n.negative = r.peek() == '-';
        r.next();
    }
    for (; IsDigit(r.peek()); r.next()) {
        n.found = true;
        const uint64_t digit = r.peek() - '0';
        n.magnitude = n.magnitude > (kMagnitudeLimit - digit) / 10 ? kMagnitudeLimit
                                                                   : n.magnitude * 10 + digit;
    }
    return n;
}

template <typename T>
uint32_t ToInteger(void *conv, const void *text, T *out, uint64_t maxPositive) {
    const Converter *c = Lookup(conv);
    if (c == nullptr || text == nullptr || out == nullptr) return CSN_BAD_ARGUMENT;
    const Integer n = ReadInteger(*c, text);
    if (!n.found) return CSN_INVALID;
    if (n.negative)
        *out = n.magnitude > maxPositive ? T(-T(maxPositive) - 1) : T(-int64_t(n.magnitude));
    else
        *out = n.magnitude > maxPositive ? T(maxPositive) : T(n.magnitude);
    return CSN_OK;
}

// The locale's decimal separator, when it is one character.
uint32_t DecimalSeparator(const Converter &c) {
    WCHAR separator[4];
    if (GetLocaleInfoW(c.head.locale, LOCALE_SDECIMAL, separator, 4) == 2) return separator[0];
    return '.';
}

}  // namespace

extern "C" uint32_t CSNAPI CsnToInt(void *conv, const void *text, int32_t *out) {
    return ToInteger<int32_t>(conv, text, out, 0x7FFFFFFF);
}

extern "C" uint32_t CSNAPI CsnToInt64(void *conv, const void *text, int64_t *out) {
    return ToInteger<int64_t>(conv, text, out, 0x7FFFFFFFFFFFFFFFull);
}

extern "C" uint32_t CSNAPI CsnToDouble(void *conv, const void *text, double *out,
                                       const void **end) {
    const Converter *c = Lookup(conv);
    if (c == nullptr || text == nullptr || out == nullptr) return CSN_BAD_ARGUMENT;
    // The number is rewritten in ASCII for the C runtime, with the decimal
    // point of its current locale; it has at most one character a byte.
    Scratch scratch(TextBytes(*c, text) + 2);
    if (!scratch.ok()) return CSN_NO_MEMORY;
    char *ascii = reinterpret_cast<char *>(scratch.get());
    uint32_t n = 0;
    const uint32_t separator = DecimalSeparator(*c);
    Reader r(*c, text);
    r.SkipSpace();
    if (r.peek() == '+' || r.peek() == '-') {
        ascii[n++] = char(r.peek());
        r.next();
    }
    bool digits = false;
    for (; IsDigit(r.peek()); r.next(), digits = true) ascii[n++] = char(r.peek());
    if (r.peek() == '.' || r.peek() == separator) {
        ascii[n++] = *localeconv()->decimal_point;
        r.next();
        for (; IsDigit(r.peek()); r.next(), digits = true) ascii[n++] = char(r.peek());
    }
    if (!digits) {
        if (end != nullptr) *end = text;
        return CSN_INVALID;
    }
    const uint8_t *after = r.position();
    if (r.peek() == 'e' || r.peek() == 'E') {
        // An exponent counts only with its digits.
        const uint32_t mark = n;
        ascii[n++] = 'e';
        r.next();
        if (r.peek() == '+' || r.peek() == '-') {
            ascii[n++] = char(r.peek());
            r.next();
        }
        if (IsDigit(r.peek())) {
            for (; IsDigit(r.peek()); r.next()) ascii[n++] = char(r.peek());
            after = r.position();
        } else {
            n = mark;
        }
    }
    ascii[n] = 0;
    *out = std::strtod(ascii, nullptr);
    if (end != nullptr) *end = after;
    return CSN_OK;
}
