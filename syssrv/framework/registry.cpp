// Reading the component settings: string values under the component root
// of the local-machine hive, or under any local-machine key named with a
// leading backslash.
#include "framework/registry.h"

#include <windows.h>

#include <cstring>

namespace framework {

bool ComponentKeyName(const char *key, char *name, size_t size) {
    if (key == nullptr) key = "";
    const char *prefix = kComponentRoot;
    if (key[0] == '\\') {
        prefix = "";
        ++key;
    }
    size_t prefixLength = std::strlen(prefix);
    size_t keyLength = std::strlen(key);
    if (prefixLength + keyLength + 1 > size) return false;
    std::memcpy(name, prefix, prefixLength);
    std::memcpy(name + prefixLength, key, keyLength + 1);
    return true;
}

}  // namespace framework

extern "C" uint32_t ORVAPI ORVServiceGetRegistryString(const char *key, const char *valueName,
                                                       const char *defaultText, char *buffer,
                                                       uint32_t length) {
    if (buffer == nullptr || length == 0) return 0;
    buffer[0] = '\0';
    char keyName[framework::kKeyNameBuffer];
    // A key name that does not fit the work buffer names no key we could
    // open: the same answer as a missing key.
    if (!framework::ComponentKeyName(key, keyName, sizeof keyName)) return 0;
    HKEY handle;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, KEY_READ, &handle) != ERROR_SUCCESS) {
        return 0;
    }
    DWORD size = length;
    LONG status = RegQueryValueExA(handle, valueName, nullptr, nullptr,
                                   reinterpret_cast<BYTE *>(buffer), &size);
    RegCloseKey(handle);
    if (status == ERROR_SUCCESS) {
        // The stored data need not carry its terminator: the text ends
        // within the buffer either way.
        if (size >= length) size = length - 1;
        buffer[size] = '\0';
        return static_cast<uint32_t>(std::strlen(buffer));
    }
    buffer[0] = '\0';
    if (status == ERROR_MORE_DATA) return 0;
    if (defaultText == nullptr) return 0;
    size_t copy = std::strlen(defaultText);
    if (copy > length - 1) copy = length - 1;
    std::memcpy(buffer, defaultText, copy);
    buffer[copy] = '\0';
    return static_cast<uint32_t>(copy);
}
