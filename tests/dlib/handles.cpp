// Library handles: a generation number over the table index + 1, one entry
// and one system reference per library however often it is loaded, reuse
// of freed entries under new handles, and handles that are refused.
#include "dlib/dlib_test.h"

using dlibtest::Instance;
using dlibtest::IsLoaded;
using dlibtest::kNamed;
using dlibtest::kOrdinals;

TEST(LibraryHandles, TheSameFileTwiceIsOneEntryWithOneSystemReference) {
    // second is a std::string because the full path is put together at run time.
    struct Case { const char *name; std::string second; };
    const Case cases[] = {
        {"the same name", kNamed},
        {"its full path", dlibtest::ProgramFolder() + kNamed},
        {"another spelling", "DLIB_NAMED.DLL"},
    };
    for (const Case &c : cases) {
        // A fresh instance for each spelling restarts the generation and the table, which is why
        // the first handle can be compared with a constant.
        Instance s;
        ASSERT_NE(nullptr, s.dlib()) << c.name;
        const uint32_t first = s.slots().LoadLib(s.dlib(), kNamed, NoRaise);
        EXPECT_EQ(0x00010001u, first) << c.name << ": the first handle of a fresh instance";
        EXPECT_EQ(first, s.slots().LoadLib(s.dlib(), c.second.c_str(), NoRaise)) << c.name;
        EXPECT_EQ(8u, s.fields().capacity) << c.name << ": one table of 8, one entry used";
        EXPECT_EQ(2u, s.EntryAt(first).referenceCount) << c.name;
        // Entry 1 is still free, so the second load was recognised as the same library and took no
        // place of its own.
        EXPECT_EQ(0u, s.fields().table[1].referenceCount) << c.name;
        EXPECT_EQ(reinterpret_cast<uint32_t>(GetModuleHandleA(kNamed)), s.EntryAt(first).module)
            << c.name;
        EXPECT_EQ(static_cast<uint32_t>(LIB_KIND_SYSTEM), s.EntryAt(first).kind) << c.name;

        s.slots().FreeLib(s.dlib(), first);
        EXPECT_TRUE(IsLoaded(kNamed)) << c.name << ": one reference left";
        EXPECT_TRUE(s.Valid(first)) << c.name;
        s.slots().FreeLib(s.dlib(), first);
        // Had the second load kept its system reference, the module would
        // stay loaded now.
        EXPECT_FALSE(IsLoaded(kNamed)) << c.name << ": the second system reference was kept";
        EXPECT_FALSE(s.Valid(first)) << c.name;
    }
}

TEST(LibraryHandles, AFreedEntryIsReusedUnderTheNextGeneration) {
    Instance s;
    ASSERT_NE(nullptr, s.dlib());
    const DlibServiceSlots &slots = s.slots();
    const uint32_t first = slots.LoadLib(s.dlib(), kNamed, NoRaise);
    ASSERT_EQ(0x00010001u, first);
    slots.FreeLib(s.dlib(), first);
    const uint32_t second = slots.LoadLib(s.dlib(), kOrdinals, NoRaise);
    // The upper half is the generation and the lower half the index + 1, so entry 0 was used again
    // with generation 2.
    EXPECT_EQ(0x00020001u, second) << "the same entry, the next generation";
    const uint32_t third = slots.LoadLib(s.dlib(), kNamed, NoRaise);
    // The generation is counted for the whole instance, not per entry: index 1 is used for the
    // first time and still gets generation 3.
    EXPECT_EQ(0x00030002u, third);

    // The stale handle names entry 0, which now holds another library: it
    // is refused everywhere and changes nothing.
    EXPECT_FALSE(s.Valid(first));
    // The library now in entry 0 does export ordinal 2, so a check of the index alone would find a
    // procedure here.
    EXPECT_EQ(nullptr, slots.GetProc(s.dlib(), first, 2, NoRaise));
    EXPECT_EQ(nullptr, slots.GetProcByName(s.dlib(), first, "Alpha", NoRaise));
    EXPECT_EQ(0u, slots.EnterLib(s.dlib(), first, 0, 0, 1, 0));
    slots.FreeLib(s.dlib(), first);
    // Still 1: neither the EnterLib nor the FreeLib on the stale handle touched the count of the
    // library that took its place.
    EXPECT_EQ(1u, s.EntryAt(second).referenceCount);
    EXPECT_TRUE(IsLoaded(kOrdinals));
    EXPECT_EQ(102, dlibtest::Call(slots.GetProc(s.dlib(), second, 2, NoRaise)));
    slots.FreeLib(s.dlib(), second);
    slots.FreeLib(s.dlib(), third);
}

