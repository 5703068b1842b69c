// The shared platform primitives of platform.h.
#include "framework/platform.h"

#include <windows.h>

namespace framework {

ErrorModeScope::ErrorModeScope() : previous_(SetErrorMode(kQuietErrorMode)) {}

ErrorModeScope::~ErrorModeScope() { SetErrorMode(previous_); }

int ShowMessageBox(const char *text, const char *caption, uint32_t style) {
    return MessageBoxA(nullptr, text, caption, style);
}

}  // namespace framework
