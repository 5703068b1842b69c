// The registry value HeapProfile under the component root, read when an
// instance is made, before its own two heaps: "fast" makes the fast profile
// the default, so the general heap a host already uses follows it. Every
// instance any program makes meanwhile reads it too, so these tests run
// with no other test beside them.
#include "mm/mm_test.h"
#include "support/registry_guard.h"

using namespace mmtest;

namespace {

const std::string kRoot = zvstest::kComponentRoot.substr(0, zvstest::kComponentRoot.size() - 1);

uint32_t Profile(const Instance &mm, uint32_t flags, HeapHandle heap = 0) {
    return mm.Param(MMPARAM_PROFILE, 0, flags | MMPARAM_READ, heap);
}

}  // namespace

TEST(MemProfileRegistry, HeapProfileSetsTheDefaultBeforeTheInstancesOwnHeaps) {
    struct Case { const char *text; uint32_t profile; };
    const Case cases[] = {
        {"fast", MM_PROFILE_FAST},  {"FAST", MM_PROFILE_FAST},   {" Fast\t", MM_PROFILE_FAST},
        {"classic", MM_PROFILE_CLASSIC}, {"Classic", MM_PROFILE_CLASSIC},
        // Unknown text is classic, never a failed start.
        {"faster", MM_PROFILE_CLASSIC}, {"f", MM_PROFILE_CLASSIC}, {"1", MM_PROFILE_CLASSIC},
        {"", MM_PROFILE_CLASSIC},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("HeapProfile \"") + c.text + "\"");
        zvstest::RegistryGuard registry;
        ASSERT_TRUE(registry.Set(kRoot, "HeapProfile", c.text));
        Instance mm;
        ASSERT_NE(nullptr, mm.mem());
        EXPECT_EQ(c.profile, Profile(mm, MMPARAM_DEFAULT));
        for (HeapHandle own : {HEAP_INTERNAL, HEAP_GENERAL})
            EXPECT_EQ(c.profile, Profile(mm, MMPARAM_HEAP, own));
        void *p = mm.Alloc(HEAP_GENERAL, 40);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(c.profile == MM_PROFILE_FAST ? SEG_FAST : 0u, SegmentOf(p)->flags & SEG_FAST);
        EXPECT_EQ(mm.GeneralHeap(), mm.FromBlk(p));
        HeapEnumRec record = {};
        ASSERT_TRUE(mm.slots().HeapEnum(mm.mem(), 0, &record) & 0xFFFF);
        EXPECT_STREQ("MM Internal Heap", record.name) << "the internal heap's name in itself";
        mm.Free(p);
        const HeapHandle later = mm.Create("later");
        EXPECT_EQ(c.profile, Profile(mm, MMPARAM_HEAP, later));
    }
}

TEST(MemProfileRegistry, ValuesThatCannotBeReadAreClassic) {
    struct Case { const char *name; DWORD type; std::string data; };
    const Case cases[] = {
        {"a number", REG_DWORD, std::string("\x01\x00\x00\x00", 4)},
        {"text too long to be a profile", REG_SZ, std::string(300, 'f') + '\0'},
    };
    for (const Case &c : cases) {
        zvstest::RegistryGuard registry;
        ASSERT_TRUE(registry.SetRaw(kRoot, "HeapProfile", c.type, c.data.data(),
                                    static_cast<DWORD>(c.data.size())))
            << c.name;
        Instance mm;
        ASSERT_NE(nullptr, mm.mem()) << c.name;
        EXPECT_EQ(MM_PROFILE_CLASSIC, Profile(mm, MMPARAM_DEFAULT)) << c.name;
        EXPECT_EQ(MM_PROFILE_CLASSIC, Profile(mm, MMPARAM_HEAP, HEAP_GENERAL)) << c.name;
    }
}
