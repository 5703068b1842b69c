// Handles saved as assets of the default "SAM ": the record a load with a
// type in its flags leaves, and the library given back through dtFreeLib
// when the scope ends or an exception unwinds it.
#include "dlib/dlib_test.h"

using dlibtest::DefaultServices;
using dlibtest::IsLoaded;
using dlibtest::kMissing;
using dlibtest::kNamed;
using dlibtest::kOrdinals;
using dlibtest::LibraryExport;
using dlibtest::RunInFrame;

namespace {

// Records on the default assertion service's stack.
uint32_t AssetCount() {
    uint32_t depth = 0;
    for (;; ++depth) {
        uint32_t type = 0xFFFFFFFF;
        ORVSAMGetAsset(nullptr, depth, nullptr, &type);
        if (type == 0xFFFFFFFF) return depth;
    }
}

}  // namespace

// What the load leaves on top of the stack, and whether to raise after it.
struct Work {
    uint16_t flags;
    bool raise;
    uint32_t handle;
    uint32_t value, proc, type;
};

uint32_t LoadAndLook(void *context) {
    Work *work = static_cast<Work *>(context);
    work->handle = ORVLMLoadLib(nullptr, kNamed, work->flags);
    work->value = ORVSAMGetAsset(nullptr, 0, &work->proc, &work->type);
    if (work->raise) ORVSAMException(nullptr, 9);
    return 0;
}

TEST(LibraryAssets, ALoadWithATypeRecordsTheHandleWithDtFreeLib) {
    struct Case {
        uint16_t flags;
        uint32_t type;  // the record's type, 0 for no record
    };
    // 0x21: bits beyond the type are not passed on, or undoing the record
    // would write into dtFreeLib instead of calling it.
    const Case cases[] = {
        {0x01, 1}, {0x02, 2}, {0x0F, 15}, {0x11, 1}, {0x21, 1}, {0x10, 0}, {0x20, 0}, {0x00, 0},
    };
    const uint32_t dtFreeLibAddress = LibraryExport("dtFreeLib");
    ASSERT_NE(0u, dtFreeLibAddress);
    for (const Case &c : cases) {
        for (const bool raise : {false, true}) {
            DefaultServices d;
            ASSERT_TRUE(d.ok());
            const std::string name =
                "flags " + std::to_string(c.flags) + (raise ? " with an exception" : " at the scope's end");
            Work work = {c.flags, raise, 0, 0, 0, 0};
            const dlibtest::Outcome outcome = RunInFrame(LoadAndLook, &work);
            EXPECT_EQ(raise, outcome.landed) << name;
            ASSERT_EQ(0x00010001u, work.handle) << name;
            if (c.type == 0) {
                EXPECT_EQ(4u, work.type) << name << ": the frame's marker is still on top";
            } else {
                EXPECT_EQ(c.type, work.type) << name;
                EXPECT_EQ(work.handle, work.value) << name;
                EXPECT_EQ(dtFreeLibAddress, work.proc) << name;
            }
            // A scope's end undoes type 1, an exception every recorded type.
            const bool freed = c.type != 0 && (raise || c.type == 1);
            EXPECT_EQ(!freed, IsLoaded(kNamed)) << name;
            EXPECT_EQ(freed ? 0u : 1u, d.fields().table[0].referenceCount) << name;
            EXPECT_EQ(0u, AssetCount()) << name;
        }
    }
}

TEST(LibraryAssets, AnExceptionGivesBackEveryLibraryLoadedInItsScope) {
    DefaultServices d;
    ASSERT_TRUE(d.ok());
    ORVLMDefineStaticLib(nullptr, "%core", dlibtest::ResolverOne);
    const uint32_t before = ORVLMLoadLib(nullptr, kOrdinals, NoRaise);  // outside the scope
    ASSERT_NE(0u, before);
    const dlibtest::Outcome outcome = RunInFrame(
        [](void *) -> uint32_t {
            ORVLMLoadLib(nullptr, kNamed, 2);
            ORVLMLoadLib(nullptr, kOrdinals, 2);
            ORVLMLoadLib(nullptr, kOrdinals, 3);
            ORVLMLoadLib(nullptr, "%core", 2);
            if (AssetCount() != 5) return 1;  // four records and the frame's marker
            ORVLMLoadLib(nullptr, kMissing, 2);  // raises exception 1
            return 2;
        },
        nullptr);
    ASSERT_TRUE(outcome.landed) << "the scope returned " << outcome.result;
    EXPECT_EQ(1u, outcome.code);
    EXPECT_FALSE(IsLoaded(kNamed));
    EXPECT_TRUE(IsLoaded(kOrdinals)) << "the reference taken before the scope stays";
    EXPECT_EQ(1u, d.fields().table[0].referenceCount);
    for (uint16_t i = 1; i < d.fields().capacity; ++i)
        EXPECT_EQ(0u, d.fields().table[i].referenceCount) << "entry " << i;
    EXPECT_EQ(0u, AssetCount());
    ORVLMFreeLib(nullptr, before);
    EXPECT_FALSE(IsLoaded(kOrdinals));
}

TEST(LibraryAssets, EveryNewReferenceIsRecordedAndNothingElse) {
    DefaultServices d;
    ASSERT_TRUE(d.ok());
    const DlibServiceSlots &slots = dlibtest::DlibSlotsOf(d.dlib());
    ORVSAMSaveBegin(nullptr, 0);
    const uint32_t handle = ORVLMLoadLib(nullptr, kNamed, 2);
    ASSERT_NE(0u, handle);
    EXPECT_EQ(2u, AssetCount());
    EXPECT_EQ(handle, slots.EnterLib(d.dlib(), handle, 0, 0, 1, 2)) << "one more reference";
    EXPECT_EQ(3u, AssetCount());
    EXPECT_EQ(handle, ORVSAMGetAsset(nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(0u, ORVLMLoadLib(nullptr, kMissing, NoRaise | 2)) << "a failed load";
    EXPECT_EQ(0u, slots.EnterLib(d.dlib(), handle + 0x10000, 0, 0, 1, 2)) << "a refused handle";
    EXPECT_NE(nullptr, ORVLMGetProcByName(nullptr, handle, "Alpha", NoRaise | 2)) << "a lookup";
    EXPECT_EQ(3u, AssetCount()) << "none of them recorded";
    // dtFreeLib is FreeLib on the default instance.
    EXPECT_EQ(2u, d.fields().table[0].referenceCount);
    dtFreeLib(handle);
    EXPECT_EQ(1u, d.fields().table[0].referenceCount);
    // No frame: every record is undone; the second finds its handle
    // already invalid and is ignored.
    ORVSAMException(nullptr, 4);
    EXPECT_EQ(0u, d.fields().table[0].referenceCount);
    EXPECT_FALSE(IsLoaded(kNamed));
    EXPECT_EQ(0u, AssetCount());
}
