// The records of the asset stack: what undoing each kind does, which types
// a scope end and an exception undo, saved variables, looking at records,
// re-pointing and cancelling them, and how far the stack grows.
#include <csetjmp>

#include "sam/sam_test.h"

using samtest::ProcOf;
using samtest::ReleaseA;
using samtest::ReleaseB;
using samtest::releaseCalls;
using samtest::Services;

// Puts records on the asset stack by hand, ends a scope or raises an exception, and checks what
// was undone, in which order and what is left. Release procedures log their calls in releaseCalls,
// which is shared between tests and so is cleared before a test counts on it. Many tests raise
// with no handler frame on purpose: the walk then runs through the whole stack and returns, so its
// effects can be checked in line. Later tests fill the array to its limit, make its growth fail,
// and add a record while the walk is running.
TEST(AssetRecords, EachTypeIsUndoneOrDroppedAsItsScopeEnds) {
    struct Case { uint16_t type; bool atScopeEnd; bool onException; };
    // Type 1 is undone both ways and type 8, a record already done, neither way; the others listed
    // are undone only by an exception. Type 4 is absent because it marks a handler frame.
    const Case cases[] = {
        {1, true, true},   {2, false, true},  {3, false, true},  {5, false, true},
        {6, false, true},  {7, false, true},  {8, false, false}, {9, false, true},
        {15, false, true},
    };
    for (const Case &c : cases) {
        for (bool exception : {false, true}) {
            Services s;
            ASSERT_NE(nullptr, s.sam());
            releaseCalls.clear();
            // The save marker is pushed in both variants, so the exception has to walk past it
            // while SaveEnd stops at it.
            ORVSAMSaveBegin(s.sam(), 0);
            ORVSAMAssetSave(s.sam(), 0x1234, ProcOf(ReleaseA), c.type);
            if (exception)
                ORVSAMException(s.sam(), 1);  // no frame: the walk returns
            else
                ORVSAMSaveEnd(s.sam(), 0);
            const bool undone = exception ? c.onException : c.atScopeEnd;
            EXPECT_EQ(undone ? 1u : 0u, releaseCalls.size())
                << "type " << c.type << (exception ? " on an exception" : " at scope end");
            // Whether undone or merely dropped, the record leaves the stack, and the marker goes
            // with it.
            EXPECT_EQ(0u, s.count()) << "type " << c.type;
        }
    }
}

TEST(AssetRecords, TypeZeroIsNotRecorded) {
    Services s;
    ASSERT_NE(nullptr, s.sam());
    ORVSAMAssetSave(s.sam(), 5, 6, 0x20);  // kind bits only: type 0
    uint32_t variable = 1;
    ORVSAMSaveByte(s.sam(), &variable, 0);
    EXPECT_EQ(0u, s.count());
    // 0x21 has the same kind bits as before but type 1, so it is kept. It is still pending when
    // the test ends; releasing the service undoes nothing, so the made-up 6 is never used.
    ORVSAMAssetSave(s.sam(), 5, 6, 0x21);
    ORVSAMSaveByte(s.sam(), &variable, 0);
    EXPECT_EQ(5u, ORVSAMGetAsset(s.sam(), 0, nullptr, nullptr)) << "the previous top record";
}

