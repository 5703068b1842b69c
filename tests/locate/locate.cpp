// Locating a service's module by identifier and by name: the standard
// services need nothing, any other identifier is found through the
// manager's module paths and "SystemServices\3.1", and a module is looked
// for as given, beside zvssn31.dll and in the root's directory values in
// their order. A module that yields no procedure is not kept loaded.
#include <string>
#include <vector>

#include "locate/locate_test.h"

using loctest::IsLoaded;
using loctest::kLoc;
using loctest::kRootKey;
using loctest::kService;
using loctest::kServiceKey;
using loctest::kTwin;
using loctest::ModuleFileOf;
using loctest::ReportOf;
using loctest::SamePath;
using loctest::Services;
using loctest::TwinFolder;
using loctest::VersionOf;
using zvstest::RegistryGuard;

TEST(GetMsgProc, TheStandardServicesAreTheLibrarysOwnWithoutTheRegistry) {
    Services services;
    ASSERT_TRUE(services.ok());
    RegistryGuard registry;
    // Even with a module named for them, the eight are never loaded.
    for (const char *name : {"MEM ", "MEM", "FILE", "DLIB", "ESTR"})
        ASSERT_TRUE(registry.Set(kServiceKey, name, kService));
    // The expected addresses are taken from the library's own exports, so the comparison shows
    // both that a procedure came back and that it is the right one.
    const HMODULE library = GetModuleHandleA("zvssn31.dll");
    struct Case {
        uint32_t identifier;
        const char *proc;
    };
    const Case cases[] = {
        {ORV_ID_MEM, "MEM_MessageProc"},   {ORV_ID_SAM, "SAM_MessageProc"},
        {ORV_ID_FILE, "FILEMessageProc"},  {ORV_ID_DLIB, "DLIBMessageProc"},
        {ORV_ID_ESTR, "ESTRMessageProc"},
    };
    for (const Case &c : cases) {
        // Starts as a value that is not 0: the standard services must write 0, which tells the
        // caller that there is no library to free.
        uint32_t handle = 0xBAD;
        EXPECT_EQ(reinterpret_cast<MessageProc>(GetProcAddress(library, c.proc)),
                  ORVServiceGetMsgProc(c.identifier, &handle))
            << c.proc;
        EXPECT_EQ(0u, handle) << c.proc;
    }
    // Checked after all the lookups: the values set above name this module, so a single lookup
    // through the registry would have loaded it.
    EXPECT_FALSE(IsLoaded(kService));
}

TEST(GetMsgProc, LoadsTheModuleTheServiceKeyNamesAndHandsTheLibraryToTheCaller) {
    Services services;
    ASSERT_TRUE(services.ok());
    RegistryGuard registry;
    ASSERT_TRUE(registry.Set(kServiceKey, "LOC", kService));
    uint32_t handle = 0;
    MessageProc proc = ORVServiceGetMsgProc(kLoc, &handle);
    ASSERT_NE(nullptr, proc);
    EXPECT_NE(0u, handle);
    // The version comes from calling the procedure with message 1, so the pointer is shown to be
    // the module's working procedure and not just some address.
    EXPECT_EQ(loctest::kServiceVersion, VersionOf(proc));
    const ModuleReportRecord *report = ReportOf(kService);
    ASSERT_NE(nullptr, report);
    // The module was loaded by this lookup, so its report starts afresh, and 1 means the entry is
    // not called a second time to fetch the procedure.
    EXPECT_EQ(1u, report->entryCalls);
    EXPECT_STREQ("LOC", report->lastName) << "the entry is given the service's name";
    EXPECT_EQ(0u, report->procWordOnEntry) << "the record's third word starts at 0";
    ORVLMFreeLib(nullptr, handle);
    EXPECT_FALSE(IsLoaded(kService)) << "the caller's handle was the only reference";
}

