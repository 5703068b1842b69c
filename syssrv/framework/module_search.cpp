// Where a module file is looked for when it is not found as given: beside
// this library, then in the directories the component root names.
#include "framework/module_paths.h"
#include "file/path.h"
#include "framework/service.h"

#include <windows.h>

namespace framework {

bool BesideThisLibrary(const char *file, char (&path)[kPathBuffer]) {
    const DWORD length = GetModuleFileNameA(static_cast<HMODULE>(ModuleHandle()), path, sizeof path);
    // A name cut to the buffer is not the library's name.
    if (length == 0 || length >= sizeof path) {
        path[0] = '\0';
        return false;
    }
    fm::ChangePath(path, nullptr, nullptr, "", "");
    fm::MergePaths(path, file);
    return true;
}

void CompleteInDirectory(char (&path)[kPathBuffer], const char *file) {
    fm::AddBackslash(path);
    fm::MergePaths(path, file);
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