TEST(AssetRecords, UndoingEachKindGivesTheResourceBackOrWritesTheOldValue) {
    Services s;
    ASSERT_NE(nullptr, s.sam());
    releaseCalls.clear();
    const MemServiceSlots &mem = s.memSlots();
    // Heap and block come straight from the memory service, which makes no records, so the ones
    // below are the only ones for them.
    HeapHandle heap = mem.HeapCreate(s.mem(), "undo", 0);
    ASSERT_NE(0u, heap);
    void *block = mem.BlkAlloc(s.mem(), HEAP_GENERAL, 24, 0);
    ASSERT_NE(nullptr, block);
    uint32_t bytes = 0xAABBCCDD, word = 0x11223344, whole = 7, untouched = 0x99;

    ORVSAMAssetSave(s.sam(), reinterpret_cast<uint32_t>(block), ASSET_PROC_BLOCK, 2);
    ORVSAMAssetSave(s.sam(), heap, ASSET_PROC_HEAP, 2);
    ORVSAMAssetSave(s.sam(), 0, ASSET_PROC_BLOCK, 2);     // null block: nothing to free
    ORVSAMAssetSave(s.sam(), 42, 1, 2);                   // proc 1: nothing at all
    ORVSAMAssetSave(s.sam(), 43, ProcOf(ReleaseB), 2);
    // The old value is read at this call, so the variables must be saved before they are
    // overwritten below.
    ORVSAMSaveByte(s.sam(), &bytes, 2);
    ORVSAMSaveWord(s.sam(), &word, 2);
    ORVSAMSaveLong(s.sam(), &whole, 2);
    // Kind bits 0x60 name no kind: undoing the record does nothing.
    ORVSAMAssetSave(s.sam(), 0, reinterpret_cast<uint32_t>(&untouched), 0x62);
    bytes = 0x01020304;
    word = 0x55667788;
    whole = 9;
    untouched = 0x98;
    // Read while the heap still exists, so that the loss of its name shows up as one block less.
    const uint32_t internalBefore = s.InternalBlocks();

    ORVSAMException(s.sam(), 1);

    // The record kept 0xDD, and undoing it writes one byte at the variable's address, which is the
    // low byte on this little-endian layout: 0x01020304 becomes 0x010203DD.
    EXPECT_EQ(0x010203DDu, bytes) << "only the low byte comes back";
    EXPECT_EQ(0x55663344u, word) << "only the low 16 bits come back";
    EXPECT_EQ(7u, whole);
    // The record held value 0 and this variable's address, so a write of any width would have
    // changed 0x98.
    EXPECT_EQ(0x98u, untouched);
    // Of the nine records only the one naming ReleaseB may reach a logging procedure.
    ASSERT_EQ(1u, releaseCalls.size());
    EXPECT_EQ(2, releaseCalls[0].tag);
    EXPECT_EQ(43u, releaseCalls[0].value);
    // The heap is gone with its name (a block of the internal heap), and the
    // block is free again.
    EXPECT_EQ(internalBefore - 1, s.InternalBlocks());
    // A freed block still lies inside the heap's memory, so membership alone does not show that it
    // was freed; the header type does.
    EXPECT_EQ(1u, mem.IsFromHeap(s.mem(), HEAP_GENERAL, block) & 0xFFFF);
    EXPECT_EQ(BLK_FREE, reinterpret_cast<const BlockHeader *>(block)[-1].type);
}

TEST(AssetRecords, AreUndoneNewestFirstAndMarkedDone) {
    Services s;
    ASSERT_NE(nullptr, s.sam());
    releaseCalls.clear();
    for (uint32_t v = 1; v <= 4; ++v) ORVSAMAssetSave(s.sam(), v, ProcOf(ReleaseA), 2);
    // Sits on top of the stack, so the walk meets it first and must pass over it without a call:
    // four calls, not five.
    ORVSAMAssetSave(s.sam(), 99, ProcOf(ReleaseA), 8);  // already done
    ORVSAMException(s.sam(), 1);
    ASSERT_EQ(4u, releaseCalls.size());
    // Values 1 to 4 were pushed in that order, so the calls carry 4, 3, 2, 1.
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(4 - i, releaseCalls[i].value) << "call " << i;
    // The walk cleared the resource values and marked every record done.
    const AssetRecord *records = s.fields().assets;
    // The walk lowers the count but leaves the entries in the array. They can still be read
    // through the mirrored fields, though ORVSAMGetAsset no longer reaches them.
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ASSET_TYPE_DONE, records[i].type) << "record " << i;
        EXPECT_EQ(0u, records[i].value) << "record " << i;
    }
}

