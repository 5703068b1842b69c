// The guard-page children's own unhandled-exception filter: it prints the
// exception that reached the program (after the library's handler, if
// any, let it go on) as "fault 0xCODE at 0xADDRESS", then ends the process
// with the exception's code.
#pragma once

#include <windows.h>

#include <cstdio>

inline LONG WINAPI ReportAndEnd(EXCEPTION_POINTERS *info) {
    const EXCEPTION_RECORD *record = info->ExceptionRecord;
    const unsigned long address =
        record->NumberParameters >= 2 ? static_cast<unsigned long>(record->ExceptionInformation[1]) : 0;
    std::printf("fault 0x%08lx at 0x%08lx\n", static_cast<unsigned long>(record->ExceptionCode),
                address);
    std::fflush(stdout);
    ExitProcess(record->ExceptionCode);
    return EXCEPTION_CONTINUE_SEARCH;
}