TEST(LibraryHandles, ANewEntryTakesTheLowestFreeIndex) {
    Instance s;
    ASSERT_NE(nullptr, s.dlib());
    uint32_t handles[5];
    for (uint32_t &h : handles) h = s.EnterPlain();
    EXPECT_EQ(0x00050005u, handles[4]);
    // Index 3 is freed before index 1, so a table that reused entries in the order of their
    // freeing would hand out 3 first and fail below.
    s.slots().FreeLib(s.dlib(), handles[3]);
    s.slots().FreeLib(s.dlib(), handles[1]);
    EXPECT_EQ(0x00060002u, s.EnterPlain()) << "index 1 before index 3";
    EXPECT_EQ(0x00070004u, s.EnterPlain());
    EXPECT_EQ(0x00080006u, s.EnterPlain()) << "then past the used ones";
    for (const uint32_t h : {handles[0], handles[2], handles[4]})
        EXPECT_TRUE(s.Valid(h)) << std::hex << h << " is still in use";
}

TEST(LibraryHandles, TheGenerationWrapsAt65536) {
    Instance s;
    ASSERT_NE(nullptr, s.dlib());
    // Each round enters and frees one entry, so index 0 is used over and over while the generation
    // climbs by one, up to 0xFFFF after 65535 rounds.
    for (uint32_t i = 1; i < 0x10000; ++i) s.slots().FreeLib(s.dlib(), s.EnterPlain());
    EXPECT_EQ(0xFFFFu, s.fields().generation);
    const uint32_t wrapped = s.EnterPlain();
    // Generation 0 is an ordinary one. The handle is still not 0, because its lower half holds the
    // index + 1, and so it cannot be mistaken for a failure.
    EXPECT_EQ(0x00000001u, wrapped) << "generation 0, index 0";
    EXPECT_TRUE(s.Valid(wrapped));
    EXPECT_EQ(0x00010002u, s.EnterPlain());
}

TEST(LibraryHandles, MadeUpHandlesAreIgnoredByFreeLibAndRefusedByTheOthers) {
    Instance s;
    ASSERT_NE(nullptr, s.dlib());
    const DlibServiceSlots &slots = s.slots();
    // Before any table exists.
    slots.FreeLib(s.dlib(), 0x00010001);
    // Ignoring a handle must not create the table as a side effect.
    EXPECT_EQ(nullptr, s.fields().table);
    EXPECT_EQ(0u, slots.EnterLib(s.dlib(), 0x00010001, 0, 0, 1, 0));

    const uint32_t live = slots.LoadLib(s.dlib(), kNamed, NoRaise);
    ASSERT_EQ(0x00010001u, live);
    struct Case { uint32_t handle; const char *name; };
    // The handles with high bits in the lower half, such as 0x00011001, would pass for the live
    // one if those bits were masked off instead of checked. With a capacity of 8, 0x00010008 is
    // still inside the table and 0x00010009 is outside it.
    const Case cases[] = {
        {0, "0"},
        {0x00010000, "index part 0"},
        {0x00000001, "the right index under generation 0"},
        {0x00020001, "the right index under a later generation"},
        {0xFFFF0001, "the right index under generation 0xFFFF"},
        {0x00011001, "bit 0x1000 set"},
        {0x00014001, "bit 0x4000 set"},
        {0x00017001, "bits 0x7000 set"},
        {0x00018001, "bit 0x8000 set"},
        {0x00010002, "a free entry"},
        {0x00010008, "the last entry of the table"},
        {0x00010009, "one past the table"},
        {0x0001FFFF, "index part 0xFFFF"},
        {0xFFFFFFFF, "all bits"},
    };
    for (const Case &c : cases) {
        slots.FreeLib(s.dlib(), c.handle);
        // Checked after each handle, so that a FreeLib which wrongly reached the live entry is
        // reported under the name of the case that did it.
        EXPECT_EQ(1u, s.EntryAt(live).referenceCount) << c.name;
        EXPECT_TRUE(IsLoaded(kNamed)) << c.name;
        if (c.handle != 0) {  // EnterLib takes 0 for "a new entry"
            EXPECT_EQ(0u, slots.EnterLib(s.dlib(), c.handle, 0, 0, 1, 0)) << c.name;
        }
        // Alpha is exported by the live library, so a null answer can only come from the handle
        // being refused.
        EXPECT_EQ(nullptr, slots.GetProcEx(s.dlib(), c.handle, "Alpha", 0, NoRaise)) << c.name;
    }
    EXPECT_EQ(5, dlibtest::Call(slots.GetProcByName(s.dlib(), live, "Alpha", NoRaise)));
    slots.FreeLib(s.dlib(), live);
    // One FreeLib is enough to unload the library, so none of the refused calls left an extra
    // reference behind.
    EXPECT_FALSE(IsLoaded(kNamed));
}
