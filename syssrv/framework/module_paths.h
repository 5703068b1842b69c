// The service manager's module paths and the search for module files that
// module location, the string-resource service and the character services
// share.
#pragma once

#include "framework/registry.h"
#include "framework/service.h"

#include <cstddef>

namespace framework {

// ---- module_paths.cpp: slots 30 and 31 are the exported
// ORVSrvMgrSetModulePath and ORVSrvMgrGetModulePath. -------------------------

// Gives every node back through the manager's memory service and empties
// the list: the manager's stop, when its last start is undone.
void FreeModulePaths(ServiceManager *manager);

// ---- module_search.cpp ------------------------------------------------------

// Paths are built in buffers of this size (259 characters and the zero).
constexpr size_t kPathBuffer = 260;

// One try at a path; true stops the search.
using PathAttempt = bool (*)(const char *path, void *context);

// `file` completed in the directory of zvssn31.dll itself: its drive and
// directory, then the name and extension of `file` (MergePaths). False
// when the library's own file name cannot be read.
bool BesideThisLibrary(const char *file, char (&path)[kPathBuffer]);

// `path` holds a directory: a backslash is appended unless it ends with one
// or a colon, and the components it lacks (name, extension) are taken from
// `file` (AddBackslash, MergePaths).
void CompleteInDirectory(char (&path)[kPathBuffer], const char *file);

// For each component directory value in its order that yields text
// (ORVServiceGetRegistryString of the root), `file` completed in it is
// given to `attempt`, until one attempt answers true. True then, with
// `path` holding the path that worked.
bool SearchComponentDirectories(const char *file, char (&path)[kPathBuffer], PathAttempt attempt,
                                void *context);

}  // namespace framework
