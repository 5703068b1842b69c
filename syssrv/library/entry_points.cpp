// The library's module-level entry points and the platform query.
#include "framework/service.h"
#include "ipc/ipc.h"
#include "mm/guard/guard.h"

#include <windows.h>
#include <objbase.h>

namespace framework {

namespace {
// The library's own module, as the loader last handed it to DllMain.
HINSTANCE moduleHandle = nullptr;
}  // namespace

void *ModuleHandle() { return moduleHandle; }

}  // namespace framework

extern "C" {

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    framework::moduleHandle = module;
    // A host that frees the library while keys are queued or guarded
    // blocks live: the hook, the timers and the guard pages' fault handler
    // would call into code that is gone. At the end of the process
    // (reserved set) the system ends them itself, and the host's own state
    // may be gone before this runs.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        ipc::EndKeystrokes();
        mm::StopWatchingGuards();
    }
    return TRUE;
}

HRESULT WINAPI DllGetClassObject(REFCLSID, REFIID, LPVOID *) { return 0; }

HRESULT WINAPI DllCanUnloadNow(void) { return 0; }

uint32_t ORVAPI ORVServiceQueryOS(uint32_t *version) {
    // Major version in the lowest byte, minor in the next, the platform in
    // the top two bits.
    const DWORD word = GetVersion();
    const uint32_t major = word & 0xFF;
    const uint32_t minor = (word >> 8) & 0xFF;
    const uint32_t platform = word >> 30;
    if ((platform & 2) == 0) {
        if (version != nullptr) *version = (minor << 16) | major;
        return ORV_OS_NT;
    }
    if (platform == 3) {
        if (version != nullptr) *version = (minor << 16) | major;
        return ORV_OS_WIN95;
    }
    if (version != nullptr) *version = 0x20001;
    return ORV_OS_WIN32S;
}

}  // extern "C"
