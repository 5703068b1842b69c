// The Woof procedure: what it is asked and when, how a refusal looks, and
// the built-in counting procedure.
#include "mm/mm_test.h"

using namespace mmtest;

namespace {

// Starts every test from an empty log and the answers that allow.
void ResetWoof() {
    // The log and the two answers outlive a single test, so a refusal or a logged call left by one
    // would change the next. An answer of 1 allows, since its low 16 bits are not zero.
    WoofLog().clear();
    WoofAnswer() = 1;
    WoofInstallAnswer() = 1;
}

}  // namespace

TEST(MemWoof, InstallingAndRemovingCallTheProcedureWithOperations1And2) {
    Instance mm;
    const MemServiceSlots &s = mm.slots();
    ResetWoof();
    EXPECT_EQ(0u, s.SetWoofProc(mm.mem(), nullptr, 0, 0) & 0xFFFF) << "no call, answer 0";
    EXPECT_TRUE(WoofLog().empty());

    // An answer other than the usual 1 proves that SetWoofProc hands back what the procedure said.
    // The logged call holds the operation, a 0, then the 7 and 9 given at installation.
    WoofInstallAnswer() = 0x1234;
    EXPECT_EQ(0x1234u, s.SetWoofProc(mm.mem(), &RecordWoof, 7, 9) & 0xFFFF);
    EXPECT_EQ((std::vector<WoofCall>{{WOOF_INSTALL, 0, 7, 9}}), WoofLog());

    // Removal: one call with operation 2, whose answer is returned.
    WoofLog().clear();
    EXPECT_EQ(0x77u, s.SetWoofProc(mm.mem(), nullptr, 5, 6) & 0xFFFF);
    EXPECT_EQ((std::vector<WoofCall>{{WOOF_REMOVE, 0, 0, 0}}), WoofLog());
    HeapHandle h = mm.Create("after removal");
    EXPECT_NE(nullptr, mm.Alloc(h, 10));
    EXPECT_EQ(1u, WoofLog().size()) << "no procedure is left";

    // Replacement: the old one hears operation 2, the new one operation 1.
    s.SetWoofProc(mm.mem(), &RecordWoof, 1, 2);
    // Installing RecordWoof has just logged operation 1, which must go before the replacement is
    // watched. The counting procedure writes nothing to this log, so only the old one's removal
    // shows up.
    WoofLog().clear();
    EXPECT_EQ(1u, s.SetWoofProc(mm.mem(), MM_WOOF_COUNTING, 3, 0) & 0xFFFF)
        << "the counting procedure's installation answer";
    EXPECT_EQ((std::vector<WoofCall>{{WOOF_REMOVE, 0, 0, 0}}), WoofLog());
    EXPECT_EQ(1u, s.SetWoofProc(mm.mem(), nullptr, 0, 0) & 0xFFFF)
        << "the counting procedure answers removal with 1";

    // Each instance has its own procedure.
    Instance other;
    s.SetWoofProc(mm.mem(), &RecordWoof, 0, 0);
    WoofLog().clear();
    other.Alloc(HEAP_GENERAL, 10);
    EXPECT_TRUE(WoofLog().empty());
}

