// Save and handler scopes on the asset stack, and exceptions that jump to
// the caller's frame: nesting, what each scope end undoes, and where a
// raise lands.
#include <csetjmp>

#include "sam/sam_test.h"

using samtest::ProcOf;
using samtest::ReleaseA;
using samtest::releaseCalls;
using samtest::Services;

namespace {

// Raises from `depth` calls further down. Nothing on the way has a
// destructor: the jump skips these frames.
__attribute__((noinline)) void RaiseFrom(void *sam, uint32_t code, int depth) {
    if (depth > 0) {
        RaiseFrom(sam, code, depth - 1);
        return;
    }
    ORVSAMException(sam, code);
}

uint32_t GeneralUsedBlocks(const Services &s) {
    return s.memSlots().HeapInfo(s.mem(), HEAP_GENERAL, HEAPINFO_USED_BLOCKS, nullptr, 0);
}

}  // namespace

TEST(HandlerScope, NormalEndUndoesTypeOneDropsTheOthersAndRestoresTheStack) {
    Services s;
    ASSERT_NE(nullptr, s.sam());
    releaseCalls.clear();
    ORVSAMAssetSave(s.sam(), 0x77, ProcOf(ReleaseA), 2);  // outside the scope
    const uint32_t blocksBefore = GeneralUsedBlocks(s);

    HandlerFrame frame;
    ORVSAMHandlerBegin(s.sam(), &frame);
    void *once = ORVSAMBlkAlloc(s.sam(), HEAP_GENERAL, 40, 1);
    void *onError = ORVSAMBlkAlloc(s.sam(), HEAP_GENERAL, 40, 2);
    ASSERT_NE(nullptr, once);
    ASSERT_NE(nullptr, onError);
    EXPECT_EQ(reinterpret_cast<uint32_t>(&frame), ORVSAMHandlerEnd(s.sam()));

    // The type-1 block went back, the type-2 block is still the caller's.
    EXPECT_EQ(blocksBefore + 1, GeneralUsedBlocks(s));
    EXPECT_EQ(40u, ORVSAMBlkSize(s.sam(), onError));
    EXPECT_EQ(1u, s.count());
    EXPECT_EQ(nullptr, s.fields().frame);
    EXPECT_TRUE(releaseCalls.empty());
    ORVSAMBlkFree(s.sam(), onError);
}

TEST(HandlerScope, ExceptionFromThreeCallsDeepLandsInTheFrameWithItsCode) {
    Services s;
    ASSERT_NE(nullptr, s.sam());
    const uint32_t blocksBefore = GeneralUsedBlocks(s);
    HandlerFrame frame;
    ORVSAMHandlerBegin(s.sam(), &frame);
    volatile int landings = 0;
    if (setjmp(ORV_FRAME_JUMP_BUFFER(&frame)) == 0) {
        ASSERT_NE(nullptr, ORVSAMBlkAlloc(s.sam(), HEAP_GENERAL, 100, 2));
        RaiseFrom(s.sam(), 5, 3);
        ADD_FAILURE() << "the raise returned";
    } else {
        landings = landings + 1;
    }
    ASSERT_EQ(1, landings);
    EXPECT_EQ(5u, frame.code);
    EXPECT_EQ(blocksBefore, GeneralUsedBlocks(s)) << "the type-2 block was not freed";
    // The frame's marker is the top record until HandlerEnd takes it.
    uint32_t proc = 0, type = 0;
    EXPECT_EQ(reinterpret_cast<uint32_t>(&frame), ORVSAMGetAsset(s.sam(), 0, &proc, &type));
    EXPECT_EQ(1u, proc);
    EXPECT_EQ(4u, type);
    EXPECT_EQ(&frame, s.fields().frame);
    EXPECT_EQ(reinterpret_cast<uint32_t>(&frame), ORVSAMHandlerEnd(s.sam()));
    EXPECT_EQ(0u, s.count());
    EXPECT_EQ(nullptr, s.fields().frame);
}

