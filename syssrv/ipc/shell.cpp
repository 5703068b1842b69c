// Shell: starts a program from a command line and waits, at most 30
// seconds, until it is ready for input.
#include "ipc/ipc.h"
#include "ipc/platform.h"

namespace ipc {

namespace {

constexpr uint16_t kMinimizedShowCommand = 2;  // SW_SHOWMINIMIZED
constexpr DWORD kIdleWaitMilliseconds = 30000;
constexpr uint16_t kLowestSuccess = 32;

uint16_t FailureCode(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND: return SHELL_ERR_NOT_FOUND;
    case ERROR_PATH_NOT_FOUND: return SHELL_ERR_NO_PATH;
    case ERROR_INVALID_HANDLE:
    case ERROR_NOT_ENOUGH_MEMORY: return SHELL_ERR_NO_MEMORY;
    case ERROR_BAD_FORMAT:
    case ERROR_BAD_EXE_FORMAT: return SHELL_ERR_NOT_EXE;
    default: return SHELL_ERR_OTHER;
    }
}

}  // namespace

uint16_t Shell(const char *commandLine, uint16_t windowStyle) {
    // No command line names no program. Windows refuses it with an invalid
    // parameter (error 87); Wine's CreateProcessA faults on it instead.
    if (commandLine == nullptr) return FailureCode(ERROR_INVALID_PARAMETER);
    const WORD show = windowStyle == SHELL_MINIMIZED_STYLE ? kMinimizedShowCommand : windowStyle;
    PROCESS_INFORMATION process = {};
    DWORD error = 0;
    if (!platform::StartProcess(commandLine, show, &process, &error)) return FailureCode(error);
    // A program that never becomes idle has still been started.
    platform::WaitUntilIdle(process.hProcess, kIdleWaitMilliseconds);
    platform::CloseProcessHandles(process);
    // Only the low 16 bits, and never a value that reads as a failure.
    const uint16_t answer = static_cast<uint16_t>(process.dwProcessId & 0xFFFF);
    return answer < kLowestSuccess ? kLowestSuccess : answer;
}

}  // namespace ipc
