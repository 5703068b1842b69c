/*
 * zvscsn10.h - the contract of zvscsn10.dll, the character-set converter
 * library: what every entry takes, does, writes and answers.
 *
 * Plain C: compiles as C99 and as C++, needs only <stdint.h>.
 *
 * The library exports its entries by ordinal only (no names): look each one
 * up with GetProcAddress(module, MAKEINTRESOURCEA(ordinal)) and call it
 * through the matching Csn...Proc type below. Every entry is __stdcall and
 * takes and returns 32-bit values (1260 writes a double through its out
 * argument). It imports only system DLLs. Its work is done by the
 * platform's national-language support; UTF-16 is the pivot of every
 * conversion: the source is decoded to UTF-16 and the target encoded from
 * it.
 *
 * Map of this header
 *   identifiers ....... what a converter converts; entry 1660
 *   statuses .......... the result of every entry that returns a status
 *   converter record .. CsnConverter, made by entry 2, destroyed by 3
 *   texts ............. units, terminators, characters, positions
 *   replacement ....... what stands in for a character the target lacks
 *   data file ......... the fallback table; entries 1700, 1710
 *   buffer conversion . CsnConvertOptions, CsnConvertResult; entry 1690
 *   binding ........... what the character services rely on, in short
 *   entries ........... ordinals and procedure types, by family
 *
 * One thread at a time: the library takes no locks (like its callers).
 */
#ifndef ZVSCSN10_H
#define ZVSCSN10_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define CSNAPI __stdcall
#else
#error "zvscsn10 is a 32-bit Windows library: compile for i686 Windows"
#endif

#define CSN_SIZE_CHECK(type, bytes) \
    typedef char csn_size_check_##type[(sizeof(type) == (bytes)) ? 1 : -1]

#define CSN_LIBRARY_NAME "zvscsn10.dll"
#define CSN_VERSION      0x00010000u /* 1.0, written by entry 1030 */

/* ---------------------------------------------------------------------- */
/* Converter identifiers                                                   */
/* ---------------------------------------------------------------------- */

/* An identifier chooses, at creation, what a converter converts. */
#define CSN_ID_ASCII   82u      /* 7-bit US-ASCII; bytes 0x80-0xFF are invalid */
#define CSN_ID_UTF16   160u     /* UTF-16 little-endian, 16-bit units */
#define CSN_ID_UTF8    256u     /* UTF-8 */
#define CSN_ID_CODEPAGE_BASE 0x10000u /* + a Windows code page */
#define CSN_ID_CODEPAGE(cp) (CSN_ID_CODEPAGE_BASE + (uint32_t)(cp))

/* Entry 1660 maps a Windows code page to an identifier: 1200 gives 160,
 * 65001 gives 256, 20127 gives 82, and every other code page the system
 * knows (IsValidCodePage) gives 0x10000 + cp. Entry 2 also takes
 * 0x10000 + 65001 (UTF-8) and 0x10000 + 20127 (the platform's own 7-bit
 * table, which folds bytes 0x80-0xFF instead of refusing them).
 *
 * Code pages come in three kinds, from what the platform says of them:
 *   single-byte (at most 1 byte a character): every byte is a character;
 *   double-byte (at most 2, with lead-byte ranges): a lead byte and the
 *     byte after it are one character, unless that byte is 0 or the text
 *     ends first;
 *   whole-text (more than 2 bytes a character, stateful, or taking no
 *     conversion flags: 65000 UTF-7 and, on Windows, 54936, the ISO-2022
 *     pages, 42 Symbol, the ISCII pages...): converted by the platform
 *     as whole texts, without invalid-input detection; a buffer conversion
 *     (1690) from one converts all or nothing; for copying, moving,
 *     searching and classifying, its characters are its bytes. */

/* ---------------------------------------------------------------------- */
/* Statuses                                                                */
/* ---------------------------------------------------------------------- */

