// ORVServiceCreateInstance / ORVServiceCreateByName: a new object with
// count 0, made through the service's message procedure and entered
// nowhere; every service but the memory service takes its object from the
// memory service it is given.
#include <gtest/gtest.h>

#include "framework/fake_service.h"
#include "support/recording_mem.h"

using namespace fwtest;

namespace {

const ServiceSlots *SlotsOf(void *object) {
    return static_cast<const ServiceSlots *>(static_cast<ServiceObject *>(object)->slots);
}

}  // namespace

TEST(ServiceCreateInstance, MakesAMemoryServiceWithCountZeroAndEntersNothing) {
    uint32_t library = 0xDEADu;
    void *mem = ORVServiceCreateInstance(ORV_ID_MEM, nullptr, &library);
    ASSERT_NE(nullptr, mem);
    EXPECT_EQ(0u, library) << "a built-in service comes from no module";
    EXPECT_EQ(nullptr, ORVServiceGetContext()) << "nothing entered, no context made";

    void *other = ORVServiceCreateInstance(ORV_ID_MEM, nullptr, nullptr);
    ASSERT_NE(nullptr, other) << "the library handle may be left out";
    EXPECT_NE(mem, other) << "every call makes a new instance";

    EXPECT_EQ(1u, SlotsOf(mem)->AddRef(mem)) << "a new object has count 0";
    void *block = ORVMMBlkAlloc(mem, HEAP_GENERAL, 32, 0);
    EXPECT_NE(nullptr, block);
    ORVMMBlkFree(mem, block);
    EXPECT_EQ(0u, SlotsOf(mem)->Release(mem));
    EXPECT_EQ(1u, SlotsOf(other)->AddRef(other));
    EXPECT_EQ(0u, SlotsOf(other)->Release(other));
}

TEST(ServiceCreateInstance, LeavesTheEnteredMemoryServiceAlone) {
    void *entered = ORVServiceInit(ORV_ID_MEM);
    ASSERT_NE(nullptr, entered);
    void *made = ORVServiceCreateInstance(ORV_ID_MEM, entered, nullptr);
    ASSERT_NE(nullptr, made);
    EXPECT_NE(entered, made);
    EXPECT_EQ(1u, EnteredCount());
    EXPECT_EQ(entered, ORVServiceGetContext()->mem);
    EXPECT_EQ(2u, ORVServiceAddRef(ORV_ID_MEM)) << "the entered one kept its count";
    EXPECT_EQ(1u, SlotsOf(made)->AddRef(made));
    EXPECT_EQ(0u, SlotsOf(made)->Release(made));
}

TEST(ServiceCreateInstance, GivesNothingForAServiceNoOneSupplies) {
    uint32_t library = 0xDEADu;
    EXPECT_EQ(nullptr, ORVServiceCreateInstance(kNoSuchService, nullptr, &library));
    EXPECT_EQ(0u, library);
    EXPECT_EQ(nullptr, ORVServiceCreateInstance(ORV_ID_SRV, nullptr, nullptr))
        << "the manager has no message procedure";
    library = 0xDEADu;
    EXPECT_EQ(nullptr, ORVServiceCreateByName("QZX9", "C:\\nowhere\\qzx9.dll", nullptr, &library));
    EXPECT_EQ(0u, library);
    EXPECT_EQ(nullptr, ORVServiceCreateByName("QZX9", nullptr, nullptr, nullptr));
    EXPECT_EQ(nullptr, ORVServiceGetContext());
}

// Every standard service other than MEM allocates its object through the
// memory service it is given: one zero-filled block of the internal heap,
// the object 4 bytes in, the memory service kept with one reference, and
// all of it given back by the object's last Release; with the allocation
// refused, no object and no reference. Services this build
// does not contain yet give null; the test is skipped while none exists.
TEST(ServiceCreateInstance, AllocatesOtherServicesThroughTheGivenMemoryService) {
    struct Case { uint32_t identifier; const char *name; };
    const Case cases[] = {
        {ORV_ID_SAM, "SAM "}, {ORV_ID_FILE, "FILE"}, {ORV_ID_DLIB, "DLIB"},
        {ORV_ID_CLS, "CLS "}, {ORV_ID_PLAT, "PLAT"}, {ORV_ID_ESTR, "ESTR"},
        {ORV_ID_IPC, "IPC "},
    };
    unsigned built = 0;
    for (const Case &c : cases) {
        zvstest::RecordingMem mem;
        ASSERT_TRUE(mem.ok()) << c.name;
        void *object = ORVServiceCreateInstance(c.identifier, mem.object(), nullptr);
        if (object == nullptr) {
            EXPECT_EQ(0u, mem.references()) << c.name << ": no reference kept on failure";
            EXPECT_EQ(0u, mem.OutstandingBlocks()) << c.name << ": nothing kept on failure";
            continue;
        }
        ++built;
        // Not in the table; a service may enter others it uses ("CLS " holds
        // "DLIB" for its converter library), so a context may exist.
        EXPECT_EQ(nullptr, ORVServiceGetPtr(c.identifier)) << c.name << ": entered nowhere";
        char *start = static_cast<char *>(object) - 4;
        const zvstest::MemBlock *record = mem.BlockAt(start);
        ASSERT_NE(nullptr, record) << c.name << ": the object lies 4 bytes into a block";
        EXPECT_EQ(HEAP_INTERNAL, record->heap) << c.name;
        EXPECT_EQ(MM_ZERO_FILL, record->flags) << c.name;
        EXPECT_GT(record->size, 4u) << c.name;
        EXPECT_EQ(mem.object(), *reinterpret_cast<void **>(start))
            << c.name << ": the hidden word names the memory service";
        EXPECT_EQ(1u, mem.references()) << c.name << ": the object holds its memory service";

        EXPECT_EQ(1u, SlotsOf(object)->AddRef(object)) << c.name << ": count 0 when made";
        EXPECT_EQ(0u, SlotsOf(object)->Release(object)) << c.name;
        EXPECT_TRUE(mem.BlockAt(start)->freed) << c.name << ": the object's block is given back";
        EXPECT_EQ(0u, mem.strayFrees()) << c.name;
        EXPECT_EQ(0u, mem.references()) << c.name << ": the reference on the memory service too";

        // A memory service that cannot give the block: no object, no
        // reference left on it.
        mem.refuseAlloc = true;
        EXPECT_EQ(nullptr, ORVServiceCreateInstance(c.identifier, mem.object(), nullptr))
            << c.name << " with the allocation refused";
        EXPECT_EQ(0u, mem.references()) << c.name << " with the allocation refused";
    }
    if (built == 0) GTEST_SKIP() << "no standard service but MEM is in this build yet";
}
