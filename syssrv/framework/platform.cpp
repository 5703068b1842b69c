// The shared platform primitives of platform.h.
#include "framework/platform.h"

#include "framework/service.h"

#include <windows.h>

namespace framework {

ErrorModeScope::ErrorModeScope() : previous_(SetErrorMode(kQuietErrorMode)) {}

ErrorModeScope::~ErrorModeScope() { SetErrorMode(previous_); }

int ShowMessageBox(const char *text, const char *caption, uint32_t style) {
    return MessageBoxA(nullptr, text, caption, style);
}

void KeepCodeLoaded(const void *address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            static_cast<const char *>(address), &module))
        return;
    // The reference just taken on this library is given back at once: the
    // host's own load keeps it loaded until the host frees it.
    if (module == static_cast<HMODULE>(ModuleHandle())) FreeLibrary(module);
}

}  // namespace framework