#define CSN_OK            0u /* done */
#define CSN_REPLACED      1u /* done; characters the target lacks were replaced */
#define CSN_NO_ROOM       2u /* the destination was too small (1690, 1120 see there) */
#define CSN_INVALID       3u /* the source held an invalid sequence: replaced;
                                for parsers (1240, 1260, 1265): no number */
#define CSN_BAD_ARGUMENT  4u /* null pointer, not a converter, unknown
                                identifier or code page, bad mode: nothing
                                was written */
#define CSN_NOT_DONE      5u /* reserved: an entry this library does not implement */
#define CSN_NO_MEMORY     6u /* no memory (or no free converter record) */

/* The classification entries (1510-1650) answer this for yes, 0 for no
 * (also at the terminator), 4 for a bad argument. */
#define CSN_YES           1550u /* 0x60E */

/* ---------------------------------------------------------------------- */
/* The converter record                                                    */
/* ---------------------------------------------------------------------- */

/* A converter handle is the address of its record. Records live in the
 * library's own table: a handle that is not the address of a live record
 * (any other value, a destroyed record) is refused with status 4 by every
 * entry, without the library reading the memory it points to.
 *
 * The caller may write two fields and nothing else:
 *   options (offset 2): bit 0 set lets the platform's best-fit mapping
 *     stand in for a character the target lacks; clear, only exact
 *     mappings are made. Other bits are ignored. 1 at creation.
 *   defaultString (offset 8): the converter's default string, null at
 *     creation. It is read as bytes of the converter's own encoding up to a
 *     zero byte, at most 4 bytes; it is used when it is 1 to 3 bytes long
 *     and a valid text of that encoding. (A 16-bit text {0x007F, 0} reads
 *     as the one byte 0x7F.) UTF-8 and UTF-16 targets never need it. */
#define CSN_SIGNATURE      0x435Au /* "ZC" */
#define CSN_OPTION_BESTFIT 0x01u
#define CSN_WILDCARD       0x00002A2Au /* "**\0\0" read as a 32-bit word */
#define CSN_LANGUAGE_MAX   32u

typedef struct CsnConverter {
    uint16_t signature;       /*  0 CSN_SIGNATURE while the record lives */
    uint8_t options;          /*  2 option byte (above) */
    uint8_t unitSize;         /*  3 bytes of one code unit: 2 for UTF-16, else 1 */
    uint32_t identifier;      /*  4 as given to entry 2 */
    const void *defaultString;/*  8 default string (above) */
    uint32_t codePage;        /* 12 the platform code page: 20127, 1200, 65001 or cp */
    uint32_t maxCharSize;     /* 16 most bytes one character takes */
    uint32_t country;         /* 20 the country code as given, or CSN_WILDCARD */
    uint32_t locale;          /* 24 LCID of the linguistic entries (below) */
    char language[CSN_LANGUAGE_MAX]; /* 28 as given (at most 31 bytes), or "**" */
    /* 60: the library's own fields follow; a record is 128 bytes. */
} CsnConverter;
CSN_SIZE_CHECK(CsnConverter, 60);
#define CSN_RECORD_SIZE 128u

/* The locale (an LCID) is chosen at creation. Without a language (the
 * wildcard "**"), it is the user's default locale. Otherwise the system
 * locales of that language count (matched case-insensitively against a
 * locale's three-letter abbreviation such as "ENU", its ISO 639 names such as
 * "en" or "eng", or its name such as "en-US"): the one whose country code
 * (LOCALE_ICOUNTRY) is the given one; failing that, the user's locale when
 * its language matches, else one of the language; failing the language,
 * the user's locale. Of several that match alike, the user's own wins, then
 * the language's default sublanguage (1 and "en" give en-US). It serves
 * 1170 (case and kana mapping), 1471 (linguistic comparison) and 1260 (the
 * decimal separator). */

/* ---------------------------------------------------------------------- */
/* Texts                                                                   */
/* ---------------------------------------------------------------------- */

