// Who plays the keys: the "SendKeysDriver" setting read at every SendKeys,
// the input driver's records (SendInput stands in, inside this process, so
// nothing reaches the desktop), the same event order as the hook, the
// completion procedures after the events and never before SendKeys
// returns, and cancel releasing what the driver pressed.
#include "ipc_test.h"

namespace {

using namespace ipctest;

constexpr DWORD kPlayLimit = 5000;  // ms for any list here to be played

class IpcDrivers : public ::testing::Test {
  protected:
    DriverSetting setting_{nullptr};
    FakeHook hook_;
    InputRecorder input_;
    EnteredIpc ipc_;

    void SetUp() override {
        ASSERT_TRUE(hook_.ok());
        ASSERT_TRUE(input_.ok());
        ASSERT_NE(nullptr, ipc_.get());
    }
    static bool PlayedLists(size_t lists) {
        return PumpUntil([lists] { return completions.size() >= lists; }, kPlayLimit);
    }
    // Pumps for a while and answers whether anything was played through
    // SendInput meanwhile.
    static bool InputWithin(DWORD milliseconds) {
        const size_t before = InputRecorder::inputs.size();
        PumpUntil([] { return false; }, milliseconds);
        return InputRecorder::inputs.size() != before;
    }
};

TEST_F(IpcDrivers, InputPlaysTheListWithoutAHook) {
    setting_.Set("input");
    ASSERT_EQ(SENDKEYS_QUEUED, Send("Ab~", 1));
    EXPECT_TRUE(completions.empty()) << "nothing before SendKeys returns";
    EXPECT_EQ(0, InputRecorder::calls) << "played later, while the caller pumps";
    ASSERT_TRUE(PlayedLists(1)) << "the list was not played within " << kPlayLimit << " ms";
    EXPECT_TRUE(FakeHook::installs.empty());
    EXPECT_EQ("d10 d41 u41 u10 d42 u42 d0D u0D", Join(DescribeInputs()));
    EXPECT_TRUE(completions[0].afterReturn);
    EXPECT_EQ(8u, completions[0].eventsSeen) << "after the list's last event";
    for (const INPUT &input : InputRecorder::inputs)
        EXPECT_EQ(MapVirtualKeyA(input.ki.wVk, 0) & 0xFF, input.ki.wScan) << input.ki.wVk;
}

// Both drivers play the same events in the same order: the input driver
// gives every key press and release the hook gives (system keys become
// ordinary ones: the system itself makes them system keys from the alt
// state), and character events as Unicode characters.
TEST_F(IpcDrivers, InputPlaysTheEventsTheHookPlays) {
    const char *const cases[] = {
        "abc", "+(abc)", "%f", "%", "^%a", "{TAB 3}x{LEFT 2}", "+(a^(b%c))d", "\xE9{\xE9 2}",
        "{F16}{bs}",
    };
    for (const char *keys : cases) {
        setting_.Set("journal");
        ClearCompletions();
        ASSERT_EQ(SENDKEYS_QUEUED, Send(keys, 1)) << keys;
        std::vector<std::string> expected;
        for (std::string event : PlayThroughHook(1)) {
            if (event[0] == 's') event.erase(0, 1);
            if (event[0] == 'c') {
                const char byte = static_cast<char>(std::stoi(event.substr(1), nullptr, 16));
                wchar_t unit = 0;
                ASSERT_EQ(1, MultiByteToWideChar(CP_ACP, 0, &byte, 1, &unit, 1));
                char hex[8];
                snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(unit));
                expected.push_back(std::string("c") + hex);
                expected.push_back(std::string("C") + hex);
                continue;
            }
            expected.push_back(event);
        }
        setting_.Set("input");
        ClearCompletions();
        InputRecorder::inputs.clear();
        ASSERT_EQ(SENDKEYS_QUEUED, Send(keys, 2)) << keys;
        ASSERT_TRUE(PlayedLists(1)) << keys;
        EXPECT_EQ(Join(expected), Join(DescribeInputs())) << keys;
    }
}

TEST_F(IpcDrivers, CompletionProceduresComeInOrderAfterTheirOwnEvents) {
    setting_.Set("input");
    ASSERT_EQ(SENDKEYS_QUEUED, Send("a", 1));
    ASSERT_EQ(SENDKEYS_QUEUED, Send("{b 100}", 2));  // more than one tick's worth
    ASSERT_EQ(SENDKEYS_QUEUED, Send("c", 3));
    ASSERT_TRUE(PlayedLists(3));
    PumpUntil([] { return false; }, 100);
    ASSERT_EQ(3u, completions.size()) << "each once";
    EXPECT_EQ(1u, completions[0].argument);
    EXPECT_EQ(2u, completions[0].eventsSeen);
    EXPECT_EQ(2u, completions[1].argument);
    EXPECT_EQ(202u, completions[1].eventsSeen);
    EXPECT_EQ(3u, completions[2].argument);
    EXPECT_EQ(204u, completions[2].eventsSeen);
}

