// The character services: an outside converter library bound by export
// ordinals, locale states holding one converter per character set, and the
// instances whose 66 slots forward to the converter of their current set.
//
// Map of the structures:
//   ConverterEntries  the 56 entry points, in the order they are resolved
//                     (the 54 required ones, then the optional 1710, 1700).
//   ConverterBinding  process-wide (binding.cpp): the library handle the
//                     "DLIB" service gave, the load count, the entries. Each
//                     unit of the count holds one library reference and one
//                     "DLIB" reference; at 0 the handle is cleared.
//   LocaleState       148 bytes from the creating memory service's internal
//                     heap; shared by an instance and its clones. Each live
//                     state holds one unit of the binding's load count and
//                     the two default strings from the default memory
//                     service.
//   ClsInstance       28 bytes from AllocServiceObject; one reference on its
//                     memory service; uses exactly one locale state.
//
// Invariants:
//   - a pair with a converter handle holds the identifier it was made
//     with; an unassigned pair is {CLS_CONV_NONE, null};
//   - a locale state's reference count is the number of instances on it;
//   - the converter records made for a state carry its default strings.
#pragma once

#include "framework/service.h"

#include <cstddef>
#include <cstdint>

namespace cls {

constexpr uint32_t kVersion = 0x30001;
constexpr uint32_t kFirstCharSet = 1;
constexpr uint32_t kBuiltOption = 1;
constexpr uint32_t kOptionLimit = 256;
constexpr uint32_t kRefused = 0xFFFFFFFF;
constexpr uint32_t kWholeText = 0xFFFFFFFF;  // a length meaning "to the terminator"
// The status of a bad argument, the converter's own answer to one.
constexpr uint32_t kBadArgument = 4;
// Paths, the data file's name from entry 1700 and the TLB path.
constexpr size_t kPathBuffer = 260;

// ---- the converter's entry points -------------------------------------------

// Every entry takes 32-bit arguments and answers a 32-bit value.
using Conv = void *;
using Text = const void *;
using CreateEntry = uint32_t(ORVAPI *)(Conv *handle, const void *country, const void *language,
                                       uint32_t identifier);
using DestroyEntry = uint32_t(ORVAPI *)(Conv conv);
using IdentifierEntry = uint32_t(ORVAPI *)(uint32_t *identifier, const uint32_t *codePage,
                                           uint32_t one);
using DataFileNameEntry = uint32_t(ORVAPI *)(char *name);
struct DataFileRecord {
    const char *path;
    uint32_t zero;
};
using DataFileEntry = uint32_t(ORVAPI *)(const DataFileRecord *record, uint32_t one);
using CopyEntry = uint32_t(ORVAPI *)(Conv conv, void *destination, Text source);
using CopyNEntry = uint32_t(ORVAPI *)(Conv conv, void *destination, Text source, uint32_t length);
using ConvertEntry = uint32_t(ORVAPI *)(Conv target, Conv source, void *destination, Text text,
                                        uint32_t length, uint32_t mode);
using ConvertBufEntry = uint32_t(ORVAPI *)(Conv target, Conv source, void *destination,
                                           uint32_t capacity, Text text, uint32_t *sourceLength,
                                           const uint32_t *options, uint32_t *zero,
                                           void *result);
using MeasureEntry = uint32_t(ORVAPI *)(Conv conv, Text text, uint32_t *out);
using CompareEntry = uint32_t(ORVAPI *)(Conv conv, Text text1, Text text2, uint32_t length,
                                        int16_t *out);
using CompareOptEntry = uint32_t(ORVAPI *)(Conv conv, Text text1, Text text2, uint32_t options,
                                           uint32_t length, int16_t *out);
using MapEntry = uint32_t(ORVAPI *)(Conv conv, void *text, void *same, uint32_t mode);
using AppendEntry = uint32_t(ORVAPI *)(Conv conv, void *text1, Text text2);
using AppendNEntry = uint32_t(ORVAPI *)(Conv conv, void *text1, Text text2, uint32_t count);
using DoubleEntry = uint32_t(ORVAPI *)(Conv conv, Text text, double *out, uint32_t argument);
using QueryEntry = uint32_t(ORVAPI *)(Conv conv, uint32_t argument1, uint32_t argument2,
                                      uint32_t *out);
using MoveEntry = uint32_t(ORVAPI *)(Conv conv, Text *position);
using MoveByEntry = uint32_t(ORVAPI *)(Conv conv, Text *position, uint32_t argument);
using ClassifyEntry = uint32_t(ORVAPI *)(Conv conv, Text position);
using CallEntry = uint32_t(ORVAPI *)(Conv conv, uint32_t argument1, uint32_t argument2,
                                     uint32_t argument3);
using UnusedEntry = void *;

// In resolving order; the comment is the ordinal.
struct ConverterEntries {
    CreateEntry create;                 // 2
    DestroyEntry destroy;               // 3
    UnusedEntry e1030, e1040, e1035, e1050;
    IdentifierEntry identifierOf;       // 1660
    AppendEntry append;                 // 1060
    AppendNEntry appendN;               // 1070
    CopyEntry copy;                     // 1080
    CopyNEntry copyN;                   // 1090
    UnusedEntry e1100;
    ConvertEntry convert;               // 1120
    UnusedEntry e1150, e1160;
    MapEntry map;                       // 1170
    MeasureEntry query1240, query1250;  // 1240, 1250
    CallEntry call1255;                 // 1255
    DoubleEntry strToDouble;            // 1260
    UnusedEntry e1265, e1670, e1680;
    ConvertBufEntry convertBuf;         // 1690
    MoveByEntry move1290, move1300;     // 1290, 1300
    QueryEntry query1330, query1340;    // 1330, 1340
    MoveByEntry move1350;               // 1350
    MoveEntry move1360, move1370;       // 1360, 1370
    MoveByEntry move1380;               // 1380
    MoveEntry move1390, move1400;       // 1390, 1400
    MoveByEntry move1410, move1420;     // 1410, 1420
    CompareEntry compare;               // 1440
    CompareOptEntry compareOpt;         // 1471
    MeasureEntry length, size;          // 1480, 1490
    QueryEntry query1500;               // 1500
    UnusedEntry e1510;
    ClassifyEntry is1520, is1530, is1550, is1570, is1580, is1590, is1600, is1610;
    UnusedEntry e1620;
    ClassifyEntry is1630, is1640;       // 1630, 1640
    UnusedEntry e1650;
    DataFileEntry loadDataFile;         // 1710, optional
    DataFileNameEntry dataFileName;     // 1700, optional
};
constexpr size_t kRequiredEntries = 54;
constexpr size_t kEntryCount = 56;
static_assert(sizeof(ConverterEntries) == kEntryCount * sizeof(void *));
// The ordinals in the order of ConverterEntries.
extern const uint16_t kEntryOrdinals[kEntryCount];

struct ConverterBinding {
    char fileName[16];          // CLS_CONVERTER_FILE
    uint32_t library;           // the "DLIB" handle; 0 while nothing is bound
    uint32_t loadCount;
    ConverterEntries entries;   // kept but unused while nothing is bound
};

// The binding; its entries are valid while a locale state lives.
extern ConverterBinding binding;
inline const ConverterEntries &Entries() { return binding.entries; }

// ---- records --------------------------------------------------------------------

struct ConverterPair {
    uint32_t identifier;  // CLS_CONV_NONE while unassigned
    Conv handle;          // null while unassigned
};

struct LocaleState {
    int32_t referenceCount;
    uint32_t dbcsFlag;               // GetSystemMetrics(SM_DBCSENABLED)
    ConverterPair pairs[CLS_SET_COUNT];
    char *narrowDefault;             // 0x7F, 0x00
    uint16_t *wideDefault;           // 0x007F, 0x0000
    uint32_t convOption;             // 0 to 255
};
static_assert(sizeof(LocaleState) == 148);
static_assert(offsetof(LocaleState, pairs) == 8);
static_assert(offsetof(LocaleState, narrowDefault) == 136);
static_assert(offsetof(LocaleState, convOption) == 144);

struct ClsInstance {
    const ClsServiceSlots *slots;
    void *mem;             // one reference held
    uint32_t referenceCount;
    uint32_t charSet;      // the current character set
    uint32_t reserved;     // 0
    LocaleState *state;
    uint32_t lastStatus;   // the last recorded converter result
};
static_assert(sizeof(ClsInstance) == 28);
static_assert(offsetof(ClsInstance, charSet) == 12);
static_assert(offsetof(ClsInstance, state) == 20);
static_assert(offsetof(ClsInstance, lastStatus) == 24);

// The two fields of a converter record the service writes.
constexpr size_t kOptionByteOffset = 2;
constexpr size_t kDefaultStringOffset = 8;

inline ClsInstance *Self(void *self) { return static_cast<ClsInstance *>(self); }
inline const ClsServiceSlots *SlotsOf(void *self) { return Self(self)->slots; }

// The converter of a set; null for a number that names no pair.
inline Conv ConverterOf(const ClsInstance *c, uint32_t set) {
    return set < CLS_SET_COUNT ? c->state->pairs[set].handle : nullptr;
}
inline Conv CurrentConverter(const ClsInstance *c) { return ConverterOf(c, c->charSet); }
inline uint32_t Record(ClsInstance *c, uint32_t status) { return c->lastStatus = status; }

// Runs slot `partner` with `set` as the current set, then puts the set
// back: the operations with a set argument.
template <typename Fn, typename... Args>
uint32_t InSet(void *self, uint32_t set, Fn ClsServiceSlots::*partner, Args... args) {
    ClsInstance *c = Self(self);
    const uint32_t saved = c->charSet;
    c->charSet = set;
    const uint32_t result = (SlotsOf(self)->*partner)(self, args...);
    c->charSet = saved;
    return result;
}

// ---- binding.cpp ------------------------------------------------------------------

// True when the library is bound (one more unit of the load count).
bool LoadConverterLibrary();
// False when nothing was bound.
bool ReleaseConverterLibrary();
// The data file's name from entry 1700 when both data-file entries exist
// and it gives one; a whole path buffer, terminated within it.
bool DataFileName(const ConverterEntries &entries, char name[kPathBuffer]);

// ---- locale.cpp --------------------------------------------------------------------

bool InitLocaleState(LocaleState *state);
void FreeLocaleState(LocaleState *state);
// The address entry 2 takes for country and language when they are free.
extern const char kWildcard[4];
// The NT family clears the top bit of GetVersion's answer.
bool IsWindowsNT();
// The identifier entry 1660 gives for the code page of a keyboard layout's
// locale; the entry's status, *identifier written only on success.
uint32_t IdentifierOfLayout(uint32_t layout, uint32_t *identifier);

// ---- tlb_path.cpp ------------------------------------------------------------------

// The TLB path: empty, or a directory ending in a backslash.
const char *TlbPath();

// ---- service.cpp --------------------------------------------------------------------

void *CreateInstance(void *mem);
uint32_t ORVAPI AddRef(void *self);
uint32_t ORVAPI Release(void *self);
void *ORVAPI Clone(void *self);

// ---- slots.cpp: the slot table and the plain forwarding slots --------------------------

extern const ClsServiceSlots kSlots;

// ---- convert.cpp, options.cpp -------------------------------------------------------------

uint32_t ORVAPI ConvertFrom(void *self, const void *source, void *destination, uint32_t fromSet,
                            uint32_t toSet);
uint32_t ORVAPI Convert(void *self, const void *source, void *destination, uint32_t toSet);
uint32_t ORVAPI ConvertNFrom(void *self, const void *source, void *destination, uint32_t length,
                             uint32_t fromSet, uint32_t toSet);
uint32_t ORVAPI ConvertN(void *self, const void *source, void *destination, uint32_t length,
                         uint32_t toSet);
uint32_t ORVAPI ConvertedSize(void *self, const void *source, uint32_t toSet);
uint32_t ORVAPI ConvertBufFrom(void *self, const void *source, void *destination,
                               uint32_t sourceLength, uint32_t capacity, uint32_t fromSet,
                               uint32_t toSet);
uint32_t ORVAPI ConvertBuf(void *self, const void *source, void *destination,
                           uint32_t sourceLength, uint32_t capacity, uint32_t toSet);
uint32_t ORVAPI ConvertBuf2From(void *self, const void *source, void *destination,
                                uint32_t sourceLength, uint32_t capacity, uint32_t fromSet,
                                uint32_t toSet);
uint32_t ORVAPI ConvertBuf2(void *self, const void *source, void *destination,
                            uint32_t sourceLength, uint32_t capacity, uint32_t toSet);

// The set whose converter is the target of a conversion from `current`.
uint32_t TargetPair(uint32_t current, uint32_t target);

uint32_t ORVAPI SetKeyboardLayout(void *self, uint32_t layout);
uint32_t ORVAPI SetConvOption(void *self, uint32_t value);
uint32_t ORVAPI GetConvOption(void *self);

}  // namespace cls