/* A text is a sequence of code units of the converter's encoding: bytes, or
 * 16-bit units for UTF-16 (little-endian, need not be aligned). A
 * terminated text ends at its first zero unit. Lengths and counts in
 * "units" are in those units; sizes, offsets and capacities are in bytes.
 *
 * A character is one code point: a byte of a single-byte or ASCII text; a
 * lead byte and its second byte, or a single byte, of a double-byte text;
 * a UTF-8 sequence; a UTF-16 unit or surrogate pair. An invalid sequence
 * is one character too: a byte that is no character of the code page, a
 * lead byte whose pair is not a character, a lead byte followed by 0 or by
 * the end; in UTF-8 the longest start of a well-formed sequence, or one
 * byte; in UTF-16 a lone surrogate. An invalid sequence decodes to one
 * U+FFFD. No entry reads past a text's terminator or given length, and no
 * entry cuts a character in two.
 *
 * A text's UTF-16 length is the number of UTF-16 units it decodes to
 * (entry 1480). Every conversion writes at most 3 bytes per UTF-16 unit of
 * its source, plus the terminator: 3 * length + 4 bytes (with the lowest
 * bit cleared) always hold the converted text. */

/* ---------------------------------------------------------------------- */
/* Replacement of what the target lacks                                    */
/* ---------------------------------------------------------------------- */

/* A character with no exact mapping in a code-page or ASCII target is
 * replaced by the first of:
 *   1. its fallback in the loaded data file, when the target holds every
 *      character of it exactly;
 *   2. the platform's best-fit character, when the target's option bit 0
 *      is set;
 *   3. the target converter's default string (above);
 *   4. the target code page's own default character ("?" mostly).
 * Each replaced character counts once, also when it was an invalid
 * sequence (U+FFFD) that the target lacks. A conversion that replaced a
 * character the target lacks returns 1, one that replaced an invalid
 * sequence 3 (3 wins over 1; 2, no room, wins over both). */

/* ---------------------------------------------------------------------- */
/* The data file                                                           */
/* ---------------------------------------------------------------------- */

/* Entry 1700 writes its file name, "zvscsn10.tbl" (13 bytes with the
 * zero; CSN_DATA_NAME_MAX is what a buffer must hold). The build ships it
 * beside the library. Entry 1710 loads fallbacks from it. The file is
 * UTF-8 text, one fallback a line:
 *
 *     # a comment line; blank lines are skipped
 *     U+20AC EUR          # the euro sign in a target without it
 *     U+00A0 \s           # no-break space: a plain space
 *
 * "U+" and 4 to 6 hexadecimal digits (a code point above U+007F, not a
 * surrogate, at most U+10FFFF), white space, then the fallback: 1 to 3
 * ASCII characters from "!" to "~", where \s stands for a space, \# for
 * "#" and \\ for "\"; then optional white space and a comment. Lines that
 * do not have this form are skipped; of two lines for one code point the
 * later counts. At most CSN_FALLBACK_MAX fallbacks and 1 MB a file. */
#define CSN_DATA_FILE_NAME "zvscsn10.tbl"
#define CSN_DATA_NAME_MAX  36u
#define CSN_FALLBACK_MAX   4096u

/* Entry 1710's files: an array of `count` records. */
typedef struct CsnDataFile {
    const char *path;  /* full path in the system's ANSI code page */
    uint32_t reserved; /* 0; ignored */
} CsnDataFile;
CSN_SIZE_CHECK(CsnDataFile, 8);

/* ---------------------------------------------------------------------- */
/* Buffer conversion (entry 1690)                                          */
/* ---------------------------------------------------------------------- */

/* Word 0 of the four-word options record; the other words are reserved
 * (0) and ignored, as are other bits. */
#define CSN_CONVERT_REPLACE_UNMAPPABLE 0x0020u /* else stop before such a character */
#define CSN_CONVERT_REPLACE_INVALID    0x0040u /* else stop before an invalid sequence */
#define CSN_CONVERT_TAIL_AS_INVALID    0x2000u /* an incomplete last character is invalid */
#define CSN_CONVERT_KEEP_TAIL          0x4000u /* ... is left unread (wins over 0x2000) */

