// Giving libraries back: one handle at a time, and all of them when the
// instance is destroyed.
#include "dlib/dlib.h"

#include <windows.h>

namespace dlib {

namespace {

// What an entry of the kind needs when its library goes: the free
// procedure for a custom kind, the system loader for kind 0, nothing for
// the others.
void GiveBack(DlibService *d, uint32_t module, uint32_t kind) {
    if (kind >= LIB_KIND_CUSTOM) {
        if (d->freeProc != nullptr) d->freeProc(module, kind, d);
    } else if (kind == LIB_KIND_SYSTEM) {
        FreeLibrary(reinterpret_cast<HMODULE>(module));
    }
}

}  // namespace

void FreeLib(DlibService *d, uint32_t handle) {
    LibEntry *entry = EntryOfHandle(d, handle);
    if (entry == nullptr) return;  // made up or stale: ignored
    if (--entry->referenceCount != 0) return;
    const uint32_t module = entry->module;
    const uint32_t kind = entry->kind;
    // The entry is free before the library goes: a free procedure or a
    // library's detach code that comes back in finds the handle invalid
    // rather than reviving an entry whose library is gone.
    FreeEntry(d, static_cast<uint16_t>((handle & 0xFFFF) - 1));
    GiveBack(d, module, kind);
}

void FreeAllLibraries(DlibService *d) {
    if (d->table == nullptr) return;
    // Custom kinds first, whatever their counts: their free procedure may
    // still need the libraries of the built-in kinds. As in FreeLib, each
    // entry is freed before its library goes, so a procedure that frees
    // the handle itself cannot give the same library back twice.
    for (uint16_t i = 0; i < d->capacity; ++i) {
        const LibEntry entry = d->table[i];
        if (entry.referenceCount == 0 || entry.kind < LIB_KIND_CUSTOM) continue;
        FreeEntry(d, i);
        GiveBack(d, entry.module, entry.kind);
    }
    for (uint16_t i = 0; i < d->capacity; ++i) {
        const LibEntry entry = d->table[i];
        if (entry.referenceCount == 0) continue;
        FreeEntry(d, i);
        GiveBack(d, entry.module, entry.kind);
    }
    MemOf(d)->BlkFree(d->mem, d->table);
    d->table = nullptr;
    d->capacity = 0;
    d->searchStart = 0;
}

}  // namespace dlib
