// Measuring terminated texts (entries 1100, 1150, 1250, 1480, 1490).
#include "converter.h"
#include "entries.h"

using namespace csn;

namespace {

// An invalid count does not stop the measuring entries: CsnLength, CsnCharCount and CsnWidth store
// their result first, so CSN_INVALID from them still comes with *out set.
inline uint32_t StatusOf(uint32_t invalid) { return invalid != 0 ? CSN_INVALID : CSN_OK; }

}  // namespace

extern "C" uint32_t CSNAPI CsnLength(void *conv, const void *text, uint32_t *out) {
    const Converter *c = Lookup(conv);
    if (c == nullptr || text == nullptr || out == nullptr) return CSN_BAD_ARGUMENT;
    const Decoded d = MeasureRun(*c, static_cast<const uint8_t *>(text), TextBytes(*c, text));
    *out = d.units;
    return StatusOf(d.invalid);
}

// The terminator is included, so an empty text gives TerminatorBytes and not 0. Nothing is decoded
// here, which is why this entry never reports CSN_INVALID.
extern "C" uint32_t CSNAPI CsnSize(void *conv, const void *text, uint32_t *out) {
    const Converter *c = Lookup(conv);
    if (c == nullptr || text == nullptr || out == nullptr) return CSN_BAD_ARGUMENT;
    *out = TextBytes(*c, text) + TerminatorBytes(*c);
    return CSN_OK;
}

extern "C" uint32_t CSNAPI CsnCharCount(void *conv, const void *text, uint32_t *out) {
    const Converter *c = Lookup(conv);
    if (c == nullptr || text == nullptr || out == nullptr) return CSN_BAD_ARGUMENT;
    const uint8_t *p = static_cast<const uint8_t *>(text);
    const uint8_t *end = p + TextBytes(*c, text);
    // A separate pass finds invalid input, because the counting loop below looks at boundaries
    // only.
    const uint32_t invalid = MeasureRun(*c, p, uint32_t(end - p)).invalid;
    uint32_t count = 0;
    // CharAt gives at least one byte while p is before end, so the loop ends. In UTF-8 the bytes
    // 41 E2 82 AC are steps of 1 and 3, a count of 2; a stray byte counts as one character.
    for (; p < end; ++count) p += CharAt(*c, p, end).length;
    *out = count;
    return StatusOf(invalid);
}

extern "C" uint32_t CSNAPI CsnWidth(void *conv, const void *text, uint32_t *out) {
    const Converter *c = Lookup(conv);
    if (c == nullptr || text == nullptr || out == nullptr) return CSN_BAD_ARGUMENT;
    const uint8_t *p = static_cast<const uint8_t *>(text);
    const uint8_t *end = p + TextBytes(*c, text);
    uint32_t width = 0, invalid = 0;
    while (p < end) {
        const uint32_t length = CharAt(*c, p, end).length;
        const uint32_t cp = DecodeChar(*c, p, length);
        invalid += cp == kInvalid ? 1 : 0;
        // A character that does not decode takes one column: a narrow, a wide and an invalid one
        // together give 1 + 2 + 1 = 4.
        width += cp != kInvalid && IsWideCodePoint(cp) ? 2 : 1;
        p += length;
    }
    *out = width;
    return StatusOf(invalid);
}

extern "C" uint32_t CSNAPI CsnValidate(void *conv, const void *text, uint32_t *out) {
    const Converter *c = Lookup(conv);
    if (c == nullptr || text == nullptr || out == nullptr) return CSN_BAD_ARGUMENT;
    const uint8_t *begin = static_cast<const uint8_t *>(text);
    const uint8_t *end = begin + TextBytes(*c, text);
    // Only a text with something invalid in it is walked again, to find where. The result is a
    // byte offset, not a character index: in UTF-8, 41 42 FF gives 2.
    if (MeasureRun(*c, begin, uint32_t(end - begin)).invalid != 0) {
        for (const uint8_t *p = begin; p < end;) {
            const uint32_t length = CharAt(*c, p, end).length;
            if (DecodeChar(*c, p, length) == kInvalid) {
                *out = uint32_t(p - begin);
                return CSN_INVALID;
            }
            p += length;
        }
    }
    *out = CSN_NOT_FOUND;
    return CSN_OK;
}
