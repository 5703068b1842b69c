// The library manager: its own handles over the system loader, one table
// entry per library, static libraries inside already loaded modules, and
// three replaceable procedures through which other kinds of library are
// loaded, searched and freed.
//
// Map of the structures:
//   DlibService   40 bytes from AllocServiceObject. Owns the library table
//                 and the static-library records, both blocks of the
//                 internal heap of its memory service.
//   LibEntry      (public header) one library: module, kind, reference
//                 count, the handle given out for it.
//   StaticLibRec  one defined static library: resolver, next, the name.
//
// Invariants:
//   - an entry is free exactly when its reference count is 0, and then all
//     four fields are 0;
//   - an entry in use holds handle (generation << 16) | (index + 1);
//   - no free entry lies below searchStart;
//   - capacity is a multiple of kTableGrowth and capacity * 16 fits in 16
//     bits (at most kMaxEntries).
//
// Exception 1 long-jumps over every frame between ORVSAMException and the
// caller's setjmp. Nothing here keeps an object with a destructor alive
// across a call that can raise: the code is plain C-style code.
#pragma once

#include "framework/service.h"

#include <cstddef>
#include <cstdint>

static_assert(offsetof(LibEntry, kind) == 4);
static_assert(offsetof(LibEntry, referenceCount) == 8);
static_assert(offsetof(LibEntry, handle) == 12);

namespace dlib {

constexpr uint32_t kVersion = 0x30000;
constexpr uint16_t kTableGrowth = 8;
// The table's byte size is a 16-bit number: 4,088 entries of 16 bytes.
constexpr uint32_t kMaxTableBytes = 0xFFFF;
constexpr uint16_t kMaxEntries =
    (kMaxTableBytes / sizeof(LibEntry)) / kTableGrowth * kTableGrowth;
static_assert(kMaxEntries == 4088);
// Handle bits that no valid index + 1 has (the table is never that long).
constexpr uint32_t kInvalidIndexBits = 0x7000;
constexpr uint16_t kAssetTypeMask = LIB_ASSET_TYPE;
// A module value below this counts as a failed system load.
constexpr uintptr_t kLowestModule = 32;
// The ignored value the built-in loader gives EnterLib.
constexpr uint32_t kBuiltInEnterValue = 1;

struct StaticLibRec {
    StaticLibResolver resolver;
    StaticLibRec *next;
    char name[1];  // the name with its NUL, as long as the block allows
};
static_assert(offsetof(StaticLibRec, name) == 8);

struct DlibService {
    const DlibServiceSlots *slots;
    void *mem;                 // allocates everything (one reference)
    uint32_t referenceCount;
    LibEntry *table;           // null until the first entry is made
    uint16_t capacity;         // entries in the table
    uint16_t searchStart;      // lowest index that may be free
    uint16_t generation;       // advanced for every new handle, wraps
    StaticLibRec *staticLibs;  // newest first
    LoadLibProc loadProc;
    FreeLibProc freeProc;
    GetProcProc getProcProc;
};
static_assert(sizeof(DlibService) == 40);
static_assert(offsetof(DlibService, table) == 12);
static_assert(offsetof(DlibService, capacity) == 16);
static_assert(offsetof(DlibService, searchStart) == 18);
static_assert(offsetof(DlibService, generation) == 20);
static_assert(offsetof(DlibService, staticLibs) == 24);
static_assert(offsetof(DlibService, loadProc) == 28);
static_assert(offsetof(DlibService, getProcProc) == 36);

inline const MemServiceSlots *MemOf(const DlibService *d) {
    return framework::SlotsOf<MemServiceSlots>(d->mem);
}

// Exception 1 on the default assertion service, unless NoRaise is set.
// Does not return when a handler frame is current.
inline void RaiseUnlessNoRaise(uint16_t flags) {
    if (!(flags & NoRaise)) ORVSAMException(nullptr, ORV_EXCEPTION_LOOKUP);
}

// ---- table.cpp: entries and handles -----------------------------------------

// The entry a valid handle names, or null.
LibEntry *EntryOfHandle(DlibService *d, uint32_t handle);
uint32_t LookupLib(DlibService *d, uint32_t module, int32_t kind, LibMatchProc match);
uint32_t EnterLib(DlibService *d, uint32_t existing, uint32_t module, uint32_t kind,
                  uint16_t flags);
// Zeroes the entry and lets the search start fall back to it.
void FreeEntry(DlibService *d, uint16_t index);

// ---- free.cpp: giving libraries back ------------------------------------------

void FreeLib(DlibService *d, uint32_t handle);
// At destruction: every entry in use, custom kinds first, then the table.
void FreeAllLibraries(DlibService *d);

// ---- load.cpp: the built-in loader ----------------------------------------------

uint32_t LoadLibEx(DlibService *d, const char *name, void *loaderData, void **entry,
                   uint16_t builtInOnly, uint16_t flags);

// ---- getproc.cpp: procedures by name, ordinal and "#N" ------------------------------

void *GetProcEx(DlibService *d, uint32_t handle, const char *name, uint16_t ordinal,
                uint16_t flags);

// ---- static_libs.cpp: static-library records ----------------------------------------

// The record of the name, compared without regard to case, or null.
StaticLibRec *FindStaticLib(DlibService *d, const char *name);
void DefineStaticLib(DlibService *d, const char *name, StaticLibResolver resolver);
void FreeAllStaticLibs(DlibService *d);

}  // namespace dlib
