// Keystrokes that really arrive: the typist program started with Shell,
// brought forward with AppActivate and typed into through the default
// driver setting, as a script drives another program. These tests play
// into the desktop's real input and run alone.
#include "ipc_test.h"

#include "support/scratch_dir.h"

namespace {

using namespace ipctest;

// What the typist recorded from its first key or character message on.
std::vector<std::string> Received(const Typist &typist) {
    std::vector<std::string> received;
    bool started = false;
    for (const std::string &line : typist.Lines()) {
        if (line == "ready") {
            started = true;
            continue;
        }
        if (started) received.push_back(line);
    }
    return received;
}

bool WaitForForeground(HWND window, DWORD milliseconds) {
    return PumpUntil([&] { return GetForegroundWindow() == window; }, milliseconds);
}

// Starts the typist, activates it by a prefix of its title, and answers
// its window.
HWND StartAndActivate(Typist &typist, const zvstest::ScratchDir &dir, const std::string &title) {
    const std::string record = dir / "typist.txt";
    const uint16_t started = ORVIPCShell(nullptr, Typist::CommandLine(title, record).c_str(), 1);
    EXPECT_GE(started, 32u) << "Shell of the typist";
    if (started < 32 || !typist.WaitReady(record)) return nullptr;
    HWND window = WaitForWindow(title, 10000);
    if (window == nullptr) return nullptr;
    // Any case, and a prefix: the title ends in a word no other window has.
    std::string prefix = title.substr(0, title.size() - 2);
    for (char &c : prefix) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(1, ORVIPCAppActivate(nullptr, prefix.c_str()));
    EXPECT_TRUE(WaitForForeground(window, 5000)) << "the typist did not come to the foreground";
    return window;
}

// Waits until the typist has recorded `count` messages.
bool WaitForReceived(const Typist &typist, size_t count, DWORD milliseconds) {
    return PumpUntil([&] { return Received(typist).size() >= count; }, milliseconds);
}

TEST(IpcDesktop, TypesTextSpecialKeysAndModifiersIntoAnotherProgram) {
    DriverSetting absent(nullptr);  // the default: "auto"
    EnteredIpc ipc;
    ASSERT_NE(nullptr, ipc.get());
    zvstest::ScratchDir dir;
    Typist typist;
    HWND window = StartAndActivate(typist, dir, UniqueTitle("typed zq"));
    ASSERT_NE(nullptr, window);

    // Two lists: completion procedures in order, after SendKeys returned.
    ASSERT_EQ(SENDKEYS_QUEUED, Send("Ab+c{LEFT}", 1));
    ASSERT_EQ(SENDKEYS_QUEUED, Send("^{END}x~", 2));
    ASSERT_TRUE(PumpUntil([] { return completions.size() == 2; }, 10000))
        << "the completion procedures were not called within 10 s (" << completions.size() << ")";
    EXPECT_EQ(1u, completions[0].argument);
    EXPECT_EQ(2u, completions[1].argument);
    EXPECT_TRUE(completions[0].afterReturn);
    EXPECT_TRUE(completions[1].afterReturn);

    const std::vector<std::string> expected = {
        "down 10", "down 41", "char 0041", "up 41", "up 10",               // A
        "down 42", "char 0062", "up 42",                                   // b
        "down 10", "down 43", "char 0043", "up 43", "up 10",               // +c
        "down 25", "up 25",                                                // {LEFT}
        "down 11", "down 23", "up 23", "up 11",                            // ^{END}
        "down 58", "char 0078", "up 58",                                   // x
        "down 0d", "char 000d", "up 0d",                                   // ~
    };
    ASSERT_TRUE(WaitForReceived(typist, expected.size(), 10000))
        << "the typist received " << Received(typist).size() << " messages: "
        << Join(Received(typist));
    EXPECT_EQ(Join(expected), Join(Received(typist)));
}

}  // namespace
