// zvshost.exe as a person uses it: started as a process of its own with
// its standard streams on pipes, given a command line or a script, and
// judged by what it prints and the status it exits with.
#include <gtest/gtest.h>
#include <windows.h>

#include <regex>
#include <string>

#include "support/registry_guard.h"
#include "support/child_process.h"

namespace {

using HostRun = zvstest::ProgramRun;

// Runs zvshost (beside this test program) with the arguments; input, when
// given, is its whole standard input. A host that has not ended after a
// minute is stopped and the run counts as not finished.
HostRun RunHost(const std::string &args, const char *input, DWORD timeoutMs = 60000) {
    // The program's path is quoted so that blanks in its folder do not split it. The arguments are
    // appended as they are, so a test that needs quotes writes them itself.
    const std::string commandLine = "\"" + zvstest::BesideThisProgram("zvshost.exe") + "\"" +
                                    (args.empty() ? "" : " " + args);
    HostRun run = zvstest::RunProgram(commandLine, input, timeoutMs);
    // Records the failure without leaving the function. The caller still gets the run and stops at
    // its own check of finished.
    if (!run.started) ADD_FAILURE() << run.failure;
    return run;
}

int LineCount(const std::string &text) {
    int lines = 0;
    // Counts line ends, so a last line without one is not counted. One error line therefore has to
    // be closed by a newline to give 1.
    for (char c : text) lines += c == '\n';
    return lines;
}

// The first capture of the pattern in the text, or "" when it is absent.
std::string Find(const std::string &text, const char *pattern) {
    std::smatch match;
    // The pattern needs one capture group, as match[1] is what comes back. The group is copied
    // out, so the result does not depend on the text searched.
    return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : std::string();
}

}  // namespace

TEST(DemoHost, TourStartsEveryServiceVisitsThemAndStopsThem) {
    // No arguments and no input make the host run its built-in tour.
    HostRun run = RunHost("", nullptr);
    ASSERT_TRUE(run.finished) << "the tour did not end" << ": " << run.failure;
    EXPECT_EQ(0u, run.status) << run.err;
    EXPECT_EQ("", run.err);
    // Each piece is looked for on its own, so the tour may show them in any order.
    for (const char *shown :
         {"startup: manager 0x", "8 services entered", "platform 4 (the Windows NT family)",
          "MM Internal Heap", "General Heap", "size 16", "size 70000",
          "drive \"C:\" directory \"\\work\\\" name \"notes\" extension \".txt\"",
          "procedure GetTickCount of 0x", "(the low 16 bits of its process identifier)",
          "export ORVMMBlkAlloc: 0x", "shutdown: every standard service stopped",
          "no service context: no service is entered"})
        EXPECT_NE(std::string::npos, run.out.find(shown)) << "the tour does not show " << shown;
}

TEST(DemoHost, ScriptKeepsHeapsAndBlocksFromLineToLine) {
    // A name before the equals sign keeps the value its command gives, and a dollar sign puts it
    // into a later line. This is how the script uses addresses it cannot know beforehand.
    const char script[] =
        "# a heap, a block in it, and back\n"
        "h=heap-create demo\n"
        "b=alloc $h 9\n"
        "size $b\n"
        "heap-of $b\n"
        "is-from $h $b\n"
        "walk $h\n"
        "free $b\n"
        "walk $h\n"
        "heap-destroy $h\n";
    HostRun run = RunHost("-", script);
    // Checked before the status, since a host stopped at the timeout did not choose its own exit
    // status.
    ASSERT_TRUE(run.finished) << run.failure;
    EXPECT_EQ(0u, run.status) << run.err;
    EXPECT_EQ("", run.err);

    // The line ends on both sides of the pattern pick the line that holds nothing but the handle,
    // not a later line that mentions the same heap.
    std::string heap = Find(run.out, "\nheap (0x[0-9a-f]{8})\n");
    std::string block = Find(run.out, "\nblock (0x[0-9a-f]{8})\n");
    ASSERT_NE("", heap) << "no heap printed:\n" << run.out;
    ASSERT_NE("", block) << "no block printed:\n" << run.out;
    // The request was 9 bytes, so this is the block's size after rounding and not the size asked
    // for.
    EXPECT_NE(std::string::npos, run.out.find("\nsize 16\n")) << "a 9-byte request is rounded to 16";
    EXPECT_NE(run.out.find("heap " + heap), run.out.rfind("heap " + heap))
        << "heap-of does not name the heap the block was allocated in";
    EXPECT_NE(std::string::npos, run.out.find("1 (" + block + " lies in heap " + heap + ")"));
    // In a fresh 4096-byte root: the 16-byte block, then the free rest
    // (4096 - 56 - 8 - 16 - 8). Freed, the block is a free block of its own
    // size: a roving-scan segment merges free neighbours only when it scans.
    EXPECT_TRUE(std::regex_search(run.out, std::regex("block " + block + " +used +16 +segment " + heap)))
        << run.out;
    // 56 is the segment header and each 8 a block header: 4096 - 56 leaves 4040, the used block
    // with its header takes 24 and leaves 4016, and the free block's own header leaves 4008.
    EXPECT_TRUE(std::regex_search(run.out, std::regex(" free +4008 +segment " + heap))) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("freed " + block));
    // The same address as the used line above, now free and still 16 bytes, from the second walk.
    EXPECT_TRUE(std::regex_search(run.out, std::regex("block " + block + " +free +16 +segment " + heap)))
        << run.out;
    EXPECT_NE(std::string::npos, run.out.find("destroyed heap " + heap));
}

