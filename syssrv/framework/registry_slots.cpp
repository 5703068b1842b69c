// The service manager's registry slots 12 to 15: reading and writing
// string values of keys under the component root, and the two keys of
// module values. Unlike ORVServiceGetRegistryString, a key here is always
// under the root (a leading backslash is part of the key's name), and a
// value that cannot be read gives the default with 1.
#include "framework/registry.h"

#include <windows.h>

#include <cstring>

namespace {

using namespace framework;

const char *ModuleKey(uint32_t kind) {
    switch (kind) {
    case ORV_MODULE_EXTENSION: return kExtensionModulesKey;
    case ORV_MODULE_SERVICE: return kServiceModulesKey;
    default: return nullptr;
    }
}

}  // namespace

extern "C" {

uint32_t ORVAPI ORVSrvMgrRegQueryString(void *self, const char *key, const char *valueName,
                                        const char *defaultText, char *buffer,
                                        uint32_t length) {
    (void)self;
    if (buffer == nullptr || length == 0) return 0;
    buffer[0] = '\0';
    char keyName[kKeyNameBuffer];
    HKEY handle;
    // A key that cannot be opened (or named) gives the default, as a value
    // that cannot be read does.
    if (!RootedKeyName(key, keyName, sizeof keyName) ||
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, KEY_READ, &handle) != ERROR_SUCCESS) {
        CopyTerminated(buffer, defaultText, length);
        return 1;
    }
    const ValueRead read = ReadStringValue(handle, valueName, buffer, length);
    RegCloseKey(handle);
    if (read == ValueRead::TooLarge) return 0;
    if (read == ValueRead::Failed) CopyTerminated(buffer, defaultText, length);
    return 1;
}

uint32_t ORVAPI ORVSrvMgrRegSetString(void *self, const char *key, const char *valueName,
                                      const char *text) {
    (void)self;
    char keyName[kKeyNameBuffer];
    if (!RootedKeyName(key, keyName, sizeof keyName)) return 0;
    HKEY handle;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_READ | KEY_WRITE, nullptr, &handle, nullptr) != ERROR_SUCCESS)
        return 0;
    LONG status;
    if (text != nullptr && text[0] != '\0') {
        status = RegSetValueExA(handle, valueName, 0, REG_SZ,
                                reinterpret_cast<const BYTE *>(text),
                                static_cast<DWORD>(std::strlen(text) + 1));
    } else {
        status = RegDeleteValueA(handle, valueName);
    }
    RegCloseKey(handle);
    return status == ERROR_SUCCESS ? 1 : 0;
}

uint32_t ORVAPI ORVSrvMgrWriteModuleValue(void *self, uint32_t kind, const char *name,
                                          const char *path) {
    const char *key = ModuleKey(kind);
    return key != nullptr ? ORVSrvMgrRegSetString(self, key, name, path) : 0;
}

uint32_t ORVAPI ORVSrvMgrReadModuleValue(void *self, uint32_t kind, const char *name,
                                         const char *defaultText, char *buffer,
                                         uint32_t length) {
    const char *key = ModuleKey(kind);
    return key != nullptr ? ORVSrvMgrRegQueryString(self, key, name, defaultText, buffer, length)
                          : 0;
}

RegEnum *ORVAPI ORVSrvMgrEnumModuleValues(void *self, uint32_t kind) {
    const char *key = ModuleKey(kind);
    return key != nullptr ? ORVSrvMgrRegEnumOpen(self, key) : nullptr;
}

}  // extern "C"