typedef struct CsnConvertOptions {
    uint32_t flags;
    uint32_t reserved[3];
} CsnConvertOptions;
CSN_SIZE_CHECK(CsnConvertOptions, 16);

/* Written by entry 1690 unless it returns 4. */
typedef struct CsnConvertResult {
    uint32_t sourceRead;     /* source bytes consumed: the conversion of exactly
                                these bytes is what was written */
    uint32_t written;        /* destination bytes written */
    uint32_t replaced;       /* characters replaced */
    uint32_t status;         /* the entry's result */
    uint32_t reserved[5];    /* 0 */
} CsnConvertResult;
CSN_SIZE_CHECK(CsnConvertResult, 36);

/* ---------------------------------------------------------------------- */
/* Binding: what a binder such as the character services relies on        */
/* ---------------------------------------------------------------------- */

/* - All 56 ordinals CSN_ORD_* are there, by number only.
 * - 1660(&identifier, &codePage, 1): 0 and the identifier written, else 4
 *   and nothing written (GetACP()'s code page, a keyboard's code page).
 * - 2(&handle, &country, language, identifier): the address of the 32-bit
 *   country code or of the wildcard word "**\0\0", the language text or
 *   "**"; 0 and the handle written. 3(handle) destroys it. The caller may
 *   write the record's option byte (offset 2; only bit 0 counts, so every
 *   value 0-255 is safe) and default string (offset 8; the narrow {0x7F, 0}
 *   and the wide {0x007F, 0} both read as the byte 0x7F). The record must
 *   not be copied: a copy is not a converter.
 * - 1700(buffer of 36 or 260 bytes): 0 and "zvscsn10.tbl" (13 bytes);
 *   1710(&(CsnDataFile){path, 0}, 1) loads that file; the result may be
 *   ignored (4 when it cannot be read, and the loaded table stays).
 * - 1120's destination needs at most 3 * (1480's length) bytes plus the
 *   target's terminator (1 byte; 2 for UTF-16): 3n + 4 with the lowest bit
 *   cleared always holds it, and 1490 on it then measures it exactly.
 * - 1690 counts lengths and capacities in bytes, reads *sourceLength and
 *   the options record (word 0: 0x4060 or 0x2060), never writes them,
 *   leaves the state word alone and writes the 36-byte result record.
 * - Out values are written only with statuses 0, 1 and 3, at their own
 *   width: 16 bits for 1440 and 1471, 32 bits for 1100, 1150, 1240, 1250,
 *   1330, 1340, 1480, 1490, 1500, a double for 1260. A preset survives a
 *   bad argument.
 * - The moves write the moved position through the address they get, and
 *   return 0 (4 for a bad argument, the position unchanged).
 * - 1510-1650 answer CSN_YES (1550) for yes; 1255 returns a length.
 * - Statuses are 0 to 6 as above; none is an error the caller must act on
 *   to keep the library sound. */

/* ---------------------------------------------------------------------- */
/* Entries                                                                 */
/* ---------------------------------------------------------------------- */

