// The right to change the system time. On the NT family a process may hold
// "SeSystemtimePrivilege" without having it enabled; the setters enable it
// for the one call that sets the clock and disable it again afterwards.
#include "plat/plat.h"

namespace plat {

namespace {

// The top bit of GetVersion is set on the family without privileges.
constexpr DWORD kNotNtFamily = 0x80000000u;
constexpr char kSystemTimePrivilege[] = "SeSystemtimePrivilege";

// Sets the one privilege's attributes. AdjustTokenPrivileges answers TRUE
// also when the privilege is not held; only the error code tells, so it is
// cleared first and must still be clear afterwards.
bool AdjustTimePrivilege(HANDLE token, const LUID &luid, DWORD attributes) {
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Luid = luid;
    privileges.Privileges[0].Attributes = attributes;
    SetLastError(ERROR_SUCCESS);
    AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    return GetLastError() == ERROR_SUCCESS;
}

}  // namespace

bool TimePrivilege::Enable() {
    if (GetVersion() & kNotNtFamily) return true;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return false;
    LUID luid = {};
    if (!LookupPrivilegeValueA(nullptr, kSystemTimePrivilege, &luid) ||
        !AdjustTimePrivilege(token, luid, SE_PRIVILEGE_ENABLED)) {
        CloseHandle(token);
        return false;
    }
    token_ = token;
    luid_ = luid;
    return true;
}

void TimePrivilege::Disable() {
    if (token_ == nullptr) return;
    AdjustTimePrivilege(token_, luid_, 0);
    CloseHandle(token_);
    token_ = nullptr;
}

}  // namespace plat
