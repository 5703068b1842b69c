// Static libraries: defined under a "%" name with a resolver, found by a
// load without regard to case, resolved through the resolver, replaced and
// removed while handles made with the old resolver keep it.
#include "dlib/dlib_test.h"

using dlibtest::Instance;
using dlibtest::ResolvedAddress;
using dlibtest::ResolverOne;
using dlibtest::resolverCalls;
using dlibtest::ResolverTwo;

TEST(StaticLibraries, ALoadFindsTheDefinitionWhateverTheCaseAndResolvesThroughIt) {
    Instance s;
    ASSERT_NE(nullptr, s.dlib());
    const DlibServiceSlots &slots = s.slots();
    slots.DefineStaticLib(s.dlib(), "%core", ResolverOne);
    // The list is shared by the tests and only grows, so it is emptied before each step whose
    // calls are counted.
    resolverCalls.clear();

    void *entry = nullptr;
    const uint32_t handle = slots.LoadLibEx(s.dlib(), "%CORE", nullptr, &entry, 0, NoRaise);
    ASSERT_EQ(0x00010001u, handle);
    EXPECT_EQ(static_cast<uint32_t>(LIB_KIND_STATIC), s.EntryAt(handle).kind);
    // The entry keeps the resolver's address where a file's entry keeps its module. Lookups
    // through the handle therefore need no definition, which the next test relies on.
    EXPECT_EQ(reinterpret_cast<uint32_t>(&ResolverOne), s.EntryAt(handle).module);
    EXPECT_EQ(ResolvedAddress(1, 1), entry) << "the ordinal-1 entry comes from the resolver";
    ASSERT_EQ(1u, resolverCalls.size());
    EXPECT_FALSE(resolverCalls[0].hasName);
    EXPECT_EQ(1u, resolverCalls[0].ordinal);

    struct Case { const char *what; const char *name; uint16_t ordinal; bool hasName;
                  const char *nameSeen; uint32_t ordinalSeen; };
    // A name is passed on together with any ordinal given beside it. "#12" is turned into ordinal
    // 12 with no name, so the resolver does not have to parse it.
    const Case cases[] = {
        {"by name", "Sum", 0, true, "Sum", 0},
        {"by name with an ordinal given", "Sum", 9, true, "Sum", 9},
        {"by ordinal", nullptr, 4, false, "", 4},
        {"by #N", "#12", 0, false, "", 12},
    };
    for (const Case &c : cases) {
        resolverCalls.clear();
        void *address = slots.GetProcEx(s.dlib(), handle, c.name, c.ordinal, NoRaise);
        ASSERT_EQ(1u, resolverCalls.size()) << c.what;
        EXPECT_EQ(c.hasName, resolverCalls[0].hasName) << c.what;
        EXPECT_EQ(c.nameSeen, resolverCalls[0].name) << c.what;
        EXPECT_EQ(c.ordinalSeen, resolverCalls[0].ordinal) << c.what;
        // The resolver's answer to a name is marked 0xFFFF whatever the ordinal: "Sum" with 9
        // gives (1, 0xFFFF), while "#12" gives (1, 12).
        EXPECT_EQ(ResolvedAddress(1, c.hasName ? 0xFFFF : c.ordinalSeen), address) << c.what;
    }

    // Loaded again under another spelling: the same entry.
    EXPECT_EQ(handle, slots.LoadLib(s.dlib(), "%Core", NoRaise));
    // One reference comes from LoadLibEx above and one from this load; the two failed loads below
    // add none, so two frees end the entry.
    EXPECT_EQ(2u, s.EntryAt(handle).referenceCount);
    // A name that differs in more than case is not the library.
    EXPECT_EQ(0u, slots.LoadLib(s.dlib(), "%core2", NoRaise));
    EXPECT_EQ(0u, slots.LoadLib(s.dlib(), "core", NoRaise)) << "without the %";
    // Nothing is freed for a static library; its entry just goes.
    slots.FreeLib(s.dlib(), handle);
    slots.FreeLib(s.dlib(), handle);
    EXPECT_FALSE(s.Valid(handle));
    // The low word is 1 again because the freed place is reused, while the high word has moved
    // from 1 to 2. That difference keeps the old handle 0x00010001 from reaching the new entry.
    EXPECT_EQ(0x00020001u, slots.LoadLib(s.dlib(), "%core", NoRaise)) << "still defined";
}

