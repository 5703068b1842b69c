// Registry values of the test's Wine prefix, written for one test and
// removed again on every way out of it.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace zvstest {

// Keys are under HKEY_LOCAL_MACHINE. A key that was missing is removed
// with everything in it at the end, from the first of its ancestors that
// was missing; a value set in a key that was already there is deleted.
class RegistryGuard {
  public:
    RegistryGuard() = default;
    ~RegistryGuard();
    RegistryGuard(const RegistryGuard &) = delete;
    RegistryGuard &operator=(const RegistryGuard &) = delete;

    // A string value (REG_SZ, with its terminator).
    bool Set(const std::string &key, const std::string &value, const std::string &text);
    // Raw data of a type, exactly `size` bytes.
    bool SetRaw(const std::string &key, const std::string &value, DWORD type, const void *data,
                DWORD size);
    // The key alone.
    bool MakeKey(const std::string &key);
    // What the library itself will write there is removed at the end too.
    void Expect(const std::string &key, const std::string &value);

  private:
    void Remember(const std::string &key, const std::string &value);
    std::vector<std::string> trees_;
    std::vector<std::pair<std::string, std::string>> values_;
};

// The component root's name, as the library's keys are built from it.
inline const std::string kComponentRoot = "Software\\Tarvik\\Components\\";

// A string value of HKEY_LOCAL_MACHINE\key, and whether it exists.
bool ReadRegistryString(const std::string &key, const std::string &value, std::string *text);
bool RegistryKeyExists(const std::string &key);

}  // namespace zvstest

namespace zvstest {

// Records the key names zvssn31.dll opens or creates under
// HKEY_LOCAL_MACHINE (its imports of RegOpenKeyExA and RegCreateKeyExA are
// replaced for the recorder's life) and lets each call go on to the
// platform. Only one recorder at a time.
class KeyNameRecorder {
  public:
    KeyNameRecorder();
    ~KeyNameRecorder();
    KeyNameRecorder(const KeyNameRecorder &) = delete;
    KeyNameRecorder &operator=(const KeyNameRecorder &) = delete;
    bool ok() const;
    std::vector<std::string> names;
};

}  // namespace zvstest
