// Exception 1: raised into the current handler frame by every failing load
// and lookup, suppressed by NoRaise, never raised by the operations that
// only report; and with no assertion service there is no one to raise on.
#include "dlib/dlib_test.h"

using dlibtest::DefaultServices;
using dlibtest::kMissing;
using dlibtest::kNamed;
using dlibtest::RunInFrame;

namespace {

// Answers 0, which stands for nothing loaded, whatever the name. The failure it causes is
// therefore the loader's and not that of a missing file.
uint32_t ORVAPI RefusingLoader(const char *, void *, void **, void *, uint16_t) { return 0; }

// The failing operations, each given the flags to use; a handle of the
// named fixture is loaded first where one is needed.
struct Failure {
    const char *name;
    // Both handles and addresses are returned as 32-bit numbers, so that 0 means failure for every
    // operation and one check serves the whole table.
    uint32_t (*run)(uint32_t handle, uint16_t flags);
};
const Failure kFailures[] = {
    {"LoadLib of a missing file",
     [](uint32_t, uint16_t flags) { return ORVLMLoadLib(nullptr, kMissing, flags); }},
    {"LoadLibEx of a missing file",
     [](uint32_t, uint16_t flags) {
         void *entry = nullptr;
         return ORVLMLoadLibEx(nullptr, kMissing, nullptr, &entry, 1, flags);
     }},
    {"LoadLib of a library whose DllMain refuses",
     [](uint32_t, uint16_t flags) { return ORVLMLoadLib(nullptr, dlibtest::kFailing, flags); }},
    {"LoadLib through a loader that finds nothing",
     [](uint32_t, uint16_t flags) {
         ORVLMSetLoadLibProc(nullptr, RefusingLoader);
         const uint32_t handle = ORVLMLoadLib(nullptr, kNamed, flags);
         // Reached when the load returns, as it does under NoRaise; an exception leaves the lambda
         // from the call above.
         ORVLMSetLoadLibProc(nullptr, nullptr);
         return handle;
     }},
    {"GetProc of a missing ordinal",
     [](uint32_t handle, uint16_t flags) {
         // The named fixture exports ordinals 5 to 7, so 99 fails on a valid handle.
         return reinterpret_cast<uint32_t>(ORVLMGetProc(nullptr, handle, 99, flags));
     }},
    {"GetProcByName of a missing name",
     [](uint32_t handle, uint16_t flags) {
         return reinterpret_cast<uint32_t>(ORVLMGetProcByName(nullptr, handle, "Delta", flags));
     }},
    {"GetProcByName of a number that is no ordinal",
     [](uint32_t handle, uint16_t flags) {
         // 65541 is 0x10005. Cut to 16 bits it would be 5, the ordinal of Alpha, and the lookup
         // would wrongly succeed.
         return reinterpret_cast<uint32_t>(ORVLMGetProcByName(nullptr, handle, "#65541", flags));
     }},
    {"GetProcEx of a stale handle",
     [](uint32_t handle, uint16_t flags) {
         // Adding 0x10000 changes the generation and keeps the index: 0x00010001 becomes
         // 0x00020001, which points at a used entry but does not match it.
         return reinterpret_cast<uint32_t>(ORVLMGetProcEx(nullptr, handle + 0x10000, "Alpha", 0, flags));
     }},
    {"GetProc of handle 0",
     [](uint32_t, uint16_t flags) { return reinterpret_cast<uint32_t>(ORVLMGetProc(nullptr, 0, 5, flags)); }},
    {"GetProcByName of a custom kind without a get-procedure procedure",
     [](uint32_t, uint16_t flags) {
         void *dlib = ORVServiceGetPtr(ORV_ID_DLIB);
         // The module is non-zero, so the lookup fails for want of a procedure and not for want of
         // a module.
         const uint32_t custom = dlibtest::DlibSlotsOf(dlib).EnterLib(dlib, 0, 0x77, LIB_KIND_CUSTOM, 0, 0);
         return reinterpret_cast<uint32_t>(ORVLMGetProcByName(nullptr, custom, "Open", flags));
     }},
    {"LoadLib of a static library whose resolver has no ordinal-1 entry, then GetProc",
     [](uint32_t, uint16_t flags) {
         ORVLMDefineStaticLib(nullptr, "%empty", dlibtest::EmptyResolver);
         void *entry = nullptr;
         const uint32_t handle = ORVLMLoadLibEx(nullptr, "%empty", nullptr, &entry, 0, flags);
         // 0xFFFFFFFF fails the test under either flag: without NoRaise no exception has landed,
         // and with it the result is not 0. A load that goes wrong thus cannot pass for the
         // expected GetProc failure.
         if (handle == 0 || entry != nullptr) return 0xFFFFFFFFu;  // the load itself must not fail
         return reinterpret_cast<uint32_t>(ORVLMGetProc(nullptr, handle, 2, flags));
     }},
};

// RunInFrame hands its function a single pointer, so the operation and its two arguments travel
// together in this record.
struct FailureRun {
    const Failure *failure;
    uint32_t handle;
    uint16_t flags;
};

uint32_t RunFailure(void *context) {
    const FailureRun *run = static_cast<const FailureRun *>(context);
    return run->failure->run(run->handle, run->flags);
}

}  // namespace