TEST(StaticLibraries, ReplacedOrRemovedDefinitionsLeaveLoadedHandlesTheirResolver) {
    Instance s;
    ASSERT_NE(nullptr, s.dlib());
    const DlibServiceSlots &slots = s.slots();
    slots.DefineStaticLib(s.dlib(), "%core", ResolverOne);
    const uint32_t first = slots.LoadLib(s.dlib(), "%core", NoRaise);
    ASSERT_NE(0u, first);
    // Counted after the first load, so the entry table is already included and later differences
    // come from the definition records alone.
    const uint32_t blocksWithTable = s.InternalBlocks();

    slots.DefineStaticLib(s.dlib(), "%CORE", ResolverTwo);  // the same name
    EXPECT_EQ(blocksWithTable, s.InternalBlocks()) << "the record is reused";
    const uint32_t second = slots.LoadLib(s.dlib(), "%core", NoRaise);
    ASSERT_NE(0u, second);
    // The name is the same, but an entry is matched by its resolver too. Sharing the first entry
    // would send the new handle's lookups to the old resolver.
    EXPECT_NE(first, second) << "a new resolver is a new library";
    EXPECT_EQ(ResolvedAddress(1, 3), slots.GetProc(s.dlib(), first, 3, NoRaise));
    EXPECT_EQ(ResolvedAddress(2, 3), slots.GetProc(s.dlib(), second, 3, NoRaise));

    slots.DefineStaticLib(s.dlib(), "%Core", nullptr);
    // One block less than before, although a second library was loaded in between: its entry went
    // into the existing table and took no block.
    EXPECT_EQ(blocksWithTable - 1, s.InternalBlocks()) << "the record is freed";
    EXPECT_EQ(nullptr, s.fields().staticLibs);
    EXPECT_EQ(ResolvedAddress(1, 3), slots.GetProc(s.dlib(), first, 3, NoRaise));
    EXPECT_EQ(ResolvedAddress(2, 3), slots.GetProc(s.dlib(), second, 3, NoRaise));
    EXPECT_EQ(0u, slots.LoadLib(s.dlib(), "%core", NoRaise)) << "no definition and no such file";
    // Removing a name that is not defined changes nothing.
    slots.DefineStaticLib(s.dlib(), "%core", nullptr);
    EXPECT_EQ(blocksWithTable - 1, s.InternalBlocks());
}

TEST(StaticLibraries, RecordsAreBlocksOfTheNameLengthPlus12NewestFirst) {
    Instance s;
    ASSERT_NE(nullptr, s.dlib());
    const DlibServiceSlots &slots = s.slots();
    {
        zvstest::RecordingMem &recorder = s.recording();
        // Drops the calls made while the instance was set up, so that the two definitions are
        // calls 0 and 1.
        recorder.ForgetCalls();
        slots.DefineStaticLib(s.dlib(), "%a", ResolverOne);
        slots.DefineStaticLib(s.dlib(), "%longer name", ResolverTwo);
        const std::vector<zvstest::MemCall> &calls = recorder.calls();
        ASSERT_EQ(2u, calls.size());
        EXPECT_EQ(zvstest::MemOp::BlkAlloc, calls[0].op);
        EXPECT_EQ(HEAP_INTERNAL, calls[0].heap);
        // The 12 is the size of the record below: two pointers of 4 bytes and a one-character
        // name, padded from 9 to 12. That character leaves room for the terminator: "%a" needs 4 +
        // 4 + 2 + 1 = 11 of its 14 bytes.
        EXPECT_EQ(2u + 12, calls[0].size);
        EXPECT_EQ(0u, calls[0].flags) << "no zero fill";
        EXPECT_EQ(12u + 12, calls[1].size);

        // No memory: the definition is not made.
        recorder.refuseAlloc = true;
        slots.DefineStaticLib(s.dlib(), "%refused", ResolverOne);
        recorder.refuseAlloc = false;
    }
    // Repeats the layout of the service's own list records so that the test can walk them. The
    // name runs on past its one declared character to the terminator.
    struct Record {
        StaticLibResolver resolver;
        const Record *next;
        char name[1];
    };
    // A new definition goes in at the head, so the list reads against the order of the calls. The
    // refused one must have left the head alone.
    const Record *newest = static_cast<const Record *>(s.fields().staticLibs);
    ASSERT_NE(nullptr, newest);
    EXPECT_STREQ("%longer name", newest->name);
    EXPECT_EQ(&ResolverTwo, newest->resolver);
    ASSERT_NE(nullptr, newest->next);
    EXPECT_STREQ("%a", newest->next->name);
    EXPECT_EQ(nullptr, newest->next->next);
    EXPECT_EQ(0u, slots.LoadLib(s.dlib(), "%refused", NoRaise));

    // Removing from the middle of the list keeps the rest.
    slots.DefineStaticLib(s.dlib(), "%c", ResolverOne);
    // The list is now "%c", "%longer name", "%a", so this removal has to link "%c" to "%a". The
    // load of "%a" below fails if that link is lost. The name is given in capitals because removal
    // ignores case as well.
    slots.DefineStaticLib(s.dlib(), "%LONGER NAME", nullptr);
    EXPECT_NE(0u, slots.LoadLib(s.dlib(), "%c", NoRaise));
    EXPECT_NE(0u, slots.LoadLib(s.dlib(), "%a", NoRaise));
    EXPECT_EQ(0u, slots.LoadLib(s.dlib(), "%longer name", NoRaise));
}
