// The built-in loader on real files: libraries that are missing or refuse
// to load, the ordinal-1 entry given with the handle, the altered search
// path, a "%" name that is no static library, and the error mode a
// library sees while it loads.
#include "dlib/dlib_test.h"

#include <cstdlib>

using dlibtest::DefaultServices;
using dlibtest::Instance;
using dlibtest::IsLoaded;
using dlibtest::kErrorMode;
using dlibtest::kFailing;
using dlibtest::kLoadErrorMode;
using dlibtest::kMissing;
using dlibtest::kNamed;
using dlibtest::kOrdinals;
using dlibtest::kOrdinalsNoOne;
using dlibtest::RunInFrame;

namespace {

// Gives an empty string when the variable is unset, empty or too long for the buffer. When the
// buffer is too small Windows returns the size it needs, which is at least 64 here, so the upper
// bound on the length rejects a value that was never copied.
std::string Environment(const char *name) {
    char value[64] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value ? value : "";
}

// Something no procedure address can be, to see that an entry was written.
void *const kUntouched = reinterpret_cast<void *>(0xBADC0DE0);

}  // namespace

TEST(BuiltInLoader, GivesTheOrdinalOneEntryWithTheHandleOr0) {
    struct Case { const char *file; bool hasOrdinalOne; };
    const Case cases[] = {
        {kOrdinals, true},
        {kOrdinalsNoOne, false},
        {kNamed, false},
    };
    DefaultServices d;
    ASSERT_TRUE(d.ok());
    for (const Case &c : cases) {
        // The function run in the frame captures nothing, so the file name goes in and the entry
        // and handle come out through this record. If an exception cuts the load short, the handle
        // keeps its 0.
        struct Call { const char *file; void *entry; uint32_t handle; } call = {c.file, kUntouched, 0};
        // Inside a handler scope: a module without an ordinal 1 raises
        // nothing.
        const dlibtest::Outcome outcome = RunInFrame(
            [](void *context) -> uint32_t {
                Call *call = static_cast<Call *>(context);
                call->handle = ORVLMLoadLibEx(nullptr, call->file, nullptr, &call->entry, 0, 0);
                return call->handle;
            },
            &call);
        ASSERT_FALSE(outcome.landed) << c.file << ": exception " << outcome.code;
        ASSERT_NE(0u, call.handle) << c.file;
        // Windows itself is asked for ordinal 1, which gives null for a module without one. The
        // module must still be loaded here, or there would be no module handle to ask with.
        void *expected = reinterpret_cast<void *>(
            GetProcAddress(GetModuleHandleA(c.file), MAKEINTRESOURCEA(1)));
        EXPECT_EQ(expected, call.entry) << c.file;
        // The comparison above would also hold if a test library gained or lost its ordinal 1, so
        // the flag pins which files have one.
        if (c.hasOrdinalOne) {
            ASSERT_NE(nullptr, call.entry) << c.file;
            EXPECT_EQ(101, dlibtest::Call(call.entry)) << c.file;
        } else {
            EXPECT_EQ(nullptr, call.entry) << c.file;
        }
        // Loaded again, the entry comes again.
        void *again = kUntouched;
        EXPECT_EQ(call.handle, ORVLMLoadLibEx(nullptr, c.file, nullptr, &again, 0, 0)) << c.file;
        EXPECT_EQ(expected, again) << c.file;
        // Two loads gave the same handle and two references, so it takes two frees before the
        // module can go.
        ORVLMFreeLib(nullptr, call.handle);
        ORVLMFreeLib(nullptr, call.handle);
        EXPECT_FALSE(IsLoaded(c.file)) << c.file;
    }
    void *entry = kUntouched;
    EXPECT_EQ(0u, ORVLMLoadLibEx(nullptr, kMissing, nullptr, &entry, 0, NoRaise));
    EXPECT_EQ(nullptr, entry) << "a failed load sets the entry to 0";
}

TEST(BuiltInLoader, ALibraryWhoseDllMainRefusesIsNotLoadedAndNotTriedAgain) {
    Instance s;
    ASSERT_NE(nullptr, s.dlib());
    // The library's count lives in the environment of this process and outlasts the library, so
    // one left by another test would spoil the "1" expected below.
    SetEnvironmentVariableA("ZVS_DLIB_FAILING_ATTACHES", nullptr);
    EXPECT_EQ(0u, s.slots().LoadLib(s.dlib(), kFailing, NoRaise));
    EXPECT_FALSE(IsLoaded(kFailing));
    // Its refusal is no "module not found": the altered search path is not
    // tried, so DllMain was asked once.
    EXPECT_EQ("1", Environment("ZVS_DLIB_FAILING_ATTACHES"));
    // A new instance has no table until an entry is needed, so a null table shows that the failed
    // load never claimed one.
    EXPECT_EQ(nullptr, s.fields().table) << "no entry was taken";
}

