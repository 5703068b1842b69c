// Sequences a careful host may run across several services, each in a
// process of its own (host_sequences.exe), since a fault there ends the
// process: stray ends of the memory service before the manager's stop,
// and module services and extensions kept past the end of the library
// manager that loaded their code.
#include <gtest/gtest.h>

#include <string>

#include "support/child_process.h"

namespace {

struct SequenceCase {
    const char *name;
    const char *expected;  // everything the sequence prints
};

// The program's output with its line ends as "\n".
std::string Lines(std::string text) {
    std::string lines;
    for (char c : text)
        if (c != '\r') lines += c;
    return lines;
}

void ExpectSequences(const SequenceCase *cases, size_t count) {
    const std::string program = "\"" + zvstest::BesideThisProgram("host_sequences.exe") + "\" ";
    for (size_t i = 0; i < count; ++i) {
        const SequenceCase &c = cases[i];
        const zvstest::ProgramRun run = zvstest::RunProgram(program + c.name, nullptr, 30000);
        ASSERT_TRUE(run.finished) << c.name << ": " << run.failure << "\n" << run.out;
        EXPECT_EQ(0u, run.status) << c.name << " ended with 0x" << std::hex << run.status
                                  << " after:\n" << run.out;
        EXPECT_EQ(c.expected, Lines(run.out)) << c.name;
    }
}

// However many references of "MEM " a host gave back that it never took,
// the stop ends every service, the memory service last, and lets the
// context go.
TEST(ManagerLifetimes, StrayEndsOfTheMemoryServiceBeforeTheStop) {
    const char *const stopped = "start ok\nstop 0\ncontext none\nend reached\n";
    const SequenceCase cases[] = {
        {"stray-term", stopped},
        {"stray-term-module-path", stopped},
        {"stray-release-module-path", stopped},
        {"two-stray-terms", stopped},
        {"five-stray-terms-module-path", stopped},
    };
    ExpectSequences(cases, sizeof cases / sizeof cases[0]);
}

// A module's code stays while its entry needs it, also past the end of
// the library manager, and goes with the entry; an extension, or an
// object, handed out without an out library stays for good.
TEST(ManagerLifetimes, ModuleCodeOutlivesTheLibraryManagerWhileNeeded) {
    const char *const kept =
        "service made\nstop 0\nloaded yes\ncount 2\nloaded no\ncontext none\nend reached\n";
    const SequenceCase cases[] = {
        {"module-past-stop", kept},
        {"module-by-identifier-past-stop", kept},
        {"module-past-dlib",
         "service made\nloaded yes\ncount 2\nloaded no\ncontext none\nend reached\n"},
        {"extension-past-stop",
         "extension given\nstop 0\ncontext none\nloaded yes\nquery 1\nend reached\n"},
        {"object-past-stop",
         "object made\nstop 0\ncontext none\nloaded yes\ncount 1\nend reached\n"},
    };
    ExpectSequences(cases, sizeof cases / sizeof cases[0]);
}

}  // namespace