TEST(GetMsgProc, TheNameEndsAtTheFirstBlank) {
    Services services;
    ASSERT_TRUE(services.ok());
    RegistryGuard registry;
    // All values name the module that answers any name. A null below therefore comes from the
    // lookup itself and never from a module that declined the name.
    ASSERT_TRUE(registry.Set(kServiceKey, "PQ", loctest::kExtension));
    ASSERT_TRUE(registry.Set(kServiceKey, "WXYZ", loctest::kExtension));
    ASSERT_TRUE(registry.Set(kServiceKey, "SRV", loctest::kExtension));
    // An identifier that starts with a blank, or is 0, leaves an empty name, and an empty value
    // name reads the key's default value. With a module named there, an unguarded lookup would
    // find it; the null results show that it does not.
    ASSERT_TRUE(registry.Set(kServiceKey, "", loctest::kExtension));  // the key's default value
    struct Case {
        uint32_t identifier;
        const char *name;  // null: nothing is located
    };
    // An identifier is cut at its first blank: P, Q, blank, R becomes "PQ" and the R is dropped,
    // while WXYZ has no blank and keeps all four characters. P, Q, R gives "PQR", which has no
    // value, so the one for "PQ" is not taken for it.
    const Case cases[] = {
        {ORV_ID('P', 'Q', ' ', 'R'), "PQ"},
        {ORV_ID('W', 'X', 'Y', 'Z'), "WXYZ"},
        {ORV_ID_SRV, "SRV"},  // the manager has no procedure of its own
        {ORV_ID(' ', 'P', 'Q', ' '), nullptr},
        {ORV_ID('P', 'Q', 'R', ' '), nullptr},
        {0, nullptr},
    };
    for (const Case &c : cases) {
        uint32_t handle = 0;
        MessageProc proc = ORVServiceGetMsgProc(c.identifier, &handle);
        if (c.name == nullptr) {
            EXPECT_EQ(nullptr, proc) << std::hex << c.identifier;
            // Also guards the next row: a module left loaded here would carry its report on into
            // it.
            EXPECT_FALSE(IsLoaded(loctest::kExtension)) << std::hex << c.identifier;
            continue;
        }
        ASSERT_NE(nullptr, proc) << c.name;
        // The name the entry received is the name derived from the identifier, so this checks the
        // cut itself and not only that some module was found.
        EXPECT_STREQ(c.name, ReportOf(loctest::kExtension)->lastName);
        ORVLMFreeLib(nullptr, handle);
    }
}

