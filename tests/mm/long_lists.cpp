// Heaps of more than a thousand segments, whose lists the allocator walks
// through their index: a request is still served by the first segment in
// list order that has room for it, and that segment moves to the front.
#include "mm/mm_test.h"

#include <algorithm>

using namespace mmtest;

namespace {

constexpr uint32_t kSegments = 1100;  // beyond the length that keeps an index

size_t PositionOf(const std::vector<SegmentHeader *> &list, const SegmentHeader *segment) {
    return static_cast<size_t>(std::find(list.begin(), list.end(), segment) - list.begin());
}

}  // namespace

TEST(MemLongLists, TheFirstSegmentWithRoomInListOrderServesAndMovesToTheFront) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("segment sizes and which segment serves a request");
    struct Case { const char *name; uint16_t flags; uint32_t size; bool smallBlock; uint32_t each; };
    const Case cases[] = {
        {"roving scan, two blocks a segment", 0x0100, 1900, false, 2},
        {"small blocks, 101 a segment", MM_CREATE_SMALLBLOCKS, 20, true, 101},
    };
    for (const Case &c : cases) {
        Instance mm;
        ErrorRecorder errors(mm);
        const HeapHandle h = mm.CreateEx(c.name, c.flags, 4096, 4096);
        ASSERT_NE(0u, h) << c.name;
        auto list = [&] { return SegmentList(Root(h), c.smallBlock); };
        // Every segment full (the roving heap's root among them).
        std::vector<void *> blocks;
        for (uint32_t i = 0; i < kSegments * c.each; ++i) {
            blocks.push_back(mm.Alloc(h, c.size));
            ASSERT_NE(nullptr, blocks.back()) << c.name;
        }
        const std::vector<SegmentHeader *> before = list();
        ASSERT_EQ(kSegments, before.size()) << c.name;

        // Room in two segments far down the list: the earlier one in list
        // order serves first, then the other.
        SegmentHeader *earlier = before[before.size() * 5 / 10];
        SegmentHeader *later = before[before.size() * 9 / 10];
        for (SegmentHeader *segment : {later, earlier}) {
            auto it = std::find_if(blocks.begin(), blocks.end(),
                                   [&](void *b) { return SegmentOf(b) == segment; });
            ASSERT_NE(blocks.end(), it) << c.name;
            mm.Free(*it);
            blocks.erase(it);
        }
        const uint32_t total = mm.Info(h, HEAPINFO_TOTAL_BYTES);
        void *first = mm.Alloc(h, c.size);
        ASSERT_NE(nullptr, first) << c.name;
        EXPECT_EQ(earlier, SegmentOf(first)) << c.name;
        EXPECT_EQ(0u, PositionOf(list(), earlier)) << c.name << ": moved to the front";
        void *second = mm.Alloc(h, c.size);
        ASSERT_NE(nullptr, second) << c.name;
        EXPECT_EQ(later, SegmentOf(second)) << c.name;
        EXPECT_EQ(0u, PositionOf(list(), later)) << c.name;
        EXPECT_EQ(1u, PositionOf(list(), earlier)) << c.name;
        EXPECT_EQ(total, mm.Info(h, HEAPINFO_TOTAL_BYTES)) << c.name << ": no segment added";

        EXPECT_TRUE(errors.reports().empty()) << c.name << "\n" << Describe(errors.reports());
    }
}
