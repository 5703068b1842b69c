// Finding a resource library: the name as given (".dll" added when it has
// no extension) through the system's search, then the product's "Path"
// value, then the component directories; exception 1 when it is nowhere,
// unless NoRaise; the error mode kept from boxes and restored.
#include <cstdlib>
#include <string>

#include "estr/estr_test.h"

using estrtest::ElsewhereFolder;
using estrtest::FileOf;
using estrtest::FirstString;
using estrtest::kElsewhereText;
using estrtest::kRootKey;
using estrtest::kStrings;
using estrtest::RunInFrame;
using estrtest::SamePath;
using estrtest::Services;
using zvstest::RegistryGuard;

namespace {

const std::string kProductKey = "Software\\Tarvik\\LocProduct";

struct Open {
    const char *product;
    const char *file;
    uint32_t flags;
};

uint32_t OpenIt(void *context) {
    const Open *open = static_cast<const Open *>(context);
    return reinterpret_cast<uint32_t>(
        ORVESTRResourceOpen(nullptr, open->product, open->file, open->flags));
}

}  // namespace

TEST(ResourceOpen, ANameWithoutExtensionGetsDllAndTheHandleIsTheModule) {
    Services services;
    ASSERT_TRUE(services.ok());
    for (const char *name : {"estr_strings", "estr_strings.dll", "ESTR_STRINGS"}) {
        void *resource = ORVESTRResourceOpen(nullptr, nullptr, name, 0);
        ASSERT_NE(nullptr, resource) << name;
        EXPECT_EQ(GetModuleHandleA(kStrings), resource) << name;
        EXPECT_EQ(estrtest::kHello, FirstString(resource)) << name;
        // The system counts the opens: two opens, two closes.
        EXPECT_EQ(resource, ORVESTRResourceOpen(nullptr, nullptr, name, 0)) << name;
        ORVESTRResourceClose(nullptr, resource);
        EXPECT_NE(nullptr, GetModuleHandleA(kStrings)) << name;
        ORVESTRResourceClose(nullptr, resource);
        EXPECT_EQ(nullptr, GetModuleHandleA(kStrings)) << name;
    }
    ORVESTRResourceClose(nullptr, nullptr);  // nothing
}

TEST(ResourceOpen, ALibraryFoundNowhereRaises1UnlessNoRaise) {
    Services services;
    ASSERT_TRUE(services.ok());
    Open quiet = {"LocProduct", "estr_nowhere", NoRaise};
    zvstest::Outcome outcome = RunInFrame(OpenIt, &quiet);
    EXPECT_FALSE(outcome.landed);
    EXPECT_EQ(0u, outcome.result);
    Open loud = {nullptr, "estr_nowhere", 0};
    outcome = RunInFrame(OpenIt, &loud);
    EXPECT_TRUE(outcome.landed);
    EXPECT_EQ(ORV_EXCEPTION_LOOKUP, outcome.code);
    for (const char *bad : {static_cast<const char *>(nullptr), ""}) {
        Open nothing = {nullptr, bad, 0};
        outcome = RunInFrame(OpenIt, &nothing);
        EXPECT_TRUE(outcome.landed) << (bad ? "empty" : "null") << " name";
    }
}

TEST(ResourceOpen, SearchesUnderTheLoadErrorModeAndRestoresIt) {
    Services services;
    ASSERT_TRUE(services.ok());
    SetEnvironmentVariableA("ZVS_DLIB_FAILING_MODE", nullptr);
    const UINT before = SetErrorMode(SEM_NOGPFAULTERRORBOX);
    // Its DllMain leaves the error mode it saw and refuses.
    EXPECT_EQ(nullptr, ORVESTRResourceOpen(nullptr, nullptr, "dlib_failing.dll", NoRaise));
    const UINT after = SetErrorMode(before);
    char mode[16] = {};
    ASSERT_NE(0u, GetEnvironmentVariableA("ZVS_DLIB_FAILING_MODE", mode, sizeof mode));
    EXPECT_EQ(0x8001u, std::strtoul(mode, nullptr, 16));
    EXPECT_EQ(static_cast<UINT>(SEM_NOGPFAULTERRORBOX), after);
}

