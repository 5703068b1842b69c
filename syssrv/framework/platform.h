// The user-interface and error-mode primitives of the platform that the
// services share, each called in one place (platform.cpp), so that every
// service reaches them the same way and a port changes them here.
//   ErrorModeScope   SetErrorMode: the mode under which the file manager
//                    touches the file system and libraries are loaded;
//   ShowMessageBox   MessageBoxA: the reports a person answers;
//   KeepCodeLoaded   GetModuleHandleExA: a module's code kept for good.
#pragma once

#include <cstdint>

namespace framework {

// No critical-error box and no open-file error box (SEM_FAILCRITICALERRORS
// | SEM_NOOPENFILEERRORBOX): a missing disk or an unready drive fails the
// call instead of asking the user.
constexpr uint32_t kQuietErrorMode = 0x8001;

// Sets the process error mode to kQuietErrorMode for its lifetime and
// gives the caller's mode back at its end, on every path out.
class ErrorModeScope {
  public:
    ErrorModeScope();
    ~ErrorModeScope();
    ErrorModeScope(const ErrorModeScope &) = delete;
    ErrorModeScope &operator=(const ErrorModeScope &) = delete;

  private:
    uint32_t previous_;
};

// A message box without owner window; the button chosen (IDOK, IDABORT,
// ...), or 0 when no box could be shown.
int ShowMessageBox(const char *text, const char *caption, uint32_t style);

// Gives the module that holds the code at `address` one more system
// reference, which nothing gives back: its code stays for the life of the
// process, whoever frees the library. This library's own code is left as
// it is (its host decides when it goes).
void KeepCodeLoaded(const void *address);

}  // namespace framework
