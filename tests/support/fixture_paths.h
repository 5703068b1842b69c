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

// The Wine path of the file of a module handle, or "" when it names none.
inline std::string ModuleFile(HMODULE handle) {
    char path[MAX_PATH] = {};
    return std::string(path, GetModuleFileNameA(handle, path, sizeof path));
}

// The Wine path of the file of a loaded module, or "" when it is not loaded.
inline std::string LoadedModuleFile(const char *module) {
    HMODULE handle = GetModuleHandleA(module);
    return handle != nullptr ? ModuleFile(handle) : "";
}

// Case-insensitive comparison of two Wine paths.
inline bool SamePath(const std::string &a, const std::string &b) {
    return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

// A relative path of exactly `length` characters that names `file` in the
// programs' folder build/bin (the tests' current folder): ".\" repeated in
// front, after one "..\bin\" when the difference is odd.
inline std::string PaddedPath(const std::string &file, size_t length) {
    std::string path = (length - file.size()) % 2 != 0 ? "..\\bin\\" : "";
    while (path.size() + file.size() < length) path += ".\\";
    return path + file;
}

}  // namespace zvstest
