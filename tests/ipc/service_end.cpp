// Keys queued when the keystroke service ends, or the library itself: the
// lists are cancelled (their completion procedures called as for a
// cancel), the hook removed and the timers killed, so that nothing is
// typed, completed or called afterwards.
#include "ipc_test.h"

#include "support/child_process.h"

#include <initializer_list>

namespace {

using namespace ipctest;

TEST(IpcServiceEnd, TheManagersStopCancelsWhatIsQueued) {
    DriverSetting setting("journal");
    FakeHook hook;
    ASSERT_TRUE(hook.ok());
    ClearCompletions();
    ASSERT_NE(nullptr, ORVSrvMgrInit());
    ASSERT_EQ(SENDKEYS_QUEUED, Send("abc", 1));
    ASSERT_EQ(SENDKEYS_QUEUED, Send("def", 2));
    EXPECT_EQ("d41", PlayOne()) << "the first list has begun";

    EXPECT_EQ(0u, ORVSrvMgrTerm());
    ASSERT_EQ(2u, completions.size()) << "both lists completed before the stop returned";
    EXPECT_EQ(1u, completions[0].argument);
    EXPECT_EQ(2u, completions[1].argument);
    EXPECT_FALSE(FakeHook::Installed()) << "the hook went with the service";

    // A new start finds nothing queued.
    ASSERT_NE(nullptr, ORVSrvMgrInit());
    EXPECT_EQ(0u, ORVIPCSendKeysCancel(nullptr));
    EXPECT_EQ(2u, completions.size()) << "nothing was left to cancel";
    EXPECT_EQ(0u, ORVSrvMgrTerm());
}

// A completion procedure called at the end that sends more keys through
// the ending service: they are refused, since nothing could play or
// cancel them.
void *endingService = nullptr;
int16_t sentAtTheEnd = SENDKEYS_QUEUED;
uint32_t ORVAPI SendThroughTheEndingService(uint32_t argument) {
    Completion(argument);
    sentAtTheEnd = ORVIPCSendKeys(endingService, "z", LibraryModule(), Completion, argument + 1);
    return 0;
}

TEST(IpcServiceEnd, KeysSentFromTheEndAreRefused) {
    DriverSetting setting("journal");
    FakeHook hook;
    ASSERT_TRUE(hook.ok());
    ClearCompletions();
    endingService = ORVServiceInit(ORV_ID_IPC);
    ASSERT_NE(nullptr, endingService);
    ASSERT_EQ(SENDKEYS_QUEUED, ORVIPCSendKeys(endingService, "ab", LibraryModule(),
                                              SendThroughTheEndingService, 4));
    ORVServiceTerm(ORV_ID_IPC);
    ASSERT_EQ(1u, completions.size()) << "completed at the end";
    EXPECT_EQ(SENDKEYS_NO_HOOK, sentAtTheEnd);
    EXPECT_FALSE(FakeHook::Installed());

    // A new service sends again.
    void *again = ORVServiceInit(ORV_ID_IPC);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(SENDKEYS_QUEUED, Send("c", 5));
    EXPECT_EQ(0u, ORVIPCSendKeysCancel(nullptr));
    ASSERT_EQ(2u, completions.size());
    EXPECT_EQ(5u, completions[1].argument);
    ORVServiceTerm(ORV_ID_IPC);
    ORVServiceTerm(ORV_ID_MEM);
}

// With the input driver, and with the default driver (which waits for the
// hook on a timer before it goes over to input), a long list queued just
// before the stop is neither typed nor completed after it, however long
// the thread goes on dispatching its messages.
TEST(IpcServiceEnd, NoTimerOutlivesTheStop) {
    for (const char *driver : {"input", static_cast<const char *>(nullptr)}) {
        const char *name = driver != nullptr ? driver : "the default";
        DriverSetting setting(driver);
        FakeHook hook;
        InputRecorder input;
        ASSERT_TRUE(hook.ok() && input.ok());
        ClearCompletions();
        InputRecorder::inputs.clear();
        ASSERT_NE(nullptr, ORVSrvMgrInit());
        ASSERT_EQ(SENDKEYS_QUEUED, Send("{a 3000}", 9)) << name;

        EXPECT_EQ(0u, ORVSrvMgrTerm()) << name;
        ASSERT_EQ(1u, completions.size()) << name << ": completed by the stop";
        // Longer than the default driver's wait and many input ticks.
        PumpUntil([] { return false; }, 800);
        EXPECT_TRUE(InputRecorder::inputs.empty()) << name << ": nothing was typed";
        EXPECT_EQ(1u, completions.size()) << name << ": completed once";
        EXPECT_FALSE(FakeHook::Installed()) << name;
    }
}

// A host that frees the library with keys queued under the default
// driver, then dispatches its messages: the library's detach cancelled
// them, and no timer calls into the freed code.
TEST(IpcServiceEnd, FreeingTheLibraryCancelsWhatIsQueued) {
    DriverSetting setting(nullptr);
    const zvstest::ProgramRun run = zvstest::RunProgram(
        "\"" + zvstest::BesideThisProgram("ipc_unload.exe") + "\"", nullptr, 30000);
    ASSERT_TRUE(run.finished) << run.failure << "\n" << run.out;
    EXPECT_EQ(0u, run.status) << "ended with 0x" << std::hex << run.status << " after:\n"
                              << run.out;
    std::string lines;
    for (char c : run.out)
        if (c != '\r') lines += c;
    EXPECT_EQ("queued 0\nunloaded 1\ncompletions 1\ncompletions 1\nend 1\n", lines);
}

}  // namespace
