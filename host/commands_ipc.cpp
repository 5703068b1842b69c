// The inter-process service's commands: start a program, bring a window to
// the foreground by its title, and send keys to the foreground window.
// Each calls the exported ORVIPC* function with a null instance (the "IPC "
// service entered in the service table).
#include <cstdio>

#include <windows.h>

#include <zvssn31.h>

#include "args.h"
#include "command.h"
#include "services.h"

namespace zvshost {

namespace {

// How long send-keys waits for its keys to be played.
constexpr DWORD kPlayLimitMs = 30000;
// How long activate looks for the window: a program just started may not
// have made it yet (the idle wait can end before its window exists).
constexpr DWORD kWindowLimitMs = 30000;

void UseIpc(Session &session) { UseService(session, ORV_ID_IPC, "the inter-process service"); }

const char *ShellFailure(uint16_t code) {
    switch (code) {
    case SHELL_ERR_NOT_FOUND: return "no such program";
    case SHELL_ERR_NO_PATH: return "no such folder";
    case SHELL_ERR_NO_MEMORY: return "not enough memory";
    case SHELL_ERR_NOT_EXE: return "not a program";
    default: return "it could not be started";
    }
}

Status Start(Session &session, const Args &args) {
    const uint32_t style = args.size() > 1 ? NumberArg(args[1], "window style", 0xFFFF) : 1;
    UseIpc(session);
    const uint16_t answer =
        ORVIPCShell(nullptr, args[0].c_str(), static_cast<uint16_t>(style));
    if (answer < 32)
        return session.Failed("\"%s\" failed with %u (%s)", args[0].c_str(), answer,
                              ShellFailure(answer));
    std::printf("started \"%s\": %u (the low 16 bits of its process identifier)\n",
                args[0].c_str(), answer);
    session.Give(answer);
    return Status::Ok;
}

Status Activate(Session &session, const Args &args) {
    UseIpc(session);
    const DWORD start = GetTickCount();
    while (ORVIPCAppActivate(nullptr, args[0].c_str()) != 1) {
        if (GetTickCount() - start > kWindowLimitMs)
            return session.Failed("no window title begins with \"%s\" (looked for %lu s)",
                                  args[0].c_str(), kWindowLimitMs / 1000);
        Sleep(100);
    }
    std::printf("activated the window whose title best matches \"%s\"\n", args[0].c_str());
    return Status::Ok;
}

bool played = false;
uint32_t ORVAPI KeysPlayed(uint32_t) {
    played = true;
    return 0;
}

// The keys are played while this thread dispatches its messages: the
// journal hook and the input driver both run on it.
bool WaitUntilPlayed() {
    const DWORD start = GetTickCount();
    while (!played) {
        if (GetTickCount() - start > kPlayLimitMs) return false;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

Status SendKeys(Session &session, const Args &args) {
    UseIpc(session);
    played = false;
    const int16_t answer =
        ORVIPCSendKeys(nullptr, args[0].c_str(), GetModuleHandleA(nullptr), KeysPlayed, 0);
    switch (answer) {
    case SENDKEYS_QUEUED: break;
    case SENDKEYS_BAD_KEYS: return session.Failed("\"%s\" is not a key string", args[0].c_str());
    case SENDKEYS_NO_MEMORY: return session.Failed("no memory for \"%s\"", args[0].c_str());
    default: return session.Failed("the keys cannot be played here (%d)", answer);
    }
    if (!WaitUntilPlayed()) {
        ORVIPCSendKeysCancel(nullptr);
        return session.Failed("the keys were not played within %lu s; cancelled",
                              kPlayLimitMs / 1000);
    }
    std::printf("played \"%s\" to the foreground window\n", args[0].c_str());
    return Status::Ok;
}

const Command kIpcCommands[] = {
    {"start", "COMMANDLINE [STYLE]",
     "start a program and wait until it is ready for input (Shell; STYLE is its show command, "
     "255 minimized, default 1); gives the low 16 bits of its identifier",
     1, 2, true, Start},
    {"activate", "TITLE",
     "bring to the foreground the window with the shortest title that begins with TITLE, in any "
     "case, waiting up to 30 s for it to appear (AppActivate)",
     1, 1, false, Activate},
    {"send-keys", "KEYS",
     "type a key string into the foreground window (SendKeys: +shift ^control %alt, (groups), "
     "{NAME} or {NAME COUNT}, ~ Enter) and wait until it is played",
     1, 1, false, SendKeys},
};

}  // namespace

CommandGroup IpcCommands() {
    return {"keystrokes and programs (IPC)", kIpcCommands,
            sizeof kIpcCommands / sizeof kIpcCommands[0]};
}

}  // namespace zvshost
