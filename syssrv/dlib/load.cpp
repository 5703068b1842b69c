// Loading: the replaceable loader when one is installed, else the built-in
// one, which knows static libraries and the system loader. Every failure
// becomes exception 1 unless NoRaise is given.
#include "dlib/dlib.h"

#include "framework/platform.h"

#include <windows.h>

namespace dlib {

namespace {

constexpr DWORD kModuleNotFound = 126;   // ERROR_MOD_NOT_FOUND
constexpr DWORD kLibraryNotFound = 1157; // ERROR_DLL_NOT_FOUND
constexpr DWORD kAlteredSearchPath = 8;  // LOAD_WITH_ALTERED_SEARCH_PATH

// The system module of the file, or null. A module value below 32 counts
// as a failure, as it always has.
HMODULE LoadSystemModule(const char *name) {
    HMODULE module = LoadLibraryA(name);
    if (module == nullptr) {
        const DWORD error = GetLastError();
        if (error == kModuleNotFound || error == kLibraryNotFound)
            module = LoadLibraryExA(name, nullptr, kAlteredSearchPath);
    }
    if (reinterpret_cast<uintptr_t>(module) < kLowestModule) return nullptr;
    return module;
}

// The library's handle, or 0. Static libraries, LookupLib, EnterLib and the
// ordinal-1 lookup go through the instance's own slots.
uint32_t LoadWithoutErrorBoxes(DlibService *d, const char *name, void **entry, uint16_t flags) {
    uint32_t module = 0;
    uint32_t kind = LIB_KIND_SYSTEM;
    uint32_t existing = 0;
    HMODULE loaded = nullptr;  // a system reference of our own to keep or give back

    StaticLibRec *record = nullptr;
    if (d->staticLibs != nullptr && name != nullptr && name[0] == '%')
        record = FindStaticLib(d, name);
    if (record != nullptr) {
        module = reinterpret_cast<uint32_t>(record->resolver);
        kind = LIB_KIND_STATIC;
        existing = d->slots->LookupLib(d, module, LIB_KIND_STATIC, nullptr);
    } else if (name != nullptr) {
        HMODULE system = LoadSystemModule(name);
        if (system != nullptr) {
            module = reinterpret_cast<uint32_t>(system);
            existing = d->slots->LookupLib(d, module, LIB_KIND_SYSTEM, nullptr);
            // One entry holds one system reference, however often it is loaded.
            if (existing != 0)
                FreeLibrary(system);
            else
                loaded = system;
        }
    }
    if (module == 0 && existing == 0) return 0;

    const uint32_t handle =
        d->slots->EnterLib(d, existing, module, kind, kBuiltInEnterValue, flags);
    if (handle == 0) {
        // No entry for it (the table is full): the module is not kept.
        if (loaded != nullptr) FreeLibrary(loaded);
        return 0;
    }
    if (entry != nullptr) *entry = d->slots->GetProcEx(d, handle, nullptr, 1, NoRaise);
    return handle;
}

// The built-in loader: no system error box may come up while it works, and
// the caller's error mode is back on every way out.
uint32_t BuiltInLoad(DlibService *d, const char *name, void **entry, uint16_t flags) {
    framework::ErrorModeScope errorMode;
    return LoadWithoutErrorBoxes(d, name, entry, flags);
}

}  // namespace

uint32_t LoadLibEx(DlibService *d, const char *name, void *loaderData, void **entry,
                   uint16_t builtInOnly, uint16_t flags) {
    if (entry != nullptr) *entry = nullptr;
    const uint32_t handle = builtInOnly == 0 && d->loadProc != nullptr
                                ? d->loadProc(name, loaderData, entry, d, flags)
                                : BuiltInLoad(d, name, entry, flags);
    if (handle == 0) RaiseUnlessNoRaise(flags);
    return handle;
}

}  // namespace dlib
