// Where the reports a person would answer go: the assertion report and the
// memory manager's statistics. A console program, a service or a CI run has
// nobody to press a button, so the component value ReportOutput can send
// the text to the standard error or to the debugger output instead, and the
// report is answered as the box's default button would answer it.
//
//   ReportOutput   "box" (also a missing or unknown value), "stderr" or
//                  "debug", any case, blanks around it ignored.
//
// A message box a caller asks for itself (the platform service's MessageBox)
// is the caller's request and is always a box.
#pragma once

#include <cstdint>

namespace framework {

enum class ReportOutput : uint8_t {
    Box,     // a modal message box, as the reports have always been shown
    Stderr,  // the standard error; the debugger output where there is none
    Debug,   // the debugger output (OutputDebugString)
};

// Reads ReportOutput under the component root (registry_report.cpp). It is
// read afresh on every call: callers keep what it answered for as long as
// their setting should last.
ReportOutput ReadReportOutput();

// Shows the report as a message box without owner window (`style` as for
// MessageBoxA) or writes its caption and text where `output` says. Answers
// the button chosen, the default button's when no box was shown, or 0 when
// a box could not be shown (report_output.cpp).
int DeliverReport(const char *text, const char *caption, uint32_t style, ReportOutput output);

}  // namespace framework
