// Writes registry keys and values for a test and takes them away again, and records the key names
// a library asks for. Each writing method first has Remember note what was missing, and the
// guard's destructor works from those notes. The recorder instead swaps two registry imports for
// functions that note the name and pass the call on, reaching the current recorder through a
// global pointer.
#define _WIN32_WINNT 0x0600  // RegDeleteTreeA
#include "support/registry_guard.h"

namespace zvstest {

bool RegistryKeyExists(const std::string &key) {
    HKEY handle;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

bool ReadRegistryString(const std::string &key, const std::string &value, std::string *text) {
    HKEY handle;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    char data[4096] = {};
    // One byte is held back and the buffer starts zeroed, so data stored without a terminator
    // still ends in one. Data over 4095 bytes fails the query and gives false. A null text asks
    // only whether the value exists.
    DWORD size = sizeof data - 1;
    const LONG status = RegQueryValueExA(handle, value.c_str(), nullptr, nullptr,
                                         reinterpret_cast<BYTE *>(data), &size);
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS) return false;
    if (text != nullptr) *text = data;
    return true;
}

void RegistryGuard::Remember(const std::string &key, const std::string &value) {
    // The first ancestor (or the key itself) that is missing goes at the end.
    size_t at = 0;
    // Tries each prefix from the top. For Software\Tarvik\X the first backslash is at 8, giving
    // Software, then Software\Tarvik; if that is missing, it alone is noted, since removing it
    // takes X along. At npos substr yields the whole key, and the loop ends after that check.
    while (at != std::string::npos) {
        at = key.find('\\', at + 1);
        const std::string prefix = key.substr(0, at);
        if (!RegistryKeyExists(prefix)) {
            trees_.push_back(prefix);
            return;
        }
    }
    values_.emplace_back(key, value);
}

bool RegistryGuard::SetRaw(const std::string &key, const std::string &value, DWORD type,
                           const void *data, DWORD size) {
    // Must come before the key is created: afterwards every ancestor would exist and nothing would
    // be noted for removal.
    Remember(key, value);
    HKEY handle;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                        &handle, nullptr) != ERROR_SUCCESS)
        return false;
    const LONG status =
        RegSetValueExA(handle, value.c_str(), 0, type, static_cast<const BYTE *>(data), size);
    RegCloseKey(handle);
    return status == ERROR_SUCCESS;
}

bool RegistryGuard::Set(const std::string &key, const std::string &value, const std::string &text) {
    return SetRaw(key, value, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

bool RegistryGuard::MakeKey(const std::string &key) {
    Remember(key, "");
    HKEY handle;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                        &handle, nullptr) != ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

void RegistryGuard::Expect(const std::string &key, const std::string &value) {
    Remember(key, value);
}

RegistryGuard::~RegistryGuard() {
    // Values go first, while their keys still exist. A second value set in a key this guard made
    // is noted here as well, because by then the key was there.
    for (auto it = values_.rbegin(); it != values_.rend(); ++it) {
        HKEY handle;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, it->first.c_str(), 0, KEY_WRITE, &handle) ==
            ERROR_SUCCESS) {
            RegDeleteValueA(handle, it->second.c_str());
            RegCloseKey(handle);
        }
    }
    for (auto it = trees_.rbegin(); it != trees_.rend(); ++it) {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, it->c_str());
        // Takes the key itself should the tree deletion have left it; if it is gone already the
        // call merely fails.
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, it->c_str());
    }
}

}  // namespace zvstest

#include <memory>

#include "support/import_patch.h"

namespace zvstest {

namespace {

KeyNameRecorder *activeRecorder = nullptr;
std::unique_ptr<ImportPatch> openPatch, createPatch;

// Only names given directly under HKEY_LOCAL_MACHINE are noted; a key opened relative to another
// handle passes unrecorded. A null name is kept as an empty string.
LONG WINAPI RecordOpen(HKEY root, LPCSTR name, DWORD options, REGSAM access, PHKEY key) {
    if (activeRecorder != nullptr && root == HKEY_LOCAL_MACHINE)
        activeRecorder->names.push_back(name != nullptr ? name : "");
    return RegOpenKeyExA(root, name, options, access, key);
}

LONG WINAPI RecordCreate(HKEY root, LPCSTR name, DWORD reserved, LPSTR type, DWORD options,
                         REGSAM access, const SECURITY_ATTRIBUTES *security, PHKEY key,
                         LPDWORD disposition) {
    if (activeRecorder != nullptr && root == HKEY_LOCAL_MACHINE)
        activeRecorder->names.push_back(name != nullptr ? name : "");
    return RegCreateKeyExA(root, name, reserved, type, options, access,
                           const_cast<SECURITY_ATTRIBUTES *>(security), key, disposition);
}

}  // namespace

KeyNameRecorder::KeyNameRecorder() {
    // Set before the imports are replaced and cleared after they are restored, so no call in
    // between goes unrecorded.
    activeRecorder = this;
    openPatch = std::make_unique<ImportPatch>("advapi32.dll", "RegOpenKeyExA",
                                              reinterpret_cast<void *>(&RecordOpen));
    createPatch = std::make_unique<ImportPatch>("advapi32.dll", "RegCreateKeyExA",
                                                reinterpret_cast<void *>(&RecordCreate));
}

KeyNameRecorder::~KeyNameRecorder() {
    openPatch.reset();
    createPatch.reset();
    activeRecorder = nullptr;
}

bool KeyNameRecorder::ok() const { return openPatch->ok() && createPatch->ok(); }

}  // namespace zvstest