TEST(BuiltInLoader, FindsADependencyBesideTheLibraryThroughTheAlteredSearchPath) {
    char full[MAX_PATH] = {};
    const std::string relative = dlibtest::ProgramFolder() + "..\\dlib-hidden\\dlib_dependent.dll";
    // The altered search path starts in the folder of the library named, and Windows defines that
    // only for an absolute path, so the ".." is resolved first.
    ASSERT_NE(0u, GetFullPathNameA(relative.c_str(), sizeof full, full, nullptr));
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(full)) << full;
    // The plain system load cannot find the dependency: module not found.
    const UINT mode = SetErrorMode(kLoadErrorMode);
    HMODULE plain = LoadLibraryA(full);
    // Read before the error mode is put back, since a later system call may overwrite the last
    // error.
    const DWORD error = GetLastError();
    SetErrorMode(mode);
    ASSERT_EQ(nullptr, plain) << "the dependency was found without the altered search path";
    // This is the one failure that the loader answers with a second try under the altered search
    // path; with another error the load below would not show that retry.
    ASSERT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), error);

    Instance s;
    ASSERT_NE(nullptr, s.dlib());
    const uint32_t handle = s.slots().LoadLib(s.dlib(), full, NoRaise);
    ASSERT_NE(0u, handle);
    void *answer = s.slots().GetProcByName(s.dlib(), handle, "DependentAnswer", NoRaise);
    ASSERT_NE(nullptr, answer);
    EXPECT_EQ(43, dlibtest::Call(answer));
    s.slots().FreeLib(s.dlib(), handle);
    EXPECT_FALSE(IsLoaded("dlib_dependent.dll"));
    EXPECT_FALSE(IsLoaded("dlib_hidden.dll"));
}

TEST(BuiltInLoader, APercentNameThatIsNoStaticLibraryIsLoadedAsAFile) {
    char temp[MAX_PATH] = {};
    ASSERT_NE(0u, GetTempPathA(sizeof temp, temp));
    // The process id keeps test programs running at the same time out of each other's folder.
    const std::string folder =
        std::string(temp) + "zvs-dlib-" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
    const std::string file = folder + "\\%named.dll";
    ASSERT_TRUE(CopyFileA((dlibtest::ProgramFolder() + kNamed).c_str(), file.c_str(), TRUE));
    // Puts the folder on the search path of the whole process, so that the bare name "%named.dll"
    // can be found. It must be undone at the end.
    SetDllDirectoryA(folder.c_str());

    Instance s;
    ASSERT_NE(nullptr, s.dlib());
    // With one static library defined, the lookup has a record to compare with and miss before the
    // name is taken for a file.
    s.slots().DefineStaticLib(s.dlib(), "%other", dlibtest::ResolverOne);
    const uint32_t handle = s.slots().LoadLib(s.dlib(), "%named.dll", NoRaise);
    EXPECT_NE(0u, handle);
    EXPECT_TRUE(IsLoaded("%named.dll"));
    // A failed load must not end the test here, because the search path, the file and the folder
    // still have to be cleaned up below.
    if (handle != 0) {
        EXPECT_EQ(static_cast<uint32_t>(LIB_KIND_SYSTEM), s.EntryAt(handle).kind);
        EXPECT_EQ(6, dlibtest::Call(s.slots().GetProcByName(s.dlib(), handle, "Beta", NoRaise)));
        s.slots().FreeLib(s.dlib(), handle);
    }
    EXPECT_FALSE(IsLoaded("%named.dll"));
    EXPECT_EQ(0u, s.slots().LoadLib(s.dlib(), "%nowhere", NoRaise)) << "neither static nor a file";

    SetDllDirectoryA(nullptr);
    // This works only once the library is unloaded, as Windows does not delete the file of a
    // loaded module. The folder has to be empty, so it goes last.
    EXPECT_TRUE(DeleteFileA(file.c_str()));
    EXPECT_TRUE(RemoveDirectoryA(folder.c_str()));
}

// The mode the static resolver below saw when the loader asked it for the
// library's ordinal-1 entry.
static UINT modeSeenByResolver = 0;
// The null answer means there is no ordinal-1 entry; the load is still expected to succeed.
static void *ORVAPI ModeNotingResolver(const char *, uint32_t) {
    modeSeenByResolver = dlibtest::CurrentErrorMode();
    return nullptr;
}