TEST(SavedVariables, ComeBackAtTheScopeEndOnlyForTypeOne) {
    Services s;
    ASSERT_NE(nullptr, s.sam());
    uint32_t whole = 7;
    uint32_t wide = 0xAAAA1234;
    ORVSAMSaveBegin(s.sam(), 0);
    ORVSAMSaveLong(s.sam(), &whole, 1);
    // Points at the low half of the variable, so 0x1234 is recorded and the upper half shows
    // whether too much is written back.
    ORVSAMSaveWord(s.sam(), reinterpret_cast<uint16_t *>(&wide), 2);
    whole = 9;
    wide = 0xBBBB5678;
    ORVSAMSaveEnd(s.sam(), 0);
    EXPECT_EQ(7u, whole);
    EXPECT_EQ(0xBBBB5678u, wide) << "type 2 is left alone at a normal end";

    // The first scope end dropped its type 2 record, so this scope saves the current low half,
    // 0x5678, and not the older 0x1234.
    ORVSAMSaveBegin(s.sam(), 0);
    ORVSAMSaveWord(s.sam(), reinterpret_cast<uint16_t *>(&wide), 2);
    wide = 0xCCCC9999;
    ORVSAMException(s.sam(), 1);
    EXPECT_EQ(0xCCCC5678u, wide) << "the old 16 bits, the upper ones untouched";
}

TEST(SavedVariables, RecordTheOldValueZeroExtendedUnderTheKindOfTheirWidth) {
    Services s;
    ASSERT_NE(nullptr, s.sam());
    uint32_t variable = 0xF1F2F3F4;
    struct Case { uint32_t (ORVAPI *save)(void *, void *, uint16_t); uint32_t value; uint8_t kind; };
    const Case cases[] = {
        {ORVSAMSaveByte, 0xF4, ASSET_KIND_BYTE},
        {ORVSAMSaveWord, 0xF3F4, ASSET_KIND_WORD},
        {ORVSAMSaveLong, 0xF1F2F3F4, ASSET_KIND_LONG},
    };
    // The records pile up, and depth 0 finds the one just made. For a saved variable the value
    // field holds the old contents and the proc field the variable's address.
    for (const Case &c : cases) {
        c.save(s.sam(), &variable, 3);
        uint32_t proc = 0, type = 0;
        EXPECT_EQ(c.value, ORVSAMGetAsset(s.sam(), 0, &proc, &type)) << int(c.kind);
        EXPECT_EQ(reinterpret_cast<uint32_t>(&variable), proc) << int(c.kind);
        EXPECT_EQ(3u, type) << int(c.kind);
        // Kind and type are stored apart: the caller passed the plain type 3 and the function
        // chose the kind.
        EXPECT_EQ(c.kind, s.fields().assets[s.count() - 1].kind);
    }
}

TEST(GetAsset, CountsDepthFromTheNewestAndWritesNothingBeyondTheStack) {
    Services s;
    ASSERT_NE(nullptr, s.sam());
    ORVSAMAssetSave(s.sam(), 100, 200, 2);
    ORVSAMAssetSave(s.sam(), 101, 201, 3);
    uint32_t proc = 0, type = 0;
    EXPECT_EQ(101u, ORVSAMGetAsset(s.sam(), 0, &proc, &type));
    EXPECT_EQ(201u, proc);
    EXPECT_EQ(100u, ORVSAMGetAsset(s.sam(), 1, &proc, &type));
    EXPECT_EQ(2u, type);
    // A pattern that no record here holds, so a write to either output would be noticed.
    proc = type = 0x5555;
    // Two records give depths 0 and 1, so depth 2 is the first one past the end.
    EXPECT_EQ(0u, ORVSAMGetAsset(s.sam(), 2, &proc, &type));
    EXPECT_EQ(0x5555u, proc);
    EXPECT_EQ(0x5555u, type);
    EXPECT_EQ(101u, ORVSAMGetAsset(s.sam(), 0, nullptr, nullptr));
}

