// The leak report: a heap with the leak setting writes every block still in
// use, its first bytes and, for a guarded block, where it was allocated,
// then the count, when it is destroyed or the instance ends.
#include "mm/guard_test.h"
#include "support/import_patch.h"

using namespace mmtest;

namespace {

// The size is the one the report is expected to print, which can exceed the request: 20 bytes
// asked of an unguarded heap are listed as 24.
std::string LeakLine(const char *heap, const void *block, uint32_t size) {
    return std::string("zvssn31: leak: heap \"") + heap + "\" block " + Hex8(Addr(block)) +
           " size " + std::to_string(size);
}

std::string ClosingLine(uint32_t blocks, uint32_t bytes, const char *heap) {
    // Only a count of 1 takes the singular, so an empty heap reads "0 blocks, 0 bytes".
    return "zvssn31: " + std::to_string(blocks) + (blocks == 1 ? " block, " : " blocks, ") + std::to_string(bytes) +
           " bytes still in use in heap \"" + heap + "\"";
}

// The static lives inside the function, so it is built on first use; the callback appends to it
// and the test reads it.
std::string &DebuggerText() {
    static std::string text;
    return text;
}

// Replaces an imported Windows function, so the calling convention and parameter must match it.
// Appending joins text that arrives over several calls, and nothing is passed on to the real
// function.
void WINAPI RecordDebugString(const char *text) { DebuggerText() += text; }

}  // namespace

TEST(MemGuardLeaks, DestroyingAHeapListsTheBlocksStillInUse) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("the order in which a walk meets blocks follows where they were placed");
    Instance mm;
    HeapHandle h = mm.Create("leaky");
    mm.Param(MMPARAM_LEAKS, 1, MMPARAM_HEAP, h);
    auto *text = static_cast<char *>(mm.Alloc(h, 20));
    std::memcpy(text, "ABCDEFGHIJKLMNOPQRST", 20);
    // A block of 5 bytes is one of 8: all 8 are shown.
    auto *bytes = static_cast<uint8_t *>(mm.Alloc(h, 5));
    // Picks both sides of the printable range: 0x20 and 0x7E appear as themselves, while 0x01,
    // 0x7F, 0x80 and 0xFF become dots.
    const uint8_t eight[] = {0x00, 0x01, 0x41, 0x7F, 0xFF, 0x20, 0x7E, 0x80};
    std::memcpy(bytes, eight, 8);
    // A freed block must leave no trace, so the closing line counts 3 blocks, not 4.
    void *freed = mm.Alloc(h, 100);
    mm.Free(freed);
    // Zero fill makes the dumped bytes predictable.
    void *large = mm.Alloc(h, 70000, MM_ZERO_FILL);

    StderrCapture err;
    ASSERT_TRUE(err.ok());
    mm.Destroy(h);
    // The large block comes first although it was allocated last. A dump stops at 16 bytes, so the
    // 24-byte block shows A to P only. Eight bytes fill 23 of the 47 hex columns, and 24 spaces
    // keep the text column aligned.
    const std::vector<std::string> expected = {
        LeakLine("leaky", large, 70000),
        "  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  ................",
        LeakLine("leaky", text, 24),
        "  41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50  ABCDEFGHIJKLMNOP",
        LeakLine("leaky", bytes, 8),
        "  00 01 41 7f ff 20 7e 80" + std::string(24, ' ') + "  ..A.. ~.",
        ClosingLine(3, 70000 + 24 + 8, "leaky"),
    };
    EXPECT_EQ(expected, Lines(err.text()));
}

TEST(MemGuardLeaks, AGuardedLeakTellsWhereItWasAllocated) {
    Instance mm;
    HeapHandle h = GuardedHeap(mm, "guarded leak", MM_GUARD_AFTER);
    mm.Param(MMPARAM_LEAKS, 1, MMPARAM_HEAP, h);
    // A guarded block is reported with the exact size asked for, 3, where an unguarded one would
    // be rounded up to 8.
    void *p = mm.Alloc(h, 3);
    std::memcpy(p, "hi!", 3);
    StderrCapture err;
    mm.Destroy(h);
    const std::vector<std::string> lines = Lines(err.text());
    ASSERT_EQ(4u, lines.size()) << err.text();
    EXPECT_EQ(LeakLine("guarded leak", p, 3), lines[0]);
    EXPECT_EQ("  68 69 21                                         hi!", lines[1]);
    // Only the module is compared, since the offset changes with each build.
    EXPECT_EQ(0u, lines[2].rfind("  allocated at test_mm.exe+0x", 0)) << lines[2];
    EXPECT_EQ(ClosingLine(1, 3, "guarded leak"), lines[3]);
}