/* Ordinals of the entries. */
#define CSN_ORD_CREATE          2u
#define CSN_ORD_DESTROY         3u
#define CSN_ORD_VERSION         1030u
#define CSN_ORD_IDENTIFIER      1035u
#define CSN_ORD_CODEPAGE        1040u
#define CSN_ORD_MAXCHARSIZE     1050u
#define CSN_ORD_APPEND          1060u
#define CSN_ORD_APPENDN         1070u
#define CSN_ORD_COPY            1080u
#define CSN_ORD_COPYN           1090u
#define CSN_ORD_CHARCOUNT       1100u
#define CSN_ORD_CONVERT         1120u
#define CSN_ORD_VALIDATE        1150u
#define CSN_ORD_MAPN            1160u
#define CSN_ORD_MAP             1170u
#define CSN_ORD_TOINT           1240u
#define CSN_ORD_WIDTH           1250u
#define CSN_ORD_CHARAT          1255u
#define CSN_ORD_TODOUBLE        1260u
#define CSN_ORD_TOINT64         1265u
#define CSN_ORD_FORWARD         1290u
#define CSN_ORD_BACK            1300u
#define CSN_ORD_FINDCHAR        1330u
#define CSN_ORD_FINDTEXT        1340u
#define CSN_ORD_SKIPSET         1350u
#define CSN_ORD_NEXT            1360u
#define CSN_ORD_SKIPSPACE       1370u
#define CSN_ORD_TOCHAR          1380u
#define CSN_ORD_SKIPWORD        1390u
#define CSN_ORD_TOEND           1400u
#define CSN_ORD_TOSET           1410u
#define CSN_ORD_WORDSTART       1420u
#define CSN_ORD_COMPARE         1440u
#define CSN_ORD_COMPARELOCALE   1471u
#define CSN_ORD_LENGTH          1480u
#define CSN_ORD_SIZE            1490u
#define CSN_ORD_COUNTCHARS      1500u
#define CSN_ORD_ISPRINT         1510u
#define CSN_ORD_ISLETTER        1520u
#define CSN_ORD_ISDIGIT         1530u
#define CSN_ORD_ISSPACE         1550u
#define CSN_ORD_ISUPPER         1570u
#define CSN_ORD_ISLOWER         1580u
#define CSN_ORD_ISPUNCT         1590u
#define CSN_ORD_ISALNUM         1600u
#define CSN_ORD_ISHEXDIGIT      1610u
#define CSN_ORD_ISGRAPH         1620u
#define CSN_ORD_ISCONTROL       1630u
#define CSN_ORD_ISWIDE          1640u
#define CSN_ORD_ISLEADUNIT      1650u
#define CSN_ORD_IDENTIFIEROF    1660u
#define CSN_ORD_FALLBACKCOUNT   1670u
#define CSN_ORD_FALLBACKOF      1680u
#define CSN_ORD_CONVERTBUFFER   1690u
#define CSN_ORD_DATAFILENAME    1700u
#define CSN_ORD_LOADDATAFILES   1710u

/* Unless an entry says otherwise: `conv` is a converter handle and the
 * texts are in its encoding; a null pointer or a bad handle gives 4 and
 * nothing written; an out argument is written only when the entry returns
 * 0, 1 or 3; out arguments are written at their own width (16 bits for
 * the comparisons), never wider; a "length" of 0xFFFFFFFF means "up to the
 * terminator". A status of 3 from a measuring or searching entry says the
 * text held invalid sequences, each taken as the one character U+FFFD. */
#define CSN_TERMINATED 0xFFFFFFFFu
#define CSN_NOT_FOUND  0xFFFFFFFFu

/* -- converters ---------------------------------------------------------- */

/* 2: makes a converter and writes its handle. country: address of a 32-bit
 * country code (a telephone code: 1, 81, ...) or of CSN_WILDCARD; language:
 * address of a terminated text or of "**". 4 for an unknown identifier,
 * 6 when every record is in use; the handle is written only on 0. */
typedef uint32_t (CSNAPI *CsnCreateProc)(void **handle, const void *country,
                                         const void *language, uint32_t identifier);
/* 3: destroys a converter; 4 when it is not one. */
typedef uint32_t (CSNAPI *CsnDestroyProc)(void *conv);
/* 1660: mode 1 (the only one): *identifier := the identifier of the code
 * page *codePage (above). 4 for a code page the system does not know or
 * another mode. */
typedef uint32_t (CSNAPI *CsnIdentifierOfProc)(uint32_t *identifier,
                                               const uint32_t *codePage, uint32_t mode);
/* 1030: *version := CSN_VERSION. */
typedef uint32_t (CSNAPI *CsnVersionProc)(uint32_t *version);
/* 1035, 1040, 1050: the converter's identifier, platform code page, most
 * bytes a character. */
typedef uint32_t (CSNAPI *CsnQueryProc)(void *conv, uint32_t *out);

/* -- conversions --------------------------------------------------------- */