// Nothing runs for a line that is not understood: one error line on
// stderr, status 2, and (for a single command) nothing on stdout.
TEST(DemoHost, BadCommandsAndArgumentsGetOneErrorLineAndStatus2) {
    // Each row is one run of the host: args is its command line, and input is a script where args
    // is a single dash.
    struct Case {
        const char *name;
        const char *args;
        const char *input;     // standard input for "-", else null
        const char *error;     // part of the error line
        const char *output;    // part of stdout, or null for none at all
    };
    // The numbers sit just past their limits: 4294967296 and 0x100000000 are both 2 to the 32nd,
    // and 0x10000 is 65536. The script row that goes on after a bad line shows that the later
    // heaps command still runs, while the exit status stays 2.
    const Case cases[] = {
        {"unknown command", "frobnicate 1", nullptr, "unknown command \"frobnicate\"", nullptr},
        {"letters after the digits", "alloc 0 12x", nullptr, "alloc: bad size \"12x\"", nullptr},
        {"0x without digits", "alloc 0 0x", nullptr, "bad size \"0x\"", nullptr},
        {"a sign", "alloc 0 -1", nullptr, "bad size \"-1\"", nullptr},
        {"decimal above 32 bits", "alloc 0 4294967296", nullptr, "bad size \"4294967296\"", nullptr},
        {"hex above 32 bits", "alloc 0 0x100000000", nullptr, "bad size \"0x100000000\"", nullptr},
        {"bad hex digit", "size 0x12g4", nullptr, "size: bad block \"0x12g4\"", nullptr},
        {"16-bit argument above 65535", "heap-create n 0 0x10000", nullptr,
         "bad initial size \"0x10000\": at most 65535", nullptr},
        {"not a heap", "alloc nowhere 8", nullptr, "bad heap \"nowhere\"", nullptr},
        {"missing argument", "alloc 0", nullptr, "alloc: usage: alloc H", nullptr},
        {"extra argument", "size 1 2", nullptr, "size: usage: size P", nullptr},
        {"script goes on after a bad line", "-", "bogus\nheaps\n", "line 1: unknown command \"bogus\"",
         "General Heap"},
        {"unknown variable", "-", "size $nope\n", "line 1: size: unknown variable $nope", nullptr},
        {"unclosed quote", "-", "heap-create \"a b\n", "line 1: a quoted word has no closing", nullptr},
        {"value kept from a command that gives none", "-", "x=free 0\n",
         "line 1: free: gives no value to keep in x", nullptr},
    };
    for (const Case &c : cases) {
        HostRun run = RunHost(c.args, c.input);
        ASSERT_TRUE(run.finished) << c.name << ": " << run.failure;
        EXPECT_EQ(2u, run.status) << c.name << ": " << run.err;
        EXPECT_EQ(1, LineCount(run.err)) << c.name << ": " << run.err;
        // Searching backwards from position 0 can only match at the very start, so this tests that
        // the error line begins with the program's name.
        EXPECT_EQ(0u, run.err.rfind("zvshost: ", 0)) << c.name << ": " << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.error)) << c.name << ": " << run.err;
        // Null asks for an empty stdout, which shows that no part of the refused command ran.
        if (c.output == nullptr)
            EXPECT_EQ("", run.out) << c.name;
        else
            EXPECT_NE(std::string::npos, run.out.find(c.output)) << c.name << ": " << run.out;
    }
}