TEST(GetMsgProc, AModuleThatYieldsNoProcedureIsNotKept) {
    Services services;
    ASSERT_TRUE(services.ok());
    RegistryGuard registry;
    struct Case {
        const char *name;
        const char *module;
        const char *why;
    };
    // The rows fail at different steps. LOX is loaded and its entry runs, NOE is loaded but has no
    // entry to call, FAI and MIS never load, and EMP has nothing to load. All must end the same
    // way: null, handle 0, nothing loaded.
    const Case cases[] = {
        {"LOX", kService, "its entry writes no procedure for LOX"},
        {"NOE", loctest::kNoEntry, "it has no export 1"},
        {"FAI", loctest::kFailing, "it cannot be loaded"},
        {"MIS", "loc_no_such_module.dll", "it does not exist"},
        {"EMP", "", "the value is empty"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(registry.Set(kServiceKey, c.name, c.module));
        // The names are three characters long; the blank fills the fourth place and is cut off
        // again by the lookup, which gives back the name the value was set under.
        const uint32_t identifier = ORV_ID(c.name[0], c.name[1], c.name[2], ' ');
        uint32_t handle = 0xBAD;
        EXPECT_EQ(nullptr, ORVServiceGetMsgProc(identifier, &handle)) << c.why;
        EXPECT_EQ(0u, handle) << c.why;
        // The empty value names no module, so there is nothing to ask for in that row.
        if (c.module[0] != '\0') EXPECT_FALSE(IsLoaded(c.module)) << c.why;
    }
    // No value at all.
    EXPECT_EQ(nullptr, ORVServiceGetMsgProc(ORV_ID('N', 'O', 'V', ' '), nullptr));
}

TEST(GetMsgProc, APathReadFitsIn259Bytes) {
    Services services;
    ASSERT_TRUE(services.ok());
    RegistryGuard registry;
    // The value is read into 259 bytes: 258 characters and the terminator.
    ASSERT_TRUE(registry.Set(kServiceKey, "LOC", loctest::PaddedPath(kService, 258)));
    uint32_t handle = 0;
    ASSERT_NE(nullptr, ORVServiceGetMsgProc(kLoc, &handle)) << "258 characters";
    ORVLMFreeLib(nullptr, handle);
    ASSERT_TRUE(registry.Set(kServiceKey, "LOC", loctest::PaddedPath(kService, 259)));
    // 259 characters need 260 bytes. The value is refused as a whole; a cut one could name another
    // file.
    EXPECT_EQ(nullptr, ORVServiceGetMsgProc(kLoc, &handle)) << "259 characters do not fit";
    EXPECT_FALSE(IsLoaded(kService));
}

TEST(GetMsgProcByName, AModuleNotFoundAsGivenIsFoundBesideTheLibrary) {
    Services services;
    ASSERT_TRUE(services.ok());
    uint32_t handle = 0;
    // The given folder does not hold the module, so only the file name at the end of the path is
    // carried on to the search beside the library.
    MessageProc proc = ORVServiceGetMsgProcByName("LOC", "C:\\nowhere\\loc_service.dll", &handle);
    ASSERT_NE(nullptr, proc);
    const std::string beside = zvstest::ProgramFolder() + "\\" + kService;
    EXPECT_TRUE(SamePath(beside, ModuleFileOf(proc))) << ModuleFileOf(proc);
    ORVLMFreeLib(nullptr, handle);
    EXPECT_FALSE(IsLoaded(kService));

    // Without a path there is nothing to search for, even though the name is good; the two calls
    // after the loop are the reverse, a good module with no name.
    for (const char *path : {static_cast<const char *>(nullptr), ""})
        EXPECT_EQ(nullptr, ORVServiceGetMsgProcByName("LOC", path, &handle));
    EXPECT_EQ(nullptr, ORVServiceGetMsgProcByName(nullptr, kService, &handle));
    EXPECT_EQ(nullptr, ORVServiceGetMsgProcByName("", kService, &handle));
    EXPECT_FALSE(IsLoaded(kService));
}

TEST(GetMsgProcByName, TheDirectoryValuesAreTriedInTheirOrder) {
    Services services;
    ASSERT_TRUE(services.ok());
    // The two folders hold modules of the same file name that answer different versions, 0xA and
    // 0xB, so the version tells which directory was used.
    const std::string a = TwinFolder('a'), b = TwinFolder('b');
    struct Value {
        const char *name;
        std::string directory;
    };
    struct Case {
        std::vector<Value> values;
        uint32_t version;  // 0: not found
        std::string folder;
    };
    // The first row sets LocalPath and CDPath, and LocalPath wins with 0xA. In the third LocalPath
    // leads to a folder without the module, so the search goes on to NetworkPath and 0xB. In the
    // fourth "Common Directory" is written last and still wins: the order is the library's own and
    // not that of the values in the key. Empty values are passed over.
    const Case cases[] = {
        {{{"LocalPath", a + "\\"}, {"CDPath", b}}, 0xA, a},
        {{{"CDPath", b}}, 0xB, b},  // a backslash is put in between
        {{{"LocalPath", a + "\\missing"}, {"NetworkPath", b + "\\"}}, 0xB, b},
        {{{"Net Common Directory", b}, {"Common Directory", a}}, 0xA, a},
        {{{"Net Common Directory", b}}, 0xB, b},
        {{{"LocalPath", ""}, {"CDPath", ""}}, 0, ""},
        {{}, 0, ""},
    };
    for (const Case &c : cases) {
        // One guard for each row, so the directories of one row do not reach the next. The last
        // row depends on it, as it expects a root without directory values.
        RegistryGuard registry;
        // Gathers the row's values as text for the failure messages, since the rows have no names
        // of their own.
        std::string names;
        for (const Value &v : c.values) {
            ASSERT_TRUE(registry.Set(kRootKey, v.name, v.directory));
            names += std::string(v.name) + "=" + v.directory + " ";
        }
        uint32_t handle = 0;
        MessageProc proc = ORVServiceGetMsgProcByName("TWIN", kTwin, &handle);
        if (c.version == 0) {
            EXPECT_EQ(nullptr, proc) << names;
            EXPECT_FALSE(IsLoaded(kTwin)) << names;
            continue;
        }
        ASSERT_NE(nullptr, proc) << names;
        EXPECT_EQ(c.version, VersionOf(proc)) << names;
        // The version shows which build answered, the path that it was loaded from the expected
        // folder, joined by one backslash whether or not the value ended in one.
        EXPECT_TRUE(SamePath(c.folder + "\\" + kTwin, ModuleFileOf(proc))) << names;
        ORVLMFreeLib(nullptr, handle);
        // Needed for the next row as well: Windows answers a bare file name with a module already
        // loaded under that name, so a twin left over would be found without any directory being
        // searched.
        EXPECT_FALSE(IsLoaded(kTwin)) << names;
    }
}

TEST(GetMsgProc, TheManagersModulePathComesBeforeTheRegistry) {
    Services services;
    ASSERT_TRUE(services.ok());
    loctest::TestManager manager(services.mem());
    RegistryGuard registry;
    const std::string a = TwinFolder('a') + "\\" + kTwin, b = TwinFolder('b') + "\\" + kTwin;
    // The registry names the b twin throughout, so 0xA can only come from the manager's path and
    // 0xB only from the registry.
    ASSERT_TRUE(registry.Set(kServiceKey, "TWN", b));
    const uint32_t twn = ORV_ID('T', 'W', 'N', ' ');
    struct Case {
        const char *why;
        std::string managerPath;  // empty: none
        uint32_t version;
    };
    // A manager's path that fails does not end the lookup. Whether its module cannot be found or
    // is loaded and yields no procedure, the registry's value is tried next.
    const Case cases[] = {
        {"the manager's path", a, 0xA},
        {"its module has no export 1: the registry's", loctest::kNoEntry, 0xB},
        {"it cannot be found: the registry's", "loc_no_such_module.dll", 0xB},
        {"none for the identifier: the registry's", "", 0xB},
    };
    for (const Case &c : cases) {
        // The manager keeps its paths from row to row. Null removes the one the row before left,
        // which would otherwise be asked again.
        if (c.managerPath.empty())
            ORVSrvMgrSetModulePath(manager.get(), twn, nullptr);
        else
            ORVSrvMgrSetModulePath(manager.get(), twn, c.managerPath.c_str());
        manager.Install();
        uint32_t handle = 0;
        MessageProc proc = ORVServiceGetMsgProc(twn, &handle);
        // Taken out before the checks, so that a failed ASSERT does not leave the manager in the
        // context.
        manager.Uninstall();
        ASSERT_NE(nullptr, proc) << c.why;
        EXPECT_EQ(c.version, VersionOf(proc)) << c.why;
        // The manager's module was loaded before it proved to have no export 1; it has to be let
        // go before the registry's module is handed out.
        EXPECT_FALSE(IsLoaded(loctest::kNoEntry)) << c.why;
        ORVLMFreeLib(nullptr, handle);
        EXPECT_FALSE(IsLoaded(kTwin)) << c.why;
    }
    // Without a manager in the context its paths are not asked.
    ORVSrvMgrSetModulePath(manager.get(), twn, a.c_str());
    uint32_t handle = 0;
    MessageProc proc = ORVServiceGetMsgProc(twn, &handle);
    ASSERT_NE(nullptr, proc);
    // The manager still holds the path to the a twin, yet the answer is the b twin: paths are
    // asked only of the manager in the context.
    EXPECT_EQ(0xBu, VersionOf(proc));
    ORVLMFreeLib(nullptr, handle);
}

TEST(GetMsgProc, WithoutALibraryManagerNothingIsLoaded) {
    // No Services object is made in this test, so no "DLIB" has been entered. The value is good
    // and the module exists; only the means of loading it is absent, and that has to give null
    // rather than a fault.
    RegistryGuard registry;
    ASSERT_TRUE(registry.Set(kServiceKey, "LOC", kService));
    EXPECT_EQ(nullptr, ORVServiceGetMsgProc(kLoc, nullptr));
    EXPECT_FALSE(IsLoaded(kService));
}

namespace {

// Only the address matters: the test compares it and never calls the procedure.
uint32_t ORVAPI EntryProc(uint32_t message, uint32_t, uint32_t) { return message + 100; }

struct EntrySeen {
    // A copy, because the record the entry is given belongs to the caller and may be gone once the
    // call is over.
    EntryRecord record;
    const char *name;
    unsigned calls;
} entrySeen;

uint32_t ORVAPI RecordingEntry(EntryRecord *record, const char *name) {
    // The copy is made before the entry writes anything, so it shows the record as it was handed
    // over. Counting from the old value keeps the number of calls across the whole assignment.
    entrySeen = {*record, name, entrySeen.calls + 1};
    record->module[0] = 0x11111111;  // the module's own words: never read
    record->module[1] = 0x22222222;
    // With a null name the third word stays as it came, which gives the test an entry that yields
    // no procedure.
    if (name != nullptr) record->proc = EntryProc;
    // Not 0 on purpose: the procedure is still answered, so the entry's own return value does not
    // decide the result.
    return 0xFFFFFFFF;
}

}  // namespace

TEST(MsgProcFromLibEntry, CallsTheEntryWithAFreshRecordAndAnswersItsThirdWord) {
    // A null entry gives null without a call; the count of 1 below starts from the next line.
    EXPECT_EQ(nullptr, ORVServiceMsgProcFromLibEntry(nullptr, "X"));
    const char *name = "ABC";
    MessageProc proc = ORVServiceMsgProcFromLibEntry(RecordingEntry, name);
    EXPECT_EQ(reinterpret_cast<MessageProc>(EntryProc), proc);
    EXPECT_EQ(1u, entrySeen.calls);
    // Both sides are plain pointers, so this compares addresses: a copy of the text would fail.
    EXPECT_EQ(name, entrySeen.name) << "the name itself is passed";
    EXPECT_EQ(nullptr, entrySeen.record.proc) << "the third word starts at 0";
    EXPECT_EQ(nullptr, ORVServiceMsgProcFromLibEntry(RecordingEntry, nullptr))
        << "an entry that writes nothing";
    EXPECT_EQ(2u, entrySeen.calls);
    // The first call left EntryProc in its record. Had that record been used again uncleared, the
    // word would show here and the call above would have answered it.
    EXPECT_EQ(nullptr, entrySeen.record.proc) << "a fresh record each time";
}