TEST(HandlerScope, NestedFramesUnlinkInOrderAndAnExceptionPassedOutwardReachesTheOuter) {
    Services s;
    ASSERT_NE(nullptr, s.sam());
    releaseCalls.clear();
    HandlerFrame outer, inner;
    volatile int outerLandings = 0, innerLandings = 0;
    ORVSAMHandlerBegin(s.sam(), &outer);
    if (setjmp(ORV_FRAME_JUMP_BUFFER(&outer)) == 0) {
        ORVSAMAssetSave(s.sam(), 1, ProcOf(ReleaseA), 2);
        ORVSAMHandlerBegin(s.sam(), &inner);
        EXPECT_EQ(&outer, inner.next);
        EXPECT_EQ(0u, inner.savedBase);
        EXPECT_EQ(2u, s.fields().frameBase);
        if (setjmp(ORV_FRAME_JUMP_BUFFER(&inner)) == 0) {
            ORVSAMAssetSave(s.sam(), 2, ProcOf(ReleaseA), 2);
            RaiseFrom(s.sam(), 9, 1);
        } else {
            innerLandings = innerLandings + 1;
            // Only the inner scope's record is undone so far.
            ASSERT_EQ(1u, releaseCalls.size());
            EXPECT_EQ(2u, releaseCalls[0].value);
            ORVSAMHandlerEnd(s.sam());
            EXPECT_EQ(&outer, s.fields().frame);
            EXPECT_EQ(0u, s.fields().frameBase);
            ORVSAMException(s.sam(), inner.code + 1);  // passed outward
        }
        ADD_FAILURE() << "passing the exception outward returned";
    } else {
        outerLandings = outerLandings + 1;
    }
    EXPECT_EQ(1, innerLandings);
    EXPECT_EQ(1, outerLandings);
    EXPECT_EQ(10u, outer.code);
    ASSERT_EQ(2u, releaseCalls.size());
    EXPECT_EQ(1u, releaseCalls[1].value);
    ORVSAMHandlerEnd(s.sam());
    EXPECT_EQ(0u, s.count());
    EXPECT_EQ(nullptr, s.fields().frame);
}

TEST(HandlerScope, ExceptionInASaveScopeUndoesBothScopesAndStopsAtTheHandlerMarker) {
    Services s;
    ASSERT_NE(nullptr, s.sam());
    releaseCalls.clear();
    HandlerFrame frame;
    ORVSAMHandlerBegin(s.sam(), &frame);
    if (setjmp(ORV_FRAME_JUMP_BUFFER(&frame)) == 0) {
        ORVSAMAssetSave(s.sam(), 1, ProcOf(ReleaseA), 3);
        ORVSAMSaveBegin(s.sam(), 0x5A5A);
        ORVSAMAssetSave(s.sam(), 2, ProcOf(ReleaseA), 1);
        ORVSAMException(s.sam(), 3);
        ADD_FAILURE() << "the raise returned";
    }
    ASSERT_EQ(2u, releaseCalls.size());
    EXPECT_EQ(2u, releaseCalls[0].value);
    EXPECT_EQ(1u, releaseCalls[1].value);
    EXPECT_EQ(1u, s.count()) << "only the handler marker stays; the save marker is gone";
    EXPECT_EQ(reinterpret_cast<uint32_t>(&frame), ORVSAMHandlerEnd(s.sam()));
}

TEST(SaveScope, EndsAtItsMarkerAndAnswersTheMarkersValue) {
    Services s;
    ASSERT_NE(nullptr, s.sam());
    releaseCalls.clear();
    ORVSAMAssetSave(s.sam(), 10, ProcOf(ReleaseA), 1);  // below the scope
    ORVSAMSaveBegin(s.sam(), 0xCAFE);
    ORVSAMAssetSave(s.sam(), 11, ProcOf(ReleaseA), 1);
    ORVSAMAssetSave(s.sam(), 12, ProcOf(ReleaseA), 2);
    EXPECT_EQ(0xCAFEu, ORVSAMSaveEnd(s.sam(), 12345));
    ASSERT_EQ(1u, releaseCalls.size());
    EXPECT_EQ(11u, releaseCalls[0].value);
    EXPECT_EQ(1u, s.count());
    // With no marker left the walk empties the stack and answers 0.
    EXPECT_EQ(0u, ORVSAMSaveEnd(s.sam(), 0));
    EXPECT_EQ(2u, releaseCalls.size());
    EXPECT_EQ(0u, s.count());
    EXPECT_EQ(0u, ORVSAMSaveEnd(s.sam(), 0)) << "empty stack";
    EXPECT_EQ(0u, ORVSAMHandlerEnd(s.sam())) << "empty stack";
}

