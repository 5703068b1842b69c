// Linked into every test program: with ZVS_HEAP_PROFILE=fast in the
// environment (the fast-profile pass), every memory-manager instance the
// program makes reads "HeapProfile" = "fast" wherever the registry holds no
// such value, as if the pass's registry said so. The library's imports of
// the two registry calls are replaced for the whole process; every other
// key and value reaches the platform unchanged, and a HeapProfile value a
// test writes itself is what the library reads.
#include "support/import_patch.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr char kRoot[] = "Software\\Tarvik\\Components";
constexpr char kValue[] = "HeapProfile";
constexpr char kFast[] = "fast";

using OpenKey = LONG(WINAPI *)(HKEY, LPCSTR, DWORD, REGSAM, PHKEY);
using QueryValue = LONG(WINAPI *)(HKEY, LPCSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
OpenKey realOpen = nullptr;
QueryValue realQuery = nullptr;

bool IsComponentRoot(const char *name) {
    if (name == nullptr) return false;
    const size_t length = std::strlen(kRoot);
    if (_strnicmp(name, kRoot, length) != 0) return false;
    return name[length] == '\0' || (name[length] == '\\' && name[length + 1] == '\0');
}

// A prefix without the component root still lets the value be read.
LONG WINAPI OpenStandIn(HKEY key, LPCSTR name, DWORD options, REGSAM access, PHKEY result) {
    const LONG status = realOpen(key, name, options, access, result);
    if (status == ERROR_SUCCESS || key != HKEY_LOCAL_MACHINE || !IsComponentRoot(name))
        return status;
    return realOpen(key, "Software", options, access, result);
}

LONG WINAPI QueryStandIn(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD size) {
    const LONG status = realQuery(key, name, reserved, type, data, size);
    if (status != ERROR_FILE_NOT_FOUND || name == nullptr || _stricmp(name, kValue) != 0 ||
        data == nullptr || size == nullptr || *size < sizeof kFast)
        return status;
    std::memcpy(data, kFast, sizeof kFast);
    *size = sizeof kFast;
    if (type != nullptr) *type = REG_SZ;
    return ERROR_SUCCESS;
}

struct FastProfileDefault {
    FastProfileDefault() {
        const char *profile = std::getenv("ZVS_HEAP_PROFILE");
        if (profile == nullptr || _stricmp(profile, "fast") != 0) return;
        // Kept for the process's life: instances are made until its end.
        auto *open = new zvstest::ImportPatch("advapi32.dll", "RegOpenKeyExA",
                                              reinterpret_cast<void *>(OpenStandIn));
        realOpen = reinterpret_cast<OpenKey>(open->original());
        auto *query = new zvstest::ImportPatch("advapi32.dll", "RegQueryValueExA",
                                               reinterpret_cast<void *>(QueryStandIn));
        realQuery = reinterpret_cast<QueryValue>(query->original());
        if (!open->ok() || !query->ok()) std::abort();  // the pass would test nothing
    }
} fastProfileDefault;

}  // namespace