// What the library refuses or reports ends the host with status 1, and a
// fault inside a call with status 3: one error line each, never the
// system's crash report.
TEST(DemoHost, LibraryRefusalsReportsAndFaultsEndWithOneErrorLine) {
    // Unlike the table of bad commands, every line here is well formed. What fails is the call it
    // makes, so the expected status differs by row.
    struct Case {
        const char *name;
        const char *args;
        const char *input;
        DWORD status;
        const char *error;
    };
    const Case cases[] = {
        {"block freed twice", "-", "b=alloc 0 9\nfree $b\nfree $b\n", 1,
         "line 3: free: the memory manager reports \"Free memory block being freed again.\""},
        {"service that cannot be entered", "init ZZZ", nullptr, 1, "init: ZZZ could not be entered"},
        {"allocation refused by the Woof procedure", "-", "woof 1\nalloc 0 8\n", 1,
         "line 2: alloc: the library returned no block"},
        {"check level above 4", "param check 0 5", nullptr, 1, "param: the library kept 0 instead of 5"},
        {"block address the library cannot read", "size 0x10", nullptr, 3,
         "size: the program faulted (exception 0xc0000005"},
    };
    for (const Case &c : cases) {
        HostRun run = RunHost(c.args, c.input);
        ASSERT_TRUE(run.finished) << c.name << ": " << run.failure;
        EXPECT_EQ(c.status, run.status) << c.name << ": " << run.err;
        EXPECT_EQ(1, LineCount(run.err)) << c.name << ": " << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.error)) << c.name << ": " << run.err;
    }
}

TEST(DemoHost, AnExceptionGivesBackTheBlocksRecordedOnTheAssetStack) {
    // The first pair of assets and heap-info shows the state before the exception and the second
    // pair the state after it. That the second pair and guarded-raise run at all shows that raise
    // 7 does not end the host.
    const char script[] =
        "a=sam-alloc 0 200 2\n"
        "b=sam-alloc 0 300 1\n"
        "assets\n"
        "heap-info 0\n"
        "raise 7\n"
        "assets\n"
        "heap-info 0\n"
        "guarded-raise 5\n";
    HostRun run = RunHost("-", script);
    ASSERT_TRUE(run.finished) << run.failure;
    EXPECT_EQ(0u, run.status) << run.err;
    EXPECT_EQ("", run.err);
    EXPECT_NE(std::string::npos, run.out.find("\n2 records\n")) << run.out;
    // Both blocks in the general heap, then none once the exception undid
    // their records; the records stay, marked done (type 8).
    EXPECT_NE(std::string::npos, run.out.find("used bytes 504, total bytes 4096, check level 0, used blocks 2"))
        << run.out;
    // The total stays at 4096: the blocks go back to the heap, but the heap keeps its segment.
    EXPECT_NE(std::string::npos, run.out.find("used bytes 0, total bytes 4096, check level 0, used blocks 0"))
        << run.out;
    EXPECT_NE(std::string::npos, run.out.find("exception 5 landed in the handler frame")) << run.out;
}

TEST(DemoHost, PathOperationsListingsAndCopiesWorkOnRealFiles) {
    // GetTempPathA returns a path ending in a backslash, so the folder name can be appended
    // directly.
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    // The process identifier keeps runs going on at the same time out of each other's folder.
    const std::string folder = std::string(temp) + "zvshost-" + std::to_string(GetCurrentProcessId());
    // The two files are deleted before rmdir, because Windows removes only an empty directory. The
    // copy is measured rather than the original: its size of 5 is the word hello with no line end
    // added.
    const std::string script =
        "split C:\\work\\dir\\name.txt\n"
        "abspath C:\\a\\.\\b\\..\\c.txt\n"
        "mkdir " + folder + "\n"
        "write " + folder + "\\one.txt hello\n"
        "copy " + folder + "\\one.txt " + folder + "\\two.txt\n"
        "fsize " + folder + "\\two.txt\n"
        "ls " + folder + "\\*.txt\n"
        "del " + folder + "\\one.txt\n"
        "del " + folder + "\\two.txt\n"
        "rmdir " + folder + "\n";
    HostRun run = RunHost("-", script.c_str());
    ASSERT_TRUE(run.finished) << run.failure;
    EXPECT_EQ(0u, run.status) << run.err;
    EXPECT_EQ("", run.err);
    // The listing is matched as one piece, so the two names must stand next to each other, in this
    // order, right before their count. The abspath line drops the single dot and lets the double
    // dot cancel b.
    for (const char *shown : {"drive \"C:\" directory \"\\work\\dir\\\" name \"name\" extension \".txt\"\n",
                              "C:\\a\\c.txt\n", "file size: 5\n", "one.txt\ntwo.txt\n2 entries\n",
                              "rmdir: 0\n"})
        EXPECT_NE(std::string::npos, run.out.find(shown)) << "missing " << shown << " in\n" << run.out;
    // Asks the system itself whether the folder is gone, so the check does not rest on what the
    // host printed.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(folder.c_str())) << "left behind";
}

