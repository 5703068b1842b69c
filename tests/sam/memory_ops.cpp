// The assertion service's memory operations: the flags they pass on, the
// records they keep, exception 7 and NoRaise.
#include <csetjmp>

#include "sam/sam_test.h"

using samtest::FlagsOf;
using zvstest::MemOp;
using samtest::Services;

namespace {

// Answers 0 to every request. Installed with SetWoofProc it makes allocations fail on demand, so
// the error path can be tested without using up memory.
uint32_t ORVAPI RefuseEverything(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }

}  // namespace

// Each case runs one allocation on a fresh instance and compares three results: the flags the
// memory service saw, the record count and the record's contents. The low four bits are the record
// type and the whole low byte is held back. So 0x4A0 passes 0x400 and records nothing, since its
// low four bits are 0, while 0x0FF passes 0 and records type 15.
TEST(SamMemory, BlkAllocPassesTheFlagsWithTheLowByteClearedAndRecordsByType) {
    struct Case { uint32_t flags; uint32_t passed; uint32_t recordedType; };
    const Case cases[] = {
        {0x000, 0x000, 0}, {0x400, 0x400, 0}, {0x4A0, 0x400, 0},
        {0x001, 0x000, 1}, {0x402, 0x400, 2}, {0x0FF, 0x000, 15},
    };
    for (const Case &c : cases) {
        Services s;
        ASSERT_NE(nullptr, s.sam());
        // Making the instance takes blocks from the memory service too. The log starts afresh here
        // so that the single BlkAlloc expected below is the one under test.
        s.recording().ForgetCalls();
        void *block = ORVSAMBlkAlloc(s.sam(), HEAP_GENERAL, 32, c.flags);
        ASSERT_NE(nullptr, block) << std::hex << c.flags;
        const std::vector<uint32_t> allocFlags = FlagsOf(s.recording(), MemOp::BlkAlloc);
        ASSERT_EQ(1u, allocFlags.size()) << std::hex << c.flags;
        EXPECT_EQ(c.passed, allocFlags[0]) << std::hex << c.flags;
        if (c.recordedType == 0) {
            EXPECT_EQ(0u, s.count()) << std::hex << c.flags;
            continue;
        }
        uint32_t proc = 0, type = 0;
        // The stack holds one record, so index 0 here and assets[0] below both reach it. The
        // record keeps the block's address as a 32-bit value.
        EXPECT_EQ(reinterpret_cast<uint32_t>(block), ORVSAMGetAsset(s.sam(), 0, &proc, &type));
        EXPECT_EQ(c.recordedType, type) << std::hex << c.flags;
        EXPECT_EQ(ASSET_PROC_BLOCK, proc) << std::hex << c.flags;
        EXPECT_EQ(ASSET_KIND_RESOURCE, s.fields().assets[0].kind) << std::hex << c.flags;
    }
}

TEST(SamMemory, TypeOneBlockIsFreedByTheEnclosingHandlerEnd) {
    Services s;
    ASSERT_NE(nullptr, s.sam());
    HandlerFrame frame;
    ORVSAMHandlerBegin(s.sam(), &frame);
    void *block = ORVSAMBlkAlloc(s.sam(), HEAP_GENERAL, 48, 1);
    ASSERT_NE(nullptr, block);
    ORVSAMHandlerEnd(s.sam());
    // The header lies directly in front of the block, hence the index -1. Nothing may allocate
    // between the scope's end and this read, or the block could be in use again.
    EXPECT_EQ(BLK_FREE, static_cast<const BlockHeader *>(block)[-1].type);
}

