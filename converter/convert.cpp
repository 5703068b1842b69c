// The conversion engine behind entries 1120 and 1690: source to UTF-16 to
// target, within a capacity, ending on a whole character.
//
// The source is taken in pieces whose worst-case output fits the room
// left: a piece is decoded and encoded in one platform call each, straight
// into the destination. When the room left is too small for even one
// character's worst case, or a piece holds a character the caller wants
// the conversion to stop at, it goes on one character at a time, which
// knows exactly where to stop. With room for the whole text, as in entry
// 1120 and in a buffer conversion into a large enough buffer, the whole
// text is one piece.
#include "converter.h"
#include "entries.h"

#include <cstring>

namespace csn {
namespace {

constexpr uint64_t kUnbounded = ~uint64_t(0);

struct Request {
    const Converter *target;
    const Converter *source;
    const uint8_t *text;
    uint32_t bytes;
    uint8_t *out;
    uint64_t capacity;
    bool replaceUnmappable;
    bool replaceInvalid;
};

struct Progress {
    uint32_t read = 0;
    uint32_t written = 0;
    uint32_t replaced = 0;
    uint32_t invalid = 0;
    uint32_t stop = CSN_OK;  // 1, 2 or 3 when the conversion stopped early
};

uint32_t StatusOf(const Progress &p) {
    if (p.stop != CSN_OK) return p.stop;
    if (p.invalid != 0) return CSN_INVALID;
    return p.replaced != 0 ? CSN_REPLACED : CSN_OK;
}

uint64_t WorstBytes(const Converter &t, uint64_t units) {
    return units * t.worstBytesPerUnit + t.pieceOverhead;
}

// Characters from p.read until `to`, a stop, or no room.
void StepChars(const Request &r, uint32_t to, Progress &p) {
    const uint8_t *end = r.text + to;
    while (p.read < to) {
        const uint8_t *at = r.text + p.read;
        const CharSpan span = CharAt(*r.source, at, end);
        WCHAR units[2];
        uint32_t count;
        const bool invalid = !DecodeCharUnits(*r.source, at, span.length, units, &count);
        if (invalid) {
            if (!r.replaceInvalid) {
                p.stop = CSN_INVALID;
                return;
            }
            units[0] = WCHAR(kReplacementUnit);
            count = 1;
        }
        uint8_t bytes[kMaxCharBytes];
        bool exact;
        const uint32_t n = EncodeChar(*r.target, units, count, bytes, &exact);
        if (!exact && !invalid && !r.replaceUnmappable) {
            p.stop = CSN_REPLACED;
            return;
        }
        if (p.written + uint64_t(n) > r.capacity) {
            p.stop = CSN_NO_ROOM;
            return;
        }
        std::memcpy(r.out + p.written, bytes, n);
        p.written += n;
        p.read += span.length;
        if (invalid) ++p.invalid;
        if (invalid || !exact) ++p.replaced;
    }
}

// The whole characters from p.read to `to`, whose worst case fits the room.
void ConvertPiece(const Request &r, uint32_t to, Progress &p) {
    const uint32_t bytes = to - p.read;
    const uint8_t *at = r.text + p.read;
    Scratch pivot(PivotRoom(*r.source, bytes) * sizeof(WCHAR));
    if (!pivot.ok()) return StepChars(r, to, p);  // needs no memory
    WCHAR *units = reinterpret_cast<WCHAR *>(pivot.get());
    const Decoded d = DecodeRun(*r.source, at, bytes, units);
    if ((d.invalid != 0 && !r.replaceInvalid) ||
        (!r.replaceUnmappable && !EncodesExactly(*r.target, units, d.units)))
        return StepChars(r, to, p);
    const Encoded e = EncodeRun(*r.target, units, d.units, r.out + p.written);
    p.written += e.bytes;
    p.read = to;
    p.invalid += d.invalid;
    // An invalid sequence that the target then lacks is one replacement.
    const uint32_t extraFffd = e.replacedFffd > d.invalid ? e.replacedFffd - d.invalid : 0;
    p.replaced += d.invalid + e.replaced + extraFffd;
}

// A whole-text source converts all or nothing.
void ConvertWhole(const Request &r, Progress &p) {
    Scratch pivot(PivotRoom(*r.source, r.bytes) * sizeof(WCHAR));
    if (!pivot.ok()) {
        p.stop = CSN_NO_MEMORY;
        return;
    }
    WCHAR *units = reinterpret_cast<WCHAR *>(pivot.get());
    const Decoded d = DecodeRun(*r.source, r.text, r.bytes, units);
    if (!r.replaceUnmappable && !EncodesExactly(*r.target, units, d.units)) {
        p.stop = CSN_REPLACED;
        return;
    }
    const uint64_t worst = WorstBytes(*r.target, d.units);
    Encoded e;
    if (worst <= r.capacity) {
        e = EncodeRun(*r.target, units, d.units, r.out);
    } else {
        Scratch encoded{worst <= 0xFFFFFFFFu ? uint32_t(worst) : 0xFFFFFFFFu};
        if (!encoded.ok() || worst > 0xFFFFFFFFu) {
            p.stop = CSN_NO_MEMORY;
            return;
        }
        e = EncodeRun(*r.target, units, d.units, encoded.get());
        if (e.bytes > r.capacity) {
            p.stop = CSN_NO_ROOM;
            return;
        }
        std::memcpy(r.out, encoded.get(), e.bytes);
    }
    p.read = r.bytes;
    p.written = e.bytes;
    p.replaced = e.replaced + e.replacedFffd;
}

Progress Run(const Request &r) {
    Progress p;
    if (r.bytes == 0) return p;
    if (r.source->kind == Kind::WholeText) {
        ConvertWhole(r, p);
        return p;
    }
    const Converter &t = *r.target;
    while (p.read < r.bytes && p.stop == CSN_OK) {
        const uint64_t room = r.capacity - p.written;
        const uint32_t left = r.bytes - p.read;
        // A narrow source decodes to at most one unit a byte, UTF-16 to one
        // unit per two bytes: room for that many units' worst case is room
        // for the rest.
        uint32_t to = r.bytes;
        if (WorstBytes(t, left) > room) {
            const uint64_t units = room > t.pieceOverhead ? (room - t.pieceOverhead) / t.worstBytesPerUnit : 0;
            const uint64_t fits = units * r.source->head.unitSize;
            if (fits < left)
                to = uint32_t(BoundaryAtOrBefore(*r.source, r.text + p.read,
                                                 r.text + p.read + uint32_t(fits),
                                                 r.text + r.bytes) - r.text);
        }
        if (to > p.read) {
            ConvertPiece(r, to, p);
        } else {
            StepChars(r, r.bytes, p);
            break;
        }
    }
    return p;
}

}  // namespace
}  // namespace csn