// The library commands on the named fixture beside the host: one handle for
// two loads, the same procedure by name, by #N and by ordinal, a reference
// given back per free-lib, and a lookup on the freed handle refused.
TEST(DemoHost, LibraryCommandsLoadLookUpAndFreeALibrary) {
    const char script[] =
        "h=load-lib dlib_named.dll\n"
        "again=load-lib dlib_named.dll\n"
        "get-proc $h Beta\n"
        "get-proc $h #6\n"
        "get-proc $h 6\n"
        "free-lib $again\n"
        "get-proc $h Gamma\n"
        "free-lib $h\n"
        "get-proc $h Gamma\n";
    HostRun run = RunHost("-", script);
    ASSERT_TRUE(run.finished) << run.failure;
    EXPECT_EQ(1u, run.status) << "the last lookup fails: " << run.err;
    EXPECT_EQ(1, LineCount(run.err)) << run.err;
    EXPECT_NE(std::string::npos,
              run.err.find("line 9: get-proc: no procedure Gamma in library 0x00010001"))
        << run.err;
    EXPECT_NE(std::string::npos, run.out.find("init DLIB: object 0x")) << run.out;
    const std::string loaded = "library dlib_named.dll: handle 0x00010001, ordinal-1 entry 0x00000000\n";
    // The first and last place of the line differ only if it was printed at least twice, and the
    // line includes the handle, so both loads gave the same one.
    EXPECT_NE(run.out.find(loaded), run.out.rfind(loaded)) << "two loads, one handle:\n" << run.out;
    const std::string beta = Find(run.out, "procedure Beta of 0x00010001: (0x[0-9a-f]{8})\n");
    ASSERT_NE("", beta) << run.out;
    // Counts the lines that end in Beta's address. The search starts again one character after
    // each hit, and the line end in the pattern keeps it to whole addresses.
    int shown = 0;
    for (size_t at = run.out.find(": " + beta + "\n"); at != std::string::npos;
         at = run.out.find(": " + beta + "\n", at + 1))
        ++shown;
    EXPECT_EQ(3, shown) << "by name, by #6 and by ordinal 6:\n" << run.out;
    EXPECT_NE(std::string::npos, run.out.find("procedure Gamma of 0x00010001: 0x"))
        << "one reference is left after the first free-lib:\n" << run.out;
}

// ---- the platform service's commands ----

// What the platform says, for comparing with what the host printed.
std::string TodayText() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    // The date takes 10 characters and a terminator, which fits the 16 bytes.
    char text[16];
    wsprintfA(text, "%04u-%02u-%02u", now.wYear, now.wMonth, now.wDay);
    return text;
}

