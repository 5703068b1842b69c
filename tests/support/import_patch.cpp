/*
 * Redirects a loaded module's import by walking its in-memory import tables, collecting the
 * matching address slots and then overwriting them. The destructor writes the saved address back
 * through the same pointers, so the module must stay loaded for as long as the patch exists.
 */
#include "support/import_patch.h"

#include <windows.h>

#include <cstring>

namespace zvstest {

ImportPatch::ImportPatch(const char *dll, const char *function, void *replacement,
                         const char *module) {
    BYTE *base = reinterpret_cast<BYTE *>(GetModuleHandleA(module));
    // With no slots collected, ok() is false and the destructor has nothing to restore.
    if (base == nullptr) return;
    const IMAGE_DOS_HEADER *dos = reinterpret_cast<IMAGE_DOS_HEADER *>(base);
    const IMAGE_NT_HEADERS32 *nt = reinterpret_cast<IMAGE_NT_HEADERS32 *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return;
    for (const IMAGE_IMPORT_DESCRIPTOR *d =
             reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
         d->Name != 0; ++d) {
        if (_stricmp(reinterpret_cast<char *>(base + d->Name), dll) != 0) continue;
        // The loader overwrites the FirstThunk entries with addresses, so names come from
        // OriginalFirstThunk where present. Both tables run in step: the entry at one index names
        // the function whose address is at that index in the other.
        const DWORD lookup = d->OriginalFirstThunk != 0 ? d->OriginalFirstThunk : d->FirstThunk;
        const IMAGE_THUNK_DATA32 *names = reinterpret_cast<IMAGE_THUNK_DATA32 *>(base + lookup);
        IMAGE_THUNK_DATA32 *addresses = reinterpret_cast<IMAGE_THUNK_DATA32 *>(base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
            // An import by ordinal carries no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL32(names->u1.Ordinal)) continue;
            const IMAGE_IMPORT_BY_NAME *byName =
                reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char *>(byName->Name), function) != 0) continue;
            slots_.push_back(reinterpret_cast<void **>(&addresses->u1.Function));
        }
    }
    for (void **slot : slots_) {
        DWORD old;
        VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
        // Saved from the first slot only; the destructor writes this one value to every slot.
        if (original_ == nullptr) original_ = *slot;
        *slot = replacement;
        VirtualProtect(slot, sizeof *slot, old, &old);
    }
}

ImportPatch::~ImportPatch() {
    for (void **slot : slots_) {
        DWORD old;
        VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
        *slot = original_;
        VirtualProtect(slot, sizeof *slot, old, &old);
    }
}

}  // namespace zvstest
