// The library table: where its memory comes from, how it grows, the limit
// of its 16-bit byte size, and what a refused growth leaves behind; and
// LookupLib and EnterLib, the slots through which loaders use it.
#include "dlib/dlib_test.h"

using dlibtest::DefaultServices;
using dlibtest::Instance;
using dlibtest::IsLoaded;
using dlibtest::kNamed;
using dlibtest::RunInFrame;

// Seventeen entries cross two growth boundaries, so the capacity goes 8, 16, 24 while the recorder
// logs each heap call. The handles are kept so that the last loops can show that both resizes
// preserved the old entries.
TEST(LibraryTable, GrowsByEightFromTheInternalHeapKeepingEveryEntry) {
    Instance s;
    ASSERT_NE(nullptr, s.dlib());
    zvstest::RecordingMem &recorder = s.recording();
    recorder.ForgetCalls();  // the object's own block
    std::vector<uint32_t> handles;
    for (uint32_t i = 0; i < 17; ++i) {
        handles.push_back(s.EnterPlain(0x1000 + i));
        // Capacity is the entry count rounded up to a multiple of eight: i = 7 still gives 8, i =
        // 8 gives 16 and i = 16 gives 24.
        const uint16_t expected = static_cast<uint16_t>((i / 8 + 1) * 8);
        ASSERT_EQ(expected, s.fields().capacity) << "after entry " << i;
    }
    const std::vector<zvstest::MemCall> &calls = recorder.calls();
    ASSERT_EQ(3u, calls.size()) << "one allocation and two resizes";
    struct Expected { zvstest::MemOp op; uint32_t size; };
    // An entry takes 16 bytes, so the three requests are for 128, 256 and 384 bytes.
    const Expected expected[] = {
        {zvstest::MemOp::BlkAlloc, 8 * 16},
        {zvstest::MemOp::BlkResize, 16 * 16},
        {zvstest::MemOp::BlkResize, 24 * 16},
    };
    for (size_t i = 0; i < 3; ++i) {
        const zvstest::MemCall &call = calls[i];
        EXPECT_EQ(expected[i].op, call.op) << "call " << i;
        EXPECT_EQ(expected[i].size, call.size) << "call " << i;
        EXPECT_EQ(0u, call.flags) << "call " << i << ": no zero fill asked";
        if (call.op == zvstest::MemOp::BlkAlloc) {
            EXPECT_EQ(HEAP_INTERNAL, call.heap) << "call " << i;
        }
    }
    // The first growth must pass on the block it already has; a null block here would mean the old
    // entries were not carried over by the resize.
    EXPECT_NE(nullptr, calls[1].block);
    for (uint32_t i = 0; i < handles.size(); ++i) {
        const LibEntry &entry = s.fields().table[i];
        EXPECT_EQ(handles[i], entry.handle) << "entry " << i;
        EXPECT_EQ(0x1000 + i, entry.module) << "entry " << i;
        EXPECT_EQ(2u, entry.kind) << "entry " << i;
        EXPECT_EQ(1u, entry.referenceCount) << "entry " << i;
    }
    // Seven places of the 24 are unused. Since no zero fill was asked of the heap, the table has
    // to clear the added part itself. The OR of the four fields is zero only when each of them is.
    for (uint32_t i = 17; i < 24; ++i) {
        const LibEntry &entry = s.fields().table[i];
        EXPECT_EQ(0u, entry.module | entry.kind | entry.referenceCount | entry.handle)
            << "added entry " << i << " is zero";
    }
}

