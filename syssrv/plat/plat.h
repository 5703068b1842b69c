// The platform service: the local date and time, the tick count, the
// international settings of the profile, environment variables, a message
// box and the input method's state.
//
// Map of the structures:
//   PlatService  40 bytes from AllocServiceObject, zero when made. Holds
//                the input-method library (a handle of the default library
//                manager, or 0) and the input-method procedures looked up
//                in it so far, each written once, when first needed.
//
// Invariants:
//   - a procedure field is non-null only while immLibrary is not 0;
//   - immLibrary is handed back exactly once, by the last Release.
//
// Every platform call the service makes goes through one function per
// primitive (clock.cpp, privilege.cpp, profile.cpp, environ.cpp,
// msgbox.cpp, ime.cpp), so each is reached from one place only.
#pragma once

#include "framework/service.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace plat {

constexpr uint32_t kVersion = 0x30000;

// The input-method procedures, as the platform declares them.
using ImmGetContextProc = HIMC(WINAPI *)(HWND);
using ImmReleaseContextProc = BOOL(WINAPI *)(HWND, HIMC);
using ImmGetOpenStatusProc = BOOL(WINAPI *)(HIMC);
using ImmSetOpenStatusProc = BOOL(WINAPI *)(HIMC, BOOL);
using ImmGetConversionStatusProc = BOOL(WINAPI *)(HIMC, DWORD *, DWORD *);
using ImmSetConversionStatusProc = BOOL(WINAPI *)(HIMC, DWORD, DWORD);

struct PlatService {
    const PlatServiceSlots *slots;
    uint32_t immLibrary;  // IMM32.DLL from the default library manager, or 0
    ImmGetContextProc getContext;
    ImmReleaseContextProc releaseContext;
    ImmGetOpenStatusProc getOpenStatus;
    ImmSetOpenStatusProc setOpenStatus;
    ImmGetConversionStatusProc getConversionStatus;
    ImmSetConversionStatusProc setConversionStatus;
    void *mem;  // the memory service that gave the object (one reference)
    uint32_t referenceCount;
};
static_assert(sizeof(PlatService) == 40);
static_assert(offsetof(PlatService, immLibrary) == 4);
static_assert(offsetof(PlatService, setConversionStatus) == 28);
static_assert(offsetof(PlatService, mem) == 32);
static_assert(offsetof(PlatService, referenceCount) == 36);

inline PlatService *Self(void *self) { return static_cast<PlatService *>(self); }

// ---- clock.cpp: date, time, ticks -------------------------------------------

uint32_t ORVAPI GetDate(void *self, DateRecord *date);
int16_t ORVAPI SetDate(void *self, const DateRecord *date);
uint32_t ORVAPI GetTime(void *self, TimeRecord *time);
int16_t ORVAPI SetTime(void *self, const TimeRecord *time);
uint32_t ORVAPI GetTicks(void *self, uint32_t *ticksPerSecond);

// ---- privilege.cpp: the right to change the system time ---------------------

// On the NT family: the process token with "SeSystemtimePrivilege" enabled
// alone. Systems of the other family have no privileges: nothing to do.
class TimePrivilege {
  public:
    // False when the token cannot be opened, the privilege is unknown or
    // the platform reports anything after enabling it (not held, say).
    bool Enable();
    // Disables the privilege again, whatever its state was before, and
    // closes the token. Does nothing when Enable opened no token.
    void Disable();

  private:
    HANDLE token_ = nullptr;
    LUID luid_ = {};
};

// ---- profile.cpp: the international settings ----------------------------------

int16_t ORVAPI GetProfile(void *self, uint16_t index, uint32_t *result, char *buffer);

// ---- environ.cpp -------------------------------------------------------------------

int16_t ORVAPI Environ(void *self, uint16_t index, const char *name, char **result);

// ---- msgbox.cpp ----------------------------------------------------------------------

uint32_t ORVAPI MsgBox(void *self, const char *text, uint16_t style, const char *title);

// ---- ime.cpp: the input method ----------------------------------------------------------

int16_t ORVAPI IMEStatus(void *self, uint32_t ignored);
int16_t ORVAPI IMESetMode(void *self, uint16_t mode, uint16_t country);
// At the object's end: the input-method library goes back to the default
// library manager.
void FreeInputMethod(PlatService *p);

}  // namespace plat
