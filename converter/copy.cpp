// Copying and appending texts of one encoding (entries 1060 to 1090): the
// bytes as they are, whole characters only, always terminated.
#include "converter.h"
#include "entries.h"

#include <cstring>

using namespace csn;

namespace {

// The bytes of at most `count` characters at the start of a terminated text.
uint32_t CharsBytes(const Converter &c, const uint8_t *text, uint32_t count) {
    const uint8_t *p = text;
    for (uint32_t i = 0; i < count; ++i) {
        const CharSpan span = CharAtTerminated(c, p);
        // A count beyond the end of the text stops at the terminator, so the result then covers
        // the whole text.
        if (span.length == 0) break;
        p += span.length;
    }
    return uint32_t(p - text);
}

}  // namespace

extern "C" uint32_t CSNAPI CsnCopy(void *conv, void *destination, const void *text) {
    const Converter *c = Lookup(conv);
    if (c == nullptr || destination == nullptr || text == nullptr) return CSN_BAD_ARGUMENT;
    // The terminator is moved along with the text. memmove allows the two buffers to overlap, and
    // the length is measured before anything is written.
    std::memmove(destination, text, TextBytes(*c, text) + TerminatorBytes(*c));
    return CSN_OK;
}

extern "C" uint32_t CSNAPI CsnCopyN(void *conv, void *destination, const void *text,
                                    uint32_t length) {
    const Converter *c = Lookup(conv);
    if (c == nullptr || destination == nullptr || text == nullptr) return CSN_BAD_ARGUMENT;
    const uint8_t *from = static_cast<const uint8_t *>(text);
    const uint32_t bytes = TextBytes(*c, text);
    const uint64_t limit = uint64_t(length) * c->head.unitSize;
    // The length counts units, not characters, and is clamped to the text. A cut inside a
    // character falls back to its start, so 3 units of two double-byte characters copy 2 bytes.
    const uint8_t *cut = BoundaryAtOrBefore(*c, from, from + (limit < bytes ? limit : bytes),
                                            from + bytes);
    uint8_t *to = static_cast<uint8_t *>(destination);
    std::memmove(to, from, uint32_t(cut - from));
    // Written after the move, since in overlapping buffers it could otherwise overwrite source
    // bytes not yet copied.
    WriteTerminator(*c, to + (cut - from));
    return CSN_OK;
}

extern "C" uint32_t CSNAPI CsnAppend(void *conv, void *text1, const void *text2) {
    const Converter *c = Lookup(conv);
    if (c == nullptr || text1 == nullptr || text2 == nullptr) return CSN_BAD_ARGUMENT;
    // This is the position of the first text's terminator, which the appended text overwrites.
    uint8_t *end = static_cast<uint8_t *>(text1) + TextBytes(*c, text1);
    std::memmove(end, text2, TextBytes(*c, text2) + TerminatorBytes(*c));
    return CSN_OK;
}

extern "C" uint32_t CSNAPI CsnAppendN(void *conv, void *text1, const void *text2,
                                      uint32_t count) {
    const Converter *c = Lookup(conv);
    if (c == nullptr || text1 == nullptr || text2 == nullptr) return CSN_BAD_ARGUMENT;
    uint8_t *end = static_cast<uint8_t *>(text1) + TextBytes(*c, text1);
    // Here the count is in characters, unlike the units of CsnCopyN. It must be measured before
    // the move, which can overwrite the terminator when both texts share a buffer.
    const uint32_t bytes = CharsBytes(*c, static_cast<const uint8_t *>(text2), count);
    std::memmove(end, text2, bytes);
    WriteTerminator(*c, end + bytes);
    return CSN_OK;
}
