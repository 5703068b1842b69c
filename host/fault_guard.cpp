// A fault inside a call (a bad block address handed to the library) ends
// zvshost with one line and status 3 instead of the system's crash report.
#include "fault_guard.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "command.h"

namespace zvshost {

namespace {

LONG WINAPI OnFault(EXCEPTION_POINTERS *info) {
    const EXCEPTION_RECORD *record = info->ExceptionRecord;
    Session *session = ActiveSession();
    char line[256];
    std::snprintf(line, sizeof line,
                  "zvshost: %s%sthe program faulted (exception 0x%08lx at 0x%08lx)\n",
                  session ? session->CurrentCommand() : "", session ? ": " : "",
                  static_cast<unsigned long>(record->ExceptionCode),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(record->ExceptionAddress)));
    std::fflush(stdout);
    // The C runtime's locks may be held by the faulting call: write directly.
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(Status::Fault));
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void InstallFaultGuard() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(OnFault);
}

}  // namespace zvshost
