// The call table over the platform service and the inter-process service.
// The clock setters reach a recorder (the library's import of SetLocalTime
// is patched), message boxes reach the host's stand-in, and typed keys reach
// a sink in place of SendInput (sequence.cpp): nothing leaves the process.
#include "chaos.h"

#include <cstring>

namespace chaos {

namespace {

Model &model = host.model;
Rng &rng() { return host.rng; }

void *Plat() { return DrawInstance(ORV_ID_PLAT); }

void Clock() {
    switch (rng().Below(4)) {
    case 0: {
        DateRecord date = {};
        ORVPFGetDate(Plat(), rng().Chance(10) ? nullptr : &date);
        break;
    }
    case 1: {
        TimeRecord time = {};
        ORVPFGetTime(Plat(), rng().Chance(10) ? nullptr : &time);
        break;
    }
    case 2: {
        DateRecord date = {static_cast<uint16_t>(rng().Pick({1980u, 2027u, 0u, 65535u})),
                           static_cast<uint16_t>(rng().Below(14)), static_cast<uint16_t>(rng().Below(33))};
        ORVPFSetDate(Plat(), rng().Chance(10) ? nullptr : &date);
        break;
    }
    default: {
        TimeRecord time = {static_cast<uint16_t>(rng().Below(26)), static_cast<uint16_t>(rng().Below(61)),
                           static_cast<uint16_t>(rng().Below(61)), static_cast<uint16_t>(rng().Below(101))};
        ORVPFSetTime(Plat(), rng().Chance(10) ? nullptr : &time);
        break;
    }
    }
}

void Settings() {
    Guarded buffer;
    char *out = buffer.Prepare(PF_TEXT_BUFFER);
    uint32_t result = 0;
    char *value = nullptr;
    switch (rng().Below(4)) {
    case 0:
        ORVPFGetProfile(Plat(), static_cast<uint16_t>(rng().Below(22)), rng().Chance(10) ? nullptr : &result,
                        rng().Chance(10) ? nullptr : out);
        Expect(buffer.Intact(), "GetProfile wrote past its buffer");
        break;
    case 1:
        ORVPFEnviron(Plat(), static_cast<uint16_t>(rng().Pick({0u, 1u, 5u, 500u, 65535u})),
                     rng().Chance(50) ? nullptr : rng().Pick({"PATH", "WINEPREFIX", "NO_SUCH_VARIABLE", ""}),
                     rng().Chance(5) ? nullptr : &value);
        break;
    case 2: ORVPFIMEStatus(Plat(), rng().Word()); break;
    default:
        ORVPFIMESetMode(Plat(), static_cast<uint16_t>(rng().Below(10)),
                        static_cast<uint16_t>(rng().Pick({0u, 81u, 82u, 86u})));
        break;
    }
}

void MessageBox() {
    const uint32_t boxes = host.boxes;
    ORVPFMsgBox(Plat(), DrawText(0, true), static_cast<uint16_t>(rng().Pick({0u, 1u, 4u, 0x10u, 0x1000u, 0x2212u})),
                DrawText(1, true));
    if (ORVServiceGetPtr(ORV_ID_PLAT) == nullptr) Expect(host.boxes == boxes, "a box came with no platform service");
}

// ---- keystrokes ---------------------------------------------------------------------

void *Ipc() { return DrawInstance(ORV_ID_IPC); }

// A completion that queues another list now and then, also from inside a
// cancel (the cancel ends only the lists queued before it).
uint32_t ORVAPI RequeueingCompletion(uint32_t argument) {
    KeyCompletion(argument);
    if (host.rng.Chance(40)) {
        const uint32_t next = model.nextKeyArgument++;
        if (ORVIPCSendKeys(nullptr, "ab", nullptr, RequeueingCompletion, next) == SENDKEYS_QUEUED)
            model.keyLists.push_back({next, 0});
    }
    return 0;
}

// A completion that queues its keys again every time it is called, played
// or cancelled, until the host stops it: a cancel must still end.
bool stopRepeating = false;
uint32_t ORVAPI RepeatingCompletion(uint32_t argument) {
    KeyCompletion(argument);
    if (stopRepeating) return 0;
    const uint32_t next = model.nextKeyArgument++;
    if (ORVIPCSendKeys(nullptr, "r", nullptr, RepeatingCompletion, next) == SENDKEYS_QUEUED)
        model.keyLists.push_back({next, 0});
    return 0;
}

const char *DrawKeys() {
    static const char *const kKeys[] = {"a",        "hello",      "{ENTER}",  "+(abc)", "^a%b",
                                        "{a 40}",   "~{TAB 3}",   "{F12}",    "{",      "{BOGUS}",
                                        "",         "}",          "(ab",      "{{}",    "x{LEFT 2}y"};
    switch (rng().Below(8)) {
    case 0: {
        // A list at the limit of what one list holds, or past it.
        char *out = TextBuffer(2);
        std::strcpy(out, rng().Pick({"{a 3000}", "{b 20000}", "{c 40000}"}));
        return out;
    }
    case 1: return DrawText(2, true);
    default: return rng().Pick(kKeys);
    }
}

// The driver setting is read at every SendKeys: switched between lists, so
// that lists of both drivers meet in one queue.
void SwitchDriver(const char *value) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tarvik\\Components", 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, "SendKeysDriver", 0, REG_SZ, reinterpret_cast<const BYTE *>(value),
                   static_cast<DWORD>(std::strlen(value) + 1));
    RegCloseKey(key);
}

