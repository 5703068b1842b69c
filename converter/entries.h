// Every entry of the library, as the .def file exports it by ordinal.
// entries.cpp checks each against its procedure type in zvscsn10.h.
#pragma once

#include "zvscsn10.h"

#include <cstdint>

extern "C" {
// records.cpp
uint32_t CSNAPI CsnCreate(void **handle, const void *country, const void *language,
                          uint32_t identifier);                                     // 2
// Takes the handle itself, where CsnCreate takes the address of a handle. A void ** converts
// silently to void *, so passing that address here would compile.
uint32_t CSNAPI CsnDestroy(void *conv);                                             // 3
uint32_t CSNAPI CsnVersion(uint32_t *version);                                      // 1030
// This and the next two entries have to keep identical parameters, because entries.cpp checks them
// against the single type CsnQueryProc.
uint32_t CSNAPI CsnIdentifier(void *conv, uint32_t *out);                           // 1035
uint32_t CSNAPI CsnCodePage(void *conv, uint32_t *out);                             // 1040
uint32_t CSNAPI CsnMaxCharSize(void *conv, uint32_t *out);                          // 1050
uint32_t CSNAPI CsnIdentifierOf(uint32_t *identifier, const uint32_t *codePage,
                                uint32_t mode);                                     // 1660
// copy.cpp
uint32_t CSNAPI CsnAppend(void *conv, void *text1, const void *text2);              // 1060
uint32_t CSNAPI CsnAppendN(void *conv, void *text1, const void *text2, uint32_t count);  // 1070
// No size of the destination is passed, so the entry cannot check it: the caller has to provide
// the room.
uint32_t CSNAPI CsnCopy(void *conv, void *destination, const void *text);           // 1080
uint32_t CSNAPI CsnCopyN(void *conv, void *destination, const void *text,
                         uint32_t length);                                          // 1090
// measure.cpp
uint32_t CSNAPI CsnCharCount(void *conv, const void *text, uint32_t *out);          // 1100
uint32_t CSNAPI CsnValidate(void *conv, const void *text, uint32_t *out);           // 1150
uint32_t CSNAPI CsnWidth(void *conv, const void *text, uint32_t *out);              // 1250
uint32_t CSNAPI CsnLength(void *conv, const void *text, uint32_t *out);             // 1480
uint32_t CSNAPI CsnSize(void *conv, const void *text, uint32_t *out);               // 1490
// convert.cpp
uint32_t CSNAPI CsnConvert(void *target, void *source, void *destination, const void *text,
                           uint32_t length, uint32_t mode);                         // 1120
// The target comes before the source, as in CsnConvert. Both are void *, so the compiler accepts
// them in the wrong order. Unlike CsnConvert, this entry is given the capacity of the destination,
// and it takes the source length by pointer.
uint32_t CSNAPI CsnConvertBuffer(void *target, void *source, void *destination,
                                 uint32_t capacity, const void *text,
                                 const uint32_t *sourceLength,
                                 const CsnConvertOptions *options, uint32_t *state,
                                 CsnConvertResult *result);                         // 1690
// map.cpp
uint32_t CSNAPI CsnMapN(void *conv, void *text, uint32_t length, uint32_t mode);    // 1160
// Reads from a const text and has a separate destination, where CsnMapN has one writable text for
// both.
uint32_t CSNAPI CsnMap(void *conv, void *destination, const void *text, uint32_t mode);  // 1170
// number.cpp
uint32_t CSNAPI CsnToInt(void *conv, const void *text, int32_t *out);               // 1240
uint32_t CSNAPI CsnToDouble(void *conv, const void *text, double *out,
                            const void **end);                                      // 1260
uint32_t CSNAPI CsnToInt64(void *conv, const void *text, int64_t *out);             // 1265
// move.cpp
uint32_t CSNAPI CsnForward(void *conv, const void **position, uintptr_t count);     // 1290
// The last argument is a uintptr_t in each entry checked as CsnMoveExtraProc. It is wide enough
// for an address as well as a number, which lets one procedure type serve a count, a code point or
// a start. A uint32_t here would break the check in a 64-bit build.
uint32_t CSNAPI CsnBack(void *conv, const void **position, uintptr_t start);        // 1300
uint32_t CSNAPI CsnSkipSet(void *conv, const void **position, uintptr_t set);       // 1350
uint32_t CSNAPI CsnNext(void *conv, const void **position);                         // 1360
uint32_t CSNAPI CsnSkipSpace(void *conv, const void **position);                    // 1370
uint32_t CSNAPI CsnToChar(void *conv, const void **position, uintptr_t codePoint);  // 1380
uint32_t CSNAPI CsnSkipWord(void *conv, const void **position);                     // 1390
uint32_t CSNAPI CsnToEnd(void *conv, const void **position);                        // 1400
uint32_t CSNAPI CsnToSet(void *conv, const void **position, uintptr_t set);         // 1410
uint32_t CSNAPI CsnWordStart(void *conv, const void **position, uintptr_t start);   // 1420
// search.cpp
uint32_t CSNAPI CsnFindChar(void *conv, const void *text, uint32_t c, uint32_t *out);    // 1330
uint32_t CSNAPI CsnFindText(void *conv, const void *text, const void *pattern,
                            uint32_t *out);                                         // 1340
uint32_t CSNAPI CsnCountChars(void *conv, const void *position1, const void *position2,
                              uint32_t *out);                                       // 1500
// compare.cpp
uint32_t CSNAPI CsnCompare(void *conv, const void *text1, const void *text2, uint32_t length,
                           int16_t *out);                                           // 1440
// The options stand before the length, and both are uint32_t, so swapped arguments compile. The
// result is 16 bits wide, so out must not point to a wider variable whose upper half the caller
// left unset.
uint32_t CSNAPI CsnCompareLocale(void *conv, const void *text1, const void *text2,
                                 uint32_t options, uint32_t length, int16_t *out);  // 1471
// classify.cpp
uint32_t CSNAPI CsnIsPrint(void *conv, const void *position);                       // 1510
// The classify entries have no out parameter, so the return value is the only part of the
// signature that can carry an answer.
uint32_t CSNAPI CsnIsLetter(void *conv, const void *position);                      // 1520
uint32_t CSNAPI CsnIsDigit(void *conv, const void *position);                       // 1530
uint32_t CSNAPI CsnIsSpace(void *conv, const void *position);                       // 1550
uint32_t CSNAPI CsnIsUpper(void *conv, const void *position);                       // 1570
uint32_t CSNAPI CsnIsLower(void *conv, const void *position);                       // 1580
uint32_t CSNAPI CsnIsPunct(void *conv, const void *position);                       // 1590
uint32_t CSNAPI CsnIsAlnum(void *conv, const void *position);                       // 1600
uint32_t CSNAPI CsnIsHexDigit(void *conv, const void *position);                    // 1610
uint32_t CSNAPI CsnIsGraph(void *conv, const void *position);                       // 1620
uint32_t CSNAPI CsnIsControl(void *conv, const void *position);                     // 1630
uint32_t CSNAPI CsnIsWide(void *conv, const void *position);                        // 1640
uint32_t CSNAPI CsnIsLeadUnit(void *conv, const void *position);                    // 1650
// The reserved argument belongs to the call even if a caller has no use for it: dropping it would
// change how many bytes a __stdcall entry removes from the stack.
uint32_t CSNAPI CsnCharAt(void *conv, const void *position, uint32_t *codePoint,
                          uint32_t reserved);                                       // 1255
// fallback.cpp
uint32_t CSNAPI CsnFallbackCount(uint32_t *count);                                  // 1670
// The buffer needs room for four bytes: a text that is found is copied with its whole four-byte
// field, however short it is. With "EUR" loaded for U+20AC, the buffer gets E, U, R and a zero. A
// code point without a fallback gives an empty string and still CSN_OK, which is unambiguous
// because a loaded text has at least one character.
uint32_t CSNAPI CsnFallbackOf(uint32_t c, char *buffer);                            // 1680
// Copies the name with its closing zero. No size is passed; a buffer of CSN_DATA_NAME_MAX bytes is
// enough, which a static_assert in fallback.cpp guarantees.
uint32_t CSNAPI CsnDataFileName(char *buffer);                                      // 1700
// Builds a complete new table before the old one is freed, so a failed load leaves the earlier
// fallbacks in use. Files are read in order, and a later line for the same code point wins, across
// files too. A null path or an unreadable file is skipped; CSN_BAD_ARGUMENT comes back only when
// no file could be read or files is null. A count of 0 empties the table, whatever files is. The
// table belongs to the library and not to one converter, so a load affects the replacements of all
// of them.
uint32_t CSNAPI CsnLoadDataFiles(const CsnDataFile *files, uint32_t count);         // 1710
}
