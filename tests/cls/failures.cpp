// Message 2 when creation fails: no instance, and everything it took given
// back: "DLIB" references, the library, converters, blocks.
#include "cls/cls_test.h"
#include "support/import_patch.h"

using clstest::BareNameFinds;
using clstest::CallsOf;
using clstest::HeldStandin;

namespace {

// Nothing of the attempt remains: no "DLIB" (the test takes none), no
// converter library loaded by it, the default memory's figures as before.
void ExpectNothingKept(const clstest::MemFigures &before, const char *what) {
    EXPECT_EQ(nullptr, ORVServiceGetPtr(ORV_ID_DLIB)) << what;
    EXPECT_TRUE(before == clstest::Figures()) << what;
}

}  // namespace

TEST(ClsCreationFails, WhenTheLibraryIsFoundNowhere) {
    clstest::DefaultMem mem;
    ASSERT_NE(nullptr, mem.get());
    const clstest::MemFigures before = clstest::Figures();
    EXPECT_EQ(nullptr, clstest::MakeInstance());
    EXPECT_EQ(nullptr, GetModuleHandleA(CLS_CONVERTER_FILE));
    ExpectNothingKept(before, "no library");
    EXPECT_EQ(nullptr, ORVServiceInit(ORV_ID_CLS)) << "the service cannot be initialised either";
    ExpectNothingKept(before, "ORVServiceInit");
}

TEST(ClsCreationFails, WhenARequiredEntryIsMissingEvenOneNeverCalled) {
    clstest::DefaultMem mem;
    ASSERT_NE(nullptr, mem.get());
    const clstest::MemFigures before = clstest::Figures();
    BareNameFinds search(clstest::FixtureFolder("cls-standin-no1650"));
    EXPECT_EQ(nullptr, clstest::MakeInstance());
    EXPECT_EQ(nullptr, GetModuleHandleA(CLS_CONVERTER_FILE)) << "the library just loaded is freed";
    ExpectNothingKept(before, "no entry 1650");
}

TEST(ClsCreationFails, WhenAConverterCannotBeMadeThoseMadeAreDestroyed) {
    struct Case { uint32_t failing; uint32_t made; };
    const Case cases[] = {{1, 0}, {4, 3}, {9, 8}};  // set 0 first, set 13 last
    clstest::OnStandin on;
    ASSERT_TRUE(on.ok());
    const clstest::MemFigures before = clstest::Figures();
    for (const Case &c : cases) {
        StandinState *s = on.standin();
        s->callCount = 0;
        s->createCalls = 0;
        s->failCreateAt = c.failing;
        EXPECT_EQ(nullptr, clstest::MakeInstance()) << "failing " << c.failing;
        const auto created = CallsOf(s, 2);
        const auto destroyed = CallsOf(s, 3);
        EXPECT_EQ(c.failing, created.size());
        ASSERT_EQ(c.made, destroyed.size()) << "failing " << c.failing;
        EXPECT_EQ(0u, s->liveRecords) << "failing " << c.failing;
        ExpectNothingKept(before, "a converter refused");
    }
    // With nothing refused the same library binds again.
    on.standin()->failCreateAt = 0;
    void *cls = clstest::MakeInstance();
    ASSERT_NE(nullptr, cls);
    clstest::Slots(cls).AddRef(cls);
    clstest::Slots(cls).Release(cls);
    ExpectNothingKept(before, "after the release");
}

namespace {

// Refuses the n-th allocation of the memory service it is installed on.
uint32_t allocations = 0;
uint32_t refuseAt = 0;
uint32_t ORVAPI RefuseNth(uint32_t operation, uint32_t, uint32_t, uint32_t) {
    if (operation != WOOF_ALLOC && operation != WOOF_GROW) return 1;
    return ++allocations == refuseAt ? 0 : 1;
}

}  // namespace

// Every block creation needs (the "DLIB" object and table, the locale
// state, the two default strings, the instance) refused in turn.
TEST(ClsCreationFails, WhenTheMemoryServiceRefusesAnyBlock) {
    clstest::OnStandin on;
    ASSERT_TRUE(on.ok());
    const clstest::MemFigures before = clstest::Figures();
    void *cls = nullptr;
    uint32_t refused = 0;
    for (refuseAt = 1; refuseAt < 50 && cls == nullptr; ++refuseAt) {
        allocations = 0;
        ORVMMSetWoofProc(nullptr, RefuseNth, 0, 0);
        cls = clstest::MakeInstance();
        ORVMMSetWoofProc(nullptr, nullptr, 0, 0);
        if (cls != nullptr) break;
        ++refused;
        EXPECT_EQ(0u, on.standin()->liveRecords) << "allocation " << refuseAt;
        ExpectNothingKept(before, "an allocation refused");
    }
    ASSERT_NE(nullptr, cls) << "made once nothing is refused";
    EXPECT_GE(refused, 4u) << "the state, both default strings and the instance were each refused";
    clstest::Slots(cls).AddRef(cls);
    clstest::Slots(cls).Release(cls);
    ExpectNothingKept(before, "after the release");
}

