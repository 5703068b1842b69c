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
        {"into the pad before the header", MM_GUARD_BEFORE, 40, -24, -23, Then::free,
         kBeforeItsStart},
        // The header itself is checked against what the slot knows.
        {"one byte before a block", MM_GUARD_BEFORE, 40, -1, 0, Then::free, kBeforeItsStart},
        {"the header's size and type", MM_GUARD_AFTER, 40, -12, -6, Then::free, kBeforeItsStart},
        {"the header but its link, found at resize", MM_GUARD_BEFORE, 40, -16, 0, Then::resize,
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