TEST(DemoHost, PlatformCommandsShowTheDateSettingsAndEnvironment) {
    // The host inherits the environment of this process.
    ASSERT_TRUE(SetEnvironmentVariableA("ZVSHOST_PLAT_VAR", "from the test"));
    // The date is taken on both sides of the run. If midnight falls between them, the host may
    // print either day, and both are accepted.
    const std::string before = TodayText();
    HostRun run = RunHost("-", "d=date\ntime\nc=intl 7\nintl 11\nintl\nenv zvshost_plat_var\nime\n");
    const std::string after = TodayText();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0u, run.status) << run.err;
    EXPECT_EQ("", run.err);
    const std::string date = Find(run.out, "\ndate ([0-9-]+)\n");
    EXPECT_TRUE(date == before || date == after) << run.out;
    EXPECT_NE("", Find(run.out, "\ntime ([0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{2})\n")) << run.out;
    // Read from the same intl section the host reports, so the expected value follows the settings
    // of the machine the test runs on.
    const std::string country = std::to_string(GetProfileIntA("intl", "iCountry", -1));
    EXPECT_NE(std::string::npos, run.out.find("\n 7 iCountry       " + country + "\n")) << run.out;
    // An absent sDate gives an empty separator through the default, and the host is then expected
    // to print an empty pair of quotes.
    char separator[80] = {};
    GetProfileStringA("intl", "sDate", "", separator, sizeof separator);
    EXPECT_NE(std::string::npos,
              run.out.find("\n11 sDate          \"" + std::string(separator) + "\"\n"))
        << run.out;
    // The table: every index once more after the two single lines.
    for (const char *row : {"\n 0 iTLZero ", "\n 8 iCalendarType ", "\n17 sLongDate "})
        EXPECT_NE(std::string::npos, run.out.find(row)) << row << " missing:\n" << run.out;
    EXPECT_NE(std::string::npos, run.out.find("\nzvshost_plat_var=from the test\n")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("\ninput method: status 0 (no input method)\n"))
        << "the single-byte pass has no input method:\n" << run.out;
}

TEST(DemoHost, PlatformCommandsReportWhatIsNotThere) {
    struct Case { const char *args; DWORD status; const char *error; };
    // 18 is one past the last index, 17. The bad message box style is refused while the line is
    // read, so no box opens and waits for someone to close it.
    const Case cases[] = {
        {"intl 18", 2, "zvshost: intl: bad index \"18\": at most 17"},
        {"env zvshost_never_set", 1, "zvshost: env: zvshost_never_set is not set"},
        {"msgbox text 0x10000", 2, "zvshost: msgbox: bad style"},
    };
    for (const Case &c : cases) {
        HostRun run = RunHost(c.args, nullptr);
        ASSERT_TRUE(run.finished) << c.args;
        EXPECT_EQ(c.status, run.status) << c.args;
        EXPECT_NE(std::string::npos, run.err.find(c.error)) << c.args << ": " << run.err;
    }
}

TEST(DemoHost, TourShowsTheDateAndTwoSettings) {
    const std::string before = TodayText();
    HostRun run = RunHost("", nullptr);
    const std::string after = TodayText();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0u, run.status) << run.err;
    // The lines that begin with an angle bracket are the tour's echo of each command, so both the
    // command and its result are checked.
    for (const char *shown : {"> date\n", "> intl 7\n", " 7 iCountry ", "> intl 11\n",
                              "11 sDate "})
        EXPECT_NE(std::string::npos, run.out.find(shown)) << "the tour does not show " << shown;
    const std::string date = Find(run.out, "\ndate ([0-9-]+)\n");
    EXPECT_TRUE(date == before || date == after) << run.out;
}

TEST(DemoHost, RegistryWhichAndResourceStringCommands) {
    zvstest::RegistryGuard registry;
    // The host is given the key without its root, while the test reads it with the root, so this
    // also checks where reg-set writes.
    const std::string serviceKey = zvstest::kComponentRoot + "SystemServices\\3.1";
    registry.Expect(serviceKey, "LOC");
    // The value set by the first line is what leads which LOC to the library. The later reg-set
    // without a value deletes it again, so the separate run below starts without it.
    const char script[] =
        "reg-set SystemServices\\3.1 LOC loc_service.dll\n"
        "n=reg-get SystemServices\\3.1 LOC\n"
        "which LOC\n"
        "which MEM\n"
        "which LOC C:\\nowhere\\loc_service.dll\n"
        "reg-set SystemServices\\3.1 LOC\n"
        "estr-get zvshost_text 1\n"
        "estr-get-uni zvshost_text 2\n";
    HostRun run = RunHost("-", script);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0u, run.status) << run.err;
    EXPECT_EQ("", run.err);
    // The 15 characters are those of loc_service.dll without a terminator. The three characters of
    // string 2 are expected twice: as 9 bytes of UTF-8 in the text, and as the 16-bit units 65E5
    // 672C 8A9E.
    for (const char *shown :
         {"SystemServices\\3.1 \"LOC\": \"loc_service.dll\" (15 characters)",
          "\\bin\\loc_service.dll (library 0x", "which MEM: built into ", "version 1.3",
          "SystemServices\\3.1 \"LOC\" deleted",
          "string 1 of zvshost_text: \"Hello from zvshost_text.dll",
          "(16-bit): \"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E: the same", "65E5 672C 8A9E"})
        EXPECT_NE(std::string::npos, run.out.find(shown)) << "not shown: " << shown << "\n" << run.out;
    // Read from this process, so the deletion is confirmed in the registry and not only by the
    // host's message.
    EXPECT_FALSE(zvstest::ReadRegistryString(serviceKey, "LOC", nullptr));

    // A new host, with the value gone: nothing names a library for LOC any more, and the command
    // fails with status 1.
    run = RunHost("which LOC", nullptr);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(1u, run.status);
    EXPECT_NE(std::string::npos, run.err.find("no module gives LOC a message procedure")) << run.err;

    run = RunHost("", nullptr);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0u, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("string 1 of zvshost_text: \"Hello")) << run.out;
}

