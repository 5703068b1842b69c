// The journal-playback hook procedure: the system calls it for the next
// event (code 1) and to move past it (code 2) while the hook is installed.
#include "ipc/ipc.h"
#include "ipc/platform.h"

namespace ipc {

namespace {

constexpr UINT kCharMessage = 0x102;
constexpr UINT kKeyDownMessage = 0x100;
constexpr UINT kKeyUpMessage = 0x101;
constexpr UINT kSysKeyDownMessage = 0x104;
constexpr UINT kSysKeyUpMessage = 0x105;

void FillEventMessage(EVENTMSG *event) {
    const PlaybackState &s = keystrokes.play;
    if (s.code == kCharacterEvent) {
        event->message = kCharMessage;
        event->paramL = s.character;
    } else {
        if (s.systemKey)
            event->message = s.keyDown ? kSysKeyDownMessage : kSysKeyUpMessage;
        else
            event->message = s.keyDown ? kKeyDownMessage : kKeyUpMessage;
        const uint8_t code = static_cast<uint8_t>(s.code);
        event->paramL = code | (static_cast<UINT>(platform::ScanCode(code)) << 8);
    }
    event->paramH = 1;
    event->time = platform::TickCount();
}

}  // namespace

}  // namespace ipc

extern "C" int32_t ORVAPI SendKeysPlaybackHook(int32_t code, uint32_t wParam, int32_t lParam) {
    using namespace ipc;
    NoteHookCalled();
    if (keystrokes.head == nullptr) {
        RemoveHook();
        return 0;
    }
    if (!keystrokes.head->started && !StartHeadList()) {
        RemoveHook();
        return 0;
    }
    switch (code) {
    case HC_GETNEXT: {
        auto *event = reinterpret_cast<EVENTMSG *>(lParam);
        if (event != nullptr) FillEventMessage(event);
        return 0;
    }
    case HC_SKIP:
        if (!FetchNextEvent()) RemoveHook();
        return 0;
    case HC_SYSMODALOFF: {
        // The keys stay queued; the next SendKeys installs the hook again.
        HHOOK hook = static_cast<HHOOK>(keystrokes.hook);
        RemoveHook();
        return platform::PassHookOn(hook, code, wParam, lParam);
    }
    default:
        return platform::PassHookOn(static_cast<HHOOK>(keystrokes.hook), code, wParam, lParam);
    }
}
