// zvshost running a script that the test hands it a part at a time, so the
// test can act on the running host (on its memory, say) between two parts
// and then read what the host printed. Its standard output and error go to
// files in a folder of the test's; every wait is bounded.
#pragma once

#include <windows.h>

#include <string>

#include "support/child_process.h"

// The whole of a file, "" when it cannot be read.
std::string WholeFile(const std::string &path);

class LiveHost {
  public:
    // Starts zvshost - beside this test program; started() tells whether it
    // runs, failure() why not.
    explicit LiveHost(const std::string &folder);
    ~LiveHost();
    LiveHost(const LiveHost &) = delete;
    LiveHost &operator=(const LiveHost &) = delete;

    bool started() const { return process_ != nullptr; }
    const std::string &failure() const { return failure_; }
    HANDLE process() const { return process_; }

    // Hands the host more lines of its script.
    bool Send(const std::string &lines);
    // Waits until the host's standard output holds `text`, at most timeoutMs;
    // false when it does not by then.
    bool WaitForOutput(const std::string &text, DWORD timeoutMs = 30000);
    // What the host has written to its standard output so far.
    std::string Output() const;
    // Ends the script, waits for the host to end (stopping it after
    // timeoutMs) and gives the run as zvstest::RunProgram does.
    zvstest::ProgramRun Finish(DWORD timeoutMs = 60000);

  private:
    std::string outPath_, errPath_;
    HANDLE input_ = nullptr;
    HANDLE process_ = nullptr;
    std::string failure_;
};