namespace {

// The library manager's loader, replaced: the built-in one, or, once told
// to, the same file name from another folder, which makes another module.
bool loadElsewhere = false;
uint32_t ORVAPI RedirectingLoader(const char *name, void *loaderData, void **entry, void *dlib,
                                  uint16_t flags) {
    const std::string other = clstest::FixtureFolder("cls-standin-nodata") + "\\zvscsn10.dll";
    const DlibServiceSlots &slots = **static_cast<const DlibServiceSlots *const *>(dlib);
    return slots.LoadLibEx(dlib, loadElsewhere ? other.c_str() : name, loaderData, entry, 1, flags);
}

uint32_t ReferencesOf(void *service) { return static_cast<const uint32_t *>(service)[2]; }

}  // namespace

TEST(ClsCreationFails, WhenAnotherLibraryThanTheBoundOneIsFound) {
    clstest::OnStandin on;
    ASSERT_TRUE(on.ok());
    void *dlib = ORVServiceInit(ORV_ID_DLIB);
    ASSERT_NE(nullptr, dlib);
    ORVLMSetLoadLibProc(dlib, RedirectingLoader);
    loadElsewhere = false;
    clstest::Instance bound;
    ASSERT_NE(nullptr, bound.get());
    const uint32_t handle = clstest::ConverterHandle();
    ASSERT_NE(0u, handle);
    EXPECT_EQ(2u, ReferencesOf(dlib)) << "the test's and the binding's";
    const clstest::MemFigures before = clstest::Figures();

    loadElsewhere = true;
    EXPECT_EQ(nullptr, clstest::MakeInstance());
    loadElsewhere = false;
    EXPECT_EQ(1u, clstest::LibraryReferences(handle)) << "the bound library as it was";
    EXPECT_EQ(2u, ReferencesOf(dlib)) << "the attempt's \"DLIB\" reference is back";
    HMODULE boundModule = GetModuleHandleA(CLS_CONVERTER_FILE);
    EXPECT_EQ(0u, CallsOf(on.standin(), 3).size()) << "no converter made or destroyed";
    EXPECT_TRUE(before == clstest::Figures());
    // The other module is gone again: no module of that file stays loaded.
    const std::string other = clstest::FixtureFolder("cls-standin-nodata") + "\\zvscsn10.dll";
    HMODULE probe = nullptr;
    EXPECT_FALSE(GetModuleHandleExA(0, other.c_str(), &probe) && probe != boundModule)
        << "the library just loaded is freed";
    if (probe != nullptr && probe != boundModule) FreeLibrary(probe);

    bound.Release();
    ORVLMSetLoadLibProc(dlib, nullptr);
    ORVServiceTerm(ORV_ID_DLIB);
}

namespace {

std::string debuggerText;

void WINAPI RecordDebugString(LPCSTR text) { debuggerText += text; }

}  // namespace

// The service manager cannot start the character services without the
// converter library: it answers null, leaves the Win32 error of what failed
// in the thread's last error and says so in one line on the debugger output.
TEST(ClsCreationFails, TheServiceManagerSaysWhyItDidNotStart) {
    debuggerText.clear();
    zvstest::ImportPatch debugger("kernel32.dll", "OutputDebugStringA",
                                  reinterpret_cast<void *>(&RecordDebugString));
    ASSERT_TRUE(debugger.ok());
    SetLastError(0);
    EXPECT_EQ(nullptr, ORVSrvMgrInit());
    EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());
    EXPECT_EQ("zvssn31: ORVSrvMgrInit failed: service \"CLS \" did not start: "
              "zvscsn10.dll could not be loaded (error 126)\n",
              debuggerText);
    EXPECT_EQ(nullptr, ORVServiceGetPtr(ORV_ID_MEM)) << "the start undid itself";

    // A converter without a required entry: the library was found, and the
    // line says what it lacks.
    debuggerText.clear();
    {
        BareNameFinds search(clstest::FixtureFolder("cls-standin-no1650"));
        EXPECT_EQ(nullptr, ORVSrvMgrInit());
        EXPECT_EQ(static_cast<DWORD>(ERROR_PROC_NOT_FOUND), GetLastError());
    }
    EXPECT_EQ("zvssn31: ORVSrvMgrInit failed: service \"CLS \" did not start: "
              "zvscsn10.dll lacks an entry this library needs (error 127)\n",
              debuggerText);
}