TEST(AssetUpdate, FollowsAMovedBlockAndCancelsAFreedOne) {
    Services s;
    ASSERT_NE(nullptr, s.sam());
    const uint32_t generalBefore =
        s.memSlots().HeapInfo(s.mem(), HEAP_GENERAL, HEAPINFO_USED_BLOCKS, nullptr, 0);
    void *block = ORVSAMBlkAlloc(s.sam(), HEAP_GENERAL, 16, 2);
    ASSERT_NE(nullptr, block);
    void *blocker = ORVSAMBlkAlloc(s.sam(), HEAP_GENERAL, 16, 0);  // keeps it from growing in place
    void *moved = ORVSAMBlkResize(s.sam(), block, 5000, 0);
    ASSERT_NE(nullptr, moved);
    ASSERT_NE(block, moved);
    EXPECT_EQ(reinterpret_cast<uint32_t>(moved), ORVSAMGetAsset(s.sam(), 0, nullptr, nullptr))
        << "the record follows the block";
    EXPECT_EQ(1u, s.count()) << "a resize adds no record";

    void *freed = ORVSAMBlkAlloc(s.sam(), HEAP_GENERAL, 16, 2);
    ORVSAMBlkFree(s.sam(), freed);
    uint32_t type = 0;
    // The cancelled record is still the newest one; cancelling does not pop it.
    EXPECT_EQ(0u, ORVSAMGetAsset(s.sam(), 0, nullptr, &type));
    EXPECT_EQ(ASSET_TYPE_DONE, type);

    ORVSAMException(s.sam(), 1);  // frees `moved` once, leaves the rest
    // Allocated with type 0, so no record covers it and the exception left it in use.
    ORVSAMBlkFree(s.sam(), blocker);
    // The count matches only if each of the three blocks was freed. The one freed by hand has a
    // done record, which keeps the walk from freeing it again.
    EXPECT_EQ(generalBefore,
              s.memSlots().HeapInfo(s.mem(), HEAP_GENERAL, HEAPINFO_USED_BLOCKS, nullptr, 0));
}

TEST(AssetUpdate, TakesTheNewestRecordWithBothValueAndProcAndNothingElse) {
    Services s;
    ASSERT_NE(nullptr, s.sam());
    ORVSAMAssetSave(s.sam(), 50, 7, 2);     // depth 2
    ORVSAMAssetSave(s.sam(), 50, 7, 2);     // depth 1
    ORVSAMAssetSave(s.sam(), 50, 8, 2);     // depth 0: other proc
    // Changes value 50 to 60 where the proc is 7. The search starts at the newest record: depth 0
    // has the value but proc 8, depth 1 matches both and is changed, and depth 2, an equal match,
    // is not reached.
    s.slots().AssetUpdate(s.sam(), 50, 60, 7);
    EXPECT_EQ(50u, ORVSAMGetAsset(s.sam(), 0, nullptr, nullptr));
    EXPECT_EQ(60u, ORVSAMGetAsset(s.sam(), 1, nullptr, nullptr));
    EXPECT_EQ(50u, ORVSAMGetAsset(s.sam(), 2, nullptr, nullptr));
    s.slots().AssetUpdate(s.sam(), 51, 0, 7);  // no match
    uint32_t type = 0;
    ORVSAMGetAsset(s.sam(), 2, nullptr, &type);
    // No record holds 51, so the oldest one keeps its type.
    EXPECT_EQ(2u, type);
    ORVSAMAssetRemoved(s.sam(), 50);
    EXPECT_EQ(3u, s.count()) << "AssetRemoved changes nothing";
}

TEST(AssetStack, GrowsBy32RecordsAndKeepsNoRecordPastItsLimit) {
    Services s;
    ASSERT_NE(nullptr, s.sam());
    EXPECT_EQ(31u, s.fields().assetCapacity);
    // A record takes 12 bytes, so 384 bytes have room for 32, one more than the capacity of 31.
    EXPECT_EQ(384u, s.memSlots().BlkSize(s.mem(), s.fields().assets));
    for (uint32_t i = 1; i <= 31; ++i) ORVSAMAssetSave(s.sam(), i, 0, 2);
    EXPECT_EQ(31u, s.fields().assetCapacity);
    ORVSAMAssetSave(s.sam(), 32, 0, 2);
    EXPECT_EQ(63u, s.fields().assetCapacity);
    EXPECT_GE(s.memSlots().BlkSize(s.mem(), s.fields().assets), 12u * 63);
    // Growth goes 31, 63, 95 and so on up to 31 + 169 * 32 = 5439. The last 61 saves of this loop
    // find no room and are dropped without an error.
    for (uint32_t i = 33; i <= 5500; ++i) ORVSAMAssetSave(s.sam(), i, 0, 2);
    EXPECT_EQ(5439u, s.count());
    EXPECT_EQ(5439u, s.fields().assetCapacity);
    EXPECT_EQ(5439u, ORVSAMGetAsset(s.sam(), 0, nullptr, nullptr)) << "the last kept record";
    // Depth 5438 is the oldest of 5439 records, so its value shows that the contents were carried
    // along through each growth.
    EXPECT_EQ(1u, ORVSAMGetAsset(s.sam(), 5438, nullptr, nullptr)) << "the first survives the moves";
}