TEST(MemWoof, AllocationsAndGrowthAreAskedWithTheirArguments) {
    Instance mm;
    ResetWoof();
    HeapHandle h = mm.Create("asked");
    void *a = mm.Alloc(h, 64);
    void *large = mm.Alloc(h, 70000);
    mm.slots().SetWoofProc(mm.mem(), &RecordWoof, 0, 0);
    WoofLog().clear();

    struct Step { const char *name; std::vector<WoofCall> calls; };
    std::vector<Step> steps;
    // Files the calls made since the previous step under a name and empties the log. It has to run
    // right after each operation, or two operations would share one entry.
    auto step = [&](const char *name) {
        steps.push_back({name, WoofLog()});
        WoofLog().clear();
    };
    mm.Alloc(h, 100);
    step("BlkAlloc");
    mm.Alloc(HEAP_GENERAL, 70000);
    step("large BlkAlloc in heap 0");
    mm.Alloc(HEAP_INTERNAL, 5);
    step("BlkAlloc in heap 1");
    // Growth passes the rounded new size and then the old one: 100 becomes 104, from 64. An
    // allocation passes its size as requested, so the 100 above stays 100.
    a = mm.Resize(a, 100);
    step("growth");
    a = mm.Resize(a, 50);
    step("shrink");
    // Sizes round up to multiples of 8, so 50 and 49 both need 56 bytes and nothing changes.
    a = mm.Resize(a, 49);
    step("same size");
    // The expected list for this step is empty: an ordinary block that grows into a large one is
    // not asked about, unlike the way back in the last step.
    void *moved = mm.Resize(a, 70000);
    step("growth to a large block");
    mm.Free(moved);
    step("free");
    mm.Resize(large, 100);
    step("large to small");

    const std::vector<Step> expected = {
        {"BlkAlloc", {{WOOF_ALLOC, h, 100, 0}}},
        {"large BlkAlloc in heap 0", {{WOOF_ALLOC, mm.GeneralHeap(), 70000, 0}}},
        {"BlkAlloc in heap 1", {{WOOF_ALLOC, mm.InternalHeap(), 5, 0}}},
        {"growth", {{WOOF_GROW, h, 104, 64}}},
        {"shrink", {}},
        {"same size", {}},
        {"growth to a large block", {}},
        {"free", {}},
    };
    ASSERT_EQ(expected.size() + 1, steps.size());
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(expected[k].calls, steps[k].calls) << steps[k].name;
    ASSERT_EQ(1u, steps.back().calls.size()) << "large to small is a growth";
    EXPECT_EQ(WOOF_GROW, steps.back().calls[0].operation);
    EXPECT_EQ(h, steps.back().calls[0].first);
}

TEST(MemWoof, AProcedureThatRefusesStopsAllocationsAndGrowthButNotShrinking) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("in-place resizing by splitting and merging free blocks");
    // 0x10000 is not zero as a whole, but its low 16 bits are, so it must refuse just as 0 does.
    for (uint32_t refusal : {0u, 0x10000u}) {  // only the low 16 bits count
        Instance mm;
        ResetWoof();
        HeapHandle h = mm.Create("refused");
        void *a = mm.Alloc(h, 64);
        void *b = mm.Alloc(h, 64);
        void *large = mm.Alloc(h, 70000);
        FillSeq(a, 64, 1);
        FillSeq(large, 70000, 2);
        mm.Free(b);  // room to grow a in place
        const std::vector<uint8_t> before = Snapshot(Root(h), 4096);
        // Installing still succeeds with a refusing answer set, because installation takes its own
        // answer, left at 1. The blocks and the snapshot are made earlier, so a later difference
        // in the root would come from a refused call.
        WoofAnswer() = refusal;
        mm.slots().SetWoofProc(mm.mem(), &RecordWoof, 0, 0);

        EXPECT_EQ(nullptr, mm.Alloc(h, 10)) << refusal;
        EXPECT_EQ(nullptr, mm.Alloc(h, 70000)) << refusal;
        EXPECT_EQ(nullptr, mm.Alloc(HEAP_GENERAL, 0)) << refusal;
        EXPECT_EQ(nullptr, mm.Resize(a, 100)) << refusal << ": in place";
        EXPECT_EQ(nullptr, mm.Resize(a, 1000)) << refusal << ": by moving";
        // A large block that moved would be gone: stop before reading it.
        ASSERT_EQ(nullptr, mm.Resize(large, 100)) << refusal << ": large to small";
        EXPECT_TRUE(before == Snapshot(Root(h), 4096)) << refusal << ": nothing changed";
        EXPECT_EQ(Addr(LargeHeaderOf(large)), Root(h)->largeBlocks) << refusal;
        EXPECT_EQ(0u, LargeHeaderOf(large)->next) << refusal;
        EXPECT_TRUE(HasSeq(large, 70000, 2)) << refusal;

        // Shrinking and same-size resizes are not asked.
        EXPECT_EQ(a, mm.Resize(a, 64)) << refusal;
        EXPECT_EQ(a, mm.Resize(a, 40)) << refusal;
        EXPECT_EQ(40u, mm.Size(a)) << refusal;
        EXPECT_TRUE(HasSeq(a, 40, 1)) << refusal;
        mm.slots().SetWoofProc(mm.mem(), nullptr, 0, 0);
    }
}

