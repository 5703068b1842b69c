// Shell: programs started from a command line, the show command reaching
// the new program, the 30-second idle wait, the result codes, and the low
// 16 bits of the process identifier as the answer.
#include "ipc_test.h"

#include "support/scratch_dir.h"

#include <cstdio>

namespace {

using namespace ipctest;

// Each failure has its own code: a bare name that is not found, a quoted path to a file that does
// not exist, and a file that exists but holds only text.
TEST(IpcShell, MissingProgramsAndFilesThatAreNoProgramsFail) {
    // The calls below pass a null instance, which needs an entered service; with none, Shell
    // answers SHELL_ERR_OTHER.
    EnteredIpc ipc;
    zvstest::ScratchDir dir;
    const std::string text = dir / "notaprogram.exe";
    FILE *file = std::fopen(text.c_str(), "w");
    ASSERT_NE(nullptr, file);
    std::fputs("this is text, not a program\n", file);
    // Closed before Shell is called, so the text is on disk and an open write handle cannot make
    // the start fail for another reason.
    std::fclose(file);
    const struct {
        std::string commandLine;
        uint16_t result;
    } cases[] = {
        {"zvs_no_such_program_here.exe", SHELL_ERR_NOT_FOUND},
        {"\"" + (dir / "missing.exe") + "\" an argument", SHELL_ERR_NOT_FOUND},
        {"\"" + text + "\"", SHELL_ERR_NOT_EXE},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.result, ORVIPCShell(nullptr, c.commandLine.c_str(), 1)) << c.commandLine;
}

// Found by the chaos host (seed 11): Wine's CreateProcessA faults on a
// null command line where Windows fails with error 87, which maps to 1.
TEST(IpcShell, ANullCommandLineFailsAsOnWindows) {
    EnteredIpc ipc;
    ASSERT_NE(nullptr, ipc.get());
    EXPECT_EQ(SHELL_ERR_OTHER, ORVIPCShell(nullptr, nullptr, 1));
    EXPECT_EQ(SHELL_ERR_OTHER, ORVIPCShell(ipc.get(), nullptr, SHELL_MINIMIZED_STYLE));
}

// The typist records the show command of its start-up record and whether
// its window came up minimized; Shell's answer is its identifier's low 16
// bits (never below 32).
TEST(IpcShell, TheShowCommandReachesTheProgram) {
    EnteredIpc ipc;
    // Values are compared as text, as the typist's record gives them. Styles 2 and 7 are both
    // minimized show commands, so iconic is 1 for the 255 and 7 rows and 0 for the other two.
    const struct {
        uint16_t style;
        const char *show;
        const char *iconic;
    } cases[] = {
        {255, "2", "1"},  // 255 means shown minimized
        {1, "1", "0"},
        {0, "0", "0"},
        {7, "7", "1"},
    };
    for (const auto &c : cases) {
        // A new directory for each style keeps the record of one run from being read as that of
        // the next.
        zvstest::ScratchDir dir;
        Typist typist;
        const std::string record = dir / "typist.txt";
        const std::string commandLine = Typist::CommandLine(UniqueTitle("shown"), record);
        const uint16_t answer = ORVIPCShell(nullptr, commandLine.c_str(), c.style);
        // Answers below 32 are failure codes. Stopping here avoids waiting for a program that
        // never started.
        ASSERT_GE(answer, 32u) << "style " << c.style;
        ASSERT_TRUE(typist.WaitReady(record)) << "style " << c.style;
        EXPECT_EQ(c.show, typist.Value("show")) << "style " << c.style;
        EXPECT_EQ(c.iconic, typist.Value("iconic")) << "style " << c.style;
        // The full identifier comes from the program's own record, so the answer is checked
        // against a source other than Shell.
        const uint16_t low = static_cast<uint16_t>(typist.pid() & 0xFFFF);
        EXPECT_EQ(low < 32 ? 32 : low, answer) << "style " << c.style;
    }
}

// The platform calls themselves, seen through stand-ins inside this
// process: what CreateProcessA is given, the failures it reports mapped to
// the result codes, the wait, and the answer made from the identifier.
struct ProcessCalls {
    static inline bool fail = false;
    static inline DWORD error = 0;
    static inline DWORD pid = 0;
    static inline int creates = 0;
    static inline bool nullApplication = false;
    static inline std::string commandLine;
    // This value and the flags below start as the opposite of what the tests expect, so a check
    // cannot pass unless Create was called.
    static inline BOOL inherit = TRUE;
    static inline DWORD flags = 1;
    static inline bool nullEnvironment = false, nullDirectory = false;
    static inline STARTUPINFOA startup = {};
    static inline HANDLE handles[2] = {};
    static inline DWORD waitedFor = 0;
    static inline HANDLE waitedOn = nullptr;

