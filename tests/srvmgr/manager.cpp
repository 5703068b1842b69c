// The service manager started and stopped as a host does: the services it
// enters and in which order, the references each start and stop leaves,
// its slot table and its export table.
#include <windows.h>

#include <gtest/gtest.h>
#include <zvssn31.h>

#include "support/recording_mem.h"

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kStartOrder[] = {ORV_ID_MEM,  ORV_ID_SAM,  ORV_ID_FILE, ORV_ID_DLIB,
                                    ORV_ID_CLS,  ORV_ID_PLAT, ORV_ID_ESTR, ORV_ID_IPC};

// The references an entered service holds, measured without changing them.
uint32_t References(uint32_t identifier) {
    const uint32_t count = ORVServiceAddRef(identifier);
    ORVServiceRelease(identifier);
    return count - 1;
}

uint32_t ObjectReferences(void *object) {
    const ServiceSlots *slots = static_cast<const ServiceSlots *>(
        static_cast<ServiceObject *>(object)->slots);
    const uint32_t count = slots->AddRef(object);
    slots->Release(object);
    return count - 1;
}

uint32_t CharSetOf(void *cls) {
    return static_cast<const ClsServiceSlots *>(static_cast<ServiceObject *>(cls)->slots)
        ->GetCharSet(cls);
}

TEST(ServiceManager, FirstStartEntersTheEightInOrder) {
    ServiceManager *manager = ORVSrvMgrInit();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->referenceCount, 1u);
    EXPECT_EQ(manager->osKind, ORVServiceQueryOS(nullptr));
    EXPECT_EQ(manager->mem, ORVServiceGetPtr(ORV_ID_MEM));
    EXPECT_EQ(manager->modulePaths, nullptr);

    ServiceContext *ctx = ORVServiceGetContext();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->manager, manager);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(ctx->table[i].identifier, kStartOrder[i]) << "table position " << i;
        EXPECT_NE(ctx->table[i].service, nullptr) << "table position " << i;
    }
    EXPECT_EQ(ctx->table[8].service, nullptr) << "nothing past the eight";
    void *const words[] = {ctx->manager, ctx->mem,  ctx->sam,  ctx->dlib, ctx->file,
                           ctx->cls,     ctx->clsSecond, ctx->plat, ctx->estr, ctx->ipc};
    for (size_t i = 0; i < 10; ++i) EXPECT_NE(words[i], nullptr) << "context word " << i;
    EXPECT_NE(ctx->clsSecond, ctx->cls);
    EXPECT_EQ(CharSetOf(ctx->clsSecond), 1u);
    EXPECT_EQ(ObjectReferences(ctx->clsSecond), 1u);

    EXPECT_EQ(ORVSrvMgrTerm(), 0u);
    EXPECT_EQ(ORVServiceGetContext(), nullptr) << "the last entry let the context go";
}

