// The converter library's inside: the record behind a handle, the kinds of
// encoding, and the small interfaces the entries are built from.
//
// Map of the pieces:
//   Converter    one record of the table in records.cpp: the public head
//                of zvscsn10.h, then what the entries need to walk and
//                convert its encoding without asking the platform again.
//   scan.cpp     character boundaries of every encoding: forwards,
//                backwards, the incomplete tail, the last whole boundary
//                before a limit; decoding one character.
//   decode.cpp   a run of text to UTF-16 (the pivot).
//   encode.cpp   UTF-16 to a target, with the replacement order.
//   convert.cpp  the conversion engine of entries 1120 and 1690.
//   fallback.cpp the fallback table of the data file.
//
// Invariants:
//   - a record is live exactly when its signature is CSN_SIGNATURE;
//   - byteSet is empty unless kind is SingleByte or DoubleByte;
//   - a pivot holds valid UTF-16: decoders put U+FFFD for what is invalid.
#pragma once

#include "zvscsn10.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>

static_assert(sizeof(void *) == 4, "zvscsn10 is 32-bit only");
static_assert(offsetof(CsnConverter, options) == 2);
static_assert(offsetof(CsnConverter, unitSize) == 3);
static_assert(offsetof(CsnConverter, identifier) == 4);
static_assert(offsetof(CsnConverter, defaultString) == 8);
static_assert(offsetof(CsnConverter, codePage) == 12);
static_assert(offsetof(CsnConverter, maxCharSize) == 16);
static_assert(offsetof(CsnConverter, country) == 20);
static_assert(offsetof(CsnConverter, locale) == 24);
static_assert(offsetof(CsnConverter, language) == 28);

