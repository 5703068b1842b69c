// Check level 4: destroying a heap shows its figures in a real message box
// captioned "HeapInfo"; destroying the internal heap also shows every heap
// still alive. The boxes are answered as a person would, and their text is
// checked as shown.
#include "mmcheck/check_test.h"

using namespace mmcheck;

namespace {

// A 4096-byte segment loses 56 bytes to its own header and 8 to the header of its one free block:
// 4096 - 56 - 8 = 4032.
const Figures kEmpty4096 = {1, 0, 0, 0, 1, 4032, 4032};

void ExpectBoxes(const std::vector<std::string> &texts,
                 const std::vector<zvstest::SeenMessageBox> &seen, const std::string &what) {
    ASSERT_EQ(texts.size(), seen.size()) << what;
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ("HeapInfo", seen[i].caption) << what << ", box " << i;
        EXPECT_EQ(static_cast<UINT>(MB_OK), seen[i].style) << what << ", box " << i;
        EXPECT_EQ(texts[i], seen[i].text) << what << ", box " << i;
    }
}

bool Enumerated(const Instance &mm, HeapHandle heap) {
    HeapEnumRec record = {};
    // Heap 0 starts the walk, and each heap found is passed back to get the next one, until the
    // low 16 bits of the answer are zero.
    for (HeapHandle h = 0; mm.slots().HeapEnum(mm.mem(), h, &record) & 0xFFFF; h = record.heap)
        if (record.heap == heap) return true;
    return false;
}

}  // namespace

TEST(MemDestructionReport, DestroyingALevel4HeapShowsItsFigures) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("a root that holds blocks (a fast root holds none) and the figures that follow from it");
    const std::string longName(150, 'n');
    struct Case {
        const char *what;
        const char *name;
        uint16_t creation;
        void (*fill)(const Instance &, HeapHandle);
        std::string title;
        Figures figures;
    };
    // The figures leave out the 8-byte block headers. For 'busy' the free bytes are 4032 - 104 - 8
    // = 3920 in the root plus 8192 - 64 - 5000 - 8 = 3120, together 7040, and the used ones 104 +
    // 70000 + 5000 = 75104. 'small' keeps an empty root of 4032 beside a segment with 4032 - 32 -
    // 8 = 3992 free. In 'bare' the used block has no header, hence 4032 - 104 = 3928.
    const Case cases[] = {
        {"an empty heap", "empty", 0, [](const Instance &, HeapHandle) {},
         "Destroying heap 'empty'", kEmpty4096},
        {"used and free blocks, a second segment and a large block", "busy", 0,
         [](const Instance &mm, HeapHandle h) {
             mm.Alloc(h, 100);        // 104 bytes in the root, 3920 free after it
             mm.Alloc(h, 70000);      // a large block, counted with the root
             mm.Alloc(h, 5000);       // an 8192-byte segment, 3120 free after it
         },
         "Destroying heap 'busy'", {2, 3, 75104, 70000, 2, 7040, 3920}},
        {"a small-block heap", "small", MM_CREATE_SMALLBLOCKS,
         [](const Instance &mm, HeapHandle h) { mm.Alloc(h, 10); },
         "Destroying heap 'small'", {2, 1, 32, 32, 2, 4032 + 3992, 4032}},
        {"a NOOVERHEAD heap shows its free blocks only", "bare", MM_CREATE_NOOVERHEAD,
         [](const Instance &mm, HeapHandle h) { mm.Alloc(h, 100); },
         "Destroying heap 'bare'", {1, 0, 0, 0, 1, 3928, 3928}},
        {"no name", nullptr, 0, [](const Instance &, HeapHandle) {}, "Destroying heap ''",
         kEmpty4096},
        {"a name of 150 characters shows its first 99", longName.c_str(), 0,
         [](const Instance &, HeapHandle) {},
         "Destroying heap '" + longName.substr(0, 99) + "'", kEmpty4096},
        {"a name holding format directives is shown as it is", "100%s %d%%", 0,
         [](const Instance &, HeapHandle) {}, "Destroying heap '100%s %d%%'", kEmpty4096},
    };
    for (const Case &c : cases) {
        Instance mm;
        mm.slots().SetErrorProc(mm.mem(), &RecordReport);
        ReportLog().clear();
        HeapHandle h = mm.CreateEx(c.name, c.creation, 4096, 0);
        SetLevel(mm, h, 4);
        c.fill(mm, h);

        // The answering thread must be started before Destroy, which does not return until its box
        // is closed; created afterwards, it would never be reached.
        HeapInfoBoxes boxes;
        mm.Destroy(h);
        ExpectBoxes({StatsText(c.title, c.figures)}, boxes.Finish(), c.what);
        EXPECT_FALSE(Enumerated(mm, h)) << c.what << ": destroyed after the box";
        EXPECT_TRUE(ReportLog().empty()) << c.what << "\n" << Describe(ReportLog());
    }
}

