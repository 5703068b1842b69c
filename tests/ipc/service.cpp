// The "IPC " service object and its message procedure, and how the
// exported functions find the service: a null instance is whatever the
// service table holds under "IPC " at the time of the call.
#include "ipc_test.h"

namespace {

using namespace ipctest;

// The procedure takes a message number and two 32-bit arguments. It is called directly here, with
// no service entered first.
TEST(IpcService, MessageProcedureAnswersVersionThreeZero) {
    // The first field starts with a marker pattern, so the check after the call shows that only
    // the version field was written.
    VersionRecord record = {0xA5A5A5A5u, 0};
    EXPECT_EQ(0u, IPC_MessageProc(MsgGetVersion, reinterpret_cast<uint32_t>(&record), 0));
    // The version keeps its major number in the high 16 bits and its minor number in the low 16,
    // so 3.0 is 3 * 0x10000 + 0 = 0x30000.
    EXPECT_EQ(0x30000u, record.version);
    EXPECT_EQ(0xA5A5A5A5u, record.reserved);
    // The query takes the version wanted as its first argument: 2 is answered with 0 and 3 with 1.
    EXPECT_EQ(0u, IPC_MessageProc(MsgQueryVersion, 2, 0));
    EXPECT_EQ(1u, IPC_MessageProc(MsgQueryVersion, 3, 0));
    EXPECT_EQ(ORV_MSG_UNKNOWN, IPC_MessageProc(7, 0, 0));
    EXPECT_EQ(0u, IPC_MessageProc(MsgCreateInstance, 0, 0)) << "no memory service, no object";
}

// Starting the service through ORVServiceInit also brings the memory service into the table, which
// is why this test ends both, though it asked for one.
TEST(IpcService, EnteredAsTheIpcServiceWithItsSlots) {
    void *ipc = ORVServiceInit(ORV_ID_IPC);
    ASSERT_NE(nullptr, ipc);
    EXPECT_EQ(ipc, ORVServiceGetPtr(ORV_ID_IPC));
    EXPECT_EQ(ipc, ORVServiceGetContext()->ipc);
    // The object's first pointer leads to its slot table, and each slot takes the object itself as
    // its first argument.
    const auto *slots = *static_cast<const IpcServiceSlots *const *>(ipc);
    EXPECT_EQ(ORV_E_NOINTERFACE, slots->QueryInterface(ipc, nullptr, nullptr));
    // The answer 2 means one reference was already held before this call. The Release below gives
    // back the added one, so the count is 1 again before the service is ended.
    EXPECT_EQ(2u, slots->AddRef(ipc));
    EXPECT_EQ(1u, slots->Release(ipc));
    EXPECT_EQ(ORVServiceGetPtr(ORV_ID_MEM), static_cast<void **>(ipc)[1])
        << "it keeps the memory service it was made through";
    // Ending the service leaves the memory service entered. The context becomes null only after
    // that one is ended too.
    ORVServiceTerm(ORV_ID_IPC);
    EXPECT_EQ(nullptr, ORVServiceGetPtr(ORV_ID_IPC));
    ORVServiceTerm(ORV_ID_MEM);
    EXPECT_EQ(nullptr, ORVServiceGetContext());
}

// A stand-in "IPC " service whose slots note what they were given and
// answer values of their own.
struct FakeIpc {
    // This must stay the first field: a call through the instance finds the slot table at the
    // object's start, as in the real service object.
    const IpcServiceSlots *slots;
    int calls;
    void *self;
    std::string text;
    void *module;
    SendKeysCompletionProc completion;
    uint32_t argument;
    uint16_t style;
};

FakeIpc *AsFake(void *self) { return static_cast<FakeIpc *>(self); }
uint32_t ORVAPI FakeQuery(void *, const void *, void **) { return ORV_E_NOINTERFACE; }
uint32_t ORVAPI FakeAddRef(void *) { return 1; }
uint32_t ORVAPI FakeRelease(void *) { return 0; }
// The key string is copied into text, so it can be compared after the call has returned. The odd
// return value lets the caller prove that the answer came from this slot.
int16_t ORVAPI FakeSendKeys(void *self, const char *keys, void *module, SendKeysCompletionProc proc,
                            uint32_t argument) {
    FakeIpc *f = AsFake(self);
    ++f->calls;
    f->self = self;
    f->text = keys;
    f->module = module;
    f->completion = proc;
    f->argument = argument;
    return 0x1234;
}
uint32_t ORVAPI FakeCancel(void *self) {
    ++AsFake(self)->calls;
    AsFake(self)->self = self;
    return 0x55AA55AAu;
}
uint16_t ORVAPI FakeShell(void *self, const char *commandLine, uint16_t style) {
    FakeIpc *f = AsFake(self);
    ++f->calls;
    f->self = self;
    f->text = commandLine;
    f->style = style;
    return 0xBEEF;
}
int16_t ORVAPI FakeActivate(void *self, const char *title) {
    ++AsFake(self)->calls;
    AsFake(self)->self = self;
    AsFake(self)->text = title;
    // A negative answer shows that the sign survives the way back through the exported function.
    return -7;
}
// The order is the slot layout: the three reference and interface slots, then send keys, cancel,
// shell and activate. A swapped pair would send a call to the wrong function.
constexpr IpcServiceSlots kFakeSlots = {FakeQuery,  FakeAddRef, FakeRelease, FakeSendKeys,
                                        FakeCancel, FakeShell,  FakeActivate};

// Calls the four exported functions with the instance given and checks that reached took every
// call. The two differ when given is null and the service table supplies the object.
void CheckForwarding(void *given, FakeIpc &reached) {
    void *module = reinterpret_cast<void *>(0x00400000);
    reached.calls = 0;
    EXPECT_EQ(0x1234, ORVIPCSendKeys(given, "{TAB}", module, Completion, 77));
    EXPECT_EQ(&reached, reached.self);
    EXPECT_EQ("{TAB}", reached.text);
    EXPECT_EQ(module, reached.module);
    EXPECT_EQ(reinterpret_cast<void *>(Completion), reinterpret_cast<void *>(reached.completion));
    EXPECT_EQ(77u, reached.argument);
    EXPECT_EQ(0x55AA55AAu, ORVIPCSendKeysCancel(given));
    EXPECT_EQ(0xBEEF, ORVIPCShell(given, "notepad a.txt", 255));
    EXPECT_EQ("notepad a.txt", reached.text);
    // Turning 255 into a show command is left to the real Shell slot, so the exported function
    // must not change it.
    EXPECT_EQ(255u, reached.style) << "passed on unchanged";
    EXPECT_EQ(-7, ORVIPCAppActivate(given, "Calc"));
    EXPECT_EQ("Calc", reached.text);
    EXPECT_EQ(4, reached.calls);
}

TEST(IpcService, ANullInstanceIsTheServiceEnteredUnderIpc) {
    // No "IPC " entered: nothing to call.
    EXPECT_EQ(SENDKEYS_NO_HOOK, ORVIPCSendKeys(nullptr, "a", nullptr, nullptr, 0));
    EXPECT_EQ(0u, ORVIPCSendKeysCancel(nullptr));
    EXPECT_EQ(SHELL_ERR_OTHER, ORVIPCShell(nullptr, "x.exe", 1));
    EXPECT_EQ(0, ORVIPCAppActivate(nullptr, "x"));

    FakeIpc entered = {&kFakeSlots, 0, nullptr, "", nullptr, nullptr, 0, 0};
    FakeIpc other = entered;
    // The override answers the pointer it replaces: null here, as nothing was entered, and
    // &entered at the second override below.
    ASSERT_EQ(nullptr, ORVServiceOverride(ORV_ID_IPC, &entered, 0));
    CheckForwarding(nullptr, entered);
    // Cleared so that the check after the next calls proves none of them reached the entered
    // service.
    entered.calls = 0;
    // A given instance is called as it is, whatever is entered.
    CheckForwarding(&other, other);
    EXPECT_EQ(0, entered.calls);
    // Looked up at each call: a replacement is reached at once.
    ASSERT_EQ(&entered, ORVServiceOverride(ORV_ID_IPC, &other, 0));
    CheckForwarding(nullptr, other);
    // The table holds a pointer to a local object, so the entry must be gone before this test
    // returns.
    ASSERT_EQ(1u, ORVServiceDeleteByPtr(&other));
    EXPECT_EQ(0u, ORVIPCSendKeysCancel(nullptr));
}

}  // namespace