TEST(ResourceOpen, TheProductsPathComesBeforeTheComponentDirectories) {
    Services services;
    ASSERT_TRUE(services.ok());
    RegistryGuard registry;
    // Without a trailing backslash; an extension other than dll is kept.
    ASSERT_TRUE(registry.Set(kProductKey, "Path", ElsewhereFolder()));
    void *resource = ORVESTRResourceOpen(nullptr, "LocProduct", "estr_elsewhere.rsl", 0);
    ASSERT_NE(nullptr, resource);
    EXPECT_TRUE(SamePath(ElsewhereFolder() + "\\estr_elsewhere.rsl", FileOf(resource)))
        << FileOf(resource);
    EXPECT_EQ(kElsewhereText, FirstString(resource));
    ORVESTRResourceClose(nullptr, resource);

    // Without the product key the product's directory is not read.
    EXPECT_EQ(nullptr, ORVESTRResourceOpen(nullptr, nullptr, "estr_elsewhere.rsl", NoRaise));
    // A name the system's search finds never reaches the registry: the
    // library beside the programs, not the one of the same name there.
    resource = ORVESTRResourceOpen(nullptr, "LocProduct", "estr_strings", 0);
    ASSERT_NE(nullptr, resource);
    EXPECT_EQ(estrtest::kHello, FirstString(resource));
    ORVESTRResourceClose(nullptr, resource);

    // The component directories, in their order, with ".dll" added.
    ASSERT_TRUE(registry.Set(kProductKey, "Path", ""));  // an empty value is skipped
    ASSERT_TRUE(registry.Set(kRootKey, "LocalPath", ElsewhereFolder() + "\\missing\\"));
    ASSERT_TRUE(registry.Set(kRootKey, "Net Common Directory", ElsewhereFolder()));
    resource = ORVESTRResourceOpen(nullptr, "LocProduct", "estr_elsewhere", 0);
    ASSERT_NE(nullptr, resource);
    EXPECT_TRUE(SamePath(ElsewhereFolder() + "\\estr_elsewhere.dll", FileOf(resource)))
        << FileOf(resource);
    ORVESTRResourceClose(nullptr, resource);
}

TEST(ResourceOpen, NamesUpTo259CharactersAndProductKeysUpTo494) {
    Services services;
    ASSERT_TRUE(services.ok());
    // ".\" runs in front of the name: the programs' folder is the current one.
    const std::string fits = zvstest::PaddedPath(kStrings, 259),
                      over = zvstest::PaddedPath(kStrings, 260);
    void *resource = ORVESTRResourceOpen(nullptr, nullptr, fits.c_str(), 0);
    ASSERT_NE(nullptr, resource) << "259 characters";
    ORVESTRResourceClose(nullptr, resource);
    Open tooLong = {nullptr, over.c_str(), 0};
    zvstest::Outcome outcome = RunInFrame(OpenIt, &tooLong);
    EXPECT_TRUE(outcome.landed) << "a name longer than a path buffer is found nowhere";
    EXPECT_EQ(nullptr, GetModuleHandleA(kStrings));

    // "\Software\Tarvik\" + key + zero in 512 bytes: keys of up to 494
    // characters are looked up, longer ones are not.
    for (size_t length : {494u, 495u}) {
        const std::string key(length, 'p');
        zvstest::KeyNameRecorder recorder;
        ASSERT_TRUE(recorder.ok());
        EXPECT_EQ(nullptr, ORVESTRResourceOpen(nullptr, key.c_str(), "estr_nowhere", NoRaise));
        unsigned productLookups = 0;
        for (const std::string &name : recorder.names)
            if (name == "Software\\Tarvik\\" + key) ++productLookups;
        EXPECT_EQ(length == 494 ? 1u : 0u, productLookups) << length << " characters";
    }
}
