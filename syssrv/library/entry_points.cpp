// The library's module-level entry points. The library's top is the one
// place that knows the services it holds: on unloading it ends what of
// theirs would call into code that is going.
#include "framework/service.h"
#include "ipc/ipc.h"
#include "mm/guard/guard.h"

#include <windows.h>
#include <objbase.h>

extern "C" {

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    framework::SetModuleHandle(module);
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

}  // extern "C"
