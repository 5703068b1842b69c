// Double-byte text typed into another program through the default driver:
// the characters arrive as the program's own Unicode characters.
#include "ipc_test.h"

#include "support/scratch_dir.h"

namespace {

using namespace ipctest;

TEST(IpcDesktopDbcs, TypesDoubleByteTextIntoAnotherProgram) {
    // The key text below is double-byte, so a system without a double-byte code page skips the
    // test before a setting is changed or a program started.
    if (!GetSystemMetrics(SM_DBCSENABLED)) GTEST_SKIP() << "not a double-byte code page";
    DriverSetting absent(nullptr);
    EnteredIpc ipc;
    ASSERT_NE(nullptr, ipc.get());
    zvstest::ScratchDir dir;
    Typist typist;
    const std::string title = UniqueTitle("double-byte zq");
    const std::string record = dir / "typist.txt";
    ASSERT_GE(ORVIPCShell(nullptr, Typist::CommandLine(title, record).c_str(), 1), 32u);
    ASSERT_TRUE(typist.WaitReady(record));
    HWND window = WaitForWindow(title, 10000);
    ASSERT_NE(nullptr, window);
    ASSERT_EQ(1, ORVIPCAppActivate(nullptr, title.c_str()));
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == window; }, 5000))
        << "the typist did not come to the foreground";

    // Two double-byte characters of two bytes each, then "+a" for a shifted a: six bytes of key
    // text, three characters to arrive. The plus sign also ends the last hex escape, which would
    // take in an "a" placed right after it.
    ASSERT_EQ(SENDKEYS_QUEUED, Send("\x93\xFA\x96\x7B+a", 1));
    ASSERT_TRUE(PumpUntil([] { return completions.size() == 1; }, 10000))
        << "the completion procedure was not called within 10 s";
    std::vector<std::string> chars;
    ASSERT_TRUE(PumpUntil(
        [&] {
            // Lines() reads the whole record again at each poll, so without the clear earlier
            // characters would be counted twice.
            chars.clear();
            for (const std::string &line : typist.Lines())
                if (line.rfind("char ", 0) == 0) chars.push_back(line);
            return chars.size() >= 3;
        },
        10000))
        << "the typist received " << chars.size() << " characters";
    EXPECT_EQ("char 65e5 char 672c char 0041", Join(chars));
}

}  // namespace
