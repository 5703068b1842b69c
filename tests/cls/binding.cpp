// Message 2 on the stand-in converter: the binding found under the bare
// name, its load count and its release, the entries resolved once, the
// data file handed beside the library and in the TLB path, the locale
// state's pairs and default strings, and the instance's fields.
#include "cls/cls_test.h"

#include "support/import_patch.h"
#include "support/scratch_dir.h"

#include <cstring>

using clstest::BareNameFinds;
using clstest::CallsOf;
using clstest::HeldStandin;
using clstest::Instance;

namespace {

// Lookups of this library's imported GetProcAddress: the library manager
// resolving entries.
unsigned procLookups = 0;
// Passes the call on after counting, so the patched library still gets real entry addresses.
FARPROC WINAPI CountingGetProcAddress(HMODULE module, LPCSTR name) {
    ++procLookups;
    return GetProcAddress(module, name);
}

// Not reset anywhere: one test patches this import, and it expects the count to stay 0.
unsigned keyboardLayoutCalls = 0;
HKL WINAPI CountingGetKeyboardLayout(DWORD thread) {
    ++keyboardLayoutCalls;
    return GetKeyboardLayout(thread);
}

// Used to compare paths, whose case Windows ignores. The cast to unsigned char matters because
// tolower is undefined for negative values other than EOF.
std::string Lower(std::string text) {
    for (char &c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

TEST(ClsMessages, AnswerTheVersionAndNothingElse) {
    EXPECT_EQ(0u, CLS_MessageProc(MsgQueryVersion, 2, 0));
    EXPECT_EQ(1u, CLS_MessageProc(MsgQueryVersion, 3, 0));
    // The filled reserved word shows that the version answer writes the version field alone.
    VersionRecord record = {0xAAAAAAAA, 0};
    EXPECT_EQ(0u, CLS_MessageProc(MsgGetVersion, reinterpret_cast<uint32_t>(&record), 0));
    EXPECT_EQ(0x30001u, record.version);
    EXPECT_EQ(0xAAAAAAAAu, record.reserved);
    EXPECT_EQ(0xFFFFFFFFu, CLS_MessageProc(7, 0, 0));
    EXPECT_EQ(0u, CLS_MessageProc(MsgCreateInstance, 0, 0)) << "no memory service, no instance";
}

TEST(ClsBinding, MessageTwoBindsTheConverterUnderItsBareNameAndBuildsTheLocaleState) {
    clstest::DefaultMem mem;
    ASSERT_NE(nullptr, mem.get());
    HeldStandin held(clstest::StandinFolder());
    ASSERT_NE(nullptr, held.state());
    BareNameFinds search(clstest::StandinFolder());
    // Patched before the instance is made, because the calls to be counted would happen inside
    // message 2.
    zvstest::ImportPatch layout("USER32.dll", "GetKeyboardLayout",
                                reinterpret_cast<void *>(CountingGetKeyboardLayout));
    ASSERT_TRUE(layout.ok());

    Instance cls;
    ASSERT_NE(nullptr, cls.get());
    EXPECT_EQ(Lower(clstest::StandinFolder() + "\\zvscsn10.dll"),
              Lower(clstest::LoadedConverterPath()));

    // The instance.
    const clstest::InstanceFields &f = cls.fields();
    EXPECT_EQ(mem.get(), f.mem);
    EXPECT_EQ(1u, f.referenceCount) << "count 0 from message 2, 1 from the test";
    EXPECT_EQ(1u, f.charSet);
    EXPECT_EQ(1u, cls.slots().GetCharSet(cls.get()));
    EXPECT_EQ(0u, f.reserved);
    EXPECT_EQ(0u, f.lastStatus);
    // 0x80004002 is E_NOINTERFACE.
    EXPECT_EQ(0x80004002u, cls.slots().QueryInterface(cls.get(), nullptr, nullptr));

    // The state: nine converters, each with the identifier it was made with
    // and the default string of its set; sets 6 to 12 unassigned.
    const clstest::StateFields &s = cls.state();
    EXPECT_EQ(1, s.referenceCount);
    EXPECT_EQ(static_cast<uint32_t>(GetSystemMetrics(SM_DBCSENABLED)), s.dbcsFlag);
    // The comparison covers the low 16 bits, so the upper half of the slot's answer is left open.
    EXPECT_EQ(s.dbcsFlag & 0xFFFF, cls.slots().IsDBCSEnabled(cls.get()) & 0xFFFF);
    EXPECT_EQ(1u, s.convOption);
    EXPECT_EQ(1u, cls.slots().GetConvOption(cls.get()));
    ASSERT_NE(nullptr, s.narrowDefault);
    ASSERT_NE(nullptr, s.wideDefault);
    // Two bytes are compared so that the terminating NUL is checked along with 0x7F.
    EXPECT_EQ(0, std::memcmp(s.narrowDefault, "\x7F", 2));
    EXPECT_EQ(0x007F, s.wideDefault[0]);
    EXPECT_EQ(0x0000, s.wideDefault[1]);
    // With code page 1252 this is 65536 + 1252 = 66788, which cannot be confused with the small
    // fixed identifiers in the table.
    const uint32_t ansi = 0x10000u + GetACP();  // the stand-in's identifier of a code page
    struct Expected { uint32_t set; uint32_t identifier; bool wide; };
    // The rows are in creation order, not set order, because the loop over the recorded creations
    // below matches them by index.
    const Expected made[] = {{0, ansi, false}, {3, 82, false},  {2, 256, false},
                             {1, 160, true},   {4, ansi, true}, {5, 256, true},
                             {15, 160, true},  {14, 256, false}, {13, 256, false}};
    for (const Expected &e : made) {
        const clstest::Pair &pair = s.pairs[e.set];
        EXPECT_EQ(e.identifier, pair.identifier) << "set " << e.set;
        ASSERT_NE(nullptr, pair.handle) << "set " << e.set;
        EXPECT_EQ(e.identifier, pair.handle->identifier) << "set " << e.set;
        // Compares pointers, not contents: the converters must share the state's own two strings.
        // The casts give both branches of the conditional one type.
        EXPECT_EQ(e.wide ? static_cast<const void *>(s.wideDefault)
                         : static_cast<const void *>(s.narrowDefault),
                  pair.handle->defaultString)
            << "set " << e.set;
    }
    // With the nine sets above, this accounts for sets 0 to 15.
    for (uint32_t set = 6; set <= 12; ++set) {
        EXPECT_EQ(0xFFFFu, s.pairs[set].identifier) << "set " << set;
        EXPECT_EQ(nullptr, s.pairs[set].handle) << "set " << set;
    }

    // The calls: the data file beside the library, the ANSI code page's
    // identifier (preset 0xFFFF), then the converters in their order with
    // the system's country and language, set 3 with its fixed ones. On the
    // NT family set 4 takes the ANSI set's, and no keyboard is asked.
    const StandinState *st = held.state();
    const auto files = CallsOf(st, 1710);
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ(Lower(clstest::StandinFolder() + "\\standin.tbl"), Lower(files[0].text));
    EXPECT_EQ(1u, files[0].args[1]);
    EXPECT_EQ(0u, files[0].args[2]) << "the record's second word";
    const auto identifiers = CallsOf(st, 1660);
    ASSERT_EQ(1u, identifiers.size());
    EXPECT_EQ(GetACP(), identifiers[0].country) << "the code page handed over";
    EXPECT_EQ(0xFFFFu, identifiers[0].preset);
    EXPECT_EQ(1u, identifiers[0].args[2]);
    // A clear top bit of GetVersion means the NT family. The expectation of no keyboard call holds
    // on that branch, so the test stops here otherwise.
    ASSERT_EQ(0u, GetVersion() & 0x80000000u) << "Wine reports the NT family";
    EXPECT_EQ(0u, keyboardLayoutCalls);

    char language[32] = {};
    // The expected values come from the machine's own [intl] settings, with "en" and 1 when they
    // are missing, so the test does not depend on one locale.
    GetProfileStringA("intl", "sLanguage", "en", language, sizeof language);
    const uint32_t country = GetProfileIntA("intl", "iCountry", 1);
    const auto creations = CallsOf(st, 2);
    ASSERT_EQ(9u, creations.size());
    for (size_t i = 0; i < 9; ++i) {
        const Expected &e = made[i];
        EXPECT_EQ(e.identifier, creations[i].args[3]) << "creation " << i;
        // The creation call is given the address inside the state, so the new handle lands
        // directly in its pair.
        EXPECT_EQ(reinterpret_cast<uint32_t>(&s.pairs[e.set].handle), creations[i].args[0])
            << "creation " << i << ": the pair's own handle word";
        EXPECT_EQ(e.set == 3 ? 1u : country, creations[i].country) << "creation " << i;
        EXPECT_STREQ(e.set == 3 ? "en" : language, creations[i].text) << "creation " << i;
    }
    EXPECT_EQ(9u, st->liveRecords);
}

TEST(ClsBinding, EachStateAddsToTheLoadCountAndTheLastReleaseUnbinds) {
    clstest::DefaultMem mem;
    ASSERT_NE(nullptr, mem.get());
    // The baseline is taken once the memory service exists and before an instance does, so the
    // comparison after the releases shows whatever was not given back.
    const clstest::MemFigures before = clstest::Figures();
    HeldStandin held(clstest::StandinFolder());
    ASSERT_NE(nullptr, held.state());
    BareNameFinds search(clstest::StandinFolder());
    zvstest::ScratchDir tlb;
    ORVSrvMgrSetTLBPath(tlb.path().c_str());
    // Patched after HeldStandin, whose own lookup of StandinGetState therefore cannot enter the
    // count.
    zvstest::ImportPatch lookups("KERNEL32.dll", "GetProcAddress",
                                 reinterpret_cast<void *>(CountingGetProcAddress));
    ASSERT_TRUE(lookups.ok());

    Instance first;
    ASSERT_NE(nullptr, first.get());
    // Read while the library is bound; the helper answers 0 when the manager has no live entry for
    // it.
    const uint32_t handle = clstest::ConverterHandle();
    ASSERT_NE(0u, handle);
    EXPECT_EQ(1u, clstest::LibraryReferences(handle));
    EXPECT_EQ(56u, procLookups) << "54 required entries and the two optional ones";

    Instance second;
    ASSERT_NE(nullptr, second.get());
    EXPECT_NE(first.fields().state, second.fields().state) << "a state of its own";
    EXPECT_EQ(2u, clstest::LibraryReferences(handle)) << "one library reference per state";
    // The counter is cumulative, so an unchanged 56 means the second state added no lookup.
    EXPECT_EQ(56u, procLookups) << "the entries are resolved once per binding";

    // Beside the library once, in the TLB path for every state.
    const auto files = CallsOf(held.state(), 1710);
    // One call beside the library for the binding, plus one in the TLB path for each of the two
    // states, makes 3.
    ASSERT_EQ(3u, files.size());
    const std::string inTlb = Lower(tlb.path() + "\\standin.tbl");
    EXPECT_EQ(Lower(clstest::StandinFolder() + "\\standin.tbl"), Lower(files[0].text));
    EXPECT_EQ(inTlb, Lower(files[1].text));
    EXPECT_EQ(inTlb, Lower(files[2].text));

    // Release also clears the wrapper's pointer, so the destructor does not give the reference
    // back a second time.
    first.Release();
    EXPECT_EQ(9u, held.state()->liveRecords) << "the second state's converters only";
    EXPECT_EQ(1u, clstest::LibraryReferences(handle));
    second.Release();
    EXPECT_EQ(0u, held.state()->liveRecords);
    // Two states with nine converters each give 18 calls.
    EXPECT_EQ(18u, CallsOf(held.state(), 3).size());
    EXPECT_EQ(nullptr, ORVServiceGetPtr(ORV_ID_DLIB)) << "every \"DLIB\" reference is back";
    EXPECT_TRUE(before == clstest::Figures()) << "every block is back";

    // Unbound, the next state searches and resolves again.
    procLookups = 0;
    // The library itself never left memory, since held keeps it loaded. A fresh 56 therefore shows
    // that the resolved entries belong to the binding and not to the loaded file.
    Instance third;
    ASSERT_NE(nullptr, third.get());
    EXPECT_EQ(56u, procLookups);
    // The path is set outside this test's objects, so no destructor clears it; it is emptied here
    // to keep it from later tests.
    ORVSrvMgrSetTLBPath("");
}

TEST(ClsBinding, ALibraryWithoutTheDataFileEntriesIsBoundWithoutADataFile) {
    clstest::OnStandin on(clstest::FixtureFolder("cls-standin-nodata"));
    ASSERT_TRUE(on.ok());
    // With a TLB path set, both occasions for handing over a data file arise, and the missing
    // entries must stop neither the binding nor the nine creations.
    ORVSrvMgrSetTLBPath("C:\\windows");
    Instance cls;
    EXPECT_NE(nullptr, cls.get());
    EXPECT_EQ(9u, CallsOf(on.standin(), 2).size());
    ORVSrvMgrSetTLBPath("");
}

TEST(ClsBinding, ANonzeroAnswerOfEntry1700HandsNoDataFile) {
    clstest::OnStandin on;
    ASSERT_TRUE(on.ok());
    on.standin()->results[1700] = 3;
    ORVSrvMgrSetTLBPath("C:\\windows");
    Instance cls;
    ASSERT_NE(nullptr, cls.get());
    // Asked twice, so a refusal beside the library does not end the attempt for the TLB path. The
    // zero calls of 1710 show that neither file was handed over.
    EXPECT_EQ(2u, CallsOf(on.standin(), 1700).size()) << "asked beside the library and for the TLB path";
    EXPECT_EQ(0u, CallsOf(on.standin(), 1710).size());
    ORVSrvMgrSetTLBPath("");
}
