// Custom library kinds through the three replaceable procedures: a loader
// that enters what it loads with EnterLib, a get-procedure procedure and a
// free procedure; what each is given, when each is called, and what
// happens without them.
#include "dlib/dlib_test.h"

#include <cstdlib>

using dlibtest::DefaultServices;
using dlibtest::Instance;
using dlibtest::IsLoaded;
using dlibtest::kNamed;
using dlibtest::RunInFrame;

namespace {

// A custom kind: "custom:N" is entered as module 0xC0DE0000 + N, kind
// 1024 + N; any other name goes to the built-in loader.
constexpr uint32_t kCustomModule = 0xC0DE0000;

// The name is copied so that it can be compared as text later. The pointers are kept as given, so
// a test can check that the very same addresses reached the loader; entry is the address to store
// into, not what was stored there.
struct LoaderCall {
    std::string name;
    void *loaderData;
    void **entry;
    void *dlib;
    uint16_t flags;
};
// The replaceable procedures take no context of the test's own, so they log into vectors at
// namespace level. These outlive a test, so one that counts calls has to run ClearCalls first.
std::vector<LoaderCall> loaderCalls;
// Looks the module up before entering it, so that loading one name twice gives one handle with two
// references. "custom:7" becomes module 0xC0DE0007; the first call enters it as 0x00010001, and
// the second finds that handle and adds a reference.
uint32_t ORVAPI CustomLoader(const char *name, void *loaderData, void **entry, void *dlib,
                             uint16_t flags) {
    // Logged before the name is examined, so names handed on to the built-in loader count as calls
    // too.
    loaderCalls.push_back({name, loaderData, entry, dlib, flags});
    const DlibServiceSlots &slots = dlibtest::DlibSlotsOf(dlib);
    const std::string text = name;
    if (text.rfind("custom:", 0) != 0) {
        // Ours to delegate: the built-in loader, bypassing this procedure.
        return slots.LoadLibEx(dlib, name, loaderData, entry, 1, flags);
    }
    // Skips the seven characters of "custom:". atoi answers 0 when no digits follow, so a bare
    // "custom:" would be number 0.
    const uint32_t number = static_cast<uint32_t>(std::atoi(name + 7));
    const uint32_t module = kCustomModule + number;
    const uint32_t kind = LIB_KIND_CUSTOM + number;
    const uint32_t existing = slots.LookupLib(dlib, module, static_cast<int32_t>(kind), nullptr);
    // A lookup that found nothing gives 0, which EnterLib takes as a request for a new entry; any
    // other handle gets one more reference, and module and kind then describe the entry it already
    // has.
    const uint32_t handle = slots.EnterLib(dlib, existing, module, kind, 0, flags);
    // LoadLib passes a null entry, so the pointer is tested before the store. A failed EnterLib
    // leaves the caller's variable as it was.
    if (handle != 0 && entry != nullptr) *entry = reinterpret_cast<void *>(module);
    return handle;
}
uint32_t ORVAPI RefusingLoader(const char *, void *, void **, void *, uint16_t) { return 0; }

// hasName is kept apart because a null name is logged as "", which alone could not be told from an
// empty name.
struct GetProcCall {
    uint32_t module, kind;
    std::string name;
    bool hasName;
    uint32_t ordinal;
    void *dlib;
};
std::vector<GetProcCall> getProcCalls;
// Answers an address computed from its arguments, to be compared and never called: module
// 0xC0DE0003 with ordinal 5 gives 0xC0DE0108. The name "missing" is the one way to make it fail.
void *ORVAPI CustomGetProc(uint32_t module, uint32_t kind, const char *name, uint32_t ordinal,
                           void *dlib) {
    getProcCalls.push_back({module, kind, name ? name : "", name != nullptr, ordinal, dlib});
    if (name != nullptr && std::string(name) == "missing") return nullptr;
    return reinterpret_cast<void *>(module + 0x100 + ordinal);
}

// ReenteringFree below uses this record differently: its module field holds what EnterLib
// answered, not a module.
struct FreeCall {
    uint32_t module, kind;
    void *dlib;
};
std::vector<FreeCall> freeCalls;
uint32_t ORVAPI CustomFree(uint32_t module, uint32_t kind, void *dlib) {
    freeCalls.push_back({module, kind, dlib});
    return 0;
}

void ClearCalls() {
    loaderCalls.clear();
    getProcCalls.clear();
    freeCalls.clear();
}

}  // namespace

