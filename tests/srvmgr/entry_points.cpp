// The library's module entry points, the export table of the manager's
// slot 29 and the platform query, on the real loaded DLL.
#include <windows.h>

#include <gtest/gtest.h>
#include <zvssn31.h>

#include "support/child_process.h"

#include <csetjmp>
#include <cstdio>
#include <string>

namespace {

HMODULE Library() { return GetModuleHandleA("zvssn31.dll"); }

TEST(EntryPoints, ComEntriesOfferNothingAndTouchNothing) {
    using GetClassObjectFn = HRESULT(WINAPI *)(REFCLSID, REFIID, LPVOID *);
    using CanUnloadFn = HRESULT(WINAPI *)();
    auto getClassObject =
        reinterpret_cast<GetClassObjectFn>(GetProcAddress(Library(), "DllGetClassObject"));
    auto canUnload = reinterpret_cast<CanUnloadFn>(GetProcAddress(Library(), "DllCanUnloadNow"));
    ASSERT_NE(getClassObject, nullptr);
    ASSERT_NE(canUnload, nullptr);
    void *out = reinterpret_cast<void *>(0x5A5A5A5A);
    EXPECT_EQ(getClassObject(GUID_NULL, GUID_NULL, &out), 0);
    EXPECT_EQ(out, reinterpret_cast<void *>(0x5A5A5A5A));
    EXPECT_EQ(canUnload(), 0);
    EXPECT_NE(GetProcAddress(Library(), "DllMain"), nullptr);
}

TEST(QueryOS, TheNtFamilyUnderWinesDefault) {
    const DWORD word = GetVersion();
    ASSERT_EQ(word & 0x80000000u, 0u) << "the test prefix reports the NT family";
    uint32_t version = 0xDEADBEEF;
    EXPECT_EQ(ORVServiceQueryOS(&version), ORV_OS_NT);
    EXPECT_EQ(version, ((word >> 8 & 0xFF) << 16) | (word & 0xFF));
    EXPECT_EQ(ORVServiceQueryOS(nullptr), ORV_OS_NT);
}

}  // namespace

namespace {

// HKCU\Software\Wine\AppDefaults\queryos.exe "Version" for the guard's
// lifetime: Wine reads it when the program starts.
class ProgramVersion {
  public:
    explicit ProgramVersion(const char *version) {
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key_,
                            nullptr) == ERROR_SUCCESS) {
            ok_ = RegSetValueExA(key_, "Version", 0, REG_SZ,
                                 reinterpret_cast<const BYTE *>(version),
                                 static_cast<DWORD>(strlen(version) + 1)) == ERROR_SUCCESS;
        }
    }
    ~ProgramVersion() {
        if (key_ != nullptr) RegCloseKey(key_);
        RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
    }
    bool ok() const { return ok_; }

  private:
    static constexpr const char *kKey = "Software\\Wine\\AppDefaults\\queryos.exe";
    HKEY key_ = nullptr;
    bool ok_ = false;
};

// Runs queryos.exe beside the test and returns its line; bounded.
std::string RunQueryOS() {
    const zvstest::ProgramRun run =
        zvstest::RunProgram("\"" + zvstest::BesideThisProgram("queryos.exe") + "\"", nullptr,
                            30000);
    if (!run.finished) return "<" + run.failure + ">";
    std::string line = run.out;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

struct VersionCase {
    const char *wineVersion;
    const char *expected;  // "<kind> <version word in hex>"
};

// Wine's names for the Windows versions it can report, and what the
// library makes of each: the NT family (4) and the Windows 95 family (16)
// with minor << 16 | major, 32-bit programs on 16-bit Windows (8) with the
// fixed word 0x20001.
const VersionCase kVersionCases[] = {
    {"win31", "8 20001"},
    {"win95", "16 4"},  // 4.0
    {"win98", "16 a0004"},
    {"winme", "16 5a0004"},
    {"win2k", "4 5"},
    {"winxp", "4 10005"},
    {"win7", "4 10006"},
};

TEST(QueryOS, PerProgramWindowsVersions) {
    for (const VersionCase &c : kVersionCases) {
        ProgramVersion setting(c.wineVersion);
        ASSERT_TRUE(setting.ok()) << c.wineVersion;
        EXPECT_EQ(RunQueryOS(), c.expected) << "Wine version " << c.wineVersion;
    }
}

}  // namespace
