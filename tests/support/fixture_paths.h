// Where the fixtures the build makes lie, as Wine paths.
#pragma once

#include <windows.h>

#include <string>

namespace zvstest {

// The folder of the test program (build/bin), without a trailing backslash.
inline std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of('\\'));
}

// A folder of the build tree beside build/bin (build/<name>), without a
// trailing backslash.
inline std::string BuildFolder(const std::string &name) {
    const std::string bin = ProgramFolder();
    return bin.substr(0, bin.find_last_of('\\') + 1) + name;
}

// The Wine path of the file of a loaded module, or "" when it is not loaded.
inline std::string LoadedModuleFile(const char *module) {
    HMODULE handle = GetModuleHandleA(module);
    if (handle == nullptr) return "";
    char path[MAX_PATH] = {};
    return std::string(path, GetModuleFileNameA(handle, path, sizeof path));
}

}  // namespace zvstest