TEST(CustomKinds, TheLoaderGetsTheCallersArgumentsAndEntersWhatItLoads) {
    Instance s;
    ASSERT_NE(nullptr, s.dlib());
    const DlibServiceSlots &slots = s.slots();
    ClearCalls();
    slots.SetLoadLibProc(s.dlib(), CustomLoader);
    EXPECT_EQ(&CustomLoader, s.fields().loadProc);

    int data = 0;
    // Starts out non-null and different from the expected value, so the later check proves that
    // the loader's store reached this variable.
    void *entry = &data;
    // The extra bit 0x20 shows that the flags reach the loader whole. The 0 before them lets the
    // replaceable loader be asked, where a 1 restricts the call to the built-in one.
    const uint32_t handle = slots.LoadLibEx(s.dlib(), "custom:7", &data, &entry, 0, NoRaise | 0x20);
    ASSERT_EQ(0x00010001u, handle);
    ASSERT_EQ(1u, loaderCalls.size());
    EXPECT_EQ("custom:7", loaderCalls[0].name);
    EXPECT_EQ(&data, loaderCalls[0].loaderData);
    EXPECT_EQ(&entry, loaderCalls[0].entry);
    EXPECT_EQ(s.dlib(), loaderCalls[0].dlib);
    EXPECT_EQ(NoRaise | 0x20, loaderCalls[0].flags);
    EXPECT_EQ(reinterpret_cast<void *>(kCustomModule + 7), entry) << "what the loader stored";
    EXPECT_EQ(kCustomModule + 7, s.EntryAt(handle).module);
    EXPECT_EQ(LIB_KIND_CUSTOM + 7, s.EntryAt(handle).kind);

    // LoadLib goes through the loader too, with no loader data or entry.
    EXPECT_EQ(handle, slots.LoadLib(s.dlib(), "custom:7", NoRaise));
    ASSERT_EQ(2u, loaderCalls.size());
    EXPECT_EQ(nullptr, loaderCalls[1].loaderData);
    EXPECT_EQ(nullptr, loaderCalls[1].entry);
    // CustomLoader's lookup found the entry of the first load, so the count rose to 2 and no
    // second entry was made.
    EXPECT_EQ(2u, s.EntryAt(handle).referenceCount);

    // Built-in only: the loader is not asked.
    const uint32_t system = slots.LoadLibEx(s.dlib(), kNamed, nullptr, nullptr, 1, NoRaise);
    EXPECT_EQ(2u, loaderCalls.size());
    ASSERT_NE(0u, system);
    EXPECT_EQ(static_cast<uint32_t>(LIB_KIND_SYSTEM), s.EntryAt(system).kind);
    // A loader that hands other names to the built-in loader.
    EXPECT_EQ(system, slots.LoadLib(s.dlib(), kNamed, NoRaise));
    // The third call is for kNamed. CustomLoader passed it on with the built-in-only argument set,
    // so the request did not come back to it and the count rose by just one.
    EXPECT_EQ(3u, loaderCalls.size());

    // Removed, the built-in loader takes every name again.
    slots.SetLoadLibProc(s.dlib(), nullptr);
    // The entry for "custom:7" is still in the table with its two references, but the built-in
    // loader does not find it under that name.
    EXPECT_EQ(0u, slots.LoadLib(s.dlib(), "custom:7", NoRaise));
    EXPECT_EQ(3u, loaderCalls.size());
}