TEST(MemWoof, TheCountingProcedureRefusesTheTargetAndEveryPeriodAfterIt) {
    struct Case { const char *name; uint32_t target, period; std::vector<int> refused; };
    // The first refusal comes at the target, later ones a period apart: 5 and 3 give 5, 8, 11, 14,
    // and 17 lies past the 15 requests. Period 0 refuses once. Target 0 is never met itself, as
    // counting starts at 1, so with period 2 the refusals are 2, 4, 6 and so on.
    const Case cases[] = {
        {"target 3", 3, 0, {3}},
        {"target 5 period 3", 5, 3, {5, 8, 11, 14}},
        {"target 1 period 1", 1, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"target 0 period 2", 0, 2, {2, 4, 6, 8, 10, 12, 14}},
        {"target 0", 0, 0, {}},
    };
    for (const Case &c : cases) {
        Instance mm;
        HeapHandle h = mm.Create(c.name);
        EXPECT_EQ(1u, mm.slots().SetWoofProc(mm.mem(), MM_WOOF_COUNTING, c.target, c.period) &
                          0xFFFF)
            << c.name;
        std::vector<int> refused;
        // k matches the procedure's count because each request asks once and a refused one counts
        // too: after the refusal at 5, period 3 leads to 8.
        for (int k = 1; k <= 15; ++k)
            if (mm.Alloc(h, 8) == nullptr) refused.push_back(k);
        EXPECT_EQ(c.refused, refused) << c.name;
    }

    // Growth counts too, and installing again starts the count anew.
    Instance mm;
    HeapHandle h = mm.Create("growth counts");
    void *a = mm.Alloc(h, 8);
    mm.slots().SetWoofProc(mm.mem(), MM_WOOF_COUNTING, 2, 0);
    EXPECT_NE(nullptr, mm.Alloc(h, 8)) << "1st";
    EXPECT_EQ(nullptr, mm.Resize(a, 100)) << "2nd, a growth";
    EXPECT_NE(nullptr, mm.Resize(a, 100)) << "3rd";
    // Without the restart the next two requests would be counts 4 and 5, past the single target 2,
    // and both would succeed.
    mm.slots().SetWoofProc(mm.mem(), MM_WOOF_COUNTING, 2, 0);
    EXPECT_NE(nullptr, mm.Alloc(h, 8)) << "1st after reinstalling";
    EXPECT_EQ(nullptr, mm.Alloc(h, 8)) << "2nd after reinstalling";
}

TEST(MemWoof, TheCountingProcedureCountsForAllInstancesTogether) {
    Instance first, second;
    HeapHandle h1 = first.Create("first"), h2 = second.Create("second");
    first.slots().SetWoofProc(first.mem(), MM_WOOF_COUNTING, 3, 0);
    // This is count 1 under the first installation. If the second one did not reset it, the next
    // two requests would be 2 and 3, and the second instance's would already be refused.
    EXPECT_NE(nullptr, first.Alloc(h1, 8));
    // Installing it in the second instance resets the shared count.
    second.slots().SetWoofProc(second.mem(), MM_WOOF_COUNTING, 3, 0);
    EXPECT_NE(nullptr, first.Alloc(h1, 8)) << "count 1";
    EXPECT_NE(nullptr, second.Alloc(h2, 8)) << "count 2";
    // Since the reset the first instance has made two requests and the second one, so neither
    // reaches 3 by itself; only a common count refuses here.
    EXPECT_EQ(nullptr, first.Alloc(h1, 8)) << "count 3 is refused";
    EXPECT_NE(nullptr, second.Alloc(h2, 8)) << "count 4";
}
