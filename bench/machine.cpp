/*
 * Builds the one-line description of the machine and run from the registry, the system
 * information, ntdll and the caller's arguments. MachineLine calls the two helpers, and each of
 * them answers with a substitute text when its source is absent, so the line is produced either
 * way.
 */
#include "machine.h"

#include <windows.h>

#include <cstdio>

namespace zvsbench {

namespace {

// The processor's own name as the system describes it (Wine takes it from
// the host's), without the blanks some processors pad it with.
std::string ProcessorName() {
    char name[128] = {};
    // One byte less than the buffer: a registry string may come without its terminator, and the
    // zeroed last byte then ends it.
    DWORD length = sizeof name - 1;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return "unknown processor";
    const LONG read = RegQueryValueExA(key, "ProcessorNameString", nullptr, nullptr,
                                       reinterpret_cast<BYTE *>(name), &length);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS) return "unknown processor";
    std::string text(name);
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    // For "  Model 7 " first is 2 and last is 8, so seven characters from position 2 remain. A
    // name of blanks only has no first position and counts as unknown.
    return first == std::string::npos ? "unknown processor" : text.substr(first, last - first + 1);
}

// Wine's ntdll names its version; Windows' has no such export.
std::string WineVersion() {
    using VersionProc = const char *(__cdecl *)();
    // Looks up the already loaded module without taking a reference, so there is nothing to free.
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    auto proc = ntdll != nullptr
                    ? reinterpret_cast<VersionProc>(
                          reinterpret_cast<void *>(GetProcAddress(ntdll, "wine_get_version")))
                    : nullptr;
    return proc != nullptr ? std::string("Wine ") + proc() : std::string("not on Wine");
}

}  // namespace

std::string MachineLine(const std::string &commit, int runs) {
    SYSTEM_INFO system = {};
    GetSystemInfo(&system);
    SYSTEMTIME now = {};
    GetSystemTime(&now);
    char line[512];
    // snprintf cuts an overlong commit text at the buffer's end and still terminates the line.
    std::snprintf(line, sizeof line,
                  "%s, %lu cores; %s; %04u-%02u-%02u %02u:%02u UTC; commit %s; best of %d runs",
                  ProcessorName().c_str(), static_cast<unsigned long>(system.dwNumberOfProcessors),
                  WineVersion().c_str(), now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                  commit.empty() ? "not given" : commit.c_str(), runs);
    return line;
}

}  // namespace zvsbench