TEST(LibraryExceptions, EveryFailingLoadOrLookupRaisesOneIntoTheFrameUnlessNoRaise) {
    for (const Failure &f : kFailures) {
        for (const uint16_t flags : {uint16_t{0}, uint16_t{NoRaise}}) {
            // Services are set up anew for each operation and each flag value, so that the handle
            // loaded below belongs to this run alone.
            DefaultServices d;
            ASSERT_TRUE(d.ok()) << f.name;
            const uint32_t handle = ORVLMLoadLib(nullptr, kNamed, NoRaise);
            ASSERT_NE(0u, handle) << f.name;
            FailureRun run = {&f, handle, flags};
            const dlibtest::Outcome outcome = RunInFrame(RunFailure, &run);
            // When an exception lands, the operation never returns, so only its code is checked;
            // the result has a meaning only under NoRaise.
            if (flags == 0) {
                EXPECT_TRUE(outcome.landed) << f.name << ": no exception";
                EXPECT_EQ(1u, outcome.code) << f.name;
            } else {
                EXPECT_FALSE(outcome.landed) << f.name << " with NoRaise: exception " << outcome.code;
                EXPECT_EQ(0u, outcome.result) << f.name << " with NoRaise";
            }
        }
    }
}

TEST(LibraryExceptions, FreeLibEnterLibLookupLibAndDefinitionsNeverRaise) {
    DefaultServices d;
    ASSERT_TRUE(d.ok());
    // The function answers 0 or the number of the check that went wrong, so an unexpected success
    // is told apart from an exception.
    const dlibtest::Outcome outcome = RunInFrame(
        [](void *dlib) -> uint32_t {
            const DlibServiceSlots &slots = dlibtest::DlibSlotsOf(dlib);
            slots.FreeLib(dlib, 0x12345678);
            slots.FreeLib(dlib, 0);
            // No entry has been made in this instance by the test, so a handle of generation 5 and
            // index part 5 matches nothing and must be refused quietly.
            if (slots.EnterLib(dlib, 0x00050005, 1, 1, 1, 0) != 0) return 1;
            if (slots.LookupLib(dlib, 0x4444, -1, nullptr) != 0) return 2;
            // A null resolver and then a null name: what is tested is only that neither definition
            // raises.
            slots.DefineStaticLib(dlib, "%never", nullptr);
            slots.DefineStaticLib(dlib, nullptr, dlibtest::ResolverOne);
            return 0;
        },
        d.dlib());
    EXPECT_FALSE(outcome.landed) << "exception " << outcome.code;
    EXPECT_EQ(0u, outcome.result) << "case " << outcome.result;
}

TEST(LibraryExceptions, WithoutAnAssertionServiceAFailureJustReturns0) {
    void *dlib = ORVServiceInit(ORV_ID_DLIB);
    ASSERT_NE(nullptr, dlib);
    // The test depends on this: with an assertion service present, the failures below, which pass
    // no NoRaise, would have somewhere to raise.
    ASSERT_EQ(nullptr, ORVServiceGetPtr(ORV_ID_SAM));
    EXPECT_EQ(0u, ORVLMLoadLib(nullptr, kMissing, 0));
    // 0x00010001 is what a first load would have given, but nothing was loaded, so the handle is
    // refused.
    EXPECT_EQ(nullptr, ORVLMGetProcByName(nullptr, 0x00010001, "Alpha", 0));
    EXPECT_EQ(0u, ORVLMLoadLib(nullptr, kMissing, 1)) << "and records nothing";
    ORVServiceTerm(ORV_ID_DLIB);
}
