// The component settings in the registry: the root every key of the
// library lies under, and the reading shared by module location, the
// character services' converter search and the keystroke driver setting.
#pragma once

#include <zvssn31.h>

#include <cstddef>

namespace framework {

// Under HKEY_LOCAL_MACHINE.
constexpr const char kComponentRoot[] = "Software\\Tarvik\\Components\\";
// Full key names (root and key, terminator included) are built in a work
// buffer of this size; a longer one names no key.
constexpr size_t kKeyNameBuffer = 512;
// The directory values of the root, in the order they are tried.
constexpr const char *kComponentDirectoryValues[] = {
    "LocalPath", "NetworkPath", "CDPath", "Common Directory", "Net Common Directory"};

// The full name of `key`: the root followed by it, or, when it begins with
// a backslash, the rest of it alone. False when it does not fit `size`.
bool ComponentKeyName(const char *key, char *name, size_t size);

}  // namespace framework
