// The "DLIB" service object: its message procedure, a new instance, what
// its last Release gives back and in which order, the default-instance
// rule, the exported functions' choice of instance, and the service table
// handing an entry's library back through the default instance.
#include "dlib/dlib_test.h"
#include "framework/fake_service.h"

using dlibtest::DefaultServices;
using dlibtest::FieldsOf;
using dlibtest::Instance;
using dlibtest::IsLoaded;
using dlibtest::kNamed;
using dlibtest::kOrdinals;
using fwtest::FakeService;
using fwtest::MakeFake;

TEST(DlibMessageProc, AnswersVersionsAndRefusesUnknownMessages) {
    struct Case { uint32_t message, arg, expected; const char *name; };
    const Case cases[] = {
        {MsgQueryVersion, 2, 0, "version 2 asked"},
        {MsgQueryVersion, 3, 1, "version 3 asked"},
        {MsgQueryVersion, 0xFFFFFFFF, 1, "version 0xFFFFFFFF asked"},
        {MsgCreateInstance, 0, 0, "create with no memory service"},
        {3, 0, ORV_MSG_UNKNOWN, "message 3"},
        {MsgModuleLoaded, 0, ORV_MSG_UNKNOWN, "message 11"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.expected, DLIBMessageProc(c.message, c.arg, 0)) << c.name;

    VersionRecord record = {0xABCD, 0};
    EXPECT_EQ(0u, DLIBMessageProc(MsgGetVersion, reinterpret_cast<uint32_t>(&record), 0));
    EXPECT_EQ(0x30000u, record.version);
    EXPECT_EQ(0xABCDu, record.reserved) << "only the version word is written";
}

TEST(DlibService, NewInstanceIsEmptyAndHoldsItsMemoryService) {
    void *mem = reinterpret_cast<void *>(MEM_MessageProc(MsgCreateInstance, 0, 0));
    ASSERT_NE(nullptr, mem);
    const MemServiceSlots &memSlots = dlibtest::MemSlotsOf(mem);
    memSlots.AddRef(mem);
    void *dlib = reinterpret_cast<void *>(
        DLIBMessageProc(MsgCreateInstance, reinterpret_cast<uint32_t>(mem), 0));
    ASSERT_NE(nullptr, dlib);
    const dlibtest::ServiceFields &f = FieldsOf(dlib);
    EXPECT_EQ(mem, f.mem);
    EXPECT_EQ(0u, f.referenceCount);
    EXPECT_EQ(nullptr, f.table);
    EXPECT_EQ(0u, f.capacity);
    EXPECT_EQ(0u, f.searchStart);
    EXPECT_EQ(0u, f.generation);
    EXPECT_EQ(nullptr, f.staticLibs);
    EXPECT_EQ(nullptr, f.loadProc);
    EXPECT_EQ(nullptr, f.freeProc);
    EXPECT_EQ(nullptr, f.getProcProc);
    // Ours and the instance's: the next AddRef makes 3.
    EXPECT_EQ(3u, memSlots.AddRef(mem));
    EXPECT_EQ(2u, memSlots.Release(mem));

    const DlibServiceSlots &slots = dlibtest::DlibSlotsOf(dlib);
    void *out = &out;
    EXPECT_EQ(ORV_E_NOINTERFACE, slots.QueryInterface(dlib, nullptr, &out));
    EXPECT_EQ(static_cast<void *>(&out), out) << "QueryInterface touches nothing";
    EXPECT_EQ(0u, slots.Release(dlib)) << "at count 0 there is nothing to give back";
    EXPECT_EQ(0u, FieldsOf(dlib).referenceCount) << "and the count does not wrap";
    EXPECT_EQ(mem, FieldsOf(dlib).mem) << "nor is the instance destroyed";
    EXPECT_EQ(1u, slots.AddRef(dlib));
    EXPECT_EQ(2u, slots.AddRef(dlib));
    EXPECT_EQ(1u, slots.Release(dlib));
    EXPECT_EQ(0u, slots.Release(dlib));
    EXPECT_EQ(2u, memSlots.AddRef(mem)) << "the instance gave its reference back";
    memSlots.Release(mem);
    memSlots.Release(mem);
}

// The free procedure of the test below: it notes what it was given and
// whether the library of kind 0 was still loaded at that moment.
struct CustomFree {
    uint32_t module, kind;
    bool systemLibraryLoaded;
};
static std::vector<CustomFree> customFrees;
static uint32_t ORVAPI NoteCustomFree(uint32_t module, uint32_t kind, void *) {
    customFrees.push_back({module, kind, IsLoaded(kNamed)});
    return 0;
}

TEST(DlibService, LastReleaseFreesCustomKindsFirstThenTheOthersThenTheRecords) {
    Instance s;
    ASSERT_NE(nullptr, s.dlib());
    const uint32_t blocksWithoutAnything = s.InternalBlocks();
    customFrees.clear();
    const DlibServiceSlots &slots = s.slots();
    slots.SetFreeLibProc(s.dlib(), NoteCustomFree);
    ASSERT_NE(0u, slots.LoadLib(s.dlib(), kNamed, NoRaise));
    ASSERT_NE(0u, slots.LoadLib(s.dlib(), kOrdinals, NoRaise));
    const uint32_t custom = slots.EnterLib(s.dlib(), 0, 0xC0DE, 1024, 1, 0);
    ASSERT_NE(0u, custom);
    // A custom entry with three references and one whose count went to 0.
    slots.EnterLib(s.dlib(), custom, 0, 0, 1, 0);
    slots.EnterLib(s.dlib(), custom, 0, 0, 1, 0);
    const uint32_t gone = slots.EnterLib(s.dlib(), 0, 0xDEAD, 2000, 1, 0);
    slots.FreeLib(s.dlib(), gone);
    ASSERT_EQ(1u, customFrees.size());
    customFrees.clear();
    slots.EnterLib(s.dlib(), 0, 0x2222, 2, 1, 0);  // a kind for which nothing is freed
    slots.DefineStaticLib(s.dlib(), "%one", dlibtest::ResolverOne);
    slots.DefineStaticLib(s.dlib(), "%two", dlibtest::ResolverTwo);
    ASSERT_NE(0u, slots.LoadLib(s.dlib(), "%one", NoRaise));
    ASSERT_GT(s.InternalBlocks(), blocksWithoutAnything + 2) << "the table and two records";
    ASSERT_TRUE(IsLoaded(kNamed));

    void *mem = s.mem();
    void *dlib = s.TakeReference();
    EXPECT_EQ(0u, slots.Release(dlib));
    ASSERT_EQ(1u, customFrees.size()) << "the custom entry, once, whatever its count";
    EXPECT_EQ(0xC0DEu, customFrees[0].module);
    EXPECT_EQ(1024u, customFrees[0].kind);
    EXPECT_TRUE(customFrees[0].systemLibraryLoaded) << "custom kinds go first";
    EXPECT_FALSE(IsLoaded(kNamed));
    EXPECT_FALSE(IsLoaded(kOrdinals));
    const uint32_t blocksAfter =
        dlibtest::MemSlotsOf(mem).HeapInfo(mem, HEAP_INTERNAL, HEAPINFO_USED_BLOCKS, nullptr, 0);
    EXPECT_EQ(blocksWithoutAnything - 1, blocksAfter) << "table, records and the object given back";
}

TEST(DlibService, DefaultInstanceLivesOnWhileTheServiceManagerIsEntered) {
    void *dlib = ORVServiceInit(ORV_ID_DLIB);
    ASSERT_NE(nullptr, dlib);
    ASSERT_EQ(dlib, ORVServiceGetContext()->dlib);
    const DlibServiceSlots &slots = dlibtest::DlibSlotsOf(dlib);
    const uint32_t handle = ORVLMLoadLib(nullptr, kNamed, NoRaise);
    ASSERT_NE(0u, handle);

    int manager = 0;  // what the framework looks at: the manager word is set
    ORVServiceGetContext()->manager = &manager;
    EXPECT_EQ(1u, slots.Release(dlib)) << "a default instance is kept";
    EXPECT_EQ(1u, FieldsOf(dlib).referenceCount);
    EXPECT_TRUE(IsLoaded(kNamed)) << "and keeps its libraries";
    EXPECT_NE(nullptr, ORVLMGetProcByName(nullptr, handle, "Alpha", NoRaise));

    ORVServiceGetContext()->manager = nullptr;
    ORVServiceTerm(ORV_ID_DLIB);
    EXPECT_EQ(nullptr, ORVServiceGetPtr(ORV_ID_DLIB));
    EXPECT_FALSE(IsLoaded(kNamed)) << "destroyed with the last reference";
    ORVServiceTerm(ORV_ID_MEM);
    EXPECT_EQ(nullptr, ORVServiceGetContext());
}

TEST(DlibExports, UseTheGivenOrTheDefaultInstanceAndNothingWithoutOne) {
    // No context, no default: nothing is called, nothing is loaded.
    EXPECT_EQ(0u, ORVLMLoadLib(nullptr, kNamed, 0));
    EXPECT_FALSE(IsLoaded(kNamed));
    EXPECT_EQ(nullptr, ORVLMGetProc(nullptr, 0x00010001, 5, 0));
    EXPECT_EQ(0u, ORVLMDefineStaticLib(nullptr, "%x", dlibtest::ResolverOne));
    EXPECT_EQ(0u, dtFreeLib(0x00010001));
    EXPECT_EQ(nullptr, ORVServiceGetContext());

    Instance own;
    ASSERT_NE(nullptr, own.dlib());
    void *dlib = ORVServiceInit(ORV_ID_DLIB);
    ASSERT_NE(nullptr, dlib);
    ASSERT_NE(own.dlib(), dlib);
    // The same first handle on two instances: each has a table of its own.
    const uint32_t inDefault = ORVLMLoadLib(nullptr, kNamed, NoRaise);
    const uint32_t inOwn = ORVLMLoadLib(own.dlib(), kNamed, NoRaise);
    ASSERT_EQ(0x00010001u, inDefault);
    ASSERT_EQ(0x00010001u, inOwn);
    EXPECT_EQ(1u, FieldsOf(dlib).table[0].referenceCount);
    EXPECT_EQ(1u, own.fields().table[0].referenceCount);

    ORVLMDefineStaticLib(own.dlib(), "%own", dlibtest::ResolverOne);
    EXPECT_EQ(nullptr, FieldsOf(dlib).staticLibs) << "defined on the given instance only";
    EXPECT_EQ(0u, ORVLMLoadLib(nullptr, "%own", NoRaise));
    EXPECT_NE(0u, ORVLMLoadLib(own.dlib(), "%own", NoRaise));

    dtFreeLib(inDefault);  // the default instance's handle
    EXPECT_EQ(0u, FieldsOf(dlib).table[0].referenceCount) << "dtFreeLib frees on the default instance";
    EXPECT_EQ(1u, own.fields().table[0].referenceCount) << "not on the other one";
    ORVLMFreeLib(own.dlib(), inOwn);
    EXPECT_FALSE(IsLoaded(kNamed));
    ORVServiceTerm(ORV_ID_DLIB);
    ORVServiceTerm(ORV_ID_MEM);
}

// The service table gives an entry's library back when it clears the
// entry: the handle goes to ORVLMFreeLib on the default instance.
TEST(DlibServiceTable, ClearingAnEntryFreesItsLibraryThroughTheDefaultInstance) {
    const uint32_t kSupplied = ORV_ID('Q', 'Q', 'Q', ' ');
    DefaultServices d;
    ASSERT_TRUE(d.ok());
    const uint32_t handle = ORVLMLoadLib(nullptr, kNamed, NoRaise);
    ASSERT_NE(0u, handle);
    // A second reference that the entry owns, as a module's loader would
    // give it.
    ASSERT_EQ(handle, ORVLMLoadLib(nullptr, kNamed, NoRaise));

    FakeService fake = MakeFake(1);
    ASSERT_EQ(nullptr, ORVServiceOverride(kSupplied, &fake, handle));
    ORVServiceTermByPtr(&fake);
    EXPECT_EQ(nullptr, ORVServiceGetPtr(kSupplied));
    EXPECT_EQ(1u, d.fields().table[0].referenceCount) << "the entry's reference went back";
    EXPECT_TRUE(IsLoaded(kNamed));

    FakeService again = MakeFake(1);
    ORVServiceOverride(kSupplied, &again, handle);
    ORVServiceTermByPtr(&again);
    EXPECT_EQ(0u, d.fields().table[0].referenceCount);
    EXPECT_FALSE(IsLoaded(kNamed)) << "the last reference frees the module";

    // A made-up handle in an entry is ignored.
    FakeService madeUp = MakeFake(1);
    ORVServiceOverride(kSupplied, &madeUp, 0x77770003);
    ORVServiceTermByPtr(&madeUp);
    EXPECT_EQ(nullptr, ORVServiceGetPtr(kSupplied));
}