TEST(AssetStack, IsNotRecordedWhenTheMemoryServiceCannotGrowIt) {
    Services s;
    ASSERT_NE(nullptr, s.sam());
    // Fills the stack exactly to its capacity, so the next save has to grow the array.
    for (uint32_t i = 1; i <= 31; ++i) ORVSAMAssetSave(s.sam(), i, 0, 2);
    const AssetRecord *before = s.fields().assets;
    {
        zvstest::RecordingMem &recorder = s.recording();
        recorder.ForgetCalls();
        recorder.refuseAlloc = recorder.refuseResize = true;
        ORVSAMAssetSave(s.sam(), 32, 0, 2);
        const std::vector<uint32_t> resizeFlags =
            samtest::FlagsOf(recorder, zvstest::MemOp::BlkResize);
        // One attempt, with no second try after the refusal.
        ASSERT_EQ(1u, resizeFlags.size());
        EXPECT_EQ(MM_ZERO_FILL, resizeFlags[0]);
        recorder.refuseAlloc = recorder.refuseResize = false;
    }
    // The failure is not raised: with no frame open, an exception would have emptied the stack.
    // The new record is lost, while the old array and its 31 records stay in use.
    EXPECT_EQ(31u, s.count());
    EXPECT_EQ(31u, s.fields().assetCapacity);
    EXPECT_EQ(before, s.fields().assets);
}

namespace {

// A release procedure that needs memory of its own while it runs and
// records it, as a clean-up might.
void *samOfTheRecordingRelease = nullptr;
void *blockTakenWhileUndoing = nullptr;
// A release procedure receives just the recorded value, so the service to call and the block it
// gets travel through the two variables above.
uint32_t ORVAPI ReleaseThatRecordsABlock(uint32_t) {
    // Type 2 pushes a new record onto the very stack that is being walked.
    blockTakenWhileUndoing = ORVSAMBlkAlloc(samOfTheRecordingRelease, HEAP_GENERAL, 24, 2);
    return 0;
}

}  // namespace

TEST(AssetRecords, ARecordMadeByAReleaseProcedureDuringTheWalkIsUndoneWhole) {
    Services s;
    ASSERT_NE(nullptr, s.sam());
    samOfTheRecordingRelease = s.sam();
    // Cleared so that the check after the exception proves the procedure ran in this test.
    blockTakenWhileUndoing = nullptr;
    const uint32_t generalBefore =
        s.memSlots().HeapInfo(s.mem(), HEAP_GENERAL, HEAPINFO_USED_BLOCKS, nullptr, 0);
    ORVSAMAssetSave(s.sam(), 0x1234, ProcOf(ReleaseThatRecordsABlock), 2);
    ORVSAMException(s.sam(), 1);  // no frame: the walk undoes everything
    ASSERT_NE(nullptr, blockTakenWhileUndoing);
    // The walk has to notice the record added during the call and undo it too. If the new record
    // takes the slot of the one being undone, clearing that slot after the call would wipe it and
    // leak the block.
    EXPECT_EQ(0u, s.count());
    EXPECT_EQ(BLK_FREE, static_cast<const BlockHeader *>(blockTakenWhileUndoing)[-1].type)
        << "the block recorded by the release procedure was not freed";
    EXPECT_EQ(generalBefore,
              s.memSlots().HeapInfo(s.mem(), HEAP_GENERAL, HEAPINFO_USED_BLOCKS, nullptr, 0));
}
