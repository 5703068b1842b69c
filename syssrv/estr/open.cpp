// Finding and loading a resource library by file name, and giving it back.
// A name without an extension gets ".dll". It is tried as given (the
// system's own search), then in the directory of the product's "Path"
// value, then in each component directory; the first module obtained is
// the resource handle. The error mode keeps the system's boxes away while
// the search runs, and is restored on every way out.
#include "estr/estr.h"
#include "file/path.h"
#include "framework/module_paths.h"
#include "framework/platform.h"

#include <windows.h>

#include <cstring>

namespace estr {

namespace {

using framework::kPathBuffer;

bool TryLoadLibrary(const char *path, void *context) {
    HMODULE module = LoadLibraryA(path);
    *static_cast<HMODULE *>(context) = module;
    return module != nullptr;
}

// The directory of "\Software\Tarvik\" + product key, value "Path", into
// `path`; false when there is none (or the key does not fit its buffer).
bool ProductDirectory(const char *productKey, char (&path)[kPathBuffer]) {
    char key[kKeyBuffer];
    if (!framework::JoinKeyName(kProductRoot, productKey, key, sizeof key)) return false;
    return ORVServiceGetRegistryString(key, kProductPathValue, "", path, sizeof path) != 0;
}

HMODULE Search(const char *productKey, const char *fileName) {
    char drive[FM_DRIVE_BUFFER], directory[FM_COMPONENT_BUFFER], name[FM_COMPONENT_BUFFER],
        extension[FM_COMPONENT_BUFFER];
    fm::SplitPath(fileName, drive, directory, name, extension);
    const bool hasExtension = extension[0] != '\0';

    char path[kPathBuffer];
    if (hasExtension)
        std::strcpy(path, fileName);
    else
        fm::MakePath(path, drive, directory, name, kDefaultExtension);
    HMODULE module = nullptr;
    if (TryLoadLibrary(path, &module)) return module;

    // What a directory is completed with: the name as given when it has an
    // extension, else the whole name with "dll".
    char file[kPathBuffer];
    if (hasExtension)
        std::strcpy(file, fileName);
    else
        fm::MakePath(file, nullptr, nullptr, fileName, kDefaultExtension);

    if (productKey != nullptr && ProductDirectory(productKey, path)) {
        framework::CompleteInDirectory(path, file);
        if (TryLoadLibrary(path, &module)) return module;
    }
    if (framework::SearchComponentDirectories(file, path, TryLoadLibrary, &module)) return module;
    return nullptr;
}

}  // namespace

void *ResourceOpen(const char *productKey, const char *fileName, uint32_t flags) {
    HMODULE module = nullptr;
    // A name longer than a path buffer holds is no file we could name.
    if (fileName != nullptr && fileName[0] != '\0' && strnlen(fileName, kPathBuffer) < kPathBuffer) {
        framework::ErrorModeScope quiet;
        module = Search(productKey, fileName);
    }
    if (module == nullptr) framework::RaiseLookupUnlessNoRaise(flags);
    return module;
}

void ResourceClose(void *resource) {
    if (resource != nullptr) FreeLibrary(static_cast<HMODULE>(resource));
}

}  // namespace estr