// Cancel while the input driver is in the middle of a list: the lists are
// completed and the keys it holds down are released.
TEST_F(IpcDrivers, CancelDuringInputReleasesHeldKeys) {
    setting_.Set("input");
    ASSERT_EQ(SENDKEYS_QUEUED, Send("+^({x 200})", 1));
    ASSERT_EQ(SENDKEYS_QUEUED, Send("y", 2));
    ASSERT_TRUE(PumpUntil([] { return InputRecorder::calls > 0; }, kPlayLimit));
    ASSERT_TRUE(completions.empty()) << "a tick plays only part of a long list";
    EXPECT_EQ(0u, ORVIPCSendKeysCancel(nullptr));
    ASSERT_EQ(2u, completions.size());
    EXPECT_EQ(1u, completions[0].argument);
    EXPECT_EQ(2u, completions[1].argument);
    const std::vector<std::string> words = DescribeInputs();
    int shift = 0, control = 0, x = 0;
    for (const std::string &word : words) {
        shift += word == "d10" ? 1 : word == "u10" ? -1 : 0;
        control += word == "d11" ? 1 : word == "u11" ? -1 : 0;
        x += word == "d58" ? 1 : word == "u58" ? -1 : 0;
    }
    EXPECT_EQ(0, shift) << Join(words);
    EXPECT_EQ(0, control) << Join(words);
    EXPECT_EQ(0, x) << Join(words);
    EXPECT_FALSE(InputWithin(100)) << "nothing plays after the cancel";

    // A later list starts afresh.
    InputRecorder::inputs.clear();
    ASSERT_EQ(SENDKEYS_QUEUED, Send("+a", 3));
    ASSERT_TRUE(PlayedLists(3));
    EXPECT_EQ("d10 d41 u41 u10", Join(DescribeInputs()));
}

// The default: the journal hook, and the input driver once the system has
// not called the hook within a short wait.
TEST_F(IpcDrivers, AutoGoesOverToInputWhenTheHookIsNotCalled) {
    ASSERT_EQ(SENDKEYS_QUEUED, Send("ab", 1));
    ASSERT_EQ(1u, FakeHook::installs.size()) << "the journal hook is tried first";
    ASSERT_TRUE(PlayedLists(1)) << "the input driver did not take over";
    EXPECT_EQ(1, FakeHook::removes) << "the unplayed hook is removed";
    EXPECT_EQ("d41 u41 d42 u42", Join(DescribeInputs()));
    // Known from now on: the next list goes to the input driver at once.
    ASSERT_EQ(SENDKEYS_QUEUED, Send("c", 2));
    ASSERT_TRUE(PlayedLists(2));
    EXPECT_EQ(1u, FakeHook::installs.size());
}

TEST_F(IpcDrivers, AutoTakesInputWhenTheHookCannotBeInstalled) {
    for (const char *value : {static_cast<const char *>(nullptr), "auto", "AUTO", "nonsense"}) {
        setting_.Set(value);
        ClearCompletions();
        InputRecorder::inputs.clear();
        FakeHook::refuse = true;
        ASSERT_EQ(SENDKEYS_QUEUED, Send("z", 1)) << (value ? value : "(none)");
        ASSERT_TRUE(PlayedLists(1)) << (value ? value : "(none)");
        EXPECT_EQ("d5A u5A", Join(DescribeInputs()));
    }
}

// A hook the system calls keeps the queue: the input driver plays nothing.
TEST_F(IpcDrivers, AutoKeepsAHookTheSystemCalls) {
    ASSERT_EQ(SENDKEYS_QUEUED, Send("ab", 1));
    EXPECT_EQ("d41", PlayOne());
    EXPECT_FALSE(InputWithin(600));
    EXPECT_EQ("u41 d42 u42", Join(PlayThroughHook(1)));
    EXPECT_EQ(0, InputRecorder::calls);
}

TEST_F(IpcDrivers, JournalPlaysNothingItself) {
    setting_.Set("Journal");
    ASSERT_EQ(SENDKEYS_QUEUED, Send("ab", 1));
    EXPECT_FALSE(InputWithin(600)) << "no input driver with \"journal\"";
    EXPECT_TRUE(FakeHook::Installed());
    EXPECT_TRUE(completions.empty());
    EXPECT_EQ("d41 u41 d42 u42", Join(PlayThroughHook(1)));
}

// The setting is read at every SendKeys: the queue is played by what the
// latest call says.
TEST_F(IpcDrivers, ASettingChangeTakesEffectOnTheNextCall) {
    setting_.Set("journal");
    ASSERT_EQ(SENDKEYS_QUEUED, Send("a", 1));
    EXPECT_EQ("d41", PlayOne());
    setting_.Set("input");
    ASSERT_EQ(SENDKEYS_QUEUED, Send("b", 2));
    EXPECT_EQ(1, FakeHook::removes) << "the hook gives way to the input driver";
    ASSERT_TRUE(PlayedLists(2));
    EXPECT_EQ("u41 d42 u42", Join(DescribeInputs())) << "it goes on where the hook was";

    setting_.Set("journal");
    InputRecorder::inputs.clear();
    ASSERT_EQ(SENDKEYS_QUEUED, Send("c", 3));
    EXPECT_EQ(2u, FakeHook::installs.size());
    EXPECT_FALSE(InputWithin(300));
    EXPECT_EQ("d43 u43", Join(PlayThroughHook(3)));
}

TEST_F(IpcDrivers, JournalRefusesWhenTheHookCannotBeInstalled) {
    setting_.Set("journal");
    FakeHook::refuse = true;
    EXPECT_EQ(SENDKEYS_NO_HOOK, Send("abc", 1));
    EXPECT_FALSE(InputWithin(400));
    EXPECT_TRUE(completions.empty()) << "a refused list is not completed";
    setting_.Set("input");
    ASSERT_EQ(SENDKEYS_QUEUED, Send("d", 2));
    ASSERT_TRUE(PlayedLists(1));
    EXPECT_EQ(2u, completions[0].argument);
    EXPECT_EQ("d44 u44", Join(DescribeInputs())) << "nothing of the refused list";
}

}  // namespace
