// The date and time, read and set. The clock is never changed here: the
// library's imports of the clock, the token and the version calls are
// replaced inside this process by recorders, so that a test sees exactly
// what would be set and which privilege calls come around it. The
// recorder of SetLocalTime answers what the platform would (a valid time
// or not) without setting anything.
#include "plat/plat_test.h"

#include "support/import_patch.h"

#include <memory>
#include <string>
#include <vector>

using plattest::Instance;
using zvstest::ImportPatch;

namespace {

// What the recorders answer and what they saw.
struct Recording {
    SYSTEMTIME clock = {2031, 7, 2, 15, 12, 34, 56, 789};  // a Wednesday
    DWORD version = 0;        // GetVersion's answer; 0: the real one
    bool refuseToken = false;
    bool unknownPrivilege = false;
    DWORD enableError = ERROR_SUCCESS;  // what enabling leaves as last error

    std::vector<std::string> calls;
    std::vector<SYSTEMTIME> set;
    HANDLE token = nullptr;
    DWORD tokenAccess = 0;
};
Recording *recording = nullptr;

constexpr LUID kTimeLuid = {0x1234, 0};

void Note(const std::string &call) { recording->calls.push_back(call); }

void WINAPI RecordGetLocalTime(SYSTEMTIME *time) {
    Note("GetLocalTime");
    *time = recording->clock;
}

BOOL WINAPI RecordSetLocalTime(const SYSTEMTIME *time) {
    Note("SetLocalTime");
    recording->set.push_back(*time);
    FILETIME valid;
    return SystemTimeToFileTime(time, &valid);
}

DWORD WINAPI RecordGetVersion() {
    return recording->version != 0 ? recording->version : GetVersion();
}

BOOL WINAPI RecordOpenProcessToken(HANDLE process, DWORD access, HANDLE *token) {
    Note(process == GetCurrentProcess() ? "OpenProcessToken" : "OpenProcessToken(other)");
    recording->tokenAccess = access;
    if (recording->refuseToken) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A real handle, so that closing it is an ordinary close.
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), token, 0,
                         FALSE, DUPLICATE_SAME_ACCESS))
        return FALSE;
    recording->token = *token;
    return TRUE;
}

BOOL WINAPI RecordLookupPrivilegeValueA(const char *system, const char *name, LUID *luid) {
    Note(std::string("Lookup ") + (system == nullptr ? "" : "(system) ") + name);
    if (recording->unknownPrivilege) {
        SetLastError(ERROR_NO_SUCH_PRIVILEGE);
        return FALSE;
    }
    *luid = kTimeLuid;
    return TRUE;
}

