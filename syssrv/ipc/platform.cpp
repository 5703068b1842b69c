// Each platform call of the inter-process service, in one place.
#include "ipc/platform.h"

#include <zvssn31.h>

namespace ipc::platform {

// Wraps the Win32 calls without keeping state between them: hook, timer and process handles go
// back to the caller, who passes them to the matching release function. Key-list memory is known
// by its address alone, as allocation drops the HGLOBAL after locking and freeing finds it again
// from the pointer.
void *AllocProcessMemory(uint32_t bytes) {
    HGLOBAL memory = GlobalAlloc(GMEM_FIXED, bytes);
    if (memory == nullptr) return nullptr;
    return GlobalLock(memory);
}

void FreeProcessMemory(void *block) {
    HGLOBAL memory = GlobalHandle(block);
    GlobalUnlock(memory);
    GlobalFree(memory);
}

bool DoubleByteSystem() { return GetSystemMetrics(SM_DBCSENABLED) != 0; }

bool IsLeadByte(uint8_t byte) { return IsDBCSLeadByte(byte) != 0; }

// The low byte is the key, bit 0x100 means shift, and -1 means no key. On a US layout 'A' gives
// 0x141, which EmitCharacter emits as shift, 0x41, shift.
int16_t KeyScan(char character) { return VkKeyScanA(character); }

uint8_t ScanCode(uint8_t virtualKey) {
    return static_cast<uint8_t>(MapVirtualKeyA(virtualKey, 0) & 0xFF);
}

uint32_t TickCount() { return GetTickCount(); }

int ToUnicode(const char *bytes, int count, wchar_t *units, int room) {
    // The flag makes an invalid byte sequence give 0 units instead of a substitute character.
    return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, count, units, room);
}

HHOOK InstallPlaybackHook(uint32_t module) {
    return SetWindowsHookExA(WH_JOURNALPLAYBACK, reinterpret_cast<HOOKPROC>(SendKeysPlaybackHook),
                             reinterpret_cast<HINSTANCE>(module), 0);
}

void RemoveHook(HHOOK hook) { UnhookWindowsHookEx(hook); }

LRESULT PassHookOn(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
    return CallNextHookEx(hook, code, wParam, lParam);
}

UINT InjectInput(INPUT *inputs, UINT count) {
    if (count == 0) return 0;
    return SendInput(count, inputs, sizeof(INPUT));
}

UINT_PTR StartTimer(UINT milliseconds, TIMERPROC proc) {
    // With no window the system ignores the id passed in and picks its own, so StopTimer needs the
    // returned value.
    return SetTimer(nullptr, 0, milliseconds, proc);
}

void StopTimer(UINT_PTR timer) { KillTimer(nullptr, timer); }

bool StartProcess(const char *commandLine, WORD showCommand, PROCESS_INFORMATION *process,
                  DWORD *error) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    // Without this flag wShowWindow would be ignored.
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = showCommand;
    // The ANSI entry copies the command line before anything may change
    // it: the caller's text is only read.
    if (CreateProcessA(nullptr, const_cast<char *>(commandLine), nullptr, nullptr, FALSE, 0,
                       nullptr, nullptr, &startup, process)) {
        return true;
    }
    *error = GetLastError();
    return false;
}

void WaitUntilIdle(HANDLE process, DWORD milliseconds) { WaitForInputIdle(process, milliseconds); }

void CloseProcessHandles(const PROCESS_INFORMATION &process) {
    // Closing the handles does not end the program, and dwProcessId stays readable for Shell's
    // answer.
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
}

HWND FirstTopLevelWindow() { return GetWindow(GetDesktopWindow(), GW_CHILD); }

HWND NextWindow(HWND window) { return GetWindow(window, GW_HWNDNEXT); }

void WindowTitle(HWND window, char *buffer, int size) {
    buffer[0] = '\0';
    // An empty title and a failed call both answer 0, and both leave an empty string.
    if (GetWindowTextA(window, buffer, size) <= 0) buffer[0] = '\0';
    buffer[size - 1] = '\0';
}

void BringToForeground(HWND window) { SetForegroundWindow(window); }

}  // namespace ipc::platform
