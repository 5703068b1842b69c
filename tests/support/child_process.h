// Test programs that start another program (the demo host, a fixture) and
// judge it by what it prints and the status it ends with.
#pragma once

#include <windows.h>

#include <string>

namespace zvstest {

struct ProgramRun {
    bool started = false;
    bool finished = false;  // ended by itself within the time given
    DWORD status = 0;       // its exit code
    std::string out;
    std::string err;
    // What went wrong, for the failure message: empty when it ran and ended.
    std::string failure;
};

// Runs the command line with its standard streams on pipes; input, when
// given, is its whole standard input. A program that has not ended within
// timeoutMs is stopped, and the run counts as not finished.
ProgramRun RunProgram(const std::string &commandLine, const char *input,
                      DWORD timeoutMs = 60000);

// A file beside the running test program.
std::string BesideThisProgram(const std::string &name);

}  // namespace zvstest
