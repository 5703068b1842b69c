// The registry values HeapGuard and HeapLeaks under the component root,
// read when an instance is made: they set its defaults before it makes its
// own two heaps. Every instance any program makes meanwhile reads them too,
// so these tests run with no other test beside them.
#include "mm/guard_test.h"
#include "support/registry_guard.h"

using namespace mmtest;

namespace {

// The component root without its last character, the form in which the tests below name the key.
const std::string kRoot = zvstest::kComponentRoot.substr(0, zvstest::kComponentRoot.size() - 1);

// Reads a parameter without changing it. The heap matters only with MMPARAM_HEAP, so reads of a
// default leave it at 0.
uint32_t Read(const Instance &mm, uint32_t parameter, uint32_t flags, HeapHandle heap = 0) {
    return mm.Param(parameter, 0, flags | MMPARAM_READ, heap);
}

}  // namespace

TEST(MemGuardRegistry, HeapGuardSetsTheDefaultBeforeTheInstancesOwnHeaps) {
    struct Case { const char *text; uint32_t mode, every; };
    // Case and surrounding blanks do not matter. The interval may run from 0 to 65535; 65536 makes
    // the whole text invalid, so the mode is off and the interval keeps its usual 1000.
    const Case cases[] = {
        {"off", MM_GUARD_OFF, 1000},       {"after", MM_GUARD_AFTER, 1000},
        {"BEFORE", MM_GUARD_BEFORE, 1000}, {"  After\t", MM_GUARD_AFTER, 1000},
        {"sample 500", MM_GUARD_SAMPLE, 500}, {"SAMPLE   7", MM_GUARD_SAMPLE, 7},
        {"sample", MM_GUARD_SAMPLE, 1000}, {"sample 0", MM_GUARD_SAMPLE, 0},
        {"sample 65535", MM_GUARD_SAMPLE, 65535},
        // Unknown values are off, never a failed start.
        {"sample 65536", MM_GUARD_OFF, 1000}, {"sample five", MM_GUARD_OFF, 1000},
        {"sample 5x", MM_GUARD_OFF, 1000},  {"samples 5", MM_GUARD_OFF, 1000},
        {"aftermath", MM_GUARD_OFF, 1000},  {"on", MM_GUARD_OFF, 1000},
        {"", MM_GUARD_OFF, 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("HeapGuard \"") + c.text + "\"");
        // Must come before the instance, which reads the value while it is made, and being
        // declared first it also outlives it.
        zvstest::RegistryGuard registry;
        ASSERT_TRUE(registry.Set(kRoot, "HeapGuard", c.text));
        Instance mm;
        ASSERT_NE(nullptr, mm.mem());
        EXPECT_EQ(c.mode, Read(mm, MMPARAM_GUARD, MMPARAM_DEFAULT));
        EXPECT_EQ(c.every, Read(mm, MMPARAM_GUARD_SAMPLE, MMPARAM_DEFAULT));
        // Heaps copy the defaults when they are created, so these two show the value only if it
        // was read before they were made.
        for (HeapHandle own : {HEAP_INTERNAL, HEAP_GENERAL}) {
            EXPECT_EQ(c.mode, Read(mm, MMPARAM_GUARD, MMPARAM_HEAP, own));
            EXPECT_EQ(c.every, Read(mm, MMPARAM_GUARD_SAMPLE, MMPARAM_HEAP, own));
        }
        void *p = mm.Alloc(HEAP_GENERAL, 40);
        ASSERT_NE(nullptr, p);
        // An interval of 0 or 1 guards every block, just like a plain mode.
        const bool everyBlock = c.mode == MM_GUARD_AFTER || c.mode == MM_GUARD_BEFORE ||
                                (c.mode == MM_GUARD_SAMPLE && c.every <= 1);
        // With a longer interval such as 500 a single block may or may not be the one chosen, so
        // nothing is expected of it.
        if (everyBlock || c.mode == MM_GUARD_OFF) EXPECT_EQ(everyBlock, IsGuarded(p));
        mm.Free(p);
    }
}

TEST(MemGuardRegistry, HeapLeaksOnSetsTheLeakReportForEveryHeap) {
    struct Case { const char *text; uint32_t leaks; };
    // Only the word "on" turns the report on; "yes" and "1" count as off.
    const Case cases[] = {{"on", 1}, {"ON ", 1}, {"off", 0}, {"yes", 0}, {"1", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("HeapLeaks \"") + c.text + "\"");
        zvstest::RegistryGuard registry;
        ASSERT_TRUE(registry.Set(kRoot, "HeapLeaks", c.text));
        // The report is written when the instance goes away, so the capture surrounds its scope
        // and is read only after it.
        StderrCapture err;
        {
            Instance mm;
            EXPECT_EQ(c.leaks, Read(mm, MMPARAM_LEAKS, MMPARAM_DEFAULT));
            EXPECT_EQ(c.leaks, Read(mm, MMPARAM_LEAKS, MMPARAM_HEAP, HEAP_GENERAL));
            EXPECT_EQ(0u, Read(mm, MMPARAM_GUARD, MMPARAM_DEFAULT)) << "guards stay off";
            // The block is left in use on purpose; it is the one block of 16 bytes that the report
            // has to name.
            mm.Alloc(HEAP_GENERAL, 16);
        }
        const std::string text = err.text();
        const bool reported =
            text.find("zvssn31: 1 block, 16 bytes still in use in heap \"General Heap\"") !=
            std::string::npos;
        // Checked both ways: with the value off, the same leak must stay unreported.
        EXPECT_EQ(c.leaks == 1, reported) << text;
    }
}

TEST(MemGuardRegistry, WithoutTheValuesEverythingIsOff) {
    zvstest::RegistryGuard registry;
    // The key is made but neither value is set in it, so the instance has to fall back on its
    // built-in defaults.
    ASSERT_TRUE(registry.MakeKey(kRoot));
    Instance mm;
    for (uint32_t parameter : {MMPARAM_GUARD, MMPARAM_LEAKS})
        EXPECT_EQ(0u, Read(mm, parameter, MMPARAM_DEFAULT));
    EXPECT_EQ(1000u, Read(mm, MMPARAM_GUARD_SAMPLE, MMPARAM_DEFAULT));
    void *p = mm.Alloc(HEAP_GENERAL, 40);
    // An ordinary block in use, not a guarded one, so guards are off in practice and not only in
    // the parameter.
    EXPECT_EQ(BLK_USED, HeaderOf(p)->type);
    mm.Free(p);
}