TEST(SamMemory, FailedAllocationRaisesSevenIntoTheFrameUnlessNoRaise) {
    Services s;
    ASSERT_NE(nullptr, s.sam());
    // This success shows that the failures below come from the veto and not from the fresh
    // instance.
    ASSERT_NE(nullptr, ORVSAMBlkAlloc(s.sam(), HEAP_GENERAL, 8, 0));  // before the veto
    s.memSlots().SetWoofProc(s.mem(), RefuseEverything, 0, 0);

    // NoRaise: a plain 0 and no record.
    EXPECT_EQ(nullptr, ORVSAMBlkAlloc(s.sam(), HEAP_GENERAL, 100, 0x12));
    EXPECT_EQ(0u, s.count());

    HandlerFrame frame;
    ORVSAMHandlerBegin(s.sam(), &frame);
    // volatile keeps a count changed after setjmp intact if another jump lands here.
    volatile int landings = 0;
    // The buffer must be filled before anything can raise, and in this function, because a jump
    // needs the function that called setjmp to be still running. The raise stores its code in the
    // frame and makes setjmp return a second time, now with a nonzero value.
    if (setjmp(ORV_FRAME_JUMP_BUFFER(&frame)) == 0) {
        ORVSAMBlkAlloc(s.sam(), HEAP_GENERAL, 100, 2);
        ADD_FAILURE() << "the failed allocation returned";
    } else {
        landings = landings + 1;
    }
    EXPECT_EQ(1, landings);
    EXPECT_EQ(ORV_EXCEPTION_NO_MEMORY, frame.code);
    // Landing leaves the frame linked and its marker on the stack. Without this call the next
    // raise would jump back to the setjmp above instead of returning 0.
    ORVSAMHandlerEnd(s.sam());

    // Without a frame the raise undoes the stack and the call answers 0.
    ORVSAMAssetSave(s.sam(), 1, 1, 2);
    EXPECT_EQ(nullptr, ORVSAMBlkAlloc(s.sam(), HEAP_GENERAL, 100, 0));
    EXPECT_EQ(0u, s.count());
    s.memSlots().SetWoofProc(s.mem(), nullptr, 0, 0);
}

TEST(SamMemory, FailedResizeRaisesSevenAndKeepsTheBlock) {
    Services s;
    ASSERT_NE(nullptr, s.sam());
    void *block = ORVSAMBlkAlloc(s.sam(), HEAP_GENERAL, 16, 2);
    ASSERT_NE(nullptr, block);
    zvstest::RecordingMem &recorder = s.recording();
    recorder.ForgetCalls();
    recorder.refuseAlloc = recorder.refuseResize = true;
    // 0x412 is 0x400 for the memory service, NoRaise (0x10) and type 2. Clearing the low byte
    // leaves the 0x400 checked below.
    EXPECT_EQ(nullptr, ORVSAMBlkResize(s.sam(), block, 4000, 0x412));
    const std::vector<uint32_t> resizeFlags = FlagsOf(recorder, MemOp::BlkResize);
    ASSERT_EQ(1u, resizeFlags.size());
    EXPECT_EQ(0x400u, resizeFlags[0]);
    // The failed resize must leave the record naming the old block, which is still allocated and
    // still has to be freed if an exception comes.
    EXPECT_EQ(reinterpret_cast<uint32_t>(block), ORVSAMGetAsset(s.sam(), 0, nullptr, nullptr));

    HandlerFrame frame;
    ORVSAMHandlerBegin(s.sam(), &frame);
    // No else is needed: the second return of setjmp skips the body and goes on to the check of
    // the code.
    if (setjmp(ORV_FRAME_JUMP_BUFFER(&frame)) == 0) {
        ORVSAMBlkResize(s.sam(), block, 4000, 0);
        ADD_FAILURE() << "the failed resize returned";
    }
    EXPECT_EQ(ORV_EXCEPTION_NO_MEMORY, frame.code);
    ORVSAMHandlerEnd(s.sam());
}

TEST(SamMemory, HeapCreatePassesBitsFiveUpAndRecordsTheHeap) {
    Services s;
    ASSERT_NE(nullptr, s.sam());
    // Heap creation holds back only the low five bits, unlike BlkAlloc with its whole low byte. So
    // 0x22 splits into 0x20 for the memory service and record type 2.
    HeapHandle heap = ORVSAMHeapCreateEx(s.sam(), "recorded", 0x22, 2048, 0);
    ASSERT_NE(0u, heap);
    // 0x20 reached the memory service: a free-list heap (of either profile).
    EXPECT_EQ(SEG_FREELIST, reinterpret_cast<const SegmentHeader *>(heap)->flags & ~SEG_FAST);
    uint32_t proc = 0, type = 0;
    EXPECT_EQ(heap, ORVSAMGetAsset(s.sam(), 0, &proc, &type));
    EXPECT_EQ(ASSET_PROC_HEAP, proc);
    EXPECT_EQ(2u, type);

    // Destroying it cancels the record first.
    ORVSAMHeapDestroy(s.sam(), heap);
    // Cancelling blanks the record in place and does not remove it, so the count stays 1. A record
    // left live would have a later undo destroy a heap that is already gone.
    EXPECT_EQ(0u, ORVSAMGetAsset(s.sam(), 0, nullptr, &type));
    EXPECT_EQ(ASSET_TYPE_DONE, type);

    HeapHandle plain = ORVSAMHeapCreate(s.sam(), "plain", 0x10);
    ASSERT_NE(0u, plain);
    EXPECT_EQ(1u, s.count()) << "no type, no record; the cancelled one stays";
    ORVSAMHeapDestroy(s.sam(), plain);
}

