// Where a module file is looked for when it is not found as given: beside
// this library, then in the directories the component root names. The path
// text is the file manager's, through its exported routines (which need no
// instance): the framework sits below the services and reads none of their
// headers.
#include "framework/module_paths.h"
#include "framework/service.h"

#include <windows.h>

#include <cstring>

namespace framework {

namespace {

// A backslash after a directory that has none, as the file manager adds it:
// the last character is read whole, so a double-byte character's trail
// byte is never taken for one.
void AddBackslash(char (&path)[kPathBuffer]) {
    if (path[0] == '\0') return;
    const char last = *DbcsLastChar(path);
    if (last == ':' || last == '\\') return;
    const size_t length = std::strlen(path);
    if (length + 1 >= kPathBuffer) return;
    path[length] = '\\';
    path[length + 1] = '\0';
}

}  // namespace

bool BesideThisLibrary(const char *file, char (&path)[kPathBuffer]) {
    const DWORD length = GetModuleFileNameA(static_cast<HMODULE>(ModuleHandle()), path, sizeof path);
    // A name cut to the buffer is not the library's name.
    if (length == 0 || length >= sizeof path) {
        path[0] = '\0';
        return false;
    }
    ORVFMChangePath(nullptr, path, nullptr, nullptr, "", "");
    ORVFMMergePaths(nullptr, path, file);
    return true;
}

void CompleteInDirectory(char (&path)[kPathBuffer], const char *file) {
    AddBackslash(path);
    ORVFMMergePaths(nullptr, path, file);
}

bool SearchComponentDirectories(const char *file, char (&path)[kPathBuffer], PathAttempt attempt,
                                void *context) {
    for (const char *valueName : kComponentDirectoryValues) {
        if (ORVServiceGetRegistryString("", valueName, "", path, sizeof path) == 0) continue;
        CompleteInDirectory(path, file);
        if (attempt(path, context)) return true;
    }
    path[0] = '\0';
    return false;
}

}  // namespace framework