// The byte size of the table must fit in 16 bits: 4088 * 16 is 65408, while the next step of eight
// would need 4096 * 16 = 65536, one more than 65535. The test fills the table to that limit, then
// tries a plain entry, a quiet load and a raising load.
TEST(LibraryTable, HoldsAtMost4088EntriesAndAFullTableRefusesTheLoad) {
    DefaultServices d;
    ASSERT_TRUE(d.ok());
    void *dlib = d.dlib();
    const DlibServiceSlots &slots = dlibtest::DlibSlotsOf(dlib);
    for (uint32_t i = 0; i < 4088; ++i)
        ASSERT_NE(0u, slots.EnterLib(dlib, 0, 0x1000 + i, 2, 1, 0)) << "entry " << i;
    ASSERT_EQ(4088u, d.fields().capacity);
    // This pointer is compared after the refusal and also used to read entries 4087 and 100 later,
    // which holds only because a refused growth does not move the table.
    const LibEntry *table = d.fields().table;
    EXPECT_EQ(0u, slots.EnterLib(dlib, 0, 0x9999, 2, 1, 0)) << "entry 4089";
    EXPECT_EQ(4088u, d.fields().capacity);
    EXPECT_EQ(table, d.fields().table) << "the table stays";
    EXPECT_EQ(0x1000u + 4087, table[4087].module);

    // A real library finds no entry: refused, and not left loaded.
    EXPECT_EQ(0u, slots.LoadLib(dlib, kNamed, NoRaise));
    EXPECT_FALSE(IsLoaded(kNamed)) << "the module is not kept without an entry";
    // The lambda captures nothing and gets the instance as its argument. It runs in a handler
    // frame because flags of 0 let the load raise, and landed and code then tell what happened.
    const dlibtest::Outcome raised = RunInFrame(
        [](void *dlib) -> uint32_t {
            return dlibtest::DlibSlotsOf(dlib).LoadLib(dlib, dlibtest::kNamed, 0);
        },
        dlib);
    EXPECT_TRUE(raised.landed) << "without NoRaise the full table raises";
    EXPECT_EQ(1u, raised.code);
    EXPECT_FALSE(IsLoaded(kNamed));

    // One entry freed in the middle takes the next library.
    const uint32_t freed = table[100].handle;
    slots.FreeLib(dlib, freed);
    const uint32_t loaded = slots.LoadLib(dlib, kNamed, NoRaise);
    EXPECT_EQ(101u, loaded & 0xFFFF);
    // The low half is the same as before, so the difference must be in the high half. That keeps
    // the old handle from naming the new library in the reused entry.
    EXPECT_NE(freed, loaded);
    EXPECT_TRUE(IsLoaded(kNamed));
}

// Growth can fail in two places, at the first allocation and at a later resize, and both are
// forced here. Each time the refusal is lifted afterwards, to show that the table still works.
TEST(LibraryTable, ARefusedGrowthLeavesTheTableAsItWas) {
    Instance s;
    ASSERT_NE(nullptr, s.dlib());
    const DlibServiceSlots &slots = s.slots();
    zvstest::RecordingMem &recorder = s.recording();

    // No first table: nothing is entered and the module is not kept.
    recorder.refuseAlloc = true;
    EXPECT_EQ(0u, s.EnterPlain());
    EXPECT_EQ(0u, slots.LoadLib(s.dlib(), kNamed, NoRaise));
    EXPECT_FALSE(IsLoaded(kNamed));
    EXPECT_EQ(nullptr, s.fields().table);
    EXPECT_EQ(0u, s.fields().capacity);
    EXPECT_EQ(0u, s.fields().generation) << "no handle was made";
    recorder.refuseAlloc = false;

    // Eight entries fill the first table exactly, so the ninth cannot be entered without a resize.
    uint32_t handles[8];
    for (uint32_t &h : handles) h = s.EnterPlain();
    const LibEntry *table = s.fields().table;
    recorder.refuseResize = true;
    EXPECT_EQ(0u, s.EnterPlain());
    EXPECT_EQ(table, s.fields().table);
    EXPECT_EQ(8u, s.fields().capacity);
    for (const uint32_t h : handles) EXPECT_TRUE(s.Valid(h)) << std::hex << h;
    recorder.refuseResize = false;
    // Both halves are 9: the ninth handle made, in the ninth entry. The refused attempts used up
    // neither a generation nor an entry; had one of them counted, the high half would be larger.
    EXPECT_EQ(0x00090009u, s.EnterPlain()) << "the next growth succeeds";
}

// A match procedure that logs its arguments and matches entries whose
// module has the same high half as the one asked.
struct MatchCall { uint32_t asked, module, kind; };
// The match procedure has no context argument, so it logs to this file-level vector. A test must
// clear it before counting calls.
static std::vector<MatchCall> matchCalls;
static uint32_t ORVAPI SameHighHalf(uint32_t asked, uint32_t module, uint32_t kind) {
    matchCalls.push_back({asked, module, kind});
    // Asked for 0x00BB7777, module 0x00BB0002 matches, since both shift down to 0x00BB, and
    // 0x00AA0001 does not.
    return (asked >> 16) == (module >> 16) ? 1 : 0;
}
// Answers only in the high 16 bits: a 16-bit boolean, so never a match.
static uint32_t ORVAPI HighBitsOnly(uint32_t, uint32_t, uint32_t) { return 0x10000; }

