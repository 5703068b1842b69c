// What a character is: the platform's character types of its code point,
// answered through entries 1510 to 1650; and entry 1255, a character's
// length and code point.
#include "converter.h"
#include "entries.h"

#include <cstring>

namespace csn {

WORD CharType1(uint32_t codePoint) {
    // One UTF-16 unit cannot hold a code point beyond the BMP, so these are answered by range
    // without asking the platform. U+20000 is a letter, while U+1F600 gets 0 and so counts as
    // neither letter nor control.
    if (codePoint > 0xFFFF)
        return (codePoint >= 0x20000 && codePoint <= 0x3FFFD) ? WORD(C1_ALPHA) : WORD(0);
    const WCHAR unit = WCHAR(codePoint);
    WORD type = 0;
    if (!GetStringTypeW(CT_CTYPE1, &unit, 1, &type)) return 0;
    return type;
}

bool IsWideCodePoint(uint32_t codePoint) {
    if (codePoint > 0xFFFF)
        return (codePoint >= 0x1B000 && codePoint <= 0x1B2FF) ||  // kana supplements
               (codePoint >= 0x20000 && codePoint <= 0x3FFFD);    // CJK extensions
    // Hangul is not full-width in the platform's types, but takes two columns.
    if ((codePoint >= 0x1100 && codePoint <= 0x115F) || (codePoint >= 0xAC00 && codePoint <= 0xD7A3))
        return true;
    const WCHAR unit = WCHAR(codePoint);
    WORD type = 0;
    // Halfwidth katakana carry C3_KATAKANA as well as C3_HALFWIDTH, so the halfwidth bit must rule
    // them out before the katakana bit can make them wide. A failed query also answers false.
    if (!GetStringTypeW(CT_CTYPE3, &unit, 1, &type) || (type & C3_HALFWIDTH)) return false;
    return (type & (C3_FULLWIDTH | C3_IDEOGRAPH | C3_HIRAGANA | C3_KATAKANA)) != 0;
}

uint32_t CodePointAt(const Converter &c, const uint8_t *p, uint32_t *length) {
    const CharSpan span = CharAtTerminated(c, p);
    *length = span.length;
    // Zero length marks the terminator. An invalid sequence gives kInvalid with a nonzero length
    // instead, so a caller can tell the two apart and still step past it.
    if (span.length == 0) return 0;
    return DecodeChar(c, p, span.length);
}

uint32_t EncodeCodePoint(const Converter &c, uint32_t codePoint, uint8_t *out) {
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    WCHAR units[2];
    uint32_t count = 1;
    if (codePoint < 0x10000) {
        units[0] = WCHAR(codePoint);
    } else {
        // A surrogate pair splits the offset from 0x10000 into two halves of ten bits. U+20BB7 has
        // the offset 0x10BB7, which gives 0xD842 and 0xDFB7.
        units[0] = WCHAR(0xD800 + ((codePoint - 0x10000) >> 10));
        units[1] = WCHAR(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        count = 2;
    }
    bool exact;
    const uint32_t n = EncodeChar(c, units, count, out, &exact);
    // For a character the target lacks, EncodeChar produces a replacement, which is not wanted
    // here: the 0 tells the caller to ignore what is in out. The buffer needs kMaxCharBytes of
    // room even then.
    return exact ? n : 0;
}

bool InSet(const Converter &c, const uint8_t *set, const uint8_t *p, uint32_t length) {
    // The set is walked by whole characters, so a trail byte that equals some single-byte
    // character cannot match it. The pointer moves by the old span before the next span is read.
    for (CharSpan s = CharAtTerminated(c, set); s.length != 0;
         set += s.length, s = CharAtTerminated(c, set))
        if (s.length == length && std::memcmp(set, p, length) == 0) return true;
    return false;
}

}  // namespace csn

using namespace csn;

namespace {

// The character at the position, or false (and *status) when there is none
// to classify.
bool CharHere(void *conv, const void *position, const Converter **c, uint32_t *codePoint,
              uint32_t *length, uint32_t *status) {
    *c = Lookup(conv);
    if (*c == nullptr || position == nullptr) {
        *status = CSN_BAD_ARGUMENT;
        return false;
    }
    *codePoint = CodePointAt(**c, static_cast<const uint8_t *>(position), length);
    *status = 0;
    // The terminator and an invalid sequence both return false with status 0, so Classify answers
    // plain "no" for them and an error only for bad arguments.
    return *length != 0 && *codePoint != kInvalid;
}

template <bool (*Test)(uint32_t codePoint)>
uint32_t Classify(void *conv, const void *position) {
    const Converter *c;
    uint32_t cp, length, status;
    if (!CharHere(conv, position, &c, &cp, &length, &status)) return status;
    return Test(cp) ? CSN_YES : 0;
}

// One common bit is enough, which lets CsnIsAlnum pass C1_ALPHA and C1_DIGIT together.
template <WORD kBits>
bool HasType(uint32_t cp) { return (CharType1(cp) & kBits) != 0; }
// Tests for the absence of a bit, so a character the platform gives no type at all is printable
// too.
bool Printable(uint32_t cp) { return !(CharType1(cp) & C1_CNTRL); }
bool Graphic(uint32_t cp) { return !(CharType1(cp) & (C1_CNTRL | C1_SPACE)); }
bool HexDigit(uint32_t cp) {
    return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'f') || (cp >= 'A' && cp <= 'F');
}

}  // namespace