/* 1120: converts the source (in the source converter's encoding) into the
 * destination (the target's), always terminated. mode 2: the source ends at
 * its terminator, or after `length` units if that comes first (length may
 * be 0xFFFFFFFF); mode 0: the source is exactly `length` units, zero units
 * included (0xFFFFFFFF: up to the terminator). Other modes: 4. Invalid
 * sequences and unmappable characters are replaced (statuses 3 and 1).
 * There is no capacity: the destination must hold 3 bytes per UTF-16 unit
 * of the source plus the target's terminator, and nothing is written past
 * that; a whole-text target whose text would be longer is cut after the
 * last whole character that fits, with status 2. Nothing is written after
 * the terminator. Target and source may be the same converter. */
typedef uint32_t (CSNAPI *CsnConvertProc)(void *target, void *source, void *destination,
                                          const void *text, uint32_t length, uint32_t mode);

/* 1690: converts *sourceLength bytes (0xFFFFFFFF: up to the terminator,
 * which is not converted) into at most `capacity` bytes, with no
 * terminator added. Never writes past the capacity, nor anything after the
 * `written` bytes it reports; ends on a whole character. When the room
 * runs out it stops before the first character whose conversion does not
 * fit: status 2 (also when characters were replaced before). An incomplete
 * last character (a lead byte, a UTF-8 sequence or a surrogate pair cut by
 * the length, an odd byte of UTF-16) is left unread with
 * CSN_CONVERT_KEEP_TAIL, and status 0 if nothing else happened; otherwise
 * it is an invalid sequence. Without REPLACE_INVALID it stops before the
 * first invalid sequence (status 3, nothing replaced there); without
 * REPLACE_UNMAPPABLE before the first character the target lacks (status
 * 1). sourceLength and options are read, never written; `state` is
 * reserved (a 32-bit word preset 0, or null) and neither read nor written;
 * the result record is written unless the status is 4. The destination
 * may be null only with capacity 0. A whole-text source converts all or
 * nothing. */
typedef uint32_t (CSNAPI *CsnConvertBufferProc)(void *target, void *source,
                                                void *destination, uint32_t capacity,
                                                const void *text, const uint32_t *sourceLength,
                                                const CsnConvertOptions *options,
                                                uint32_t *state, CsnConvertResult *result);

/* -- copying ------------------------------------------------------------- */

/* 1080: copies the terminated text with its terminator. The bytes are
 * copied as they are (a copy is not a conversion). */
typedef uint32_t (CSNAPI *CsnCopyProc)(void *conv, void *destination, const void *text);
/* 1090: copies at most `length` units, up to and including the
 * terminator, and never a part of a character; adds a terminator unless
 * it copied one. The destination holds at most length units plus one. */
typedef uint32_t (CSNAPI *CsnCopyNProc)(void *conv, void *destination, const void *text,
                                        uint32_t length);
/* 1060: appends text 2 to the terminated text 1 (with the terminator).
 * The texts must not overlap. */
typedef uint32_t (CSNAPI *CsnAppendProc)(void *conv, void *text1, const void *text2);
/* 1070: appends at most `count` characters of text 2, then a terminator. */
typedef uint32_t (CSNAPI *CsnAppendNProc)(void *conv, void *text1, const void *text2,
                                          uint32_t count);

/* -- measuring ----------------------------------------------------------- */

/* 1480: *out := the text's UTF-16 length (above): what bounds every
 * conversion of it. 1490: *out := its size in bytes with the terminator.
 * 1100: *out := its number of characters. 1250: *out := its display width
 * in columns: 2 for a wide character (1640), 1 for any other. */
typedef uint32_t (CSNAPI *CsnMeasureProc)(void *conv, const void *text, uint32_t *out);
/* 1150: *out := byte offset of the first invalid sequence (status 3), or
 * CSN_NOT_FOUND (status 0). */
typedef CsnMeasureProc CsnValidateProc;

/* -- comparing ----------------------------------------------------------- */

/* 1440: compares by code point (an invalid sequence as U+FFFD); *out :=
 * -1, 0 or 1 (text 1 below, equal, above). length: compare at most that
 * many units of each text (whole characters), or 0xFFFFFFFF. */
