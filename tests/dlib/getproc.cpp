// Procedures of system libraries: by name, by ordinal and by a name "#N";
// the three slots and the exported functions that reach them.
#include "dlib/dlib_test.h"

using dlibtest::Instance;
using dlibtest::kNamed;
using dlibtest::kOrdinals;

TEST(GetProc, ResolvesByNameByOrdinalAndByNumberSign) {
    Instance s;
    ASSERT_NE(nullptr, s.dlib());
    const DlibServiceSlots &slots = s.slots();
    const uint32_t named = slots.LoadLib(s.dlib(), kNamed, NoRaise);
    const uint32_t ordinals = slots.LoadLib(s.dlib(), kOrdinals, NoRaise);
    ASSERT_NE(0u, named);
    ASSERT_NE(0u, ordinals);
    struct Case {
        const char *what;
        uint32_t handle;
        const char *name;
        uint16_t ordinal;
        int answer;  // what the procedure answers; 0 when there is none
    };
    const Case cases[] = {
        {"a name", named, "Beta", 0, 6},
        {"an ordinal", named, nullptr, 6, 6},
        {"#6", named, "#6", 0, 6},
        {"#6 with another ordinal given", named, "#6", 7, 6},
        {"#0007 with leading zeros", named, "#0007", 0, 7},
        {"#65535, the highest ordinal, not exported", named, "#65535", 0, 0},
        {"a name with another ordinal given", named, "Gamma", 5, 7},
        {"a name that is not exported", named, "Delta", 0, 0},
        {"an ordinal that is not exported", named, nullptr, 4, 0},
        {"names are case-sensitive", named, "beta", 0, 0},
        {"# alone", named, "#", 0, 0},
        {"# and no digits", named, "#x", 0, 0},
        {"ordinal 0 and no name", named, nullptr, 0, 0},
        {"an ordinal-only export", ordinals, nullptr, 2, 102},
        {"#3 of an ordinal-only library", ordinals, "#3", 0, 103},
        {"ordinal 1", ordinals, nullptr, 1, 101},
        {"the name of an export without one", ordinals, "OrdinalTwo", 0, 0},
    };
    for (const Case &c : cases) {
        void *address = slots.GetProcEx(s.dlib(), c.handle, c.name, c.ordinal, NoRaise);
        if (c.answer == 0) {
            EXPECT_EQ(nullptr, address) << c.what;
        } else {
            ASSERT_NE(nullptr, address) << c.what;
            EXPECT_EQ(c.answer, dlibtest::Call(address)) << c.what;
        }
        // The exported function answers alike.
        EXPECT_EQ(address, ORVLMGetProcEx(s.dlib(), c.handle, c.name, c.ordinal, NoRaise)) << c.what;
    }
}

// "#N" stands for an ordinal only when N is written in digits alone and is
// 1 to 65535; any other number names no procedure, whatever the library's
// kind: a number past 65535 cut to its low 16 bits would find some other
// export (65541 is 0x10005, and dlib_named exports ordinal 5).
TEST(GetProc, ANumberSignNameThatIsNoOrdinalFindsNothing) {
    Instance s;
    ASSERT_NE(nullptr, s.dlib());
    const DlibServiceSlots &slots = s.slots();
    const uint32_t named = slots.LoadLib(s.dlib(), kNamed, NoRaise);
    ASSERT_NE(0u, named);
    slots.DefineStaticLib(s.dlib(), "%numbers", dlibtest::ResolverOne);
    const uint32_t statics = slots.LoadLib(s.dlib(), "%numbers", NoRaise);
    ASSERT_NE(0u, statics);
    ASSERT_NE(nullptr, slots.GetProcByName(s.dlib(), named, "#5", NoRaise)) << "ordinal 5 exists";
    const char *const names[] = {"#65541", "#131077", "#65536", "#4294967301", "#0", "#00",
                                 "#5x",    "#+5",     "# 5",    "#-5",         "#5 ", "#"};
    for (const char *name : names) {
        EXPECT_EQ(nullptr, slots.GetProcByName(s.dlib(), named, name, NoRaise)) << name;
        EXPECT_EQ(nullptr, slots.GetProcEx(s.dlib(), named, name, 5, NoRaise))
            << name << " with ordinal 5 given";
        dlibtest::resolverCalls.clear();
        EXPECT_EQ(nullptr, slots.GetProcByName(s.dlib(), statics, name, NoRaise)) << name;
        EXPECT_TRUE(dlibtest::resolverCalls.empty()) << name << ": no resolver is asked";
    }
}

TEST(GetProc, GetProcAndGetProcByNameAreGetProcExWithoutTheOther) {
    Instance s;
    ASSERT_NE(nullptr, s.dlib());
    const DlibServiceSlots &slots = s.slots();
    const uint32_t named = slots.LoadLib(s.dlib(), kNamed, NoRaise);
    ASSERT_NE(0u, named);
    void *beta = slots.GetProcEx(s.dlib(), named, "Beta", 0, NoRaise);
    ASSERT_NE(nullptr, beta);
    EXPECT_EQ(beta, slots.GetProc(s.dlib(), named, 6, NoRaise));
    EXPECT_EQ(beta, slots.GetProcByName(s.dlib(), named, "Beta", NoRaise));
    EXPECT_EQ(beta, slots.GetProcByName(s.dlib(), named, "#6", NoRaise));
    EXPECT_EQ(beta, ORVLMGetProc(s.dlib(), named, 6, NoRaise));
    EXPECT_EQ(beta, ORVLMGetProcByName(s.dlib(), named, "Beta", NoRaise));
    EXPECT_EQ(nullptr, slots.GetProcByName(s.dlib(), named, nullptr, NoRaise))
        << "no name is ordinal 0";
    EXPECT_EQ(reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA(kNamed), "Beta")), beta);
}

TEST(GetProc, AnEntryWithoutAModuleResolvesNothing) {
    Instance s;
    ASSERT_NE(nullptr, s.dlib());
    const DlibServiceSlots &slots = s.slots();
    // Entered by hand with no module: the system would take module 0 for
    // the program itself, and a resolver 0 cannot be called.
    for (const uint32_t kind : {0u, 1u, 2u}) {
        const uint32_t handle = slots.EnterLib(s.dlib(), 0, 0, kind, 1, 0);
        ASSERT_NE(0u, handle) << "kind " << kind;
        EXPECT_EQ(nullptr, slots.GetProcByName(s.dlib(), handle, "main", NoRaise)) << "kind " << kind;
        EXPECT_EQ(nullptr, slots.GetProc(s.dlib(), handle, 1, NoRaise)) << "kind " << kind;
    }
}
