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
// The keys of the module values, under the root.
constexpr const char kServiceModulesKey[] = "SystemServices\\3.1";
constexpr const char kExtensionModulesKey[] = "OrvelExtensions\\2.0";

// `prefix` followed by `key` into `name`; false when they do not fit `size`
// (terminator included).
bool JoinKeyName(const char *prefix, const char *key, char *name, size_t size);
// The full name of `key`: the root followed by it, or, when it begins with
// a backslash, the rest of it alone. False when it does not fit `size`.
bool ComponentKeyName(const char *key, char *name, size_t size);
// The root followed by `key`, whatever it begins with (the service
// manager's registry slots). False when it does not fit `size`.
bool RootedKeyName(const char *key, char *name, size_t size);

// How reading a string value into a caller's buffer went.
enum class ValueRead {
    Read,      // the text is in the buffer, terminated
    TooLarge,  // it does not fit (terminator included); the buffer is empty
    Failed,    // anything else; the buffer is empty
};
// Reads `valueName` of an open key (its type is not looked at) into
// `buffer` of `length` > 0 bytes.
ValueRead ReadStringValue(void *key, const char *valueName, char *buffer, size_t length);

// The switches: reads `valueName` of the root key itself into `buffer` of
// `length` > 0 bytes (Failed when there is no root key). Read when an
// instance is made, so a host changes them without a code change.
ValueRead ReadSwitch(const char *valueName, char *buffer, size_t length);
// Whether `text`, without the blanks around it and in any case, is `word`
// (a lower-case ASCII word); the same under every code page.
bool IsSwitchWord(const char *text, const char *word);

// Copies at most `length` - 1 bytes of `text` (null counts as empty) into
// `buffer` and terminates it; returns the bytes copied. `length` > 0.
size_t CopyTerminated(char *buffer, const char *text, size_t length);

// The service manager's slots 12 to 19 are the exported ORVSrvMgrReg*,
// ORVSrvMgr*ModuleValue(s) functions of the public header
// (registry_slots.cpp, registry_enum.cpp).

}  // namespace framework