typedef uint32_t (CSNAPI *CsnCompareProc)(void *conv, const void *text1, const void *text2,
                                          uint32_t length, int16_t *out);
/* 1471: linguistic comparison in the converter's locale (CompareStringW);
 * *out := -1, 0 or 1. Option bits: */
#define CSN_COMPARE_IGNORE_CASE     0x01u /* NORM_IGNORECASE */
#define CSN_COMPARE_IGNORE_WIDTH    0x02u /* NORM_IGNOREWIDTH */
#define CSN_COMPARE_IGNORE_KANATYPE 0x04u /* NORM_IGNOREKANATYPE */
#define CSN_COMPARE_IGNORE_ACCENTS  0x08u /* NORM_IGNORENONSPACE */
#define CSN_COMPARE_IGNORE_SYMBOLS  0x10u /* NORM_IGNORESYMBOLS */
typedef uint32_t (CSNAPI *CsnCompareLocaleProc)(void *conv, const void *text1,
                                                const void *text2, uint32_t options,
                                                uint32_t length, int16_t *out);

/* -- mapping ------------------------------------------------------------- */

/* 1170: maps the terminated source into the destination (the same text
 * for in-place mapping; else it must hold the source's size): */
#define CSN_MAP_UPPER     0x01u
#define CSN_MAP_LOWER     0x02u
#define CSN_MAP_HIRAGANA  0x04u /* katakana to hiragana */
#define CSN_MAP_KATAKANA  0x08u /* hiragana to katakana */
/* One of upper/lower, one of the kana modes, or one of each; anything else
 * is 4. The platform's mapping (LCMapStringW, the converter's locale) of
 * each character is written when the target encodes it exactly in the same
 * number of bytes; otherwise the character stays as it was. Invalid
 * sequences stay (status 3). The size never changes. A whole-text
 * encoding is mapped as a whole, and kept as it was when the mapped text
 * would take another number of bytes. */
typedef uint32_t (CSNAPI *CsnMapProc)(void *conv, void *destination, const void *text,
                                      uint32_t mode);
/* 1160: maps in place at most `length` units of the text (whole
 * characters, up to the terminator). */
typedef uint32_t (CSNAPI *CsnMapNProc)(void *conv, void *text, uint32_t length, uint32_t mode);

/* -- numbers ------------------------------------------------------------- */

/* 1260: reads a decimal number after optional white space: a sign, digits,
 * a decimal separator ("." or the locale's) and digits, an exponent
 * (e or E, a sign, digits); ASCII digits, at least one before the
 * exponent. *out := its value (infinite when out of range); *end (when end
 * is not null) := the position after it. Status 3 and *end := text when
 * there is no number. */
typedef uint32_t (CSNAPI *CsnToDoubleProc)(void *conv, const void *text, double *out,
                                           const void **end);
/* 1240: a decimal integer after optional white space, with an optional
 * sign; *out := its value, held at INT32_MIN..INT32_MAX when beyond.
 * Status 3 when there is none. 1265 the same, 64 bits (*out is int64_t). */
typedef uint32_t (CSNAPI *CsnToIntProc)(void *conv, const void *text, int32_t *out);
typedef uint32_t (CSNAPI *CsnToInt64Proc)(void *conv, const void *text, int64_t *out);

/* -- searching ----------------------------------------------------------- */

/* 1330: *out := byte offset of the first character equal to code point
 * `c` (0 finds the terminator), or CSN_NOT_FOUND; 4 for a code point above
 * U+10FFFF or a surrogate. */
typedef uint32_t (CSNAPI *CsnFindCharProc)(void *conv, const void *text, uint32_t c,
                                           uint32_t *out);
/* 1340: *out := byte offset of the first occurrence of `pattern` (same
 * encoding) that begins and ends on character boundaries, or
 * CSN_NOT_FOUND; an empty pattern is found at 0. */
typedef uint32_t (CSNAPI *CsnFindTextProc)(void *conv, const void *text, const void *pattern,
                                           uint32_t *out);
