// The bytes of a guarded slot beyond its block, where no page boundary
// catches a write: they hold a pattern, and a write into them is reported
// through the error routine when the block is freed or resized. So is a
// write over the header in front of the block.
#include "mm/guard_test.h"

using namespace mmtest;

namespace {

constexpr char kPastItsEnd[] = "Guarded block written past its end.";
constexpr char kBeforeItsStart[] = "Guarded block written before its start.";

enum class Then { free, resize };

}  // namespace

TEST(MemGuardSlack, AWriteInTheSlackIsReportedAtFreeOrResize) {
    struct Case {
        const char *name;
        uint32_t mode, size;
        long from, to;  // bytes written, relative to the block
        Then then;
        const char *message;  // null: nothing to report
    };
    const Case cases[] = {
        {"one byte past a 13-byte block", MM_GUARD_AFTER, 13, 13, 14, Then::free, kPastItsEnd},
        {"three bytes past a 13-byte block", MM_GUARD_AFTER, 13, 13, 16, Then::free, kPastItsEnd},
        {"seven bytes past a 1-byte block", MM_GUARD_AFTER, 1, 1, 8, Then::free, kPastItsEnd},
        {"the last slack byte of a 9-byte block", MM_GUARD_AFTER, 9, 15, 16, Then::free,
         kPastItsEnd},
        {"one byte past, found at resize", MM_GUARD_AFTER, 21, 21, 22, Then::resize, kPastItsEnd},
        {"the block's own last byte", MM_GUARD_AFTER, 13, 12, 13, Then::free, nullptr},
        {"a block without slack", MM_GUARD_AFTER, 24, 0, 24, Then::free, nullptr},
        {"past a block in before mode", MM_GUARD_BEFORE, 40, 40, 41, Then::free, kPastItsEnd},
        {"far past a block in before mode", MM_GUARD_BEFORE, 40, 1000, 1001, Then::resize,
         kPastItsEnd},
        // The header itself is checked against what the slot knows.
        {"one byte before a block", MM_GUARD_BEFORE, 40, -1, 0, Then::free, kBeforeItsStart},
        {"the header's size and type", MM_GUARD_AFTER, 40, -12, -6, Then::free, kBeforeItsStart},
        {"the large-block link", MM_GUARD_AFTER, 40, -20, -16, Then::free, kBeforeItsStart},
        {"the whole 8-byte header, found at resize", MM_GUARD_BEFORE, 40, -8, 0, Then::resize,
         kBeforeItsStart},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Instance mm;
        ErrorRecorder errors(mm);
        HeapHandle h = GuardedHeap(mm, "slack", c.mode);
        auto *p = static_cast<uint8_t *>(mm.Alloc(h, c.size));
        ASSERT_NE(nullptr, p);
        ASSERT_TRUE(IsGuarded(p));
        for (long i = c.from; i < c.to; ++i) p[i] = 0x5A;
        void *after = nullptr;
        if (c.then == Then::free)
            mm.Free(p);
        else
            after = mm.Resize(p, c.size * 2);
        if (c.message == nullptr) {
            EXPECT_TRUE(errors.reports().empty()) << Describe(errors.reports());
        } else {
            ASSERT_EQ(1u, errors.reports().size()) << Describe(errors.reports());
            EXPECT_EQ(c.message, errors.reports()[0].message);
            EXPECT_EQ(Addr(p) - 8, errors.reports()[0].block) << "the header view";
            EXPECT_EQ(h, errors.reports()[0].heap);
        }
        if (c.then == Then::resize) {
            // The report changes nothing: the block moved all the same.
            ASSERT_NE(nullptr, after);
            EXPECT_TRUE(IsGuarded(after));
            EXPECT_TRUE(NoAccess(Addr(p)));
            mm.Free(after);
        }
    }
}

// A write a few bytes past a block is reported like a fault, with no error
// procedure and at check level 0: the report lines on the standard error,
// the block named by the caller's pointer, the first byte found written.
TEST(MemGuardSlack, AnOverrunFoundAtFreeIsReportedWhateverTheCheckLevel) {
    struct Case {
        const char *name;
        uint32_t mode, size;
        long from, to;
        Then then;
        const char *first;
        long offset;
    };
    const Case cases[] = {
        {"one byte past a 100-byte block", MM_GUARD_AFTER, 100, 100, 101, Then::free,
         "zvssn31: heap-buffer-overflow (found when the block was freed)", 100},
        {"seven bytes past a 1-byte block", MM_GUARD_AFTER, 1, 1, 8, Then::free,
         "zvssn31: heap-buffer-overflow (found when the block was freed)", 1},
        {"past a block in before mode, found at resize", MM_GUARD_BEFORE, 40, 45, 46,
         Then::resize, "zvssn31: heap-buffer-overflow (found when the block was resized)", 45},
        {"the header in before mode", MM_GUARD_BEFORE, 40, -6, -5, Then::free,
         "zvssn31: heap-buffer-underflow (found when the block was freed)", -6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Instance mm;
        ASSERT_EQ(0u, mm.Param(MMPARAM_CHECK_LEVEL, 0, MMPARAM_HEAP | MMPARAM_READ, 0));
        HeapHandle h = GuardedHeap(mm, "quiet", c.mode);
        auto *p = static_cast<uint8_t *>(mm.Alloc(h, c.size));
        ASSERT_NE(nullptr, p);
        for (long i = c.from; i < c.to; ++i) p[i] = 'X';
        StderrCapture err;
        ASSERT_TRUE(err.ok());
        void *after = nullptr;
        if (c.then == Then::free)
            mm.Free(p);
        else
            after = mm.Resize(p, c.size * 2);
        const std::vector<std::string> lines = Lines(err.text());
        ASSERT_EQ(4u, lines.size()) << err.text();
        EXPECT_EQ(c.first, lines[0]);
        char expected[160];
        std::snprintf(expected, sizeof expected,
                      "  heap \"quiet\" block %s size %u, access at offset %c%ld",
                      Hex8(Addr(p)).c_str(), static_cast<unsigned>(c.size),
                      c.offset < 0 ? '-' : '+', c.offset < 0 ? -c.offset : c.offset);
        EXPECT_EQ(expected, lines[1]);
        EXPECT_EQ(0u, lines[2].rfind("  allocated at test_mm.exe+0x", 0)) << lines[2];
        EXPECT_EQ(0u, lines[3].rfind("  freed at test_mm.exe+0x", 0)) << lines[3];
        if (after != nullptr) mm.Free(after);
    }
}
