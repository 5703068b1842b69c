// ORVSAMSimpleAssertFailure as a person meets it: a real task-modal box
// with the report's exact text, answered from a helper thread.
#include <gtest/gtest.h>

#include <string>

#include "sam/assert_report.h"

using samtest::Report;
using samtest::ShowReport;

namespace {

// A text of the given length whose every position is recognisable, so that
// a test sees which end of a shortened part was kept.
std::string Pattern(size_t length, char first) {
    std::string text;
    for (size_t i = 0; i < length; ++i)
        text += static_cast<char>(first + i % 26);
    return text;
}

}  // namespace

TEST(SimpleAssertFailure, ShowsTheReportInATaskModalStopBox) {
    samtest::BreakpointCatcher breaks;
    Report report = ShowReport("Heap Corrupted", nullptr, 12, IDIGNORE);
    ASSERT_TRUE(report.seen.found) << "no box captioned " << samtest::kCaption;
    EXPECT_EQ(samtest::kCaption, report.seen.caption);
    EXPECT_EQ(std::string("ASSERTION FAILURE\n\r\n\r"
                          "Error:\tHeap Corrupted\n\r"
                          "In:\t??:12\n\r\n\r") + samtest::kClickLines,
              report.seen.text);
    // Abort/Retry/Ignore, stop icon, the third button as default, and the
    // thread's other windows disabled while the box is up.
    EXPECT_EQ(0x2212u, report.seen.style);
    EXPECT_EQ(5u, report.result);
    EXPECT_EQ(0, breaks.count());
}

TEST(SimpleAssertFailure, ReturnsTheButtonAndBreaksIntoTheDebuggerOnlyForRetry) {
    struct Case { const char *name; int button; uint32_t result; int breaks; };
    const Case cases[] = {
        {"Abort", IDABORT, 3, 0},
        {"Retry", IDRETRY, 4, 1},
        {"Ignore", IDIGNORE, 5, 0},
    };
    for (const Case &c : cases) {
        samtest::BreakpointCatcher breaks;
        Report report = ShowReport("check", "file.cpp", 1, c.button);
        ASSERT_TRUE(report.seen.found) << c.name;
        EXPECT_EQ(c.result, report.result) << c.name;
        EXPECT_EQ(c.breaks, breaks.count()) << c.name;
    }
    // Abort came and went without ending this process: here we still are.
}

TEST(SimpleAssertFailure, ShowsMessageFileAndLineAsGiven) {
    struct Case { const char *message; const char *file; uint32_t line;
                  const char *shownMessage; const char *shownFile; const char *shownLine; };
    const Case cases[] = {
        {"Free memory block being freed again.", "syssrv/mm", 1122,
         "Free memory block being freed again.", "syssrv/mm", "1122"},
        {"", "C:\\src\\heap.cpp", 0, "", "C:\\src\\heap.cpp", "0"},
        {"x", "", 4294967295u, "x", "", "4294967295"},
        {nullptr, nullptr, 7, "??", "??", "7"},
    };
    for (const Case &c : cases) {
        Report report = ShowReport(c.message, c.file, c.line, IDIGNORE);
        ASSERT_TRUE(report.seen.found) << c.shownMessage << " / " << c.shownFile;
        samtest::ShownParts parts = samtest::SplitReport(report.seen.text);
        ASSERT_TRUE(parts.ok) << report.seen.text;
        EXPECT_EQ(c.shownMessage, parts.message);
        EXPECT_EQ(c.shownFile, parts.file);
        EXPECT_EQ(c.shownLine, parts.line);
    }
}

// The whole text must fit in 511 characters. The line number is shown whole;
// the file name keeps what it needs when that leaves the message its own
// length, else at least half of the room; the message gets the rest. A
// shortened message keeps its beginning and ends in "...", a shortened file
// name keeps its end and begins with "...".
TEST(SimpleAssertFailure, ShortensALongMessageOrFileNameToFitTheBuffer) {
    struct Case {
        const char *name;
        size_t messageLength, fileLength;  // fileLength 0: null file ("??")
        uint32_t line;
        size_t keptMessage, keptFile;      // SIZE_MAX: shown whole
        size_t shownLength;
    };
    const size_t whole = SIZE_MAX;
    // Room for the three parts: 511 - 184 - digits of the line.
    const Case cases[] = {
        // room 326: "??" takes 2, the message its 324.
        {"message just fits", 324, 0, 7, whole, whole, 511},
        {"message one too long", 325, 0, 7, 321, whole, 511},
        // room 326: the file keeps its 8, the message 318 with the mark.
        {"long message", 600, 8, 7, 315, whole, 511},
        // room 323: the message keeps its 5, the file 318 with the mark.
        {"long file name", 5, 700, 1122, whole, 315, 511},
        // room 317: the file gets half (158), the message the rest (159).
        {"both long", 1000, 1000, 4294967295u, 156, 155, 511},
        // room 326, both too long: a file name under half keeps its 100,
        // one over half is cut to half (163) like the message.
        {"file under half", 5000, 100, 1, 223, whole, 511},
        {"file over half", 5000, 200, 1, 160, 160, 511},
        {"huge message", 100000, 0, 3, 321, whole, 511},
    };
    for (const Case &c : cases) {
        std::string message = Pattern(c.messageLength, 'a');
        std::string file;
        if (c.fileLength != 0) file = "C:\\" + Pattern(c.fileLength - 3, 'A');
        Report report = ShowReport(message.c_str(), c.fileLength ? file.c_str() : nullptr,
                                   c.line, IDIGNORE);
        ASSERT_TRUE(report.seen.found) << c.name;
        EXPECT_EQ(c.shownLength, report.seen.text.size()) << c.name;
        EXPECT_LE(report.seen.text.size(), 511u) << c.name;
        samtest::ShownParts parts = samtest::SplitReport(report.seen.text);
        ASSERT_TRUE(parts.ok) << c.name << ": " << report.seen.text;
        EXPECT_EQ(std::to_string(c.line), parts.line) << c.name;

        std::string expectedMessage =
            c.keptMessage == whole ? message : message.substr(0, c.keptMessage) + "...";
        EXPECT_EQ(expectedMessage, parts.message) << c.name;

        std::string expectedFile = c.fileLength == 0 ? "??" : file;
        if (c.keptFile != whole) expectedFile = "..." + file.substr(file.size() - c.keptFile);
        EXPECT_EQ(expectedFile, parts.file) << c.name;
    }
}
