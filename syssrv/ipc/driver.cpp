// Who plays the queue. The "SendKeysDriver" value of the component root,
// read at every SendKeys: "journal" installs the journal-playback hook and
// leaves playing to whoever calls it; "input" plays through the input
// driver; "auto" (also an absent or unknown value) installs the hook and
// goes over to the input driver when the hook cannot be installed or the
// system has not called it within a short wait. Once that has happened the
// process knows the hook is not played, and later auto calls use the
// input driver at once.
#include "ipc/ipc.h"
#include "ipc/platform.h"

namespace ipc {

namespace {

constexpr UINT kProbeMilliseconds = 250;

enum class Driver { Journal, Input, Auto };

struct AutoDriver {
    UINT_PTR probe;             // the timer of the wait for the hook, or 0
    uint32_t hookCalls;         // every call of the hook procedure
    uint32_t callsAtInstall;    // hookCalls when the hook was installed
    bool journalUnplayed;       // the system was seen not to play the hook
};
AutoDriver autoDriver;

bool SameWord(const char *text, const char *word) {
    for (; *text != '\0' && *word != '\0'; ++text, ++word) {
        char c = *text;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != *word) return false;
    }
    return *text == *word;
}

Driver DriverSetting() {
    char value[16];
    ORVServiceGetRegistryString("", "SendKeysDriver", "auto", value, sizeof value);
    if (SameWord(value, "journal")) return Driver::Journal;
    if (SameWord(value, "input")) return Driver::Input;
    return Driver::Auto;
}

bool InstallHook(void *module) {
    if (keystrokes.hook != nullptr) return true;
    HHOOK hook = platform::InstallPlaybackHook(reinterpret_cast<uint32_t>(module));
    if (hook == nullptr) return false;
    keystrokes.hook = hook;
    autoDriver.callsAtInstall = autoDriver.hookCalls;
    return true;
}

bool HookCalledSinceInstall() { return autoDriver.hookCalls != autoDriver.callsAtInstall; }

void GoOverToInput() {
    StopProbe();
    RemoveHook();
    autoDriver.journalUnplayed = true;
    if (keystrokes.head != nullptr) StartInputDriver();
}

void CALLBACK ProbeTick(HWND, UINT, UINT_PTR, DWORD) {
    StopProbe();
    if (keystrokes.hook != nullptr && !HookCalledSinceInstall()) GoOverToInput();
}

// The hook is installed and not yet seen called: wait for the first call.
bool StartProbe() {
    if (autoDriver.probe == 0) autoDriver.probe = platform::StartTimer(kProbeMilliseconds, ProbeTick);
    return autoDriver.probe != 0;
}

int16_t Refuse(KeyList *list) {
    DiscardUnplayed(list);
    return SENDKEYS_NO_HOOK;
}

}  // namespace

void NoteHookCalled() { ++autoDriver.hookCalls; }

void StopProbe() {
    if (autoDriver.probe == 0) return;
    platform::StopTimer(autoDriver.probe);
    autoDriver.probe = 0;
}

int16_t PlayQueue(KeyList *list, void *module) {
    switch (DriverSetting()) {
    case Driver::Journal:
        StopProbe();
        StopInputDriver();
        return InstallHook(module) ? SENDKEYS_QUEUED : Refuse(list);
    case Driver::Input:
        StopProbe();
        RemoveHook();
        return StartInputDriver() ? SENDKEYS_QUEUED : Refuse(list);
    case Driver::Auto:
        break;
    }
    if (InputDriverRunning()) return SENDKEYS_QUEUED;
    if (!autoDriver.journalUnplayed) {
        const bool hadHook = keystrokes.hook != nullptr;
        if (InstallHook(module)) {
            if (hadHook && HookCalledSinceInstall()) return SENDKEYS_QUEUED;
            if (StartProbe()) return SENDKEYS_QUEUED;
        }
        GoOverToInput();
    }
    return StartInputDriver() ? SENDKEYS_QUEUED : Refuse(list);
}

}  // namespace ipc