TEST(MemGuardLeaks, OnlyHeapsWithTheSettingReportAndTheInstanceEndReportsTheRest) {
    // Declared outside the inner scope so that it still captures what the instance writes as it
    // ends.
    StderrCapture err;
    {
        Instance mm;
        HeapHandle quiet = mm.Create("quiet");
        mm.Alloc(quiet, 10);
        mm.Destroy(quiet);
        HeapHandle bare = mm.CreateEx("bare", MM_CREATE_NOOVERHEAD, 1024, 0);
        mm.Param(MMPARAM_LEAKS, 1, MMPARAM_HEAP, bare);
        mm.Alloc(bare, 10);
        mm.Destroy(bare);  // no headers, nothing to list: no report
        // On as the default: heaps made from now on; the internal heap holds
        // only heap names, which are the manager's own.
        mm.Param(MMPARAM_LEAKS, 1, MMPARAM_DEFAULT, 0);
        // These two heaps already exist when the default changes, so each needs the setting by its
        // own handle.
        mm.Param(MMPARAM_LEAKS, 1, MMPARAM_HEAP, HEAP_INTERNAL);
        mm.Param(MMPARAM_LEAKS, 1, MMPARAM_HEAP, HEAP_GENERAL);
        HeapHandle alive = mm.Create("left alive");
        std::memset(mm.Alloc(alive, 16), 'x', 16);
        HeapHandle clean = mm.Create("clean");
        mm.Free(mm.Alloc(clean, 16));
        mm.Destroy(clean);
        std::memset(mm.Alloc(HEAP_GENERAL, 4), 'g', 4);
    }
    const std::vector<std::string> lines = Lines(err.text());
    // One line for "clean", three each for "left alive" and the general heap, one for the internal
    // heap; "quiet" and "bare" add none.
    ASSERT_EQ(8u, lines.size()) << err.text();
    EXPECT_EQ(ClosingLine(0, 0, "clean"), lines[0]);
    EXPECT_EQ(0u, lines[1].rfind("zvssn31: leak: heap \"left alive\" block 0x", 0)) << lines[1];
    EXPECT_EQ("  78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78  xxxxxxxxxxxxxxxx", lines[2]);
    EXPECT_EQ(ClosingLine(1, 16, "left alive"), lines[3]);
    EXPECT_EQ(0u, lines[4].rfind("zvssn31: leak: heap \"General Heap\" block 0x", 0)) << lines[4];
    // The 4 bytes asked for are listed as 8: four written, then four expected to be zero.
    EXPECT_EQ("  67 67 67 67 00 00 00 00" + std::string(24, ' ') + "  gggg....", lines[5]);
    EXPECT_EQ(ClosingLine(1, 8, "General Heap"), lines[6]);
    // The internal heap goes last, holding nothing but the names of heaps.
    EXPECT_EQ(ClosingLine(0, 0, "MM Internal Heap"), lines[7]);
}

TEST(MemGuardLeaks, TheReportGoesToTheDebuggerOutputAsWell) {
    DebuggerText().clear();
    // Declared before the instance, so it is destroyed after it.
    zvstest::ImportPatch debugger("kernel32.dll", "OutputDebugStringA",
                                  reinterpret_cast<void *>(&RecordDebugString));
    ASSERT_TRUE(debugger.ok());
    Instance mm;
    HeapHandle h = mm.Create("told twice");
    mm.Param(MMPARAM_LEAKS, 1, MMPARAM_HEAP, h);
    std::memcpy(mm.Alloc(h, 8), "12345678", 8);
    StderrCapture err;
    mm.Destroy(h);
    const std::string text = err.text();
    EXPECT_NE(std::string::npos, text.find(ClosingLine(1, 8, "told twice"))) << text;
    // Exact equality: both outputs must carry the same text, in the same order, with nothing extra
    // in either.
    EXPECT_EQ(text, DebuggerText());
}
