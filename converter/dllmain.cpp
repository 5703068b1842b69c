// What the library holds between calls, given back when a process frees
// it; at process exit the system takes everything back anyway.
#include "converter.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID atExit) {
    if (reason == DLL_PROCESS_DETACH && atExit == nullptr) {
        csn::ReleaseFallbacks();
        csn::Scratch::Release();
    }
    return TRUE;
}
