// A short fixed sequence of allocations and frees on an ordinary heap, with
// every placement it must give: which segment serves each request, the
// block's offset in that segment and its size, the order of the segment
// list and the hints after each step. None of it depends on where the
// system puts the regions, so a change to any decision of the roving scan,
// the hints, the list order or the give-back shows here as the step where
// it first differs.
#include "mm_test.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace mmtest;

namespace {

// One step. Segments are named by the order in which the sequence first
// meets them: 0 is the root, 1 the first segment added, and so on; the
// list is a string of those names, head first.
struct Step {
    char op;              // 'a' allocate into the slot, 'f' free the slot
    int slot;
    uint32_t size;        // requested bytes ('a')
    int segment;          // the segment that serves ('a')
    uint32_t offset;      // the block's offset in it ('a')
    uint32_t blockSize;   // the block's size ('a')
    const char *list;     // the ordinary list after the step
    const char *why;
    uint32_t search;      // the first-search offset after it in the segment
                          // served or freed into (0: the segment went back)
};

// The heap: growth 1024, so every segment here is 1024 bytes (960 free
// behind the first header at offset 56) unless a request needs more.
const Step kSteps[] = {
    {'a', 0, 100, 0, 64, 104, "0", "split off the root's free block", 168},
    {'a', 1, 200, 0, 176, 200, "0", "the scan goes on from the remainder", 376},
    {'a', 2, 300, 0, 384, 304, "0", "and again", 688},
    {'a', 3, 320, 0, 696, 328, "0", "328 free bytes are at most 16 more: taken whole", 1024},
    {'f', 1, 0, 0, 0, 0, "0", "the search stays at the end: 856 bytes behind", 1024},
    {'f', 2, 0, 0, 0, 0, "0", "still more than 312 behind", 1024},
    {'a', 4, 480, 0, 176, 480, "0", "wraps, merges the two freed blocks and splits", 656},
    {'a', 5, 16, 0, 664, 24, "0", "the 24-byte remainder is taken whole", 688},
    {'a', 6, 500, 1, 64, 504, "10", "the root fails; a new segment at the head", 568},
    {'a', 7, 400, 1, 576, 400, "10", "served by the head", 976},
    {'a', 8, 200, 2, 64, 200, "210", "both fail: a third segment", 264},
    {'f', 0, 0, 0, 0, 0, "210", "frees the root's first block; its hint is forgotten", 688},
    {'a', 9, 96, 2, 272, 96, "210", "the head serves", 368},
    {'f', 5, 0, 0, 0, 0, "210", "32 bytes behind: the root's search moves back", 656},
    {'f', 4, 0, 0, 0, 0, "210", "exactly 488 bytes behind: moves back too", 168},
    {'a', 10, 700, 3, 64, 704, "3210", "merges everything free in the root, still too small", 768},
    {'a', 11, 600, 2, 376, 600, "2310", "the head fails; the next serves and goes first", 976},
    {'f', 3, 0, 0, 0, 0, "2310", "the root is empty and kept", 56},
    {'f', 6, 0, 0, 0, 0, "2310", "the first segment added keeps one block", 976},
    {'f', 7, 0, 0, 0, 0, "230", "a second empty segment goes back to the system", 0},
    {'a', 12, 900, 0, 64, 904, "023", "the hints skip two; the root merges 960 bytes", 968},
    {'a', 13, 1500, 4, 64, 1504, "0234", "1504 bytes: a 2048-byte segment at the tail", 1568},
    {'a', 14, 200, 3, 776, 200, "3024", "the root and the second fail, the third goes first", 976},
    {'f', 14, 0, 0, 0, 0, "3024", "208 bytes behind: the search moves back", 768},
    {'a', 15, 208, 3, 776, 208, "3024", "the block at the search is 8 bytes short: merged", 984},
};

// The hints after the sequence, by segment name (0xFFFF: nothing known).
struct Hint {
    int segment;
    uint16_t failedSize;
};
const Hint kHints[] = {{0, 200}, {2, 200}, {3, 0xFFFF}, {4, 0xFFFF}};

std::string Names(const std::vector<SegmentHeader *> &list,
                  const std::vector<SegmentHeader *> &seen) {
    std::string names;
    for (SegmentHeader *s : list) {
        size_t i = 0;
        while (i < seen.size() && seen[i] != s) ++i;
        names += i < seen.size() ? static_cast<char>('0' + i) : '?';  // '?': never seen
    }
    return names;
}

}  // namespace

TEST(MemPlacement, AFixedSequenceGetsEveryPlacementTheRulesGive) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("the segment, offset and list order of every block the classic rules place");
    Instance mm;
    HeapHandle h = mm.CreateEx("placement", 0, 1, 1024);
    ASSERT_NE(0u, h);
    std::vector<SegmentHeader *> seen = {Root(h)};
    void *slots[16] = {};
    for (size_t i = 0; i < sizeof kSteps / sizeof kSteps[0]; ++i) {
        const Step &step = kSteps[i];
        const std::string name = "step " + std::to_string(i + 1) + " (" + step.why + ")";
        SegmentHeader *touched = nullptr;
        if (step.op == 'f') {
            touched = SegmentOf(slots[step.slot]);
            mm.Free(slots[step.slot]);
            slots[step.slot] = nullptr;
        } else {
            void *p = mm.Alloc(h, step.size);
            ASSERT_NE(nullptr, p) << name;
            slots[step.slot] = p;
            SegmentHeader *s = touched = SegmentOf(p);
            if (std::find(seen.begin(), seen.end(), s) == seen.end()) seen.push_back(s);
            EXPECT_EQ(Names({s}, seen), std::string(1, static_cast<char>('0' + step.segment)))
                << name;
            EXPECT_EQ(step.offset, OffsetIn(s, p)) << name;
            EXPECT_EQ(step.blockSize, mm.Size(p)) << name;
        }
        EXPECT_EQ(step.list, Names(Ordinary(h), seen)) << name;
        if (step.search != 0) EXPECT_EQ(step.search, touched->firstSearch - Addr(touched)) << name;
        // A segment that left the list went back to the system; a later
        // segment may get its region and is a new one.
        const std::vector<SegmentHeader *> listed = Ordinary(h);
        for (SegmentHeader *&s : seen)
            if (s != nullptr && std::find(listed.begin(), listed.end(), s) == listed.end()) {
                EXPECT_TRUE(Released(s)) << name;
                s = nullptr;
            }
    }
    ASSERT_EQ(5u, seen.size());
    EXPECT_EQ(nullptr, seen[1]) << "the first segment added went back";
    ASSERT_NE(nullptr, seen[4]);
    EXPECT_EQ(2048u, seen[4]->size);
    for (const Hint &hint : kHints)
        EXPECT_EQ(hint.failedSize, DescOf(seen[hint.segment])->failedSize)
            << "segment " << hint.segment;
    EXPECT_EQ(0u, Root(h)->emptyOrdinary) << "every listed segment holds a block";
    EXPECT_EQ(968u, Root(h)->firstSearch - h) << "the root's search is behind its last split";
    mm.Destroy(h);
}