void SendKeys() {
    if (rng().Chance(15)) SwitchDriver(rng().Pick({"journal", "input", "auto"}));
    const uint32_t argument = model.nextKeyArgument++;
    static const SendKeysCompletionProc kCompletions[] = {KeyCompletion, KeyCompletion, KeyCompletion,
                                                          RequeueingCompletion, RepeatingCompletion, nullptr};
    const SendKeysCompletionProc completion = rng().Pick(kCompletions);
    if (completion == RepeatingCompletion) stopRepeating = false;
    void *module = rng().Chance(50) ? GetModuleHandleA("zvssn31.dll") : nullptr;
    const int16_t answer = ORVIPCSendKeys(Ipc(), DrawKeys(), module, completion, argument);
    if (answer == SENDKEYS_QUEUED && completion != nullptr) model.keyLists.push_back({argument, 0});
    if (ORVServiceGetPtr(ORV_ID_IPC) == nullptr)
        Expect(answer == SENDKEYS_NO_HOOK, "keys were taken with no keystroke service");
}

void Cancel() {
    std::vector<uint32_t> before;
    for (const KeyListRec &list : model.keyLists)
        if (list.completions == 0) before.push_back(list.argument);
    const bool entered = ORVServiceGetPtr(ORV_ID_IPC) != nullptr;
    ORVIPCSendKeysCancel(Ipc());
    if (!entered) return;
    for (const KeyListRec &list : model.keyLists)
        for (uint32_t argument : before)
            if (list.argument == argument && list.completions != 1)
                Found("a list queued before the cancel did not complete once");
}

// Plays the queue the way the system plays the journal hook.
void PlayHook() {
    EVENTMSG event = {};
    for (int i = 0; i < 1 + static_cast<int>(rng().Below(60)); ++i) {
        const int32_t code = rng().Chance(90) ? (rng().Chance(50) ? 1 : 2) : rng().Pick({0, 3, 4, 5, -1});
        SendKeysPlaybackHook(code, 0, reinterpret_cast<int32_t>(&event));
    }
}

// Lets the input driver's timers run for `limit` ms, or until done().
template <typename Done>
void PumpFor(DWORD limit, Done done) {
    const DWORD start = GetTickCount();
    do {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (done()) return;
        if (limit != 0) MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    } while (GetTickCount() - start < limit);
}

void Pump() {
    PumpFor(rng().Pick({0ul, 5ul, 30ul, 300ul}), [] { return false; });
}

// Short lists under drivers switched between them, cancels at random
// moments, completions that queue more: once a list is sent under a driver
// that plays (input, or auto going over to it), every list queued since
// the last cancel completes within the bound.
constexpr DWORD kKeyListBoundMs = 10000;
void KeyRound() {
    if (ORVServiceGetPtr(ORV_ID_IPC) == nullptr) return;
    // Lists that repeat for good would never all be done.
    stopRepeating = true;
    ORVIPCSendKeysCancel(nullptr);
    ORVIPCSendKeysCancel(nullptr);
    const size_t firstOfRound = model.keyLists.size();
    size_t sinceCancel = firstOfRound;
    const int lists = 2 + static_cast<int>(rng().Below(5));
    for (int i = 0; i <= lists; ++i) {
        const bool last = i == lists;
        SwitchDriver(last ? rng().Pick({"input", "auto"}) : rng().Pick({"journal", "input", "auto"}));
        const uint32_t argument = model.nextKeyArgument++;
        const SendKeysCompletionProc completion = rng().Chance(30) ? RequeueingCompletion : KeyCompletion;
        if (ORVIPCSendKeys(nullptr, rng().Pick({"ab", "{ENTER}", "+x", "{a 5}"}), nullptr, completion, argument) ==
            SENDKEYS_QUEUED)
            model.keyLists.push_back({argument, 0});
        if (last) break;
        if (rng().Chance(40)) PumpFor(rng().Below(300), [] { return false; });
        if (rng().Chance(30)) {
            ORVIPCSendKeysCancel(nullptr);
            sinceCancel = model.keyLists.size();
        }
    }
    auto allDone = [&] {
        for (size_t i = sinceCancel; i < model.keyLists.size(); ++i)
            if (model.keyLists[i].completions == 0) return false;
        return true;
    };
    PumpFor(kKeyListBoundMs, allDone);
    if (!allDone()) Found("a key list neither completed nor was cancelled within 10 s");
    for (size_t i = firstOfRound; i < sinceCancel; ++i)
        if (model.keyLists[i].completions != 1) Found("a cancelled key list did not complete once");
    SwitchDriver("journal");
}

void ShellAndActivate() {
    if (rng().Chance(70)) {
        const uint16_t answer = ORVIPCAppActivate(Ipc(), DrawText(0, true));
        (void)answer;
        return;
    }
    // Programs that are not there, or not programs: nothing starts.
    const char *line = rng().Chance(70) ? rng().Pick({"no_such_program_here.exe", "Q:\\none\\x.exe", "",
                                                       "\"unterminated"})
                                        : DrawPath(0, true);
    const uint16_t answer = ORVIPCShell(Ipc(), line, static_cast<uint16_t>(rng().Pick({0u, 1u, 255u, 7u})));
    Expect(answer < 32 || line == nullptr, "a program that is not there was started");
}

}  // namespace

void StopRepeatingKeys() { stopRepeating = true; }

std::vector<CallEntry> PlatformCalls() {
    return {
        {"ORVPF clock", 3, Clock},
        {"ORVPF settings", 3, Settings},
        {"ORVPFMsgBox", 1, MessageBox},
    };
}

std::vector<CallEntry> KeystrokeCalls() {
    return {
        {"ORVIPCSendKeys", 5, SendKeys},
        {"ORVIPCSendKeysCancel", 3, Cancel},
        {"SendKeysPlaybackHook", 3, PlayHook},
        {"message pump", 3, Pump},
        {"key lists under switched drivers", 1, KeyRound},
        {"ORVIPCShell/AppActivate", 2, ShellAndActivate},
    };
}

}  // namespace chaos
