// Helpers of the string-resource tests: the resource libraries the build
// makes, the default services, and a handler scope that tells whether
// exception 1 landed in it.
#pragma once

#include <windows.h>

#include <zvssn31.h>

#include <gtest/gtest.h>

#include "support/handler_scope.h"

#include <csetjmp>
#include <cstdint>
#include <string>

#include "support/fixture_paths.h"
#include "support/registry_guard.h"

namespace estrtest {

// tests/fixtures/estr/strings.rc, beside the programs.
constexpr const char *kStrings = "estr_strings.dll";
constexpr const char *kHello = "Hello from the string table";  // 1
constexpr uint32_t kJapanese = 2;  // six characters, U+65E5 U+672C U+8A9E U+306E U+6587 U+5B57
constexpr uint32_t kEmpty = 3;
constexpr uint32_t kLong259 = 4;  // 259 characters: 250 'a', "123456789"
constexpr uint32_t kLong260 = 5;  // 260 characters: 250 'b', "1234567890"
constexpr uint32_t kTwenty = 6;   // "twenty characters!!!"
constexpr uint32_t kMissing = 7;
constexpr uint32_t kOtherBlock = 100;
// build/estr-dir: estr_elsewhere.dll, estr_elsewhere.rsl and an
// estr_strings.dll of its own, each with string 1 below.
constexpr const char *kElsewhereText = "Found through the registry";
inline std::string ElsewhereFolder() { return zvstest::BuildFolder("estr-dir"); }

inline const std::string kRootKey = "Software\\Tarvik\\Components";

// The default "SAM " and "ESTR" for the test's life.
class Services {
  public:
    Services() {
        sam_ = ORVServiceInit(ORV_ID_SAM);
        estr_ = ORVServiceInit(ORV_ID_ESTR);
    }
    ~Services() {
        if (estr_ != nullptr) ORVServiceTerm(ORV_ID_ESTR);
        if (sam_ != nullptr) ORVServiceTerm(ORV_ID_SAM);
    }
    Services(const Services &) = delete;
    Services &operator=(const Services &) = delete;
    bool ok() const { return sam_ != nullptr && estr_ != nullptr; }
    void *estr() const { return estr_; }

  private:
    void *sam_ = nullptr;
    void *estr_ = nullptr;
};

using zvstest::Outcome;
using zvstest::RunInFrame;

// The file of a loaded module.
inline std::string FileOf(void *module) { return zvstest::ModuleFile(static_cast<HMODULE>(module)); }

using zvstest::SamePath;

// String 1 of a resource library, or "" when it has none.
inline std::string FirstString(void *resource) {
    char text[64] = {};
    ORVESTRGetString(nullptr, resource, 1, text, sizeof text, NoRaise);
    return text;
}

}  // namespace estrtest
