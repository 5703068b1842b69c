// Each entry has the procedure type its callers use to call it: a
// mismatch in arguments would unbalance a __stdcall caller's stack.
#include "entries.h"

#include <type_traits>

// The type compared is the exact pointer type of the entry's declaration in entries.h. is_same_v
// allows no conversion, so a const dropped from what one pointer parameter points to already stops
// the build, and #entry puts the entry's name in the message.
#define CSN_SAME_TYPE(entry, type) \
    static_assert(std::is_same_v<decltype(&entry), type>, #entry " is not a " #type)

CSN_SAME_TYPE(CsnCreate, CsnCreateProc);
CSN_SAME_TYPE(CsnDestroy, CsnDestroyProc);
CSN_SAME_TYPE(CsnVersion, CsnVersionProc);
// Entries that share a procedure type are not told apart here: swapping two of their ordinals in
// the .def file would still compile. A new parameter on one of them needs a type of its own for
// that entry.
CSN_SAME_TYPE(CsnIdentifier, CsnQueryProc);
CSN_SAME_TYPE(CsnCodePage, CsnQueryProc);
CSN_SAME_TYPE(CsnMaxCharSize, CsnQueryProc);
CSN_SAME_TYPE(CsnIdentifierOf, CsnIdentifierOfProc);
CSN_SAME_TYPE(CsnAppend, CsnAppendProc);
CSN_SAME_TYPE(CsnAppendN, CsnAppendNProc);
CSN_SAME_TYPE(CsnCopy, CsnCopyProc);
CSN_SAME_TYPE(CsnCopyN, CsnCopyNProc);
CSN_SAME_TYPE(CsnCharCount, CsnMeasureProc);
// CsnValidate and CsnCharCount are declared with the same parameters, so CsnValidateProc and
// CsnMeasureProc have to stay names for one function type.
CSN_SAME_TYPE(CsnValidate, CsnValidateProc);
CSN_SAME_TYPE(CsnWidth, CsnMeasureProc);
CSN_SAME_TYPE(CsnLength, CsnMeasureProc);
CSN_SAME_TYPE(CsnSize, CsnMeasureProc);
CSN_SAME_TYPE(CsnConvert, CsnConvertProc);
CSN_SAME_TYPE(CsnConvertBuffer, CsnConvertBufferProc);
CSN_SAME_TYPE(CsnMapN, CsnMapNProc);
CSN_SAME_TYPE(CsnMap, CsnMapProc);
CSN_SAME_TYPE(CsnToInt, CsnToIntProc);
CSN_SAME_TYPE(CsnToDouble, CsnToDoubleProc);
CSN_SAME_TYPE(CsnToInt64, CsnToInt64Proc);
// CsnMoveExtraProc has one argument more than CsnMoveProc, so an entry listed with the wrong one
// of the two fails to compile.
CSN_SAME_TYPE(CsnForward, CsnMoveExtraProc);
CSN_SAME_TYPE(CsnBack, CsnMoveExtraProc);
CSN_SAME_TYPE(CsnSkipSet, CsnMoveExtraProc);
CSN_SAME_TYPE(CsnNext, CsnMoveProc);
CSN_SAME_TYPE(CsnSkipSpace, CsnMoveProc);
CSN_SAME_TYPE(CsnToChar, CsnMoveExtraProc);
CSN_SAME_TYPE(CsnSkipWord, CsnMoveProc);
CSN_SAME_TYPE(CsnToEnd, CsnMoveProc);
CSN_SAME_TYPE(CsnToSet, CsnMoveExtraProc);
CSN_SAME_TYPE(CsnWordStart, CsnMoveExtraProc);
CSN_SAME_TYPE(CsnFindChar, CsnFindCharProc);
CSN_SAME_TYPE(CsnFindText, CsnFindTextProc);
CSN_SAME_TYPE(CsnCountChars, CsnCountCharsProc);
CSN_SAME_TYPE(CsnCompare, CsnCompareProc);
CSN_SAME_TYPE(CsnCompareLocale, CsnCompareLocaleProc);
CSN_SAME_TYPE(CsnIsPrint, CsnClassifyProc);
CSN_SAME_TYPE(CsnIsLetter, CsnClassifyProc);
CSN_SAME_TYPE(CsnIsDigit, CsnClassifyProc);
CSN_SAME_TYPE(CsnIsSpace, CsnClassifyProc);
CSN_SAME_TYPE(CsnIsUpper, CsnClassifyProc);
CSN_SAME_TYPE(CsnIsLower, CsnClassifyProc);
CSN_SAME_TYPE(CsnIsPunct, CsnClassifyProc);
CSN_SAME_TYPE(CsnIsAlnum, CsnClassifyProc);
CSN_SAME_TYPE(CsnIsHexDigit, CsnClassifyProc);
CSN_SAME_TYPE(CsnIsGraph, CsnClassifyProc);
CSN_SAME_TYPE(CsnIsControl, CsnClassifyProc);
CSN_SAME_TYPE(CsnIsWide, CsnClassifyProc);
CSN_SAME_TYPE(CsnIsLeadUnit, CsnClassifyProc);
CSN_SAME_TYPE(CsnCharAt, CsnCharAtProc);
CSN_SAME_TYPE(CsnFallbackCount, CsnFallbackCountProc);
CSN_SAME_TYPE(CsnFallbackOf, CsnFallbackOfProc);
CSN_SAME_TYPE(CsnDataFileName, CsnDataFileNameProc);
CSN_SAME_TYPE(CsnLoadDataFiles, CsnLoadDataFilesProc);