namespace csn {

enum class Kind : uint8_t {
    Ascii,       // 7 bits, checked here; the platform's 20127 for best fit
    Utf16,       // 16-bit units, checked here
    Utf8,
    SingleByte,  // a code page of one byte a character
    DoubleByte,  // a code page with lead bytes
    WholeText,   // a code page the platform converts only as whole texts
};

struct Converter {
    CsnConverter head;
    Kind kind;
    uint8_t defaultCharLength;  // the code page's default character: 1 or 2 bytes
    uint8_t defaultChar[2];
    // Worst bytes one UTF-16 unit can become in this target, and what a
    // whole-text encoding may add once per converted piece (shift states).
    uint8_t worstBytesPerUnit;
    uint8_t pieceOverhead;
    // Single-byte code pages in which every byte is a character need no
    // invalid-input check from the platform.
    bool everyByteValid;
    uint8_t reserved;
    // DoubleByte: bit b set when byte b leads a double-byte character.
    // SingleByte: bit b set when byte b is no character of the code page.
    uint8_t byteSet[32];
    uint8_t padding[CSN_RECORD_SIZE - 100];
};
static_assert(sizeof(Converter) == CSN_RECORD_SIZE);

constexpr uint32_t kMaxConverters = 1024;
constexpr uint32_t kReplacementUnit = 0xFFFD;
constexpr uint32_t kInvalid = 0xFFFFFFFF;  // DecodeChar: not a character

inline bool TestBit(const uint8_t *bits, uint8_t b) { return (bits[b >> 3] >> (b & 7)) & 1; }
inline void SetBit(uint8_t *bits, uint8_t b) { bits[b >> 3] |= uint8_t(1u << (b & 7)); }

// The record a handle names, or null when it names none (records.cpp).
Converter *Lookup(const void *handle);

inline bool IsNarrow(const Converter &c) { return c.head.unitSize == 1; }

// Bytes of a terminated text before its terminator, and the terminator's size.
uint32_t TextBytes(const Converter &c, const void *text);
// The same for a text that may end without a terminator after `limit`
// bytes (whole units): nothing at or past the limit is read.
uint32_t TextBytesWithin(const Converter &c, const void *text, uint64_t limit);
inline uint32_t TerminatorBytes(const Converter &c) { return c.head.unitSize; }
void WriteTerminator(const Converter &c, uint8_t *at);

// ---- scan.cpp: characters -----------------------------------------------

struct CharSpan {
    uint32_t length;  // bytes, at least 1 when p < end
    bool complete;    // false: more bytes could have completed it (only at end)
};
// The character at p; reads nothing at or past end.
CharSpan CharAt(const Converter &c, const uint8_t *p, const uint8_t *end);
// The code point of the character of `length` bytes at p, or kInvalid.
uint32_t DecodeChar(const Converter &c, const uint8_t *p, uint32_t length);
// Bytes at the end of [begin, end) that only begin a character.
uint32_t IncompleteTail(const Converter &c, const uint8_t *begin, const uint8_t *end);
// The last character boundary at or before limit; begin is a boundary.
const uint8_t *BoundaryAtOrBefore(const Converter &c, const uint8_t *begin,
                                  const uint8_t *limit, const uint8_t *end);
// The start of the character that ends at p, or p when p == start.
const uint8_t *PreviousChar(const Converter &c, const uint8_t *start, const uint8_t *p);
// Where a terminated text ends as seen from p, looking no further than one
// character: p + the bytes before a zero unit among the next four bytes.
const uint8_t *LocalEnd(const Converter &c, const uint8_t *p);
// The character at p of a terminated text; length 0 at the terminator.
CharSpan CharAtTerminated(const Converter &c, const uint8_t *p);

// ---- decode.cpp: text to UTF-16 ------------------------------------------

// Room a decoded run of `bytes` bytes can need, in UTF-16 units.
inline uint32_t PivotRoom(const Converter &c, uint32_t bytes) {
    return IsNarrow(c) ? bytes : bytes / 2 + 1;
}
struct Decoded {
    uint32_t units;
    uint32_t invalid;  // invalid sequences, each one U+FFFD in the output
};
// Decodes [p, p + bytes) into out (PivotRoom units).
Decoded DecodeRun(const Converter &c, const uint8_t *p, uint32_t bytes, WCHAR *out);
// The UTF-16 length of [p, p + bytes) and its invalid sequences, without output.
Decoded MeasureRun(const Converter &c, const uint8_t *p, uint32_t bytes);
// One character's UTF-16 units (1 or 2); false when it is invalid.
bool DecodeCharUnits(const Converter &c, const uint8_t *p, uint32_t length, WCHAR *units,
                     uint32_t *count);

// ---- encode.cpp: UTF-16 to a target ----------------------------------------

struct Encoded {
    uint32_t bytes;
    uint32_t replaced;        // characters the target lacks, other than U+FFFD
    uint32_t replacedFffd;    // U+FFFD the target lacks
};
// Bytes one converted character can need at most, replacements included.
constexpr uint32_t kMaxCharBytes = 16;
// Encodes units of valid UTF-16 into out, which holds at least
// units * worstBytesPerUnit + pieceOverhead bytes; writes nothing beyond
// the bytes it reports.
Encoded EncodeRun(const Converter &t, const WCHAR *units, uint32_t count, uint8_t *out);
// Whether every character of the run has an exact mapping in the target.
bool EncodesExactly(const Converter &t, const WCHAR *units, uint32_t count);
// One character (1 or 2 units) into out (kMaxCharBytes); exact or replaced.
uint32_t EncodeChar(const Converter &t, const WCHAR *units, uint32_t count, uint8_t *out,
                    bool *exact);

// ---- fallback.cpp ----------------------------------------------------------

// The loaded fallback of a code point (up to 3 ASCII characters and a
// zero), or null.
const char *FindFallback(uint32_t codePoint);
void ReleaseFallbacks();

// ---- classify.cpp: what a code point is ------------------------------------

// The platform's CT_CTYPE1 bits of a code point (0 beyond the BMP, except
// for the ideographs there, which are letters).
WORD CharType1(uint32_t codePoint);
bool IsWideCodePoint(uint32_t codePoint);
inline bool IsSpaceCodePoint(uint32_t cp) { return cp != kInvalid && (CharType1(cp) & C1_SPACE); }
inline bool IsWordCodePoint(uint32_t cp) {
    return cp != kInvalid && (cp == '_' || (CharType1(cp) & (C1_ALPHA | C1_DIGIT)));
}
// The code point of the character at p of a terminated text: 0 at the
// terminator, kInvalid for an invalid sequence; *length its bytes.
uint32_t CodePointAt(const Converter &c, const uint8_t *p, uint32_t *length);
// The bytes of a code point in the converter's encoding, when it has an
// exact one; 0 otherwise.
uint32_t EncodeCodePoint(const Converter &c, uint32_t codePoint, uint8_t *out);
// Whether the character of `length` bytes at p occurs in the terminated set.
bool InSet(const Converter &c, const uint8_t *set, const uint8_t *p, uint32_t length);

// ---- buffers ---------------------------------------------------------------

// Working memory of one call: a stack buffer for texts up to a few
// kilobytes, else the library's cached heap buffer, else a heap block of
// its own. No buffer outlives the call that took it.
class Scratch {
  public:
    explicit Scratch(uint32_t bytes);
    ~Scratch();
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    uint8_t *get() const { return data_; }
    bool ok() const { return data_ != nullptr; }
    // Gives the cached buffer back to the system (when the library leaves).
    static void Release();

  private:
    // Under a page: a frame of more than 4 KB costs a stack probe every call.
    static constexpr uint32_t kStackBytes = 2048;
    alignas(4) uint8_t stack_[kStackBytes];
    uint8_t *data_;
    bool cached_ = false;
    bool owned_ = false;
};

}  // namespace csn