TEST(SamMemory, QueriesGoStraightToTheMemoryService) {
    Services s;
    ASSERT_NE(nullptr, s.sam());
    void *block = ORVSAMBlkAlloc(s.sam(), HEAP_GENERAL, 9, 0);
    ASSERT_NE(nullptr, block);
    // The answer is the block's rounded size, not the request: 9 bytes become 16.
    EXPECT_EQ(16u, ORVSAMBlkSize(s.sam(), block));
    const HeapHandle general = s.memSlots().HeapFromBlk(s.mem(), block);
    EXPECT_EQ(general, ORVSAMHeapFromBlk(s.sam(), block));
    char name[16] = {};
    ORVSAMHeapInfo(s.sam(), HEAP_GENERAL, HEAPINFO_NAME, name, sizeof name);
    EXPECT_STREQ("General Heap", name);
    ORVSAMBlkFree(s.sam(), nullptr);  // nothing happens
    ORVSAMBlkFree(s.sam(), block);
}

TEST(SamService, ReleaseWithRecordsPendingGivesTheArrayBackUndoingNothing) {
    void *mem = reinterpret_cast<void *>(MEM_MessageProc(MsgCreateInstance, 0, 0));
    ASSERT_NE(nullptr, mem);
    const MemServiceSlots &memSlots = **static_cast<const MemServiceSlots *const *>(mem);
    // A new instance starts with no references, so this one is the test's own. It keeps the memory
    // service alive after the assertion service has given up its reference.
    memSlots.AddRef(mem);
    const uint32_t internalBefore =
        memSlots.HeapInfo(mem, HEAP_INTERNAL, HEAPINFO_USED_BLOCKS, nullptr, 0);

    void *sam = reinterpret_cast<void *>(
        SAM_MessageProc(MsgCreateInstance, reinterpret_cast<uint32_t>(mem), 0));
    ASSERT_NE(nullptr, sam);
    const AssertionServiceSlots &slots = **static_cast<const AssertionServiceSlots *const *>(sam);
    const auto &fields = *static_cast<const samtest::ServiceFields *>(sam);
    EXPECT_EQ(0u, fields.referenceCount);
    EXPECT_EQ(mem, fields.mem);
    EXPECT_EQ(31u, fields.assetCapacity);
    // The object and its array are blocks of the internal heap.
    EXPECT_EQ(internalBefore + 2,
              memSlots.HeapInfo(mem, HEAP_INTERNAL, HEAPINFO_USED_BLOCKS, nullptr, 0));
    EXPECT_EQ(3u, memSlots.AddRef(mem)) << "ours, the service's and this one";
    memSlots.Release(mem);

    samtest::releaseCalls.clear();
    // The count goes from 0 to 1, so the single Release below brings it back to 0 and destroys the
    // object.
    EXPECT_EQ(1u, slots.AddRef(sam));
    void *block = slots.BlkAlloc(sam, HEAP_GENERAL, 64, 2);
    ASSERT_NE(nullptr, block);
    slots.AssetSave(sam, 5, samtest::ProcOf(samtest::ReleaseA), 1);
    slots.HandleTraps(sam, 0x7);
    // From here on sam, slots and fields refer to a destroyed object, so the remaining checks go
    // through the memory service alone.
    EXPECT_EQ(0u, slots.Release(sam));
    EXPECT_TRUE(samtest::releaseCalls.empty());
    EXPECT_EQ(internalBefore,
              memSlots.HeapInfo(mem, HEAP_INTERNAL, HEAPINFO_USED_BLOCKS, nullptr, 0));
    EXPECT_EQ(64u, memSlots.BlkSize(mem, block)) << "the recorded block was not freed";
    EXPECT_EQ(BLK_USED, static_cast<const BlockHeader *>(block)[-1].type);
    // Release dropped the record without acting on it, so the block still belongs to the caller
    // and is freed by hand.
    memSlots.BlkFree(mem, block);
    EXPECT_EQ(2u, memSlots.AddRef(mem)) << "the service gave its reference back";
    // Two references are left, the test's own and the one the check above has just added, hence
    // two releases.
    memSlots.Release(mem);
    memSlots.Release(mem);
}