BOOL WINAPI RecordAdjustTokenPrivileges(HANDLE token, BOOL disableAll, TOKEN_PRIVILEGES *state,
                                        DWORD, TOKEN_PRIVILEGES *, DWORD *) {
    std::string call = "Adjust";
    if (token != recording->token) call += " (other token)";
    if (disableAll) call += " (disable all)";
    if (state == nullptr || state->PrivilegeCount != 1 ||
        state->Privileges[0].Luid.LowPart != kTimeLuid.LowPart ||
        state->Privileges[0].Luid.HighPart != kTimeLuid.HighPart) {
        Note(call + " (not the time privilege alone)");
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    const bool enable = state->Privileges[0].Attributes == SE_PRIVILEGE_ENABLED;
    Note(call + (enable ? " enable" : state->Privileges[0].Attributes == 0 ? " disable" : " ?"));
    // As the platform does: TRUE even when the privilege is not held, with
    // the answer in the error code.
    SetLastError(enable ? recording->enableError : ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI RecordCloseHandle(HANDLE handle) {
    if (handle == recording->token) Note("CloseHandle token");
    return CloseHandle(handle);
}

// Every recorder in place for the test's life, on a fresh instance.
class Clock : public ::testing::Test {
  protected:
    void SetUp() override {
        recording = &rec;
        const struct { const char *dll, *name; void *recorder; } kPatches[] = {
            {"kernel32.dll", "GetLocalTime", reinterpret_cast<void *>(RecordGetLocalTime)},
            {"kernel32.dll", "SetLocalTime", reinterpret_cast<void *>(RecordSetLocalTime)},
            {"kernel32.dll", "GetVersion", reinterpret_cast<void *>(RecordGetVersion)},
            {"kernel32.dll", "CloseHandle", reinterpret_cast<void *>(RecordCloseHandle)},
            {"advapi32.dll", "OpenProcessToken", reinterpret_cast<void *>(RecordOpenProcessToken)},
            {"advapi32.dll", "LookupPrivilegeValueA",
             reinterpret_cast<void *>(RecordLookupPrivilegeValueA)},
            {"advapi32.dll", "AdjustTokenPrivileges",
             reinterpret_cast<void *>(RecordAdjustTokenPrivileges)},
        };
        for (const auto &p : kPatches) {
            patches.push_back(std::make_unique<ImportPatch>(p.dll, p.name, p.recorder));
            // Without the recorder the real clock would be set: stop here.
            ASSERT_TRUE(patches.back()->ok()) << p.name << " is not imported by zvssn31.dll";
        }
        ASSERT_NE(nullptr, instance.plat());
    }
    void TearDown() override {
        patches.clear();
        recording = nullptr;
    }

    int16_t SetDate(DateRecord date) {
        return instance.slots().SetDate(instance.plat(), &date);
    }
    int16_t SetTime(TimeRecord time) {
        return instance.slots().SetTime(instance.plat(), &time);
    }

    const std::vector<std::string> kPrivileged = {
        "OpenProcessToken", "Lookup SeSystemtimePrivilege", "Adjust enable",
        "GetLocalTime",     "SetLocalTime",                 "Adjust disable",
        "CloseHandle token"};

    Recording rec;
    Instance instance;
    std::vector<std::unique_ptr<ImportPatch>> patches;
};

bool SameTime(const SYSTEMTIME &a, const SYSTEMTIME &b) {
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDayOfWeek == b.wDayOfWeek &&
           a.wDay == b.wDay && a.wHour == b.wHour && a.wMinute == b.wMinute &&
           a.wSecond == b.wSecond && a.wMilliseconds == b.wMilliseconds;
}

std::string Show(const SYSTEMTIME &t) {
    char text[64];
    wsprintfA(text, "%u-%u-%u (%u) %u:%u:%u.%u", t.wYear, t.wMonth, t.wDay, t.wDayOfWeek, t.wHour,
              t.wMinute, t.wSecond, t.wMilliseconds);
    return text;
}

}  // namespace

TEST_F(Clock, ReadsTheLocalDateAndTimeInHundredths) {
    DateRecord date = {};
    TimeRecord time = {};
    EXPECT_EQ(0u, ORVPFGetDate(instance.plat(), &date));
    EXPECT_EQ(0u, ORVPFGetTime(instance.plat(), &time));
    EXPECT_EQ(2031, date.year);
    EXPECT_EQ(7, date.month);
    EXPECT_EQ(15, date.day);
    EXPECT_EQ(12, time.hour);
    EXPECT_EQ(34, time.minute);
    EXPECT_EQ(56, time.second);
    EXPECT_EQ(78, time.hundredths) << "789 ms: 78 hundredths, not rounded";
    rec.clock.wMilliseconds = 999;
    ORVPFGetTime(instance.plat(), &time);
    EXPECT_EQ(99, time.hundredths);
    rec.calls.clear();
    ORVPFGetDate(instance.plat(), nullptr);
    ORVPFGetTime(instance.plat(), nullptr);
    EXPECT_TRUE(rec.calls.empty()) << "a null record: nothing read, nothing written";
}

// SetTime keeps the date as read and sets milliseconds = hundredths x 10;
// SetDate keeps the time. The privilege is enabled alone before and
// disabled after, and the token is closed.
TEST_F(Clock, SetsTheGivenFieldsAndKeepsTheOthersUnderThePrivilege) {
    ASSERT_EQ(0u, GetVersion() & 0x80000000u) << "Wine reports the NT family";
    EXPECT_EQ(1, SetTime({1, 2, 3, 50}));
    ASSERT_EQ(1u, rec.set.size());
    EXPECT_TRUE(SameTime({2031, 7, 2, 15, 1, 2, 3, 500}, rec.set[0])) << Show(rec.set[0]);
    EXPECT_EQ(kPrivileged, rec.calls);
    EXPECT_EQ(static_cast<DWORD>(TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY), rec.tokenAccess);

    rec.calls.clear();
    EXPECT_EQ(1, SetDate({2029, 12, 31}));
    ASSERT_EQ(2u, rec.set.size());
    EXPECT_TRUE(SameTime({2029, 12, 2, 31, 12, 34, 56, 789}, rec.set[1]))
        << "the day of the week is kept as read too: " << Show(rec.set[1]);
    EXPECT_EQ(kPrivileged, rec.calls);

    // The exports reach the same slots.
    const TimeRecord time = {23, 59, 59, 99};
    EXPECT_EQ(1, ORVPFSetTime(instance.plat(), &time));
    ASSERT_EQ(3u, rec.set.size());
    EXPECT_TRUE(SameTime({2031, 7, 2, 15, 23, 59, 59, 990}, rec.set[2])) << Show(rec.set[2]);
}

// The service checks no field: what the platform refuses comes back as 0,
// and the privilege is disabled again all the same.
TEST_F(Clock, PassesTheRefusalOfAnInvalidTimeThroughAsZero) {
    struct Case { const char *what; bool date; DateRecord d; TimeRecord t; uint16_t ms; };
    const Case cases[] = {
        {"31 February", true, {2031, 2, 31}, {}, 789},
        {"month 13", true, {2031, 13, 1}, {}, 789},
        {"hour 24", false, {}, {24, 0, 0, 0}, 0},
        {"hundredths 100", false, {}, {12, 0, 0, 100}, 1000},
        // 6600 x 10 would wrap to a valid 464 ms in 16 bits.
        {"hundredths 6600", false, {}, {12, 0, 0, 6600}, 0xFFFF},
    };
    for (const Case &c : cases) {
        rec.calls.clear();
        rec.set.clear();
        EXPECT_EQ(0, c.date ? SetDate(c.d) : SetTime(c.t)) << c.what;
        ASSERT_EQ(1u, rec.set.size()) << c.what << ": the platform is asked";
        EXPECT_EQ(c.ms, rec.set[0].wMilliseconds) << c.what;
        EXPECT_EQ(kPrivileged, rec.calls) << c.what;
    }
    EXPECT_EQ(1, SetDate({2032, 2, 29})) << "a leap day is valid";
}

// A process that may not change the system time gets 0 and the clock is
// not touched; what was opened is closed.
TEST_F(Clock, RefusesWithoutThePrivilegeAndLeavesTheClock) {
    struct Case {
        const char *what;
        bool refuseToken, unknownPrivilege;
        DWORD enableError;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"privilege not held", false, false, ERROR_NOT_ALL_ASSIGNED,
         {"OpenProcessToken", "Lookup SeSystemtimePrivilege", "Adjust enable",
          "CloseHandle token"}},
        {"token not opened", true, false, ERROR_SUCCESS, {"OpenProcessToken"}},
        {"privilege unknown", false, true, ERROR_SUCCESS,
         {"OpenProcessToken", "Lookup SeSystemtimePrivilege", "CloseHandle token"}},
    };
    for (const Case &c : cases) {
        rec.calls.clear();
        rec.refuseToken = c.refuseToken;
        rec.unknownPrivilege = c.unknownPrivilege;
        rec.enableError = c.enableError;
        EXPECT_EQ(0, SetTime({1, 2, 3, 4})) << c.what;
        EXPECT_EQ(c.calls, rec.calls) << c.what << " (SetTime)";
        rec.calls.clear();
        EXPECT_EQ(0, SetDate({2030, 1, 1})) << c.what;
        EXPECT_EQ(c.calls, rec.calls) << c.what << " (SetDate)";
    }
    EXPECT_TRUE(rec.set.empty()) << "SetLocalTime was never called";
}

// The other family has no privileges: the clock is set straight away.
TEST_F(Clock, SetsWithoutPrivilegeCallsOutsideTheNtFamily) {
    rec.version = 0xC0000A04u;  // top bit set
    EXPECT_EQ(1, SetTime({8, 9, 10, 11}));
    EXPECT_EQ(0, SetDate({2031, 4, 31}));
    const std::vector<std::string> plain = {"GetLocalTime", "SetLocalTime", "GetLocalTime",
                                            "SetLocalTime"};
    EXPECT_EQ(plain, rec.calls);
    ASSERT_EQ(2u, rec.set.size());
    EXPECT_TRUE(SameTime({2031, 7, 2, 15, 8, 9, 10, 110}, rec.set[0])) << Show(rec.set[0]);
}

TEST_F(Clock, RefusesANullRecordWithoutAnyCall) {
    EXPECT_EQ(0, instance.slots().SetDate(instance.plat(), nullptr));
    EXPECT_EQ(0, instance.slots().SetTime(instance.plat(), nullptr));
    EXPECT_TRUE(rec.calls.empty());
}

// The real clock, read through the library: the same as the platform's
// reading just before or just after (a second may pass between them).
TEST(PlatClock, ReadsTheRealLocalClock) {
    Instance instance;
    ASSERT_NE(nullptr, instance.plat());
    SYSTEMTIME before, after;
    DateRecord date;
    TimeRecord time;
    GetLocalTime(&before);
    ORVPFGetDate(instance.plat(), &date);
    ORVPFGetTime(instance.plat(), &time);
    GetLocalTime(&after);
    const auto sameDate = [&](const SYSTEMTIME &t) {
        return t.wYear == date.year && t.wMonth == date.month && t.wDay == date.day;
    };
    EXPECT_TRUE(sameDate(before) || sameDate(after)) << date.year << "-" << date.month << "-"
                                                     << date.day;
    const auto seconds = [](unsigned h, unsigned m, unsigned s) { return (h * 60 + m) * 60 + s; };
    const unsigned read = seconds(time.hour, time.minute, time.second);
    const unsigned first = seconds(before.wHour, before.wMinute, before.wSecond);
    const unsigned last = seconds(after.wHour, after.wMinute, after.wSecond);
    EXPECT_TRUE(first <= last ? first <= read && read <= last : read >= first || read <= last)
        << time.hour << ":" << time.minute << ":" << time.second;
    EXPECT_LT(time.hundredths, 100);
}

namespace {

// Whether the process token has the system-time privilege enabled now.
bool TimePrivilegeEnabled() {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    LUID luid;
    LookupPrivilegeValueA(nullptr, "SeSystemtimePrivilege", &luid);
    BYTE buffer[4096];
    DWORD size = 0;
    bool enabled = false;
    if (GetTokenInformation(token, TokenPrivileges, buffer, sizeof buffer, &size)) {
        const TOKEN_PRIVILEGES *privileges = reinterpret_cast<TOKEN_PRIVILEGES *>(buffer);
        for (DWORD i = 0; i < privileges->PrivilegeCount; ++i)
            if (privileges->Privileges[i].Luid.LowPart == luid.LowPart &&
                privileges->Privileges[i].Luid.HighPart == luid.HighPart)
                enabled = (privileges->Privileges[i].Attributes & SE_PRIVILEGE_ENABLED) != 0;
    }
    CloseHandle(token);
    return enabled;
}

bool enabledWhileSetting = false;

BOOL WINAPI RecordSetLocalTimeWithPrivilege(const SYSTEMTIME *time) {
    enabledWhileSetting = TimePrivilegeEnabled();
    FILETIME valid;
    return SystemTimeToFileTime(time, &valid);
}

}  // namespace

// The platform's own token calls, with only the clock replaced: Wine's
// process holds the privilege, which is enabled while the clock is set and
// disabled again afterwards.
TEST(PlatClock, EnablesTheRealPrivilegeOnlyWhileSetting) {
    Instance instance;
    ASSERT_NE(nullptr, instance.plat());
    ImportPatch setPatch("kernel32.dll", "SetLocalTime",
                         reinterpret_cast<void *>(RecordSetLocalTimeWithPrivilege));
    ASSERT_TRUE(setPatch.ok()) << "without the recorder the real clock would be set";
    ASSERT_FALSE(TimePrivilegeEnabled()) << "not enabled before";
    TimeRecord time;
    ORVPFGetTime(instance.plat(), &time);
    EXPECT_EQ(1, ORVPFSetTime(instance.plat(), &time));
    EXPECT_TRUE(enabledWhileSetting);
    EXPECT_FALSE(TimePrivilegeEnabled()) << "disabled after";
}