TEST(CustomKinds, ProceduresAndFreeingGoToTheReplaceableProcedures) {
    Instance s;
    ASSERT_NE(nullptr, s.dlib());
    const DlibServiceSlots &slots = s.slots();
    ClearCalls();
    slots.SetLoadLibProc(s.dlib(), CustomLoader);
    slots.SetGetProcProc(s.dlib(), CustomGetProc);
    slots.SetFreeLibProc(s.dlib(), CustomFree);
    const uint32_t handle = slots.LoadLib(s.dlib(), "custom:3", NoRaise);
    ASSERT_NE(0u, handle);
    const uint32_t module = kCustomModule + 3, kind = LIB_KIND_CUSTOM + 3;

    // name and ordinal are what the caller passes; hasName and ordinalSeen are what the procedure
    // should receive. They differ for "#21", which arrives as no name and ordinal 21, so the
    // expected address is 0xC0DE0003 + 0x100 + 21 = 0xC0DE0118.
    struct Case { const char *what; const char *name; uint16_t ordinal; bool hasName;
                  uint32_t ordinalSeen; };
    const Case cases[] = {
        {"by name", "Open", 0, true, 0},
        {"by name and ordinal", "Open", 4, true, 4},
        {"by ordinal", nullptr, 5, false, 5},
        {"by #N", "#21", 0, false, 21},
    };
    for (const Case &c : cases) {
        // Emptied for each case, so that a size of 1 means one call for this lookup and index 0 is
        // that call.
        getProcCalls.clear();
        void *address = slots.GetProcEx(s.dlib(), handle, c.name, c.ordinal, NoRaise);
        ASSERT_EQ(1u, getProcCalls.size()) << c.what;
        const GetProcCall &call = getProcCalls[0];
        EXPECT_EQ(module, call.module) << c.what;
        EXPECT_EQ(kind, call.kind) << c.what;
        EXPECT_EQ(c.hasName, call.hasName) << c.what;
        if (c.hasName) {
            EXPECT_EQ(c.name, call.name) << c.what;
        }
        EXPECT_EQ(c.ordinalSeen, call.ordinal) << c.what;
        EXPECT_EQ(s.dlib(), call.dlib) << c.what;
        EXPECT_EQ(reinterpret_cast<void *>(module + 0x100 + c.ordinalSeen), address) << c.what;
    }
    EXPECT_EQ(nullptr, slots.GetProcByName(s.dlib(), handle, "missing", NoRaise));

    // Freed when the last reference goes, once.
    slots.EnterLib(s.dlib(), handle, 0, 0, 0, 0);
    // The load and the EnterLib above hold two references. This call leaves one, so the free
    // procedure must stay silent until the next FreeLib.
    slots.FreeLib(s.dlib(), handle);
    EXPECT_TRUE(freeCalls.empty());
    slots.FreeLib(s.dlib(), handle);
    ASSERT_EQ(1u, freeCalls.size());
    EXPECT_EQ(module, freeCalls[0].module);
    EXPECT_EQ(kind, freeCalls[0].kind);
    EXPECT_EQ(s.dlib(), freeCalls[0].dlib);
    EXPECT_FALSE(s.Valid(handle));
    EXPECT_EQ(0u, s.fields().table[0].referenceCount);
}

TEST(CustomKinds, WithoutTheirProceduresNothingResolvesAndNothingIsCalledToFree) {
    Instance s;
    ASSERT_NE(nullptr, s.dlib());
    const DlibServiceSlots &slots = s.slots();
    ClearCalls();
    slots.SetGetProcProc(s.dlib(), CustomGetProc);
    slots.SetFreeLibProc(s.dlib(), CustomFree);
    // Setting real procedures first and null afterwards shows that null removes a procedure
    // already in place, not just that a fresh instance has none.
    slots.SetGetProcProc(s.dlib(), nullptr);
    slots.SetFreeLibProc(s.dlib(), nullptr);
    const uint32_t handle = slots.EnterLib(s.dlib(), 0, 0x1234, LIB_KIND_CUSTOM, 0, 0);
    ASSERT_NE(0u, handle);
    EXPECT_EQ(nullptr, slots.GetProcByName(s.dlib(), handle, "Open", NoRaise));
    EXPECT_EQ(nullptr, slots.GetProc(s.dlib(), handle, 2, NoRaise));
    slots.FreeLib(s.dlib(), handle);
    EXPECT_FALSE(s.Valid(handle)) << "the entry is freed all the same";
    EXPECT_TRUE(getProcCalls.empty());
    EXPECT_TRUE(freeCalls.empty());

    // Kinds 2 to 1023 belong to neither the procedures nor the system.
    slots.SetGetProcProc(s.dlib(), CustomGetProc);
    slots.SetFreeLibProc(s.dlib(), CustomFree);
    // LIB_KIND_CUSTOM - 1 is the highest kind below the custom range, so an off-by-one in the
    // range test would call CustomFree here.
    const uint32_t builtIn = slots.EnterLib(s.dlib(), 0, 0x5678, LIB_KIND_CUSTOM - 1, 0, 0);
    slots.FreeLib(s.dlib(), builtIn);
    EXPECT_TRUE(freeCalls.empty());
}

