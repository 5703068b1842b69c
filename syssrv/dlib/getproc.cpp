// Procedures of a library: by name, by ordinal, or by a name "#N" that
// stands for ordinal N; resolved as the entry's kind says.
#include "dlib/dlib.h"

#include <windows.h>

namespace dlib {

namespace {

constexpr uint32_t kHighestOrdinal = 0xFFFF;

// The ordinal a "#N" name stands for: N written in decimal digits only,
// from 1 to 65535. Anything else (no digits, a sign, a blank, a trailing
// character, 0, or a number past 65535) is no ordinal and gives false:
// cutting such a number to 16 bits would name some other procedure.
bool OrdinalOfNumberName(const char *digits, uint16_t *ordinal) {
    if (*digits == '\0') return false;
    uint32_t value = 0;
    for (const char *p = digits; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<uint32_t>(*p - '0');
        if (value > kHighestOrdinal) return false;
    }
    if (value == 0) return false;
    *ordinal = static_cast<uint16_t>(value);
    return true;
}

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
        // A "#N" that is no ordinal finds nothing, whatever the kind.
        if (!OrdinalOfNumberName(name + 1, &ordinal)) {
            RaiseUnlessNoRaise(flags);
            return nullptr;
        }
        name = nullptr;
    }
    // A copy: the resolver may load or free and move the table.
    const LibEntry entry = *found;
    void *address = Resolve(d, entry, name, ordinal);
    if (address == nullptr) RaiseUnlessNoRaise(flags);
    return address;
}

}  // namespace dlib
