// The "ESTR" service object: its message procedure, its references, the
// memory it takes, and the wrappers with no instance to call.
#include "estr/estr_test.h"

// The procedure is called directly, with no service made. Asking for version 2 gives 0 and for
// version 3 gives 1, in keeping with the 3 in the high half of 0x30000.
TEST(EstrService, AnswersItsMessagesAndVersion30000) {
    EXPECT_EQ(0u, ESTRMessageProc(MsgQueryVersion, 2, 0));
    EXPECT_EQ(1u, ESTRMessageProc(MsgQueryVersion, 3, 0));
    // The first field holds a pattern so that a write to it would show; only the version may
    // change.
    VersionRecord record = {0x11111111, 0};
    EXPECT_EQ(0u, ESTRMessageProc(MsgGetVersion, reinterpret_cast<uint32_t>(&record), 0));
    EXPECT_EQ(0x30000u, record.version);
    EXPECT_EQ(0x11111111u, record.reserved);
    EXPECT_EQ(ORV_MSG_UNKNOWN, ESTRMessageProc(MsgModuleLoaded, 0, 0));
    EXPECT_EQ(ORV_MSG_UNKNOWN, ESTRMessageProc(7, 0, 0));
    EXPECT_EQ(0u, ESTRMessageProc(MsgCreateInstance, 0, 0)) << "no memory service";
}

// The used-block count is taken before the service is made, while it lives and after it ends. One
// block more and then the same number again means that the object is a single block and is given
// back.
TEST(EstrService, LivesInTheMemoryServicesInternalHeapAndGivesItBack) {
    void *mem = ORVServiceInit(ORV_ID_MEM);
    ASSERT_NE(nullptr, mem);
    const uint32_t blocks = ORVMMHeapInfo(mem, HEAP_INTERNAL, HEAPINFO_USED_BLOCKS, nullptr, 0);
    void *estr = ORVServiceInit(ORV_ID_ESTR);
    ASSERT_NE(nullptr, estr);
    EXPECT_EQ(estr, ORVServiceGetContext()->estr);
    EXPECT_EQ(blocks + 1, ORVMMHeapInfo(mem, HEAP_INTERNAL, HEAPINFO_USED_BLOCKS, nullptr, 0));
    // The object is read as 32-bit words: word 0 points to the slots, word 1 holds the memory
    // service and word 2 the reference count.
    const auto *fields = static_cast<const uint32_t *>(estr);
    EXPECT_EQ(reinterpret_cast<uint32_t>(mem), fields[1]) << "the memory service it was made through";
    EXPECT_EQ(1u, fields[2]) << "the table's reference";
    const auto &slots = **static_cast<const EstrServiceSlots *const *>(estr);
    EXPECT_EQ(ORV_E_NOINTERFACE, slots.QueryInterface(estr, nullptr, nullptr));
    // AddRef and Release answer the new count. They must balance here, so that the table's
    // reference is the last one when Term drops it and the block is freed.
    EXPECT_EQ(2u, slots.AddRef(estr));
    EXPECT_EQ(1u, slots.Release(estr));
    ORVServiceTerm(ORV_ID_ESTR);
    EXPECT_EQ(nullptr, ORVServiceGetContext()->estr);
    EXPECT_EQ(blocks, ORVMMHeapInfo(mem, HEAP_INTERNAL, HEAPINFO_USED_BLOCKS, nullptr, 0));
    ORVServiceTerm(ORV_ID_MEM);
}

// No service is started in this test. The flags are 0, so nothing asks the wrappers to stay quiet,
// yet they must answer 0 without raising and leave the buffers alone.
TEST(EstrService, WrappersWithoutAnInstanceAnswer0) {
    char text[8] = "keep";
    uint16_t wide[8] = {'k', 0};
    EXPECT_EQ(nullptr, ORVESTRResourceOpen(nullptr, nullptr, estrtest::kStrings, 0));
    EXPECT_EQ(nullptr, GetModuleHandleA(estrtest::kStrings));
    // The program's own module is a real handle, so the 0 comes from the lack of an instance and
    // not from a null library.
    EXPECT_EQ(0u, ORVESTRGetString(nullptr, GetModuleHandleA(nullptr), 1, text, 8, 0));
    EXPECT_EQ(0u, ORVESTRGetStringUni(nullptr, GetModuleHandleA(nullptr), 0, 1, wide, 8, 0));
    EXPECT_EQ(0u, ORVESTRResourceClose(nullptr, nullptr));
    EXPECT_STREQ("keep", text);
}

namespace {

// Refuses every allocation of the memory service it is installed on.
uint32_t ORVAPI RefuseAllocations(uint32_t operation, uint32_t, uint32_t, uint32_t) {
    // 0 refuses the operation and 1 lets it go on, so only allocations fail.
    return operation == WOOF_ALLOC ? 0 : 1;
}

}  // namespace

TEST(EstrService, MakesNothingWhenTheMemoryServiceCannotGiveTheObject) {
    void *mem = ORVServiceInit(ORV_ID_MEM);
    ASSERT_NE(nullptr, mem);
    // The procedure goes in after the memory service exists, so that only the ESTR object is
    // refused, first by message and then through the service table.
    ORVMMSetWoofProc(mem, RefuseAllocations, 0, 0);
    EXPECT_EQ(0u, ESTRMessageProc(MsgCreateInstance, reinterpret_cast<uint32_t>(mem), 0));
    EXPECT_EQ(nullptr, ORVServiceInit(ORV_ID_ESTR));
    ORVMMSetWoofProc(mem, nullptr, 0, 0);
    // No reference was kept on the memory service: one Term ends it.
    ORVServiceTerm(ORV_ID_MEM);
    EXPECT_EQ(nullptr, ORVServiceGetContext());
}
