// Helpers of the inter-process service's tests: the driver setting, the
// service entered for a test, completion procedures that record their
// calls, a stand-in for the system's hook calls (so that the hook
// procedure is played the way the system plays it) and for SendInput, a
// bounded message pump, and the fixture window program.
#pragma once

#include <windows.h>

#include <zvssn31.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/import_patch.h"
#include "support/registry_guard.h"

namespace ipctest {

// ---- the "SendKeysDriver" setting -----------------------------------------------

// The value for the test's life ("journal", "input", "auto", or null for
// none); the value is removed at the end, and the keys the test had to
// make with it.
class DriverSetting {
  public:
    explicit DriverSetting(const char *value);
    ~DriverSetting();
    DriverSetting(const DriverSetting &) = delete;
    DriverSetting &operator=(const DriverSetting &) = delete;
    void Set(const char *value);

  private:
    zvstest::RegistryGuard guard_;
};

// ---- the service ------------------------------------------------------------------

// "IPC " entered in the service table for the test; the exported functions
// reach it with a null instance.
class EnteredIpc {
  public:
    EnteredIpc() : ipc_(ORVServiceInit(ORV_ID_IPC)) {}
    ~EnteredIpc() {
        ORVIPCSendKeysCancel(nullptr);
        if (ipc_ != nullptr) {
            ORVServiceTerm(ORV_ID_IPC);
            ORVServiceTerm(ORV_ID_MEM);
        }
    }
    EnteredIpc(const EnteredIpc &) = delete;
    EnteredIpc &operator=(const EnteredIpc &) = delete;
    void *get() const { return ipc_; }

  private:
    void *ipc_;
};

// The module the hook is installed under in these tests.
inline void *LibraryModule() { return GetModuleHandleA("zvssn31.dll"); }
// The hook procedure's own address (not this program's import thunk).
inline void *HookProcedure() {
    return reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("zvssn31.dll"), "SendKeysPlaybackHook"));
}

// ---- completion procedures ---------------------------------------------------------

// Every call of Completion, in order: its argument and how many hook or
// input events had been seen when it came.
struct CompletionCall {
    uint32_t argument;
    size_t eventsSeen;
    bool afterReturn;  // SendKeys had returned to its caller
};
inline std::vector<CompletionCall> completions;
inline size_t eventsSeen = 0;
inline bool sendKeysReturned = true;
uint32_t ORVAPI Completion(uint32_t argument);
inline void ClearCompletions() {
    completions.clear();
    eventsSeen = 0;
}

// ORVIPCSendKeys with the test's module and Completion, noting when it
// returned.
int16_t Send(const char *keys, uint32_t argument);

// Send with the keys as the last bytes of a guarded buffer: reading past
// their terminator faults.
int16_t SendGuarded(const std::string &keys, uint32_t argument);

// ---- the system's side of the journal hook ----------------------------------------

// Stands in, inside this process, for the library's calls that install,
// remove and pass on the hook: nothing is installed in the system, and
// every call is seen.
class FakeHook {
  public:
    FakeHook();
    ~FakeHook();
    bool ok() const;
    struct Install {
        int kind;
        void *proc;
        HINSTANCE module;
        DWORD thread;
    };
    static inline std::vector<Install> installs;
    static inline int removes = 0;
    static inline std::vector<int> passedOn;  // hook codes given to CallNextHookEx
    static inline bool refuse = false;        // SetWindowsHookExA fails
    static constexpr LRESULT kNextHookAnswer = 0x5A5A;
    static bool Installed() { return installs.size() > static_cast<size_t>(removes); }

  private:
    zvstest::ImportPatch set_, unhook_, next_;
};

// One event as the hook filled it: "d41" key down, "u41" key up, "sd12" /
// "su12" system key down / up, "cE9" a character byte; hex upper case.
std::string Describe(const EVENTMSG &event);
std::string Join(const std::vector<std::string> &words);

// Plays the queue as the system does: get the event, skip past it, until
// `lists` completion procedures have been called (or `limit` events).
std::vector<std::string> PlayThroughHook(size_t lists, size_t limit = 200000);
// The next event by get-next, then skip.
std::string PlayOne();

// The events a character's key gives, as the keyboard layout types it:
// "d41 u41", or with shift around it; "c28" when no key types it.
std::string KeyEvents(char character);

// ---- SendInput ----------------------------------------------------------------------

// Stands in for SendInput: records what the input driver plays, lets
// nothing through to the desktop.
class InputRecorder {
  public:
    InputRecorder();
    bool ok() const { return patch_.ok(); }
    static inline std::vector<INPUT> inputs;
    static inline int calls = 0;

  private:
    zvstest::ImportPatch patch_;
};

// The recorded input as words: "d41", "u41" for keys, "c00E9" (down) and
// "C00E9" (up) for Unicode units.
std::vector<std::string> DescribeInputs();

// Dispatches this thread's messages until done() or `milliseconds` pass;
// false on the time limit.
template <typename Done>
bool PumpUntil(Done done, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > milliseconds) return false;
        MSG message;
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        } else {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
    }
    return true;
}

// ---- the fixture window program -------------------------------------------------------

// ipc_typist.exe beside the test program.
std::string TypistPath();
// A title no other test's window has.
std::string UniqueTitle(const char *what);

// A typist started by the test: its record file, its process (opened by
// the identifier it records) ended at the end if it still runs.
class Typist {
  public:
    Typist() = default;
    ~Typist();
    Typist(const Typist &) = delete;
    Typist &operator=(const Typist &) = delete;
    // The command line that starts it with this title and record file.
    static std::string CommandLine(const std::string &title, const std::string &recordPath);
    // Waits (bounded) until it has recorded "ready", and opens its process.
    bool WaitReady(const std::string &recordPath, DWORD milliseconds = 20000);
    // The record's lines.
    std::vector<std::string> Lines() const;
    DWORD pid() const { return pid_; }
    // The value of a "name value" line, or "" when there is none.
    std::string Value(const std::string &name) const;

  private:
    std::string recordPath_;
    DWORD pid_ = 0;
    HANDLE process_ = nullptr;
};

// The top-level window with exactly this title, waited for (bounded).
HWND WaitForWindow(const std::string &title, DWORD milliseconds);

// ---- the tests that play through the hook -----------------------------------------------

// The journal driver, the system's hook calls stood in for, the service
// entered.
class JournalTest : public ::testing::Test {
  protected:
    DriverSetting setting_{"journal"};
    FakeHook hook_;
    EnteredIpc ipc_;

    void SetUp() override {
        ASSERT_TRUE(hook_.ok());
        ASSERT_NE(nullptr, ipc_.get());
    }
    // Queues the keys alone (at the end of a guarded buffer) and plays
    // them to their end: the events, or "refused".
    static std::string Play(const std::string &keys) {
        ClearCompletions();
        const int16_t result = SendGuarded(keys, 7);
        EXPECT_EQ(SENDKEYS_QUEUED, result) << keys;
        if (result != SENDKEYS_QUEUED) return "refused";
        const std::string events = Join(PlayThroughHook(1));
        EXPECT_EQ(1u, completions.size()) << keys << ": played to its end";
        EXPECT_FALSE(FakeHook::Installed()) << keys << ": the hook goes with the last list";
        return events;
    }
};

}  // namespace ipctest