/* 1500: *out := number of characters from position 1 up to position 2
 * (characters that begin before it; the count stops at the terminator).
 * 4 when position 2 lies before position 1. */
typedef uint32_t (CSNAPI *CsnCountCharsProc)(void *conv, const void *position1,
                                             const void *position2, uint32_t *out);

/* -- moving -------------------------------------------------------------- */

/* Each moves *position, a character boundary of a terminated text, and
 * returns 0. Never past the terminator nor before `start`.
 *   1360 one character forward (stays at the terminator)
 *   1370 past white space (1550)
 *   1390 past the word characters here (letters, digits (1600) and "_")
 *   1400 to the terminator */
typedef uint32_t (CSNAPI *CsnMoveProc)(void *conv, const void **position);
/* Moves with an extra argument:
 *   1290 forward `extra` characters
 *   1300 back one character; extra: the text's start (stays there)
 *   1350 past the characters that occur in the terminated text `extra`
 *   1380 to the first character equal to code point `extra`, else the terminator
 *   1410 to the first character that occurs in `extra`, else the terminator
 *   1420 back to the start of the word (1390) it is in or after; extra: the
 *        text's start
 * Backward moves in double-byte text find the boundary from the run of
 * lead-byte values before the position, back to `start` at most. */
typedef uint32_t (CSNAPI *CsnMoveExtraProc)(void *conv, const void **position, uintptr_t extra);

/* -- classifying --------------------------------------------------------- */

/* 1510-1650: CSN_YES when the character at the position is (GetStringTypeW
 * CT_CTYPE1 unless said otherwise):
 *   1510 printable: not a control character, not the terminator
 *   1520 a letter (C1_ALPHA)         1530 a digit (C1_DIGIT)
 *   1550 white space (C1_SPACE)      1570 upper case (C1_UPPER)
 *   1580 lower case (C1_LOWER)       1590 punctuation (C1_PUNCT)
 *   1600 a letter or digit           1610 0-9, a-f or A-F only
 *   1620 printable and not white space
 *   1630 a control character (C1_CNTRL)
 *   1640 wide: CJK ideographs, kana, Hangul, full-width forms (CT_CTYPE3,
 *        not half-width forms)
 *   1650 the position starts a character of more than one unit
 * else 0 (4 for a bad argument); an invalid sequence is none of them.
 * Beyond the BMP, where the platform has no types, the CJK ideographs of
 * planes 2 and 3 are letters (and wide), everything else is printable. */
typedef uint32_t (CSNAPI *CsnClassifyProc)(void *conv, const void *position);
/* 1255: the byte length of the character at the position, 0 at the
 * terminator (and for a bad argument); *codePoint (when not null) := its
 * code point, U+FFFD for an invalid sequence. `reserved` is ignored. */
typedef uint32_t (CSNAPI *CsnCharAtProc)(void *conv, const void *position,
                                         uint32_t *codePoint, uint32_t reserved);

/* -- the data file ------------------------------------------------------- */

/* 1700: writes CSN_DATA_FILE_NAME into the buffer (CSN_DATA_NAME_MAX). */
typedef uint32_t (CSNAPI *CsnDataFileNameProc)(char *buffer);
/* 1710: reads the `count` files in order into a new fallback table (a later
 * file's line wins), which replaces the loaded one; files that cannot be
 * opened are skipped. 0 when one was read at least; 4 when none could be
 * (the loaded table stays); count 0 empties the table. */
typedef uint32_t (CSNAPI *CsnLoadDataFilesProc)(const CsnDataFile *files, uint32_t count);
/* 1670: *count := the number of fallbacks loaded. */
typedef uint32_t (CSNAPI *CsnFallbackCountProc)(uint32_t *count);
/* 1680: writes the fallback of code point c (4 bytes: up to 3 characters
 * and a zero), the empty text when it has none. */
typedef uint32_t (CSNAPI *CsnFallbackOfProc)(uint32_t c, char *buffer);

#endif /* ZVSCSN10_H */