TEST(Exception, WithNoFrameUndoesEveryRecordNewestFirstAndReturns) {
    Services s;
    ASSERT_NE(nullptr, s.sam());
    releaseCalls.clear();
    ORVSAMAssetSave(s.sam(), 1, ProcOf(ReleaseA), 2);
    ORVSAMSaveBegin(s.sam(), 0);
    ORVSAMAssetSave(s.sam(), 2, ProcOf(ReleaseA), 5);
    ORVSAMAssetSave(s.sam(), 3, ProcOf(ReleaseA), 15);
    ORVSAMException(s.sam(), 4);
    ASSERT_EQ(3u, releaseCalls.size());
    EXPECT_EQ(3u, releaseCalls[0].value);
    EXPECT_EQ(2u, releaseCalls[1].value);
    EXPECT_EQ(1u, releaseCalls[2].value);
    EXPECT_EQ(0u, s.count());
}

TEST(Exception, AssertionLandsInTheDefaultServicesFrameWithCodeMinusOne) {
    ASSERT_NE(nullptr, ORVServiceInit(ORV_ID_SAM));
    Services other;  // an instance that is not the default
    ASSERT_NE(nullptr, other.sam());
    HandlerFrame frame;
    ORVSAMHandlerBegin(nullptr, &frame);
    volatile int landings = 0;
    if (setjmp(ORV_FRAME_JUMP_BUFFER(&frame)) == 0) {
        ORVSAMAssertion(other.sam(), 1, 2, 3);
        ADD_FAILURE() << "the assertion returned";
    } else {
        landings = landings + 1;
    }
    EXPECT_EQ(1, landings);
    EXPECT_EQ(0xFFFFFFFFu, frame.code);
    EXPECT_EQ(reinterpret_cast<uint32_t>(&frame), ORVSAMHandlerEnd(nullptr));
    ORVServiceTerm(ORV_ID_SAM);
}

namespace {

// Opens and closes a handler scope in a function of its own, as a caller
// would, and answers the frame that was current inside it.
__attribute__((noinline)) const HandlerFrame *ScopeOfItsOwn(const Services &s) {
    HandlerFrame frame;
    ORVSAMHandlerBegin(s.sam(), &frame);
    const HandlerFrame *current = s.fields().frame;
    ORVSAMHandlerEnd(s.sam());
    return current;
}

}  // namespace

TEST(HandlerScope, AFrameWhoseMarkerFindsNoRoomIsNeverLinked) {
    constexpr uint16_t kFullStack = 5439;
    {
        Services s;
        ASSERT_NE(nullptr, s.sam());
        for (uint32_t i = 0; i < kFullStack; ++i) ORVSAMAssetSave(s.sam(), i, 0, 2);
        ASSERT_EQ(kFullStack, s.count());
        EXPECT_EQ(nullptr, ScopeOfItsOwn(s)) << "no marker, so not current";
        // Had it been linked, nothing would unlink it: the next raise would
        // jump into a function that has returned.
        ASSERT_EQ(nullptr, s.fields().frame) << "the frame outlived its function";
    }
    {
        // Inside a scope that has its marker, an exception in the scope
        // without one lands in the enclosing frame, which is still live.
        Services s;
        ASSERT_NE(nullptr, s.sam());
        HandlerFrame outer, inner;
        volatile int outerLandings = 0, innerLandings = 0;
        ORVSAMHandlerBegin(s.sam(), &outer);
        if (setjmp(ORV_FRAME_JUMP_BUFFER(&outer)) == 0) {
            for (uint32_t i = 1; i < kFullStack; ++i) ORVSAMAssetSave(s.sam(), i, 0, 2);
            ORVSAMHandlerBegin(s.sam(), &inner);
            EXPECT_EQ(kFullStack, s.count());
            EXPECT_EQ(&outer, s.fields().frame);
            if (setjmp(ORV_FRAME_JUMP_BUFFER(&inner)) == 0) {
                ORVSAMException(s.sam(), 6);
            } else {
                innerLandings = innerLandings + 1;
                ORVSAMHandlerEnd(s.sam());
            }
            ADD_FAILURE() << "the exception did not reach the outer frame";
        } else {
            outerLandings = outerLandings + 1;
        }
        EXPECT_EQ(0, innerLandings);
        EXPECT_EQ(1, outerLandings);
        EXPECT_EQ(6u, outer.code);
        EXPECT_EQ(1u, s.count()) << "the outer marker stays";
        EXPECT_EQ(reinterpret_cast<uint32_t>(&outer), ORVSAMHandlerEnd(s.sam()));
        EXPECT_EQ(nullptr, s.fields().frame);
    }
}