TEST(ServiceManager, EachStartAddsOneReferenceAndEachStopTakesOne) {
    ServiceManager *first = ORVSrvMgrInit();
    ASSERT_NE(first, nullptr);
    ServiceContext *ctx = ORVServiceGetContext();
    void *const clsSecond = ctx->clsSecond;
    // Services hold references on each other (every one on "MEM ", the
    // character services on "DLIB"): a start's own are the difference.
    uint32_t afterFirst[8];
    for (size_t i = 0; i < 8; ++i) afterFirst[i] = References(kStartOrder[i]);
    ASSERT_EQ(ORVSrvMgrInit(), first) << "the same manager";
    EXPECT_EQ(first->referenceCount, 2u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(References(kStartOrder[i]), afterFirst[i] + 1) << std::hex << kStartOrder[i];
    EXPECT_EQ(ctx->clsSecond, clsSecond) << "the second instance is made once";
    EXPECT_EQ(ObjectReferences(clsSecond), 2u);

    EXPECT_EQ(ORVSrvMgrTerm(), 1u);
    ASSERT_EQ(ORVServiceGetContext(), ctx);
    EXPECT_EQ(ctx->manager, first);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(References(kStartOrder[i]), afterFirst[i]) << std::hex << kStartOrder[i];
    EXPECT_EQ(ctx->clsSecond, clsSecond);
    EXPECT_EQ(ObjectReferences(clsSecond), 1u);

    EXPECT_EQ(ORVSrvMgrTerm(), 0u);
    EXPECT_EQ(ORVServiceGetContext(), nullptr);
    EXPECT_EQ(ORVSrvMgrTerm(), 0u) << "a stop with no manager";
}

TEST(ServiceManager, TwoCyclesInOneProcess) {
    for (int cycle = 0; cycle < 2; ++cycle) {
        ServiceManager *manager = ORVSrvMgrInit();
        ASSERT_NE(manager, nullptr) << "cycle " << cycle;
        EXPECT_EQ(manager->referenceCount, 1u);
        void *block = ORVMMBlkAlloc(nullptr, HEAP_GENERAL, 64, MM_ZERO_FILL);
        EXPECT_NE(block, nullptr) << "cycle " << cycle;
        ORVMMBlkFree(nullptr, block);
        EXPECT_EQ(ORVSrvMgrTerm(), 0u) << "cycle " << cycle;
        EXPECT_EQ(ORVServiceGetContext(), nullptr) << "cycle " << cycle;
    }
}

TEST(ServiceManager, StopWithoutAStart) {
    EXPECT_EQ(ORVSrvMgrTerm(), 0u);
    // A context with services but no manager: nothing to stop.
    ASSERT_NE(ORVServiceInit(ORV_ID_MEM), nullptr);
    EXPECT_EQ(ORVSrvMgrTerm(), 0u);
    EXPECT_EQ(References(ORV_ID_MEM), 1u);
    ORVServiceTerm(ORV_ID_MEM);
    EXPECT_EQ(ORVServiceGetContext(), nullptr);
}

TEST(ServiceManager, DefaultsOutliveTheirOwnReleaseWhileStarted) {
    ASSERT_NE(ORVSrvMgrInit(), nullptr);
    // A host that gives back the manager's reference by hand does not
    // destroy a default the manager still names.
    EXPECT_EQ(ORVServiceRelease(ORV_ID_FILE), 1u);
    EXPECT_NE(ORVServiceGetPtr(ORV_ID_FILE), nullptr);
    EXPECT_EQ(ORVSrvMgrTerm(), 0u);
    EXPECT_EQ(ORVServiceGetContext(), nullptr);
}

// ---- failed starts, and the order of the stop -------------------------------------

// Every standard service and the manager are gone from the table and the
// context words.
void ExpectNothingStarted(const char *when) {
    for (uint32_t id : kStartOrder)
        EXPECT_EQ(ORVServiceGetPtr(id), nullptr) << when << ": " << std::hex << id;
    if (ServiceContext *ctx = ORVServiceGetContext()) {
        EXPECT_EQ(ctx->manager, nullptr) << when;
        EXPECT_EQ(ctx->clsSecond, nullptr) << when;
        EXPECT_EQ(ctx->cls, nullptr) << when;
        EXPECT_EQ(ctx->ipc, nullptr) << when;
    }
}

TEST(ServiceManager, EveryFailedFirstStartIsUndoneCompletely) {
    // The memory service refuses its Nth allocation, so the start fails
    // inside whichever service makes it, the second character-services
    // instance included. Each failed start must give back everything: no
    // service entered, every block returned, every reference given back.
    unsigned failedStarts = 0;
    bool started = false;
    for (uint32_t n = 0; n < 2000 && !started; ++n) {
        zvstest::RecordingMem mem;
        ASSERT_TRUE(mem.ok());
        mem.refuseAllocsFrom = n;
        ASSERT_EQ(ORVServiceOverride(ORV_ID_MEM, mem.object(), 0), nullptr);
        ServiceManager *manager = ORVSrvMgrInit();
        if (manager != nullptr) {
            // N is past every allocation a start makes.
            started = true;
            EXPECT_EQ(ORVSrvMgrTerm(), 0u);
        } else {
            ++failedStarts;
            const std::string when = "allocation " + std::to_string(n) + " refused";
            ExpectNothingStarted(when.c_str());
        }
        EXPECT_EQ(mem.OutstandingBlocks(), 0u) << "allocation " << n << " refused";
        EXPECT_EQ(mem.references(), 0u) << "allocation " << n << " refused";
        EXPECT_EQ(mem.strayFrees(), 0u) << "allocation " << n << " refused";
        if (ORVServiceGetPtr(ORV_ID_MEM) == mem.object()) ORVServiceDelete(ORV_ID_MEM);
        if (HasFailure()) break;
    }
    EXPECT_TRUE(started) << "no start succeeded";
    // Every service allocates its object: at least one refusal per service
    // and one for the second instance.
    EXPECT_GE(failedStarts, 8u);
}

TEST(ServiceManager, StopReleasesInReverseOrderAndTheMemoryServiceLast) {
    zvstest::RecordingMem mem;
    ASSERT_TRUE(mem.ok());
    ASSERT_EQ(ORVServiceOverride(ORV_ID_MEM, mem.object(), 0), nullptr);
    ASSERT_NE(ORVSrvMgrInit(), nullptr);
    ServiceContext *ctx = ORVServiceGetContext();
    struct Named {
        const char *name;
        void *object;
    };
    // Service objects are blocks of the memory service with one hidden
    // word in front; the order their blocks come back is the order of the
    // stop.
    const Named expected[] = {{"second CLS", ctx->clsSecond}, {"IPC", ctx->ipc},
                              {"ESTR", ctx->estr},            {"PLAT", ctx->plat},
                              {"CLS", ctx->cls},              {"DLIB", ctx->dlib},
                              {"FILE", ctx->file},            {"SAM", ctx->sam}};
    mem.ForgetCalls();
    EXPECT_EQ(ORVSrvMgrTerm(), 0u);
    std::vector<const char *> order;
    for (const zvstest::MemCall &call : mem.calls()) {
        if (call.op != zvstest::MemOp::BlkFree) continue;
        for (const Named &n : expected)
            if (static_cast<char *>(call.block) + sizeof(void *) == n.object) order.push_back(n.name);
    }
    ASSERT_EQ(order.size(), 8u);
    for (size_t i = 0; i < 8; ++i) EXPECT_STREQ(order[i], expected[i].name) << "freed " << i;
    EXPECT_EQ(mem.OutstandingBlocks(), 0u);
    EXPECT_EQ(mem.references(), 0u) << "the memory service is let go last";
}

// ---- the slot table ------------------------------------------------------------

const ServiceManagerSlots &Slots(ServiceManager *manager) { return *manager->slots; }

TEST(ServiceManagerSlots, ForwardingSlotsReachTheirOperations) {
    ServiceManager *m = ORVSrvMgrInit();
    ASSERT_NE(m, nullptr);
    const ServiceManagerSlots &s = Slots(m);
    void *iid = nullptr;
    EXPECT_EQ(s.QueryInterface(m, nullptr, &iid), ORV_E_NOINTERFACE);
    EXPECT_EQ(s.GetContext(m), ORVServiceGetContext());
    EXPECT_EQ(s.GetPtr(m, ORV_ID_DLIB), ORVServiceGetPtr(ORV_ID_DLIB));
    EXPECT_EQ(s.Init(m, ORV_ID_FILE), ORVServiceGetPtr(ORV_ID_FILE));
    EXPECT_EQ(References(ORV_ID_FILE), 2u);
    s.Term(m, ORV_ID_FILE);
    EXPECT_EQ(References(ORV_ID_FILE), 1u);
    EXPECT_EQ(s.ServiceAddRef(m, ORV_ID_SAM), 2u);
    EXPECT_EQ(s.ServiceRelease(m, ORV_ID_SAM), 1u);
    uint32_t version = 0, direct = 0;
    EXPECT_EQ(s.QueryOS(m, &version), ORVServiceQueryOS(&direct));
    EXPECT_EQ(version, direct);
    uint32_t library = 0xFFFFFFFF;
    EXPECT_EQ(reinterpret_cast<FARPROC>(s.GetMsgProc(m, ORV_ID_MEM, &library)),
              GetProcAddress(GetModuleHandleA("zvssn31.dll"), "MEM_MessageProc"));
    EXPECT_EQ(library, 0u);

    // A service made and entered through the slots, by name of a module
    // that does not exist: nothing is made.
    EXPECT_EQ(s.InitByName(m, "NoSuchService", "no-such-module.dll", 0), nullptr);
    EXPECT_EQ(s.CreateByName(m, "NoSuchService", "no-such-module.dll", m->mem, &library),
              nullptr);

    // CreateInstance, then entered through Override and gone with Delete.
    void *extra = s.CreateInstance(m, ORV_ID_PLAT, m->mem, &library);
    ASSERT_NE(extra, nullptr);
    EXPECT_NE(extra, ORVServiceGetPtr(ORV_ID_PLAT));
    ASSERT_EQ(ObjectReferences(extra), 0u);
    const ServiceSlots *extraSlots =
        static_cast<const ServiceSlots *>(static_cast<ServiceObject *>(extra)->slots);
    extraSlots->AddRef(extra);
    EXPECT_EQ(s.DeleteByPtr(m, extra), 1u) << "an object entered nowhere";

    EXPECT_EQ(ORVSrvMgrTerm(), 0u);
}

// ---- the export table ------------------------------------------------------------

const char *const kExportNames[] = {
    "ORVSAMAssertion",  "ORVSAMException",      "ORVSAMBlkAlloc",       "ORVSAMBlkFree",
    "ORVSAMBlkResize",  "ORVSAMHeapCreate",     "ORVSAMHeapDestroy",    "ORVSAMSimpleAssertFailure",
    "ORVSAMHandlerBegin", "ORVSAMHandlerEnd",   "ORVSAMSaveBegin",      "ORVSAMSaveEnd",
    "ORVSAMSaveLong",   "ORVFMChangePath",      "ORVFMMergePaths",      "ORVESTRResourceOpen",
    "ORVESTRResourceClose", "ORVESTRGetString", "ORVLMDefineStaticLib", "ORVServiceGetPtr",
    "ORVServiceInit",   "ORVServiceTerm",       "ORVFMSeek",            "ORVFMWrite",
    "ORVFMRead",        "ORVMMBlkAlloc",        "ORVMMBlkFree",         "ORVMMBlkResize",
    "ORVMMHeapCreate",  "ORVMMHeapDestroy",
};

TEST(ServiceManagerSlots, ExportTableAnswersTheThirtyByExactName) {
    ServiceManager *m = ORVSrvMgrInit();
    ASSERT_NE(m, nullptr);
    HMODULE library = GetModuleHandleA("zvssn31.dll");
    for (const char *name : kExportNames) {
        FARPROC exported = GetProcAddress(library, name);
        ASSERT_NE(exported, nullptr) << name;
        EXPECT_EQ(Slots(m).GetExportProc(m, name, 0), reinterpret_cast<void *>(exported)) << name;
    }
    // Names outside the table, answered quietly under NoRaise.
    const char *const others[] = {"orvfmread", "ORVFMRead ", "ORVFMOpen", "", "ORVFM"};
    for (const char *name : others)
        EXPECT_EQ(Slots(m).GetExportProc(m, name, NoRaise), nullptr) << '"' << name << '"';
    EXPECT_EQ(Slots(m).GetExportProc(m, nullptr, NoRaise), nullptr);
    EXPECT_EQ(ORVSrvMgrTerm(), 0u);
}

struct Landing {
    bool landed;
    uint32_t code;
};

// GetExportProc inside a handler scope; the jump lands in this function,
// and nothing between here and the raise has a destructor.
Landing LookUpInFrame(ServiceManager *m, const char *name) {
    HandlerFrame frame;
    volatile bool landed = false;
    ORVSAMHandlerBegin(nullptr, &frame);
    if (setjmp(ORV_FRAME_JUMP_BUFFER(&frame)) == 0)
        m->slots->GetExportProc(m, name, 0);
    else
        landed = true;
    const uint32_t code = landed ? frame.code : 0;
    ORVSAMHandlerEnd(nullptr);
    return {landed, code};
}

TEST(ServiceManagerSlots, ExportTableRaisesOneForAnUnknownName) {
    ServiceManager *m = ORVSrvMgrInit();
    ASSERT_NE(m, nullptr);
    Landing unknown = LookUpInFrame(m, "orvfmread");
    EXPECT_TRUE(unknown.landed);
    EXPECT_EQ(unknown.code, ORV_EXCEPTION_LOOKUP);
    Landing none = LookUpInFrame(m, nullptr);
    EXPECT_TRUE(none.landed);
    EXPECT_EQ(none.code, ORV_EXCEPTION_LOOKUP);
    Landing known = LookUpInFrame(m, "ORVFMRead");
    EXPECT_FALSE(known.landed);
    EXPECT_EQ(ORVSrvMgrTerm(), 0u);
}

}  // namespace