    static BOOL WINAPI Create(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES process,
                              LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags,
                              LPVOID environment, LPCSTR directory, LPSTARTUPINFOA startup,
                              LPPROCESS_INFORMATION info) {
        ++creates;
        // One flag covers three pointers: it is true only if the application name and both
        // security attributes are null.
        nullApplication = application == nullptr && process == nullptr && thread == nullptr;
        ProcessCalls::commandLine = commandLine != nullptr ? commandLine : "(null)";
        ProcessCalls::inherit = inherit;
        ProcessCalls::flags = flags;
        nullEnvironment = environment == nullptr;
        nullDirectory = directory == nullptr;
        // The record belongs to the caller and may be gone once Shell returns, so it is copied
        // whole.
        ProcessCalls::startup = *startup;
        // A failed start leaves the process information unfilled and creates no handles, so Shell
        // has only the last error to go by.
        if (fail) {
            SetLastError(error);
            return FALSE;
        }
        // Handles of no process: Shell only waits on them and closes them.
        handles[0] = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        handles[1] = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        info->hProcess = handles[0];
        info->hThread = handles[1];
        info->dwProcessId = pid;
        // The thread identifier differs from the process identifier, so an answer made from the
        // wrong one shows: 0x1238 instead of 0x1234.
        info->dwThreadId = pid + 4;
        return TRUE;
    }
    static DWORD WINAPI Wait(HANDLE process, DWORD milliseconds) {
        waitedOn = process;
        waitedFor = milliseconds;
        return WAIT_TIMEOUT;  // never idle: still a success
    }
};

// Both imports are patched before the service is entered, because members are built in the order
// they are declared.
class IpcShellCalls : public ::testing::Test {
  protected:
    zvstest::ImportPatch create_{"kernel32.dll", "CreateProcessA",
                                 reinterpret_cast<void *>(ProcessCalls::Create)};
    zvstest::ImportPatch wait_{"user32.dll", "WaitForInputIdle",
                               reinterpret_cast<void *>(ProcessCalls::Wait)};
    EnteredIpc ipc_;
    void SetUp() override {
        ASSERT_TRUE(create_.ok());
        ASSERT_TRUE(wait_.ok());
        // The failure test leaves this flag set, and it would make each later start fail.
        ProcessCalls::fail = false;
    }
};

TEST_F(IpcShellCalls, StartsTheProgramAsTheCommandLineSays) {
    // This identifier fits in 16 bits and is above 32, so the answer must equal it exactly.
    ProcessCalls::pid = 0x1234;
    // 0x1FF has 255 as its low byte but is not 255: it must arrive as 0x1FF, which shows that the
    // whole 16-bit style is compared.
    for (uint16_t style : {uint16_t(255), uint16_t(3), uint16_t(0), uint16_t(0x1FF)}) {
        EXPECT_EQ(0x1234, ORVIPCShell(nullptr, "prog.exe one \"two three\"", style));
        EXPECT_TRUE(ProcessCalls::nullApplication);
        EXPECT_EQ("prog.exe one \"two three\"", ProcessCalls::commandLine);
        EXPECT_FALSE(ProcessCalls::inherit) << "handles are not inherited";
        EXPECT_EQ(0u, ProcessCalls::flags);
        EXPECT_TRUE(ProcessCalls::nullEnvironment && ProcessCalls::nullDirectory);
        const STARTUPINFOA &s = ProcessCalls::startup;
        EXPECT_EQ(sizeof(STARTUPINFOA), s.cb);
        EXPECT_EQ(DWORD(STARTF_USESHOWWINDOW), s.dwFlags);
        EXPECT_EQ(style == 255 ? 2 : style, s.wShowWindow) << "style " << style;
        EXPECT_EQ(nullptr, s.lpDesktop);
        EXPECT_EQ(nullptr, s.lpTitle);
        // The fields are joined with OR, so the result is 0 only if each of them is 0.
        EXPECT_EQ(0u, s.dwX | s.dwY | s.dwXSize | s.dwYSize | s.dwFillAttribute);
        EXPECT_EQ(30000u, ProcessCalls::waitedFor) << "the idle wait";
        EXPECT_EQ(ProcessCalls::handles[0], ProcessCalls::waitedOn);
        DWORD information = 0;
        // The call fails for a handle that is no longer open. It is made right after Shell
        // returns, because the system may give the same value to a handle opened later.
        EXPECT_FALSE(GetHandleInformation(ProcessCalls::handles[0], &information))
            << "the process handle is closed";
        EXPECT_FALSE(GetHandleInformation(ProcessCalls::handles[1], &information))
            << "the thread handle is closed";
    }
}

// The identifier is cut to 16 bits first and raised to 32 afterwards. 0x10010 becomes 0x10, which
// is 16, and is answered as 32; 0xABCD0044 becomes 0x44, which is 68, and stays. In the other
// order 0x20000 would pass the minimum and then be cut to 0, which is no success.
TEST_F(IpcShellCalls, TheAnswerIsTheLowSixteenBitsOfTheIdentifierAndAtLeast32) {
    const struct {
        DWORD pid;
        uint16_t answer;
    } cases[] = {
        {0x12345, 0x2345}, {0xFFFF, 0xFFFF}, {0x10020, 32}, {0x10010, 32}, {31, 32},
        {32, 32},          {33, 33},         {0x20000, 32}, {0xABCD0044, 0x44},
    };
    for (const auto &c : cases) {
        ProcessCalls::pid = c.pid;
        EXPECT_EQ(c.answer, ORVIPCShell(nullptr, "prog.exe", 1)) << "identifier " << c.pid;
    }
}

// Errors without a code of their own are answered with 1. The two memory errors differ:
// ERROR_NOT_ENOUGH_MEMORY gives 4, while ERROR_OUTOFMEMORY falls under the general 1.
TEST_F(IpcShellCalls, FailuresMapToTheResultCodes) {
    const struct {
        DWORD error;
        uint16_t result;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, 2}, {ERROR_PATH_NOT_FOUND, 3}, {ERROR_INVALID_HANDLE, 4},
        {ERROR_NOT_ENOUGH_MEMORY, 4}, {ERROR_BAD_FORMAT, 5}, {ERROR_BAD_EXE_FORMAT, 5},
        {ERROR_ACCESS_DENIED, 1}, {ERROR_INVALID_PARAMETER, 1}, {ERROR_OUTOFMEMORY, 1},
    };
    ProcessCalls::fail = true;
    for (const auto &c : cases) {
        ProcessCalls::error = c.error;
        // An earlier start may have left 30000 here, so it is cleared before each call to show
        // that a failed start does not wait.
        ProcessCalls::waitedFor = 0;
        EXPECT_EQ(c.result, ORVIPCShell(nullptr, "prog.exe", 1)) << "error " << c.error;
        EXPECT_EQ(0u, ProcessCalls::waitedFor) << "nothing to wait for";
    }
}

}  // namespace
