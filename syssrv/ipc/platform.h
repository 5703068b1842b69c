// The platform calls of the inter-process service, each made in one place
// (platform.cpp): key-list memory, keyboard translation, the journal hook,
// injected input, thread timers, process start and the window list.
#pragma once

#include <windows.h>

#include <cstdint>

namespace ipc::platform {

// Process memory for key lists and the parser: fixed and locked; null when
// there is none.
void *AllocProcessMemory(uint32_t bytes);
void FreeProcessMemory(void *block);

bool DoubleByteSystem();  // GetSystemMetrics(SM_DBCSENABLED)
bool IsLeadByte(uint8_t byte);
int16_t KeyScan(char character);  // VkKeyScanA
uint8_t ScanCode(uint8_t virtualKey);  // low byte of MapVirtualKeyA(code, 0)
uint32_t TickCount();
// The byte or two of one character in the active code page as UTF-16;
// the number of units written (0 when it is no character).
int ToUnicode(const char *bytes, int count, wchar_t *units, int room);

// SendKeysPlaybackHook as a journal-playback hook for every thread.
HHOOK InstallPlaybackHook(uint32_t module);
void RemoveHook(HHOOK hook);
LRESULT PassHookOn(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

// The records played into the system's input; how many went in.
UINT InjectInput(INPUT *inputs, UINT count);

// A timer of the calling thread, run while it dispatches its messages;
// 0 when none could be made.
UINT_PTR StartTimer(UINT milliseconds, TIMERPROC proc);
void StopTimer(UINT_PTR timer);

// CreateProcessA as Shell starts a program; on failure, the last error.
bool StartProcess(const char *commandLine, WORD showCommand, PROCESS_INFORMATION *process,
                  DWORD *error);
void WaitUntilIdle(HANDLE process, DWORD milliseconds);
void CloseProcessHandles(const PROCESS_INFORMATION &process);

// The top-level windows in the system's order, hidden ones included.
HWND FirstTopLevelWindow();
HWND NextWindow(HWND window);
// The title, at most size - 1 bytes and a terminator; "" when it has none.
void WindowTitle(HWND window, char *buffer, int size);
void BringToForeground(HWND window);

}  // namespace ipc::platform