// The keystroke commands drive the typist fixture beside the host: started
// with start, brought forward with activate, typed into with send-keys;
// then the refusals. Named for the keystroke tests' lock: it types into
// the desktop's real input and runs alone.
TEST(IpcDesktopHost, StartActivateAndSendKeysDriveAnotherProgram) {
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    // Goes into both the record's name and the window title, so neither can be confused with those
    // of another run.
    const std::string pid = std::to_string(GetCurrentProcessId());
    const std::string record = std::string(temp) + "zvshost-typist-" + pid + ".txt";
    // The script activates the lower-case title without its ending, so the window must be found by
    // the start of its title and without regard to case.
    const std::string title = "ZvsHostTypist-" + pid + "-zq";
    // An empty name gives the folder itself, ready to have a file name appended.
    std::string folder = zvstest::BesideThisProgram("");
    // The host's own quoting: a word in double quotes, no quotes inside,
    // so the typist's arguments hold no blanks.
    const std::string script = "start \"" + folder + "ipc_typist.exe " + title + " " + record +
                               "\"\n"
                               "activate zvshosttypist-" + pid + "\n"
                               "send-keys +hi{TAB}\n"
                               "start zvs_no_such_program_here.exe\n"
                               "send-keys (ab\n"
                               "activate \"no such window " + pid + "\"\n";
    // activate looks for a just-started window for up to 30 s, and the
    // last line looks for one that never comes: room for both.
    HostRun run = RunHost("-", script.c_str(), 110000);
    // End the typist by its process handle, whatever happened.
    std::string text;
    // The file is missing if the typist never started. The text and the process identifier are
    // then empty, and the ending of the process is skipped.
    if (FILE *file = fopen(record.c_str(), "r")) {
        char line[128];
        while (fgets(line, sizeof line, file)) text += line;
        fclose(file);
    }
    const std::string typistPid = Find(text, "pid ([0-9]+)\n");
    if (!typistPid.empty()) {
        // Both rights are needed: one to terminate the process, the other to wait on its handle.
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, std::stoul(typistPid));
        if (process != nullptr) {
            TerminateProcess(process, 0);
            // TerminateProcess only starts the ending, so the wait makes sure the typist is gone
            // before its record file is deleted.
            EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 10000)) << "the typist did not end";
            CloseHandle(process);
        }
    }
    DeleteFileA(record.c_str());
    // Stands after the clean-up on purpose: a failed ASSERT leaves the test at once and would
    // leave the typist running.
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(1u, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("(the low 16 bits of its process identifier)"))
        << run.out << run.err;
    EXPECT_NE(std::string::npos, run.out.find("activated the window whose title best matches"))
        << run.out;
    EXPECT_NE(std::string::npos, run.out.find("played \"+hi{TAB}\" to the foreground window"))
        << run.out;
    // The tail of what +hi{TAB} must cause. The plus sign holds Shift (10) for the h alone: 0048
    // is a capital H, Shift goes up before key 49, and 0069 is a small i. Tab arrives as key 09
    // and character 0009.
    EXPECT_NE(std::string::npos,
              text.find("char 0048\nup 48\nup 10\ndown 49\nchar 0069\nup 49\ndown 09\nchar 0009\n"))
        << "what the typist received:\n" << text;
    EXPECT_EQ(3, LineCount(run.err)) << run.err;
    for (const char *error : {"line 4: start: \"zvs_no_such_program_here.exe\" failed with 2 (no such program)",
                              "line 5: send-keys: \"(ab\" is not a key string",
                              "line 6: activate: no window title begins with"})
        EXPECT_NE(std::string::npos, run.err.find(error)) << run.err;
}

