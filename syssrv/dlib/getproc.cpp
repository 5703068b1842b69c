// Procedures of a library: by name, by ordinal, or by a name "#N" that
// stands for ordinal N; resolved as the entry's kind says.
#include "dlib/dlib.h"

#include <windows.h>

#include <cstdlib>

namespace dlib {

namespace {

void *Resolve(DlibService *d, const LibEntry &entry, const char *name, uint16_t ordinal) {
    if (entry.kind >= LIB_KIND_CUSTOM)
        return d->getProcProc != nullptr
                   ? d->getProcProc(entry.module, entry.kind, name, ordinal, d)
                   : nullptr;
    // An entry made through EnterLib with no module has nothing to ask,
    // and the system would take a null module for the program itself.
    if (entry.module == 0) return nullptr;
    if (entry.kind == LIB_KIND_STATIC)
        return reinterpret_cast<StaticLibResolver>(entry.module)(name, ordinal);
    // Ordinal 0 with no name is no procedure at all.
    if (name == nullptr && ordinal == 0) return nullptr;
    const char *which = name != nullptr ? name : MAKEINTRESOURCEA(ordinal);
    return reinterpret_cast<void *>(GetProcAddress(reinterpret_cast<HMODULE>(entry.module), which));
}

}  // namespace

void *GetProcEx(DlibService *d, uint32_t handle, const char *name, uint16_t ordinal,
                uint16_t flags) {
    const LibEntry *found = EntryOfHandle(d, handle);
    if (found == nullptr) {
        RaiseUnlessNoRaise(flags);
        return nullptr;
    }
    if (name != nullptr && name[0] == '#') {
        ordinal = static_cast<uint16_t>(std::atoi(name + 1));
        name = nullptr;
    }
    // A copy: the resolver may load or free and move the table.
    const LibEntry entry = *found;
    void *address = Resolve(d, entry, name, ordinal);
    if (address == nullptr) RaiseUnlessNoRaise(flags);
    return address;
}

}  // namespace dlib
