// The hook procedure called as the system calls it: get-next and skip in
// the orders the system may use, the lists of the queue one after the
// other with the playback state starting afresh, the completion
// procedures, cancel during playback and the codes passed on.
#include "ipc_test.h"

#include "support/guarded_buffer.h"

namespace {

using namespace ipctest;

class IpcPlayback : public JournalTest {
  protected:
    static std::string GetNext() {
        EVENTMSG event = {};
        EXPECT_EQ(0, SendKeysPlaybackHook(HC_GETNEXT, 0, reinterpret_cast<int32_t>(&event)));
        return Describe(event);
    }
    static void Skip() { EXPECT_EQ(0, SendKeysPlaybackHook(HC_SKIP, 0, 0)); }
};

TEST_F(IpcPlayback, SendKeysInstallsOneJournalHookForAllThreads) {
    ASSERT_EQ(SENDKEYS_QUEUED, Send("a", 1));
    ASSERT_EQ(SENDKEYS_QUEUED, Send("b", 2));
    ASSERT_EQ(1u, FakeHook::installs.size()) << "one hook for the whole queue";
    EXPECT_EQ(WH_JOURNALPLAYBACK, FakeHook::installs[0].kind);
    EXPECT_EQ(HookProcedure(), FakeHook::installs[0].proc);
    EXPECT_EQ(LibraryModule(), FakeHook::installs[0].module);
    EXPECT_EQ(0u, FakeHook::installs[0].thread);
    EXPECT_TRUE(completions.empty()) << "nothing is played before the system asks";
    EXPECT_EQ("d41 u41 d42 u42", Join(PlayThroughHook(2)));
    EXPECT_EQ(1, FakeHook::removes) << "removed when the last list is finished";
}

// The system asks for the same event until it skips past it; a first
// call with any code prepares the first event.
TEST_F(IpcPlayback, GetNextRepeatsTheEventUntilSkip) {
    ASSERT_EQ(SENDKEYS_QUEUED, Send("ab", 1));
    EXPECT_EQ(FakeHook::kNextHookAnswer, SendKeysPlaybackHook(HC_NOREMOVE, 0, 0));
    EXPECT_EQ(std::vector<int>{HC_NOREMOVE}, FakeHook::passedOn) << "other codes are passed on";
    EXPECT_EQ("d41", GetNext());
    EXPECT_EQ("d41", GetNext());
    Skip();
    EXPECT_EQ("u41", GetNext());
    Skip();
    Skip();  // past b down unseen
    EXPECT_EQ("u42", GetNext());
    EXPECT_TRUE(completions.empty());
    Skip();
    ASSERT_EQ(1u, completions.size());
    EXPECT_EQ(1, FakeHook::removes);
}

// Skip as the very first call: the first event is prepared, then skipped.
TEST_F(IpcPlayback, SkipAsTheFirstCallMovesPastTheFirstEvent) {
    ASSERT_EQ(SENDKEYS_QUEUED, Send("a", 1));
    Skip();
    EXPECT_EQ("u41", GetNext());
    Skip();
    EXPECT_EQ(1u, completions.size());
}

// Each list begins with every modifier up and no key seen.
TEST_F(IpcPlayback, EveryListStartsFromAFreshState) {
    const struct {
        const char *first;
        const char *second;
        const char *events;
    } cases[] = {
        // A key in the list before does not make the alt tap ordinary.
        {"a", "%", "d41 u41 sd12 su12"},
        // Alt ends with its list.
        {"%", "f", "sd12 su12 d46 u46"},
        {"^", "+x", "d11 u11 d10 d58 u58 u10"},
    };
    for (const auto &c : cases) {
        completions.clear();
        FakeHook::removes = 0;
        ASSERT_EQ(SENDKEYS_QUEUED, Send(c.first, 1));
        ASSERT_EQ(SENDKEYS_QUEUED, Send(c.second, 2));
        EXPECT_EQ(c.events, Join(PlayThroughHook(2))) << c.first << " then " << c.second;
    }
}

TEST_F(IpcPlayback, CompletionProceduresComeOnceEachInOrderAfterTheirLastEvent) {
    ASSERT_EQ(SENDKEYS_QUEUED, Send("ab", 10));
    ASSERT_EQ(SENDKEYS_QUEUED, ORVIPCSendKeys(nullptr, "c", LibraryModule(), nullptr, 0));
    ASSERT_EQ(SENDKEYS_QUEUED, Send("+d", 30));
    eventsSeen = 0;
    const std::string events = Join(PlayThroughHook(2));
    EXPECT_EQ("d41 u41 d42 u42 d43 u43 d10 d44 u44 u10", events);
    ASSERT_EQ(2u, completions.size());
    EXPECT_EQ(10u, completions[0].argument);
    EXPECT_EQ(4u, completions[0].eventsSeen) << "after u42 and before c";
    EXPECT_EQ(30u, completions[1].argument);
    EXPECT_EQ(10u, completions[1].eventsSeen);
    // Once: more calls find the queue empty and fill nothing.
    EVENTMSG event = {};
    EXPECT_EQ(0, SendKeysPlaybackHook(HC_GETNEXT, 0, reinterpret_cast<int32_t>(&event)));
    EXPECT_EQ(0u, event.message);
    EXPECT_EQ(2u, completions.size());
}

TEST_F(IpcPlayback, CancelDuringPlaybackCompletesEveryListAndStartsAfresh) {
    ASSERT_EQ(SENDKEYS_QUEUED, Send("+(abc)", 1));
    ASSERT_EQ(SENDKEYS_QUEUED, Send("xyz", 2));
    const std::string first = PlayOne(), second = PlayOne(), third = PlayOne();
    EXPECT_EQ("d10 d41 u41", first + " " + second + " " + third);
    EXPECT_EQ(0u, ORVIPCSendKeysCancel(nullptr));
    ASSERT_EQ(2u, completions.size()) << "every queued list is completed";
    EXPECT_EQ(1u, completions[0].argument);
    EXPECT_EQ(2u, completions[1].argument);
    EXPECT_EQ(1, FakeHook::removes);
    EVENTMSG event = {};
    EXPECT_EQ(0, SendKeysPlaybackHook(HC_GETNEXT, 0, reinterpret_cast<int32_t>(&event)));
    EXPECT_EQ(0u, event.message) << "nothing is left to play";

    // Shift was down when the cancel came: the next list presses it.
    ASSERT_EQ(SENDKEYS_QUEUED, Send("+a", 3));
    EXPECT_EQ(2u, FakeHook::installs.size()) << "installed again";
    EXPECT_EQ("d10 d41 u41 u10", Join(PlayThroughHook(3)));
    EXPECT_EQ(3u, completions[2].argument);
}

// Code 5: the hook goes, the keys stay; the next SendKeys installs the
// hook again and playback goes on where it was.
TEST_F(IpcPlayback, SystemModalEndRemovesTheHookAndKeepsTheQueue) {
    ASSERT_EQ(SENDKEYS_QUEUED, Send("ab", 1));
    EXPECT_EQ("d41", PlayOne());
    EXPECT_EQ(FakeHook::kNextHookAnswer, SendKeysPlaybackHook(HC_SYSMODALOFF, 0, 0));
    EXPECT_EQ(std::vector<int>{HC_SYSMODALOFF}, FakeHook::passedOn);
    EXPECT_EQ(1, FakeHook::removes);
    EXPECT_TRUE(completions.empty());
    ASSERT_EQ(SENDKEYS_QUEUED, Send("c", 2));
    EXPECT_EQ(2u, FakeHook::installs.size());
    EXPECT_EQ("u41 d42 u42 d43 u43", Join(PlayThroughHook(2)));
    EXPECT_EQ(2, FakeHook::removes);
}

// A completion procedure may queue more keys; they play after it.
uint32_t ORVAPI QueueMore(uint32_t argument) {
    Completion(argument);
    ORVIPCSendKeys(nullptr, "z", LibraryModule(), Completion, argument + 1);
    return 0;
}

TEST_F(IpcPlayback, ACompletionProcedureMayQueueMoreKeys) {
    ASSERT_EQ(SENDKEYS_QUEUED, ORVIPCSendKeys(nullptr, "y", LibraryModule(), QueueMore, 5));
    EXPECT_EQ("d59 u59 d5A u5A", Join(PlayThroughHook(2)));
    ASSERT_EQ(2u, completions.size());
    EXPECT_EQ(6u, completions[1].argument);
}

// A completion procedure that queues its keys again, "repeat until
// cancelled". The bound only keeps a faulty cancel from running forever.
constexpr unsigned kRepeatBound = 50;
unsigned repeats = 0;
uint32_t ORVAPI RepeatUntilCancelled(uint32_t argument) {
    Completion(argument);
    if (++repeats < kRepeatBound)
        ORVIPCSendKeys(nullptr, "r", LibraryModule(), RepeatUntilCancelled, argument + 10);
    return 0;
}

// A cancel ends the lists queued before it, each completion procedure
// called once, and returns; what those procedures queue stays queued,
// with a hook to play it.
TEST_F(IpcPlayback, CancelEndsOnlyTheListsQueuedBeforeIt) {
    repeats = 0;
    ASSERT_EQ(SENDKEYS_QUEUED, ORVIPCSendKeys(nullptr, "ab", LibraryModule(), RepeatUntilCancelled, 1));
    ASSERT_EQ(SENDKEYS_QUEUED, ORVIPCSendKeys(nullptr, "cd", LibraryModule(), RepeatUntilCancelled, 2));
    EXPECT_EQ("d41", PlayOne()) << "the first list has begun";

    EXPECT_EQ(0u, ORVIPCSendKeysCancel(nullptr));
    ASSERT_EQ(2u, completions.size()) << "one call for each list queued before the cancel";
    EXPECT_EQ(1u, completions[0].argument);
    EXPECT_EQ(2u, completions[1].argument);
    EXPECT_TRUE(FakeHook::Installed()) << "the keys queued by the completions have a hook";

    // They play from a fresh state, the first of them first.
    EXPECT_EQ("d52", PlayOne());
    EXPECT_EQ(0u, ORVIPCSendKeysCancel(nullptr));
    ASSERT_EQ(4u, completions.size());
    EXPECT_EQ(11u, completions[2].argument);
    EXPECT_EQ(12u, completions[3].argument);
}

// With no hook the system could call, the journal driver refuses: nothing
// is queued and no completion procedure is called.
TEST_F(IpcPlayback, AHookThatCannotBeInstalledRefusesTheKeys) {
    FakeHook::refuse = true;
    EXPECT_EQ(SENDKEYS_NO_HOOK, Send("abc", 1));
    EXPECT_TRUE(completions.empty());
    FakeHook::refuse = false;
    ASSERT_EQ(SENDKEYS_QUEUED, Send("d", 2));
    EXPECT_EQ("d44 u44", Join(PlayThroughHook(1)));
    EXPECT_EQ(2u, completions[0].argument);
}

}  // namespace

namespace {

// The hook writes the event record and nothing past it.
TEST_F(IpcPlayback, TheHookWritesOnlyTheEventRecord) {
    ASSERT_EQ(SENDKEYS_QUEUED, Send("+a\xE9", 1));
    zvstest::GuardedBuffer record(sizeof(EVENTMSG));
    std::vector<std::string> events;
    while (completions.empty() && events.size() < 20) {
        EXPECT_EQ(0, SendKeysPlaybackHook(HC_GETNEXT, 0, reinterpret_cast<int32_t>(record.data())));
        events.push_back(Describe(*reinterpret_cast<EVENTMSG *>(record.data())));
        Skip();
    }
    EXPECT_EQ("d10 d41 u41 u10 cE9", Join(events));
}

}  // namespace