extern "C" uint32_t CSNAPI CsnIsPrint(void *conv, const void *p) { return Classify<Printable>(conv, p); }
extern "C" uint32_t CSNAPI CsnIsLetter(void *conv, const void *p) { return Classify<HasType<C1_ALPHA>>(conv, p); }
extern "C" uint32_t CSNAPI CsnIsDigit(void *conv, const void *p) { return Classify<HasType<C1_DIGIT>>(conv, p); }
extern "C" uint32_t CSNAPI CsnIsSpace(void *conv, const void *p) { return Classify<HasType<C1_SPACE>>(conv, p); }
extern "C" uint32_t CSNAPI CsnIsUpper(void *conv, const void *p) { return Classify<HasType<C1_UPPER>>(conv, p); }
extern "C" uint32_t CSNAPI CsnIsLower(void *conv, const void *p) { return Classify<HasType<C1_LOWER>>(conv, p); }
extern "C" uint32_t CSNAPI CsnIsPunct(void *conv, const void *p) { return Classify<HasType<C1_PUNCT>>(conv, p); }
extern "C" uint32_t CSNAPI CsnIsAlnum(void *conv, const void *p) { return Classify<HasType<C1_ALPHA | C1_DIGIT>>(conv, p); }
extern "C" uint32_t CSNAPI CsnIsHexDigit(void *conv, const void *p) { return Classify<HexDigit>(conv, p); }
extern "C" uint32_t CSNAPI CsnIsGraph(void *conv, const void *p) { return Classify<Graphic>(conv, p); }
extern "C" uint32_t CSNAPI CsnIsControl(void *conv, const void *p) { return Classify<HasType<C1_CNTRL>>(conv, p); }
extern "C" uint32_t CSNAPI CsnIsWide(void *conv, const void *p) { return Classify<IsWideCodePoint>(conv, p); }

extern "C" uint32_t CSNAPI CsnIsLeadUnit(void *conv, const void *position) {
    const Converter *c;
    uint32_t cp, length, status;
    if (!CharHere(conv, position, &c, &cp, &length, &status)) return status;
    // A character longer than one unit starts with a lead unit: two bytes against a unit size of 1
    // in a double-byte code page, four against 2 for a surrogate pair.
    return length > c->head.unitSize ? CSN_YES : 0;
}

extern "C" uint32_t CSNAPI CsnCharAt(void *conv, const void *position, uint32_t *codePoint,
                                     uint32_t) {
    const Converter *c = Lookup(conv);
    if (c == nullptr || position == nullptr) return 0;
    uint32_t length;
    const uint32_t cp = CodePointAt(*c, static_cast<const uint8_t *>(position), &length);
    // An invalid sequence is reported as U+FFFD with its real length, so a loop over the text
    // keeps advancing. At the terminator the length is 0 and *codePoint is left untouched.
    if (length != 0 && codePoint != nullptr) *codePoint = cp == kInvalid ? kReplacementUnit : cp;
    return length;
}
