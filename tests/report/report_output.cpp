// ReportOutput under the component root sends the reports a person would
// answer (the assertion box, the memory manager's default error routine,
// the check-level-4 "HeapInfo" figures) to the standard error or the
// debugger output instead of a box. The value reaches every box any
// program shows meanwhile, so these tests run with no other test beside
// them. A box that should not come is looked for with a short answerer: one
// that came anyway is found (and pressed), or, shown late, ends the test
// program through the answerers' guard.
#include <gtest/gtest.h>
#include <windows.h>
#include <zvssn31.h>

#include "mm/guard_test.h"
#include "support/child_process.h"
#include "support/debug_output.h"
#include "support/msgbox.h"
#include "support/registry_guard.h"

#include <string>

namespace {

using mmtest::StderrCapture;
using zvstest::MessageBoxAnswerer;

const std::string kRoot = zvstest::kComponentRoot.substr(0, zvstest::kComponentRoot.size() - 1);
constexpr char kAssertCaption[] = "Assertion Failure in Release Build";
constexpr char kFreedAgain[] = "Free memory block being freed again.";
constexpr DWORD kNoBoxMs = 1000;

enum class Where { Box, Stderr, Debug };

const char *Name(Where where) {
    return where == Where::Box ? "box" : where == Where::Stderr ? "stderr" : "debug";
}

// The assertion report as it is written: the caption after the library's
// name, then the box's text with each of its line breaks one line feed.
std::string WrittenAssertion(const std::string &message, const std::string &file,
                             const std::string &line) {
    return std::string("zvssn31: ") + kAssertCaption + "\nASSERTION FAILURE\n\nError:\t" + message +
           "\nIn:\t" + file + ":" + line +
           "\n\nClick on Abort to Abort your application.\n"
           "Click on Retry to Interrupt (\"int 3\") your application.\n"
           "Click on Ignore to Continue your application.\n";
}

// The beginning of the same report as the box shows it.
std::string ShownAssertionHead(const std::string &message, const std::string &position) {
    return "ASSERTION FAILURE\n\r\n\rError:\t" + message + "\n\rIn:\t" + position + "\n\r\n\r";
}

size_t Count(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// ReportOutput set to the text for the guard's life; null leaves the root
// without the value.
void SetValue(zvstest::RegistryGuard &registry, const char *text) {
    if (text != nullptr) ASSERT_TRUE(registry.Set(kRoot, "ReportOutput", text));
    else ASSERT_TRUE(registry.MakeKey(kRoot));
}

struct ValueCase {
    const char *text;  // null: no value at all
    Where where;
};
const ValueCase kValueCases[] = {
    {"stderr", Where::Stderr}, {"STDERR", Where::Stderr}, {" StdErr\t", Where::Stderr},
    {"debug", Where::Debug},   {"Debug", Where::Debug},   {"box", Where::Box},
    {"BOX", Where::Box},       {nullptr, Where::Box},     {"", Where::Box},
    // Unknown texts are the box: a setting never hides a report.
    {"popup", Where::Box},     {"stderr please", Where::Box}, {"std err", Where::Box},
};

std::string CaseName(const ValueCase &c) {
    return c.text != nullptr ? std::string("ReportOutput \"") + c.text + "\"" : "no ReportOutput";
}

// A memory instance at check level 1 on every heap.
class CheckedInstance : public mmtest::Instance {
  public:
    CheckedInstance() {
        if (mem() != nullptr)
            slots().HeapGetSetParam(mem(), MMPARAM_CHECK_LEVEL, 1, MMPARAM_ALL | MMPARAM_DEFAULT, 0);
    }
    void FreeTwice() const {
        void *block = Alloc(HEAP_GENERAL, 24);
        ASSERT_NE(nullptr, block);
        Free(block);
        Free(block);
    }
};

}  // namespace

// A console program: a block freed twice at check level 1 with no error
// routine. Written, the report leaves the program free to end by itself;
// shown, the child answers its own box.
TEST(ReportOutput, AConsoleProgramsDoubleFreeGoesWhereTheValueSays) {
    const std::string child = zvstest::BesideThisProgram("report_child.exe");
    const std::string written = WrittenAssertion(kFreedAgain, "syssrv/mm", "1122");
    for (const ValueCase &c : kValueCases) {
        SCOPED_TRACE(CaseName(c));
        zvstest::RegistryGuard registry;
        SetValue(registry, c.text);
        const bool box = c.where == Where::Box;
        const zvstest::ProgramRun run =
            zvstest::RunProgram(child + " double-free " + (box ? "box" : "none"), nullptr, 30000);
        ASSERT_TRUE(run.finished) << run.failure << "\nout: " << run.out << "\nerr: " << run.err;
        EXPECT_EQ(0u, run.status) << run.err;
        EXPECT_EQ(c.where == Where::Stderr ? 1u : 0u, Count(run.err, written)) << run.err;
        EXPECT_EQ(c.where == Where::Debug ? 1u : 0u, Count(run.out, "debug " + written)) << run.out;
        const std::string shown = std::string("box ") + kAssertCaption + "|" +
                                  ShownAssertionHead(kFreedAgain, "syssrv/mm:1122");
        EXPECT_EQ(box ? 1u : 0u, Count(run.out, shown)) << run.out;
        if (c.where != Where::Stderr) {
            EXPECT_EQ(std::string::npos, run.err.find("ASSERTION FAILURE")) << run.err;
        }
    }
}

// The assertion report needs no instance: it reads the value on every call,
// so one process sees each case in turn. Written, it answers Ignore (5), the
// box's default button, and never breaks into a debugger as Retry would.
TEST(ReportOutput, TheAssertionReportReadsTheValueOnEveryCall) {
    const std::string written = WrittenAssertion("in-process assertion", "where.cpp", "42");
    for (const ValueCase &c : kValueCases) {
        SCOPED_TRACE(CaseName(c));
        zvstest::RegistryGuard registry;
        SetValue(registry, c.text);
        const bool box = c.where == Where::Box;
        StderrCapture err;
        ASSERT_TRUE(err.ok());
        zvstest::DebugOutputCatcher debug;
        ASSERT_TRUE(debug.ok());
        MessageBoxAnswerer answerer(kAssertCaption, IDABORT, nullptr, box ? 30000 : kNoBoxMs);
        const uint32_t result = ORVSAMSimpleAssertFailure("in-process assertion", "where.cpp", 42);
        const zvstest::SeenMessageBox seen = answerer.Wait();
        const std::string debugText = debug.text();
        const std::string errText = err.text();
        EXPECT_EQ(box, seen.found) << seen.failure;
        EXPECT_EQ(box ? 3u : 5u, result);
        if (box) {
            EXPECT_EQ(0u, seen.text.find(ShownAssertionHead("in-process assertion", "where.cpp:42")))
                << seen.text;
        }
        EXPECT_EQ(c.where == Where::Stderr ? written : "", errText);
        EXPECT_EQ(c.where == Where::Debug ? 1u : 0u, Count(debugText, written)) << debugText;
    }
}

// A memory instance keeps where its reports go from the moment it was
// made: changing the value later changes nothing for it, and a new
// instance takes the new value.
TEST(ReportOutput, AMemoryInstanceKeepsTheValueItWasMadeWith) {
    const std::string written = WrittenAssertion(kFreedAgain, "syssrv/mm", "1122");
    zvstest::RegistryGuard registry;
    ASSERT_TRUE(registry.Set(kRoot, "ReportOutput", "stderr"));
    CheckedInstance writes;
    ASSERT_TRUE(registry.Set(kRoot, "ReportOutput", "box"));
    CheckedInstance shows;
    ASSERT_TRUE(writes.mem() && shows.mem());

    {
        SCOPED_TRACE("made with stderr, value now box");
        StderrCapture err;
        MessageBoxAnswerer none(kAssertCaption, IDIGNORE, nullptr, kNoBoxMs);
        writes.FreeTwice();
        EXPECT_FALSE(none.Wait().found);
        EXPECT_EQ(written, err.text());
    }
    ASSERT_TRUE(registry.Set(kRoot, "ReportOutput", "stderr"));
    {
        SCOPED_TRACE("made with box, value now stderr");
        StderrCapture err;
        MessageBoxAnswerer answerer(kAssertCaption, IDIGNORE);
        shows.FreeTwice();
        const zvstest::SeenMessageBox seen = answerer.Wait();
        EXPECT_TRUE(seen.found) << seen.failure;
        EXPECT_EQ(0u, seen.text.find(ShownAssertionHead(kFreedAgain, "syssrv/mm:1122")))
            << seen.text;
        EXPECT_EQ("", err.text());
    }
}

std::string reported;
uint32_t ORVAPI RecordReport(HeapHandle, void *, const char *message) {
    reported = message;
    return 0;
}

// An installed error procedure still gets every report: the value replaces
// only the box of the assertion routine, named or by default.
TEST(ReportOutput, AnErrorProcedureStillGetsTheReport) {
    const std::string written = WrittenAssertion(kFreedAgain, "syssrv/mm", "1122");
    zvstest::RegistryGuard registry;
    ASSERT_TRUE(registry.Set(kRoot, "ReportOutput", "stderr"));
    CheckedInstance mm;
    ASSERT_NE(nullptr, mm.mem());
    {
        SCOPED_TRACE("a procedure of the caller's");
        reported.clear();
        mm.slots().SetErrorProc(mm.mem(), &RecordReport);
        StderrCapture err;
        mm.FreeTwice();
        EXPECT_EQ(kFreedAgain, reported);
        EXPECT_EQ("", err.text());
    }
    {
        SCOPED_TRACE("MM_ERRORPROC_ASSERT");
        reported.clear();
        mm.slots().SetErrorProc(mm.mem(), MM_ERRORPROC_ASSERT);
        StderrCapture err;
        MessageBoxAnswerer none(kAssertCaption, IDIGNORE, nullptr, kNoBoxMs);
        mm.FreeTwice();
        EXPECT_FALSE(none.Wait().found);
        EXPECT_EQ("", reported);
        EXPECT_EQ(written, err.text());
    }
}

// Check level 4 shows a heap's figures when it is destroyed; written, they
// read as the "HeapInfo" box would show them.
TEST(ReportOutput, HeapFiguresAtCheckLevelFourAreWrittenInsteadOfShown) {
    const struct {
        const char *text;
        Where where;
    } cases[] = {{"stderr", Where::Stderr}, {"debug", Where::Debug}};
    for (const auto &c : cases) {
        SCOPED_TRACE(Name(c.where));
        zvstest::RegistryGuard registry;
        ASSERT_TRUE(registry.Set(kRoot, "ReportOutput", c.text));
        mmtest::Instance mm;
        ASSERT_NE(nullptr, mm.mem());
        const HeapHandle heap = mm.Create("figures heap");
        ASSERT_NE(0u, heap);
        mm.slots().HeapGetSetParam(mm.mem(), MMPARAM_CHECK_LEVEL, 4, MMPARAM_HEAP, heap);
        ASSERT_NE(nullptr, mm.Alloc(heap, 100));
        ASSERT_NE(nullptr, mm.Alloc(heap, 200));

        StderrCapture err;
        zvstest::DebugOutputCatcher debug;
        MessageBoxAnswerer none("HeapInfo", IDOK, nullptr, kNoBoxMs);
        mm.Destroy(heap);
        EXPECT_FALSE(none.Wait().found);
        const std::string text = c.where == Where::Stderr ? err.text() : debug.text();
        const std::string other = c.where == Where::Stderr ? debug.text() : err.text();
        EXPECT_EQ(0u, text.find("zvssn31: HeapInfo\nDestroying heap 'figures heap'\n"
                                "\tHeap Segments:\t1\n\tUsed Blocks:\t2\n\tUsed Bytes:\t"))
            << text;
        EXPECT_NE(std::string::npos, text.find("\tFree Blocks:\t")) << text;
        EXPECT_EQ(std::string::npos, other.find("HeapInfo")) << other;
    }
}

// The platform service's message box is the caller's own request: it stays
// a box whatever the value says.
TEST(ReportOutput, ThePlatformServicesMessageBoxStaysABox) {
    zvstest::RegistryGuard registry;
    ASSERT_TRUE(registry.Set(kRoot, "ReportOutput", "stderr"));
    ASSERT_NE(nullptr, ORVServiceInit(ORV_ID_PLAT));
    StderrCapture err;
    MessageBoxAnswerer answerer("asked for", IDNO);
    const uint32_t result = ORVPFMsgBox(nullptr, "a question", MB_YESNO, "asked for");
    const zvstest::SeenMessageBox seen = answerer.Wait();
    EXPECT_TRUE(seen.found) << seen.failure;
    EXPECT_EQ("a question", seen.text);
    EXPECT_EQ(static_cast<uint32_t>(IDNO), result);
    EXPECT_EQ("", err.text());
    ORVServiceTerm(ORV_ID_PLAT);
}

// A process without a standard error (a windowed program) still gets the
// report: it goes to the debugger output, and no box appears.
TEST(ReportOutput, WithNoStandardErrorTheReportGoesToTheDebuggerOutput) {
    zvstest::RegistryGuard registry;
    ASSERT_TRUE(registry.Set(kRoot, "ReportOutput", "stderr"));
    const HANDLE previous = GetStdHandle(STD_ERROR_HANDLE);
    ASSERT_TRUE(SetStdHandle(STD_ERROR_HANDLE, nullptr));
    zvstest::DebugOutputCatcher debug;
    MessageBoxAnswerer none(kAssertCaption, IDIGNORE, nullptr, kNoBoxMs);
    const uint32_t result = ORVSAMSimpleAssertFailure("no stderr", "gui.cpp", 3);
    SetStdHandle(STD_ERROR_HANDLE, previous);
    EXPECT_FALSE(none.Wait().found);
    EXPECT_EQ(5u, result);
    EXPECT_EQ(1u, Count(debug.text(), WrittenAssertion("no stderr", "gui.cpp", "3"))) << debug.text();
}