TEST(BuiltInLoader, LoadsUnderErrorMode8001AndRestoresTheCallersModeOnEveryPath) {
    // This mode is 2 and shares no bit with 0x8001, so a mode left behind (0x8001) and a mode
    // merely added to (0x8003) both differ from it.
    const UINT kCallersMode = SEM_NOGPFAULTERRORBOX;
    struct Case {
        const char *name;
        uint32_t (*load)(void *dlib);
        UINT (*seenInside)();  // the mode the library saw, or null
        bool loads;
    };
    const Case cases[] = {
        {"a library that records its mode",
         [](void *dlib) { return ORVLMLoadLib(dlib, kErrorMode, NoRaise); },
         [] {
             // The export is a variable, so its address is read and not called. The fixed handle
             // is that of the first load on a new instance, which each case gets. If the lookup
             // fails, 0xFFFFFFFF matches no expected mode.
             const unsigned *seen = static_cast<const unsigned *>(
                 ORVLMGetProcByName(nullptr, 0x00010001, "errorModeAtLoad", NoRaise));
             return seen != nullptr ? static_cast<UINT>(*seen) : 0xFFFFFFFFu;
         },
         true},
        {"a library whose DllMain refuses",
         [](void *dlib) { return ORVLMLoadLib(dlib, kFailing, NoRaise); },
         [] {
             // The library is gone again after its refusal, so the mode it saw is read from the
             // environment, where it stands as hexadecimal text.
             const std::string seen = Environment("ZVS_DLIB_FAILING_MODE");
             return seen.empty() ? 0xFFFFFFFFu : static_cast<UINT>(std::strtoul(seen.c_str(), nullptr, 16));
         },
         false},
        {"a static library's ordinal-1 entry",
         [](void *dlib) {
             ORVLMDefineStaticLib(dlib, "%mode", ModeNotingResolver);
             // Asking for the entry is what brings the resolver into the load; the mode is noted
             // during that call.
             void *entry = nullptr;
             return ORVLMLoadLibEx(dlib, "%mode", nullptr, &entry, 0, NoRaise);
         },
         [] { return modeSeenByResolver; }, true},
        {"a missing file", [](void *dlib) { return ORVLMLoadLib(dlib, kMissing, NoRaise); }, nullptr,
         false},
        {"a % name not defined", [](void *dlib) { return ORVLMLoadLib(dlib, "%undefined", NoRaise); },
         nullptr, false},
        {"a library loaded before",
         [](void *dlib) {
             ORVLMLoadLib(dlib, kNamed, NoRaise);
             return ORVLMLoadLib(dlib, kNamed, NoRaise);
         },
         nullptr, true},
        {"a missing file raising exception 1",
         [](void *dlib) {
             // With flags 0 the loader leaves by an exception and not by returning, so the mode
             // has to be back before the raise. Landing in the handler counts as handle 0; no
             // exception gives 0xFFFFFFFF, which fails the check that nothing was loaded.
             return RunInFrame([](void *dlib) { return ORVLMLoadLib(dlib, kMissing, 0); }, dlib).landed
                        ? 0u
                        : 0xFFFFFFFFu;
         },
         nullptr, false},
    };
    for (const Case &c : cases) {
        DefaultServices d;
        ASSERT_TRUE(d.ok()) << c.name;
        SetEnvironmentVariableA("ZVS_DLIB_FAILING_MODE", nullptr);
        SetErrorMode(kCallersMode);
        const uint32_t handle = c.load(nullptr);
        EXPECT_EQ(kCallersMode, dlibtest::CurrentErrorMode()) << c.name << ": the caller's mode is back";
        EXPECT_EQ(c.loads, handle != 0) << c.name;
        if (c.seenInside != nullptr) {
            EXPECT_EQ(kLoadErrorMode, c.seenInside()) << c.name << ": the mode during the load";
        }
        // The error mode belongs to the whole process, so it is reset for the cases and tests that
        // follow.
        SetErrorMode(0);
    }
}

TEST(BuiltInLoader, RestoresTheErrorModeWhenNoEntryIsLeftForTheLibrary) {
    Instance s;
    ASSERT_NE(nullptr, s.dlib());
    // The new instance has no table yet, so without memory the load has nowhere to record the
    // library. It must then leave the file unloaded, since the caller gets no handle to free it
    // with.
    s.recording().refuseAlloc = true;
    SetErrorMode(SEM_NOGPFAULTERRORBOX);
    EXPECT_EQ(0u, s.slots().LoadLib(s.dlib(), kNamed, NoRaise));
    EXPECT_EQ(static_cast<UINT>(SEM_NOGPFAULTERRORBOX), dlibtest::CurrentErrorMode());
    EXPECT_FALSE(IsLoaded(kNamed));
    SetErrorMode(0);
    s.recording().refuseAlloc = false;
}
