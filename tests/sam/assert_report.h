// Helpers of the assertion-report tests: showing the report while a helper
// thread answers its box, catching the debugger break of Retry, and taking
// the shown text apart.
#pragma once

#include <windows.h>
#include <zvssn31.h>

#include <string>

#include "support/msgbox.h"

namespace samtest {

inline const char kCaption[] = "Assertion Failure in Release Build";
inline const char kClickLines[] =
    "Click on Abort to Abort your application.\n\r"
    "Click on Retry to Interrupt (\"int 3\") your application.\n\r"
    "Click on Ignore to Continue your application.";

// Counts EXCEPTION_BREAKPOINT while it lives and steps over each one, so a
// break without a debugger goes on instead of ending the test process.
class BreakpointCatcher {
  public:
    BreakpointCatcher() : handle_(AddVectoredExceptionHandler(1, &Handler)) { count_ = 0; }
    ~BreakpointCatcher() { RemoveVectoredExceptionHandler(handle_); }
    BreakpointCatcher(const BreakpointCatcher &) = delete;
    BreakpointCatcher &operator=(const BreakpointCatcher &) = delete;
    int count() const { return count_; }

  private:
    static LONG CALLBACK Handler(EXCEPTION_POINTERS *info) {
        if (info->ExceptionRecord->ExceptionCode != EXCEPTION_BREAKPOINT)
            return EXCEPTION_CONTINUE_SEARCH;
        count_ = count_ + 1;
        // Windows leaves Eip on the int 3 instruction (0xCC); step over it.
        // Should the context already point past it, it is left alone.
        if (*reinterpret_cast<const BYTE *>(info->ContextRecord->Eip) == 0xCC)
            ++info->ContextRecord->Eip;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    static inline volatile int count_ = 0;
    PVOID handle_;
};

struct Report {
    uint32_t result = 0;
    zvstest::SeenMessageBox seen;
};

// Shows the report and answers it with the given button; a probe window of
// this thread tells whether the box was task-modal.
inline Report ShowReport(const char *message, const char *file, uint32_t line, int button) {
    zvstest::ProbeWindow probe;
    zvstest::MessageBoxAnswerer answerer(kCaption, button, probe.get());
    Report report;
    report.result = ORVSAMSimpleAssertFailure(message, file, line);
    report.seen = answerer.Wait();
    return report;
}

// The message and the file name as the text shows them; ok is false when
// the text does not have the report's shape.
struct ShownParts {
    bool ok = false;
    std::string message;
    std::string file;
    std::string line;
};

inline ShownParts SplitReport(const std::string &text) {
    const std::string head = "ASSERTION FAILURE\n\r\n\rError:\t";
    const std::string middle = "\n\rIn:\t";
    const std::string tail = std::string("\n\r\n\r") + kClickLines;
    ShownParts parts;
    if (text.compare(0, head.size(), head) != 0 || text.size() < head.size() + tail.size() ||
        text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
        return parts;
    size_t in = text.find(middle, head.size());
    if (in == std::string::npos) return parts;
    std::string position = text.substr(in + middle.size(),
                                       text.size() - tail.size() - in - middle.size());
    size_t colon = position.rfind(':');  // a file name may hold "C:"
    if (colon == std::string::npos) return parts;
    parts.message = text.substr(head.size(), in - head.size());
    parts.file = position.substr(0, colon);
    parts.line = position.substr(colon + 1);
    parts.ok = true;
    return parts;
}

}  // namespace samtest
