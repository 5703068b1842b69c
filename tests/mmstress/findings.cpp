// The smallest cases of what the model runs found, kept so that each can be
// seen failing or passing on its own.
#include "mm/mm_test.h"

using namespace mmtest;

// A NOOVERHEAD block in a dedicated segment gives its tail back in place
// when it shrinks. The block stays, so the segment neither empties nor
// holds a second block: nothing is to be reported.
TEST(MemStressFindings, ShrinkingANoOverheadBlockInItsDedicatedSegmentIsNoError) {
    Instance mm;
    HeapHandle h = mm.CreateEx("bare", MM_CREATE_NOOVERHEAD, 4096, 0);
    void *p = mm.Alloc(h, 40000);
    ASSERT_NE(nullptr, p);
    SegmentHeader *dedicated = nullptr;
    for (SegmentHeader *s : Ordinary(h))
        if (Addr(p) > Addr(s) && Addr(p) < Addr(s) + s->size) dedicated = s;
    ASSERT_NE(nullptr, dedicated);
    ASSERT_EQ(SEG_DEDICATED, dedicated->flags & SEG_DEDICATED);
    FillSeq(p, 100, 3);

    ErrorRecorder errors(mm);
    EXPECT_EQ(p, mm.ResizeEx(h, p, 100, 40000)) << "shrunk in place";
    EXPECT_TRUE(errors.reports().empty()) << Describe(errors.reports());
    EXPECT_EQ(1u, dedicated->usedBlocks);
    EXPECT_TRUE(HasSeq(p, 100, 3));
    EXPECT_TRUE(Committed(dedicated));

    mm.FreeEx(h, p, 100);
    EXPECT_TRUE(errors.reports().empty()) << Describe(errors.reports());
    EXPECT_TRUE(Released(dedicated)) << "a dedicated segment goes with its block";
}
