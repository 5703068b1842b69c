// Modules whose entry, or whose message 2, raises an exception: the
// exception reaches the caller's handler frame with its code, the module
// is given back on the way, and nothing is entered.
#include <windows.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "framework/fake_service.h"
#include "support/child_process.h"
#include "support/handler_scope.h"

using namespace fwtest;

namespace {

constexpr uint32_t kRaisedCode = 0x5EED;

struct Attempt {
    const char *name;
    const char *module;  // the fixture's file
    uint32_t (*op)(void *path);
};

const Attempt kAttempts[] = {
    {"InitByName, raising entry", "loc_raise_entry.dll",
     [](void *path) {
         return reinterpret_cast<uint32_t>(
             ORVServiceInitByName("RAISE", static_cast<const char *>(path), 0));
     }},
    {"InitByName, raising message 2", "loc_raise_create.dll",
     [](void *path) {
         return reinterpret_cast<uint32_t>(
             ORVServiceInitByName("RAISE", static_cast<const char *>(path), 0));
     }},
    {"CreateByName, raising message 2", "loc_raise_create.dll",
     [](void *path) {
         uint32_t library = 0;
         return reinterpret_cast<uint32_t>(ORVServiceCreateByName(
             "RAISE", static_cast<const char *>(path), ORVServiceGetPtr(ORV_ID_MEM), &library));
     }},
    {"GetMsgProcByName, raising entry", "loc_raise_entry.dll",
     [](void *path) {
         uint32_t library = 0;
         return reinterpret_cast<uint32_t>(
             ORVServiceGetMsgProcByName("RAISE", static_cast<const char *>(path), &library));
     }},
    {"ORXGetMsgProc, raising entry", "loc_raise_entry.dll",
     [](void *path) {
         uint32_t library = 0;
         return reinterpret_cast<uint32_t>(
             ORVORXGetMsgProc(static_cast<const char *>(path), &library));
     }},
};

// The services a test entered, ended in reverse; nothing may be left.
void EndServices() {
    ORVServiceTerm(ORV_ID_DLIB);
    ORVServiceTerm(ORV_ID_SAM);
    ORVServiceTerm(ORV_ID_MEM);
    EXPECT_EQ(nullptr, ORVServiceGetContext());
}

TEST(RaisingModules, AreGivenBackAndTheExceptionGoesOnToTheCaller) {
    void *sam = ORVServiceInit(ORV_ID_SAM);
    ASSERT_NE(nullptr, sam);
    ASSERT_NE(nullptr, ORVServiceInit(ORV_ID_DLIB));
    for (const Attempt &a : kAttempts) {
        std::string path = zvstest::BesideThisProgram(a.module);
        const unsigned entered = EnteredCount();
        const zvstest::Outcome outcome = zvstest::RunInFrame(a.op, &path[0]);
        EXPECT_TRUE(outcome.landed) << a.name << ": the exception reached the caller's frame";
        EXPECT_EQ(kRaisedCode, outcome.code) << a.name;
        EXPECT_EQ(nullptr, GetModuleHandleA(a.module)) << a.name << ": the module was given back";
        EXPECT_EQ(entered, EnteredCount()) << a.name << ": nothing was entered";
        EXPECT_EQ(0u, ORVSAMGetAsset(sam, 0, nullptr, nullptr))
            << a.name << ": the asset stack is as it was";
    }
    EndServices();
}

// A module that returns normally is the entry's from then on: a later
// exception in the same handler scope does not give it back.
TEST(RaisingModules, AModuleThatReturnsIsNotGivenBackByALaterException) {
    ASSERT_NE(nullptr, ORVServiceInit(ORV_ID_SAM));
    ASSERT_NE(nullptr, ORVServiceInit(ORV_ID_DLIB));
    std::string path = zvstest::BesideThisProgram("loc_service.dll");
    static void *made = nullptr;
    const zvstest::Outcome outcome = zvstest::RunInFrame(
        [](void *modulePath) -> uint32_t {
            made = ORVServiceInitByName("LOC", static_cast<const char *>(modulePath), 0);
            ORVSAMException(nullptr, 3);
            return 0;
        },
        &path[0]);
    EXPECT_TRUE(outcome.landed);
    ASSERT_NE(nullptr, made);
    EXPECT_NE(nullptr, GetModuleHandleA("loc_service.dll")) << "the entry keeps its module";
    ORVServiceTermByPtr(made);
    EXPECT_EQ(nullptr, GetModuleHandleA("loc_service.dll")) << "and gives it back with its end";
    EndServices();
}

// With no assertion service the raise returns to the module, which goes
// on: its service is made, and its module goes with its entry.
TEST(RaisingModules, WithoutAnAssertionServiceTheModuleGoesOn) {
    ASSERT_NE(nullptr, ORVServiceInit(ORV_ID_DLIB));
    for (const char *module : {"loc_raise_entry.dll", "loc_raise_create.dll"}) {
        const std::string path = zvstest::BesideThisProgram(module);
        void *made = ORVServiceInitByName("RAISE", path.c_str(), 0);
        EXPECT_NE(nullptr, made) << module;
        ORVServiceTermByPtr(made);
        EXPECT_EQ(nullptr, GetModuleHandleA(module)) << module;
    }
    EndServices();
}

}  // namespace