TEST(MemDestructionReport, BelowLevel4NoBoxIsShown) {
    for (uint32_t level = 0; level <= 3; ++level) {
        Instance mm;
        HeapHandle h = mm.Create("quiet");
        mm.slots().SetErrorProc(mm.mem(), &RecordReport);
        SetLevel(mm, h, level);
        mm.Alloc(h, 100);

        // An answerer runs even though no box is expected: one shown by mistake is then recorded
        // and closed instead of holding up the test.
        HeapInfoBoxes boxes;
        mm.Destroy(h);
        ExpectBoxes({}, boxes.Finish(), "level " + std::to_string(level));
        EXPECT_FALSE(Enumerated(mm, h)) << "level " << level;
    }
}

TEST(MemDestructionReport, DestroyingTheInternalHeapShowsEveryHeapStillAlive) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("a root that holds blocks (a fast root holds none) and the figures that follow from it");
    Instance mm;
    mm.slots().SetErrorProc(mm.mem(), &RecordReport);
    ReportLog().clear();
    HeapHandle alpha = mm.Create("alpha");
    HeapHandle unnamed = mm.Create(nullptr);
    void *p = mm.Alloc(alpha, 100);
    ASSERT_NE(nullptr, p);
    FillSeq(p, 100, 7);
    // Only the internal heap is raised here; the boxes for the other heaps come from its
    // destruction, not from a level of their own.
    SetLevel(mm, HEAP_INTERNAL, 4);

    HeapInfoBoxes boxes;
    // Its free bytes follow from the names it stores: 4032 - 48 - 3 * 8 = 3960. The heap created
    // without a name takes no block there.
    mm.Destroy(HEAP_INTERNAL);
    // The internal heap holds the three names: 24, 16 and 8 bytes.
    ExpectBoxes({StatsText("Destroying heap 'MM Internal Heap'", {1, 3, 48, 24, 1, 3960, 3960}),
                 StatsText("Heap 'General Heap' not destroyed", kEmpty4096),
                 StatsText("Heap 'alpha' not destroyed", {1, 1, 104, 104, 1, 3920, 3920}),
                 StatsText("Heap '' not destroyed", kEmpty4096)},
                boxes.Finish(), "internal heap destroyed");
    EXPECT_TRUE(ReportLog().empty()) << Describe(ReportLog());

    // The heaps live on without their names, which lived in the internal heap.
    char name[8] = "x";
    EXPECT_EQ(0u, mm.Info(alpha, HEAPINFO_NAME, name, sizeof name));
    EXPECT_STREQ("", name);
    EXPECT_TRUE(HasSeq(p, 100, 7));
    void *q = mm.Alloc(alpha, 200);
    EXPECT_EQ(alpha, mm.FromBlk(q));
    EXPECT_NE(nullptr, mm.Alloc(unnamed, 300));
    EXPECT_NE(nullptr, mm.Alloc(HEAP_GENERAL, 300));
}

TEST(MemDestructionReport, ReleasingALevel4InstanceReportsItsHeapsAndTheOnesLeftAlive) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("a root that holds blocks (a fast root holds none) and the figures that follow from it");
    // Declared outside the inner block, so the answerer is still running when mm is released at
    // the closing brace and the boxes appear. The test does not destroy alpha, which is why it is
    // reported as left alive.
    HeapInfoBoxes boxes;
    {
        Instance mm;
        mm.slots().SetErrorProc(mm.mem(), &RecordReport);
        ReportLog().clear();
        HeapHandle alpha = mm.Create("alpha");
        ASSERT_NE(nullptr, mm.Alloc(alpha, 100));
        // In the internal heap the names still stored take 24 + 8 = 32 bytes. The freed 16 and the
        // rest of 3960 make 3976 free in two blocks, which cannot merge because alpha's name lies
        // between them.
        mm.Param(MMPARAM_CHECK_LEVEL, 4, MMPARAM_ALL, 0);
    }
    // The general heap goes first and gives its name back to the internal
    // heap, which then shows a free block of 16 bytes before alpha's name.
    ExpectBoxes({StatsText("Destroying heap 'General Heap'", kEmpty4096),
                 StatsText("Destroying heap 'MM Internal Heap'", {1, 2, 32, 24, 2, 3976, 3960}),
                 StatsText("Heap 'alpha' not destroyed", {1, 1, 104, 104, 1, 3920, 3920})},
                boxes.Finish(), "last release");
    EXPECT_TRUE(ReportLog().empty()) << Describe(ReportLog());
}