// The character-service commands, on the converter beside zvssn31.dll,
// under the single-byte code page 1252.
TEST(DemoHost, CharacterCommandsConvertCompareAndMapCase) {
    // The ansi bytes expected below are those of code page 1252, so under another one the
    // comparisons would mean nothing.
    ASSERT_EQ(1252u, GetACP());
    // The prefix x: gives a text as hex bytes. UTF-16 is low byte first, so E565 is the unit 65E5
    // and AC20 the euro sign, 20AC. The literals are split after \xDF because a hex escape would
    // otherwise take the following e as another digit.
    const char script[] =
        "n=cls-convert utf8 utf16 x:E697A5E69CACE8AA9E\n"
        "cls-convert utf16 utf8 x:E5652C679E8A\n"
        "cls-convert ansi utf8 Gr\xFC\xDF" "e\n"
        "cls-convert utf16 ascii x:AC20\n"
        "cls-convert utf8 ansi x:E697A5\n"
        "cls-compare apple Banana\n"
        "cls-compare x:C4 x:E4\n"
        "cls-case upper stra\xDF" "e\n"
        "cls-case lower x:C39CC384 utf8\n"
        "cls-case hiragana x:E382ABE382BF utf8\n";
    HostRun run = RunHost("-", script);
    ASSERT_TRUE(run.finished) << run.failure;
    EXPECT_EQ(0u, run.status) << run.err;
    EXPECT_EQ("", run.err);
    // Two 1252 letters take two bytes each in UTF-8, so 5 bytes become 7. ASCII has no euro sign
    // and gets the letters EUR, with status 1. By code point a (61) comes after B (42), while
    // linguistically apple comes first. C4 and E4 are one letter in two cases, so they are equal
    // once case is ignored. In upper case DF stays as it is.
    for (const char *shown : {
             "to utf16, 6 bytes: 65E5 672C 8A9E\n",
             "to utf8, 9 bytes: E6 97 A5 E6 9C AC E8 AA 9E\n",
             "from ansi, 5 bytes: 47 72 FC DF 65\n  text \"Gr\xFC\xDF" "e\"\n",
             "to utf8, 7 bytes: 47 72 C3 BC C3 9F 65\n  text \"Gr\xFC\xDF" "e\"\n",
             "status 1 (characters the target lacks were replaced)\nto ascii, 3 bytes: "
             "45 55 52\n  text \"EUR\"\n",
             "to ansi, 1 bytes: 7F\n",
             "compare in ansi: by code point 1, linguistic -1, ignoring case -1\n",
             "compare in ansi: by code point -1, linguistic 1, ignoring case 0\n",
             "upper ansi, 6 bytes: 53 54 52 41 DF 45\n",
             "lower utf8, 4 bytes: C3 BC C3 A4\n",
             "hiragana utf8, 6 bytes: E3 81 8B E3 81 9F\n"})
        EXPECT_NE(std::string::npos, run.out.find(shown)) << "missing " << shown << "\n" << run.out;

    // Bad sets, mappings and hex: one error line each, status 2.
    for (const char *args : {"cls-convert utf9 ansi x", "cls-convert utf16 ansi x:ABC",
                             "cls-convert utf16 ansi x:ABCDEF", "cls-case title abc",
                             "cls-compare a b 16"}) {
        HostRun bad = RunHost(args, nullptr);
        ASSERT_TRUE(bad.finished) << args;
        EXPECT_EQ(2u, bad.status) << args;
        EXPECT_EQ(1, LineCount(bad.err)) << args << ": " << bad.err;
    }
}

TEST(DemoHost, TourConvertsAJapaneseText) {
    HostRun run = RunHost("", nullptr);
    ASSERT_TRUE(run.finished) << run.failure;
    EXPECT_EQ(0u, run.status) << run.err;
    // The last conversion gives 12 bytes, four characters of three bytes each. The ansi command is
    // matched only up to its text, so that text can change without breaking the test.
    for (const char *shown : {"> cls-convert utf8 utf16 x:E697A5E69CACE8AA9E\n",
                              "to utf16, 6 bytes: 65E5 672C 8A9E\n", "> cls-convert utf8 ansi ",
                              "hiragana utf8, 12 bytes: E3 81 8B E3 81 9F E3 81 8B E3 81 AA\n",
                              "compare in ansi: by code point 1, linguistic -1"})
        EXPECT_NE(std::string::npos, run.out.find(shown)) << "the tour does not show " << shown;
}
