// The answers every standard service shares, as the memory service gives
// them: slot 0, and messages 0 and 1 at their edges. The memory service's
// own protocol (versions, creation, other messages) is tested with it in
// tests/mm.
#include <gtest/gtest.h>

#include "framework/fake_service.h"

using namespace fwtest;

namespace {

// Sends messages straight to MEM_MessageProc and calls the slots of the objects it makes, to pin
// down answers at unusual arguments. Pointers travel through the procedure as 32-bit values, both
// for the version record and for a new instance. An instance made by message starts with count 0
// and belongs to the caller, who must add a reference before use and release it at the end; one
// obtained through ORVServiceInit is counted by the table instead.
const MemServiceSlots *MemSlots(void *mem) {
    return static_cast<const MemServiceSlots *>(static_cast<ServiceObject *>(mem)->slots);
}

}  // namespace

TEST(ServiceMessages, VersionMessagesIgnoreParamAndANullRecordIsNotWritten) {
    EXPECT_EQ(0u, MEM_MessageProc(MsgQueryVersion, 2, 0xFFFFFFFFu)) << "version 2, param set";
    EXPECT_EQ(1u, MEM_MessageProc(MsgQueryVersion, 3, 0xFFFFFFFFu)) << "version 3, param set";
    // The field starts with a pattern, so the check below can only pass if the message really
    // wrote the version.
    VersionRecord record = {0xA5A5A5A5u, 0};
    EXPECT_EQ(0u, MEM_MessageProc(MsgGetVersion, reinterpret_cast<uint32_t>(&record), 7));
    EXPECT_EQ(0x30001u, record.version) << "param set";
    // No record to fill: answered like any version request, nothing written.
    EXPECT_EQ(0u, MEM_MessageProc(MsgGetVersion, 0, 0)) << "null record";
}

TEST(ServiceMessages, CreationArgumentsOtherThan666MakeUnmarkedInstances) {
    const uint32_t args[] = {0, 1, 665, 666, 667, 0xFFFFFFFFu};
    for (uint32_t arg : args) {
        void *mem = reinterpret_cast<void *>(MEM_MessageProc(MsgCreateInstance, arg, 0));
        ASSERT_NE(nullptr, mem) << "arg " << arg;
        EXPECT_EQ(1u, MemSlots(mem)->AddRef(mem)) << "arg " << arg << ": count 0 when made";
        HeapHandle heap = MemSlots(mem)->HeapCreate(mem, "marked?", 0);
        ASSERT_NE(0u, heap) << "arg " << arg;
        // The mark is read from a heap the instance creates, whose handle is the address of its
        // SegmentHeader. Only 666 sets it; the neighbours 665 and 667 must not.
        const bool marked = (reinterpret_cast<SegmentHeader *>(heap)->flags & SEG_MODEMARK) != 0;
        EXPECT_EQ(arg == 666, marked) << "arg " << arg;
        // The heap goes first, because the Release that follows brings the count to 0 and ends the
        // instance that owns it.
        MemSlots(mem)->HeapDestroy(mem, heap);
        EXPECT_EQ(0u, MemSlots(mem)->Release(mem)) << "arg " << arg;
    }
    EXPECT_EQ(nullptr, ORVServiceGetContext()) << "message 2 enters nothing";
}

TEST(ServiceMessages, QueryInterfaceAnswersNoInterfaceForAnyArguments) {
    void *mem = ORVServiceInit(ORV_ID_MEM);
    ASSERT_NE(nullptr, mem);
    const unsigned char iid[16] = {1, 2, 3};
    // The variable holds its own address, so a query that stored null or an object there would be
    // noticed.
    void *out = &out;
    struct Case { const void *iid; void **out; const char *name; };
    const Case cases[] = {
        {iid, &out, "an interface id and an out pointer"},
        {nullptr, &out, "null interface id"},
        {iid, nullptr, "null out pointer"},
        {nullptr, nullptr, "both null"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ORV_E_NOINTERFACE, MemSlots(mem)->QueryInterface(mem, c.iid, c.out)) << c.name;
        EXPECT_EQ(static_cast<void *>(&out), out) << c.name << ": the out pointer is left alone";
    }
    EXPECT_EQ(2u, ORVServiceAddRef(ORV_ID_MEM)) << "no reference taken by a query";
}