// The entries are made in the order a, noModule, b, c, gone, and the lookups below depend on that
// order. Two of them, the one with module 0 and the freed one, must never be found.
TEST(LibraryTable, LookupLibFindsEntriesInUseByModuleKindAndMatchProcedure) {
    Instance s;
    ASSERT_NE(nullptr, s.dlib());
    const DlibServiceSlots &slots = s.slots();
    void *dlib = s.dlib();
    const uint32_t a = slots.EnterLib(dlib, 0, 0x00AA0001, 2, 1, 0);
    const uint32_t noModule = slots.EnterLib(dlib, 0, 0, 2, 1, 0);
    const uint32_t b = slots.EnterLib(dlib, 0, 0x00BB0001, 1500, 1, 0);
    const uint32_t c = slots.EnterLib(dlib, 0, 0x00BB0002, 2, 1, 0);
    const uint32_t gone = slots.EnterLib(dlib, 0, 0x00CC0001, 2, 1, 0);
    slots.FreeLib(dlib, gone);
    for (const uint32_t h : {a, noModule, b, c, gone}) ASSERT_NE(0u, h);

    // The kind is signed here because a negative value stands for any kind, as the -1 and -5 cases
    // show.
    struct Case { uint32_t module; int32_t kind; uint32_t expected; const char *name; };
    const Case cases[] = {
        {0x00AA0001, 2, a, "module and kind"},
        {0x00AA0001, 3, 0, "the wrong kind"},
        {0x00AA0001, -1, a, "any kind"},
        {0x00BB0001, -5, b, "any negative kind"},
        {0x00BB0001, 1500, b, "a custom kind"},
        {0x00CC0001, 2, 0, "a freed entry"},
        {0, 2, 0, "an entry without a module"},
        {0x00DD0001, -1, 0, "a module not entered"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(k.expected, slots.LookupLib(dlib, k.module, k.kind, nullptr)) << k.name;

    matchCalls.clear();
    // Entry a is asked about and refused, noModule is passed over, b has kind 1500 and is passed
    // over, and c matches. That makes two calls, with c in the second.
    EXPECT_EQ(c, slots.LookupLib(dlib, 0x00BB7777, 2, SameHighHalf)) << "the first match of the kind";
    ASSERT_EQ(2u, matchCalls.size()) << "asked only about entries of the kind with a module";
    EXPECT_EQ(0x00BB7777u, matchCalls[0].asked);
    EXPECT_EQ(0x00AA0001u, matchCalls[0].module);
    EXPECT_EQ(2u, matchCalls[0].kind);
    EXPECT_EQ(0x00BB0002u, matchCalls[1].module);
    // With any kind allowed, b and c would both match, and b wins because it was entered first.
    EXPECT_EQ(b, slots.LookupLib(dlib, 0x00BB7777, -1, SameHighHalf)) << "in table order";
    // Module 0x00AA0001 is in the table, so the 0 also shows that a match procedure replaces the
    // test for equality and is not an addition to it.
    EXPECT_EQ(0u, slots.LookupLib(dlib, 0x00AA0001, -1, HighBitsOnly));
}

// The calls run in a handler frame so that a raise would show as landed. Inside it the lambda
// returns 1, 2 or 3 for the check that failed, and the handle on success; a handle has a
// generation in its high half, so it is always above 3.
TEST(LibraryTable, EnterLibAddsAReferenceToAValidHandleAndNeverRaises) {
    DefaultServices d;
    ASSERT_TRUE(d.ok());
    const dlibtest::Outcome outcome = RunInFrame(
        [](void *dlib) -> uint32_t {
            const DlibServiceSlots &slots = dlibtest::DlibSlotsOf(dlib);
            const uint32_t handle = slots.EnterLib(dlib, 0, 0x4242, 7, 1, 0);
            if (slots.EnterLib(dlib, handle, 0x9999, 9, 1, 0) != handle) return 1;
            // Adding 0x10000 keeps the entry number but changes the generation, so the handle no
            // longer fits the entry and must be refused.
            if (slots.EnterLib(dlib, handle + 0x10000, 0, 0, 1, 0) != 0) return 2;
            // Here the entry number is 0x7001, far beyond a table with one entry, so the number
            // must be checked before the table is read.
            if (slots.EnterLib(dlib, 0x00017001, 0, 0, 1, 0) != 0) return 3;
            return handle;
        },
        d.dlib());
    ASSERT_FALSE(outcome.landed) << "EnterLib raised " << outcome.code;
    ASSERT_GT(outcome.result, 3u) << "case " << outcome.result << " failed";
    const LibEntry &entry = d.fields().table[0];
    EXPECT_EQ(outcome.result, entry.handle);
    // One reference comes from making the entry and one from the second call; the two refused
    // handles add none.
    EXPECT_EQ(2u, entry.referenceCount);
    EXPECT_EQ(0x4242u, entry.module) << "a new reference does not change the module";
    EXPECT_EQ(7u, entry.kind);
}