TEST(SamService, AnswersTheMessageProtocol) {
    // The reserved field starts as 0xABCD so that a write to it by MsgGetVersion would show.
    VersionRecord record = {0xABCD, 0};
    EXPECT_EQ(0u, SAM_MessageProc(MsgQueryVersion, 2, 0));
    EXPECT_EQ(1u, SAM_MessageProc(MsgQueryVersion, 3, 0));
    EXPECT_EQ(0u, SAM_MessageProc(MsgGetVersion, reinterpret_cast<uint32_t>(&record), 0));
    EXPECT_EQ(0x30000u, record.version);
    EXPECT_EQ(0xABCDu, record.reserved);
    EXPECT_EQ(0u, SAM_MessageProc(MsgCreateInstance, 0, 0)) << "no memory service";
    EXPECT_EQ(0xFFFFFFFFu, SAM_MessageProc(MsgModuleLoaded, 0, 0));
    EXPECT_EQ(0xFFFFFFFFu, SAM_MessageProc(7, 0, 0));
}

TEST(SamService, IsEnteredAfterTheMemoryServiceAndServesTheNullInstance) {
    void *sam = ORVServiceInit(ORV_ID_SAM);
    ASSERT_NE(nullptr, sam);
    const ServiceContext *ctx = ORVServiceGetContext();
    ASSERT_NE(nullptr, ctx);
    EXPECT_EQ(sam, ctx->sam);
    EXPECT_EQ(ctx->mem, static_cast<const samtest::ServiceFields *>(sam)->mem);
    // Saved through the null instance and read back through sam, which shows that null stands for
    // the default service.
    ORVSAMAssetSave(nullptr, 77, 0, 2);
    EXPECT_EQ(77u, ORVSAMGetAsset(sam, 0, nullptr, nullptr));
    // Entering the assertion service brought in the memory service as well, so both are ended, the
    // one that uses the other first.
    ORVServiceTerm(ORV_ID_SAM);
    ORVServiceTerm(ORV_ID_MEM);
    EXPECT_EQ(nullptr, ORVServiceGetContext());
    // With no default there is nothing to call.
    EXPECT_EQ(0u, ORVSAMGetAsset(nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(nullptr, ORVSAMBlkAlloc(nullptr, HEAP_GENERAL, 8, 0));
}

TEST(SamMemory, BothHeapCreatorsKeepTheirOwnFiveBitsAndPassTheRest) {
    struct Case {
        const char *name;
        MemOp creator;  // the memory service's slot it must reach
        // Lambdas without captures convert to this plain function pointer. They hide the extra
        // arguments of HeapCreateEx, so one loop can drive both creators.
        HeapHandle (*create)(void *sam, uint16_t flags);
    };
    const Case cases[] = {
        {"HeapCreate", MemOp::HeapCreate,
         [](void *sam, uint16_t flags) { return ORVSAMHeapCreate(sam, "h", flags); }},
        {"HeapCreateEx", MemOp::HeapCreateEx,
         [](void *sam, uint16_t flags) { return ORVSAMHeapCreateEx(sam, "h", flags, 2048, 0); }},
    };
    for (const Case &c : cases) {
        Services s;
        ASSERT_NE(nullptr, s.sam()) << c.name;
        s.recording().ForgetCalls();
        // 0x823F: type 15 and NoRaise are the service's, 0x8220 the heap's.
        const HeapHandle heap = c.create(s.sam(), 0x823F);
        ASSERT_NE(0u, heap) << c.name;
        // Only calls to the expected slot are listed, so a creator that reached the other slot
        // would leave the list empty.
        const std::vector<zvstest::MemCall> creations = s.recording().CallsOf(c.creator);
        ASSERT_EQ(1u, creations.size()) << c.name;
        EXPECT_EQ(0x8220u, creations[0].flags) << c.name;
        EXPECT_EQ(heap, creations[0].heap) << c.name;
        uint32_t proc = 0, type = 0;
        EXPECT_EQ(heap, ORVSAMGetAsset(s.sam(), 0, &proc, &type)) << c.name;
        EXPECT_EQ(ASSET_PROC_HEAP, proc) << c.name;
        EXPECT_EQ(15u, type) << c.name;
        EXPECT_EQ(ASSET_KIND_RESOURCE, s.fields().assets[0].kind) << c.name;
        // An exception destroys the recorded heap, and its name with it.
        const uint32_t internalBefore = s.InternalBlocks();
        ORVSAMException(s.sam(), 1);
        EXPECT_EQ(internalBefore - 1, s.InternalBlocks()) << c.name;
        EXPECT_EQ(0u, s.count()) << c.name;
    }
}