TEST(CustomKinds, ALoaderThatFindsNothingRaisesUnlessNoRaise) {
    DefaultServices d;
    ASSERT_TRUE(d.ok());
    ORVLMSetLoadLibProc(nullptr, RefusingLoader);
    EXPECT_EQ(0u, ORVLMLoadLib(nullptr, kNamed, NoRaise));
    // The fixture exists and would load, so its absence proves that a loader's 0 is final and
    // there is no fall-back.
    EXPECT_FALSE(IsLoaded(kNamed)) << "the built-in loader was not asked";
    // The same refusal without NoRaise has to leave through the handler frame, with exception code
    // 1, instead of returning 0.
    const dlibtest::Outcome outcome =
        RunInFrame([](void *) { return ORVLMLoadLib(nullptr, "anything", 0); }, nullptr);
    EXPECT_TRUE(outcome.landed);
    EXPECT_EQ(1u, outcome.code);
}

// A free procedure that comes back in and tries to take one more
// reference on the handle being freed.
uint32_t ORVAPI ReenteringFree(uint32_t module, uint32_t, void *dlib) {
    // A free procedure is given module and kind but no handle, so the handle travels in the module
    // value.
    const uint32_t handle = static_cast<uint32_t>(module);  // the test enters the handle as module
    // Logs EnterLib's answer: 0 means the handle was refused, while the handle itself would mean
    // that the entry got a new reference in the middle of being freed.
    freeCalls.push_back({dlibtest::DlibSlotsOf(dlib).EnterLib(dlib, handle, 0, 0, 0, 0), 0, dlib});
    return 0;
}

TEST(CustomKinds, AFreeProcedureThatComesBackInFindsTheHandleAlreadyInvalid) {
    Instance s;
    ASSERT_NE(nullptr, s.dlib());
    const DlibServiceSlots &slots = s.slots();
    ClearCalls();
    slots.SetFreeLibProc(s.dlib(), ReenteringFree);
    // The first handle of a fresh instance is 0x00010001: enter it as the
    // module so that the free procedure knows it.
    const uint32_t handle = slots.EnterLib(s.dlib(), 0, 0x00010001, LIB_KIND_CUSTOM, 0, 0);
    // Must hold before the free: with any other handle, ReenteringFree would try a wrong one, be
    // refused for that reason and prove nothing.
    ASSERT_EQ(0x00010001u, handle);
    slots.FreeLib(s.dlib(), handle);
    ASSERT_EQ(1u, freeCalls.size());
    EXPECT_EQ(0u, freeCalls[0].module) << "EnterLib revived the entry being freed";
    EXPECT_FALSE(s.Valid(handle));
    EXPECT_EQ(0u, s.fields().table[0].referenceCount);
}

// A free procedure that also drops whatever handle still names its module,
// as a loader's clean-up that frees everything of one library might.
static uint32_t ORVAPI FreeThatDropsItsHandle(uint32_t module, uint32_t kind, void *dlib) {
    // Logged before the nested FreeLib, so that a second call for the same library would show up
    // in the count.
    freeCalls.push_back({module, kind, dlib});
    const DlibServiceSlots &slots = dlibtest::DlibSlotsOf(dlib);
    // Finds nothing if the entry was invalidated before the procedure was called. Were it still
    // found, the FreeLib below would free the same library again.
    const uint32_t handle = slots.LookupLib(dlib, module, static_cast<int32_t>(kind), nullptr);
    if (handle != 0) slots.FreeLib(dlib, handle);
    return 0;
}

TEST(CustomKinds, TheLastReleaseGivesEachCustomLibraryBackOnceEvenIfItsFreeComesBackIn) {
    Instance s;
    ASSERT_NE(nullptr, s.dlib());
    const DlibServiceSlots &slots = s.slots();
    ClearCalls();
    slots.SetFreeLibProc(s.dlib(), FreeThatDropsItsHandle);
    ASSERT_NE(0u, slots.EnterLib(s.dlib(), 0, kCustomModule + 1, LIB_KIND_CUSTOM + 1, 0, 0));
    ASSERT_NE(0u, slots.EnterLib(s.dlib(), 0, kCustomModule + 2, LIB_KIND_CUSTOM + 2, 0, 0));
    ASSERT_NE(0u, slots.LoadLib(s.dlib(), kNamed, NoRaise));
    // Takes the reference over from the Instance, whose destructor would otherwise release the
    // object a second time. The pointer is kept here for the Release that follows.
    void *dlib = s.TakeReference();
    EXPECT_EQ(0u, slots.Release(dlib));
    ASSERT_EQ(2u, freeCalls.size()) << "each custom library given back exactly once";
    // The libraries come back in the order of their table entries, the first one entered first.
    EXPECT_EQ(kCustomModule + 1, freeCalls[0].module);
    EXPECT_EQ(kCustomModule + 2, freeCalls[1].module);
    EXPECT_FALSE(IsLoaded(kNamed));
}