using namespace csn;

extern "C" uint32_t CSNAPI CsnConvert(void *target, void *source, void *destination,
                                      const void *text, uint32_t length, uint32_t mode) {
    const Converter *t = Lookup(target);
    const Converter *s = Lookup(source);
    if (t == nullptr || s == nullptr || destination == nullptr || text == nullptr ||
        (mode != 0 && mode != 2))
        return CSN_BAD_ARGUMENT;
    uint64_t bytes;
    if (length == CSN_TERMINATED) {
        bytes = TextBytes(*s, text);
    } else if (mode == 2) {
        // The text may end after `length` units without a terminator.
        bytes = TextBytesWithin(*s, text, uint64_t(length) * s->head.unitSize);
    } else {
        bytes = uint64_t(length) * s->head.unitSize;
        if (bytes > 0xFFFFFFFFu) return CSN_BAD_ARGUMENT;
    }
    Request r{t, s, static_cast<const uint8_t *>(text), uint32_t(bytes),
              static_cast<uint8_t *>(destination), kUnbounded, true, true};
    // Every target but a whole-text one stays within 3 bytes per unit of
    // its own accord; a whole-text one is held to it.
    if (t->worstBytesPerUnit > 3 || t->pieceOverhead != 0)
        r.capacity = 3 * uint64_t(MeasureRun(*s, r.text, r.bytes).units);
    const Progress p = Run(r);
    WriteTerminator(*t, r.out + p.written);
    return StatusOf(p);
}

extern "C" uint32_t CSNAPI CsnConvertBuffer(void *target, void *source, void *destination,
                                            uint32_t capacity, const void *text,
                                            const uint32_t *sourceLength,
                                            const CsnConvertOptions *options, uint32_t *,
                                            CsnConvertResult *result) {
    const Converter *t = Lookup(target);
    const Converter *s = Lookup(source);
    if (t == nullptr || s == nullptr || sourceLength == nullptr || options == nullptr ||
        result == nullptr || (destination == nullptr && capacity != 0) ||
        (text == nullptr && *sourceLength != 0))
        return CSN_BAD_ARGUMENT;
    const uint32_t flags = options->flags;
    const uint8_t *bytes = static_cast<const uint8_t *>(text);
    uint32_t length = *sourceLength == CSN_TERMINATED ? TextBytes(*s, text) : *sourceLength;
    if (flags & CSN_CONVERT_KEEP_TAIL) length -= IncompleteTail(*s, bytes, bytes + length);
    const Request r{t, s, bytes, length, static_cast<uint8_t *>(destination), capacity,
                    (flags & CSN_CONVERT_REPLACE_UNMAPPABLE) != 0,
                    (flags & CSN_CONVERT_REPLACE_INVALID) != 0};
    const Progress p = Run(r);
    const uint32_t status = StatusOf(p);
    // Field by field: the compiler makes one block store (rep stos) of a
    // whole record, which a short conversion notices.
    result->sourceRead = p.read;
    result->written = p.written;
    result->replaced = p.replaced;
    result->status = status;
    result->reserved[0] = 0;
    result->reserved[1] = 0;
    result->reserved[2] = 0;
    result->reserved[3] = 0;
    result->reserved[4] = 0;
    return status;
}
