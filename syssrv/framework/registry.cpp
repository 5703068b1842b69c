// Reading the component settings: string values under the component root
// of the local-machine hive, or under any local-machine key named with a
// leading backslash.
#include "framework/registry.h"

#include <windows.h>

#include <cstring>

namespace framework {

bool JoinKeyName(const char *prefix, const char *key, char *name, size_t size) {
    const size_t prefixLength = std::strlen(prefix);
    const size_t keyLength = std::strlen(key);
    if (prefixLength + keyLength + 1 > size) return false;
    std::memcpy(name, prefix, prefixLength);
    std::memcpy(name + prefixLength, key, keyLength + 1);
    return true;
}

bool ComponentKeyName(const char *key, char *name, size_t size) {
    if (key == nullptr) key = "";
    if (key[0] == '\\') return JoinKeyName("", key + 1, name, size);
    return JoinKeyName(kComponentRoot, key, name, size);
}

bool RootedKeyName(const char *key, char *name, size_t size) {
    return JoinKeyName(kComponentRoot, key != nullptr ? key : "", name, size);
}

ValueRead ReadStringValue(void *key, const char *valueName, char *buffer, size_t length) {
    DWORD size = static_cast<DWORD>(length);
    const LONG status = RegQueryValueExA(static_cast<HKEY>(key), valueName, nullptr, nullptr,
                                         reinterpret_cast<BYTE *>(buffer), &size);
    if (status != ERROR_SUCCESS) {
        buffer[0] = '\0';
        return status == ERROR_MORE_DATA ? ValueRead::TooLarge : ValueRead::Failed;
    }
    // Data stored without a terminator that fills the buffer leaves no
    // room for one: it does not fit either.
    if (size >= length && buffer[length - 1] != '\0') {
        buffer[0] = '\0';
        return ValueRead::TooLarge;
    }
    buffer[size < length ? size : length - 1] = '\0';
    return ValueRead::Read;
}

size_t CopyTerminated(char *buffer, const char *text, size_t length) {
    size_t copy = text != nullptr ? strnlen(text, length - 1) : 0;
    if (copy != 0) std::memcpy(buffer, text, copy);
    buffer[copy] = '\0';
    return copy;
}

}  // namespace framework

extern "C" uint32_t ORVAPI ORVServiceGetRegistryString(const char *key, const char *valueName,
                                                       const char *defaultText, char *buffer,
                                                       uint32_t length) {
    using framework::ValueRead;
    if (buffer == nullptr || length == 0) return 0;
    buffer[0] = '\0';
    char keyName[framework::kKeyNameBuffer];
    // A key name that does not fit the work buffer names no key we could
    // open: the same answer as a missing key.
    if (!framework::ComponentKeyName(key, keyName, sizeof keyName)) return 0;
    HKEY handle;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return 0;
    const ValueRead read = framework::ReadStringValue(handle, valueName, buffer, length);
    RegCloseKey(handle);
    switch (read) {
    case ValueRead::Read: return static_cast<uint32_t>(std::strlen(buffer));
    case ValueRead::TooLarge: return 0;
    default: return static_cast<uint32_t>(framework::CopyTerminated(buffer, defaultText, length));
    }
}
