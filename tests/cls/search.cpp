// Where the converter library is looked for: its bare name, beside this
// library, then the component root's directory values in their order; and
// the TLB path, which names a second place for the data file.
#include "cls/cls_test.h"

#include "support/guarded_buffer.h"
#include "support/import_patch.h"
#include "support/scratch_dir.h"

#include <cstring>

using clstest::CallsOf;
using clstest::Instance;

namespace {

std::string Lower(std::string text) {
    for (char &c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

std::vector<std::string> loads;
HMODULE WINAPI NotingLoadLibrary(LPCSTR name) {
    loads.push_back(Lower(name));
    return LoadLibraryA(name);
}

constexpr const char *kRootKey = "Software\\Tarvik\\Components";

// Directory values under the component root for the test's life; the key
// and its parents are removed again when the test made them.
class ComponentDirectories {
  public:
    ComponentDirectories() {
        HKEY tarvik;
        madeTree_ = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tarvik", 0, KEY_READ, &tarvik) !=
                    ERROR_SUCCESS;
        if (!madeTree_) RegCloseKey(tarvik);
        ok_ = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRootKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key_, nullptr) == ERROR_SUCCESS;
    }
    ~ComponentDirectories() {
        if (!ok_) return;
        for (const std::string &name : names_) RegDeleteValueA(key_, name.c_str());
        RegCloseKey(key_);
        if (madeTree_) {
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, kRootKey);
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Tarvik");
        }
    }
    ComponentDirectories(const ComponentDirectories &) = delete;
    ComponentDirectories &operator=(const ComponentDirectories &) = delete;
    bool ok() const { return ok_; }
    void Set(const char *name, const std::string &directory) {
        names_.push_back(name);
        RegSetValueExA(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(directory.c_str()),
                       static_cast<DWORD>(directory.size() + 1));
    }

  private:
    HKEY key_ = nullptr;
    bool ok_ = false;
    bool madeTree_ = false;
    std::vector<std::string> names_;
};

}  // namespace

TEST(ClsSearch, TriesTheBareNameThenBesideThisLibraryThenTheDirectoryValuesInOrder) {
    clstest::DefaultMem mem;
    ASSERT_NE(nullptr, mem.get());
    zvstest::ScratchDir empty;
    ComponentDirectories registry;
    ASSERT_TRUE(registry.ok());
    // "LocalPath" names no folder, "NetworkPath" one without the library,
    // "CDPath" the stand-in's, without a trailing backslash; the value
    // after it is never read.
    registry.Set("LocalPath", "C:\\zvs-no-such-folder\\");
    registry.Set("NetworkPath", empty.path());
    registry.Set("CDPath", clstest::StandinFolder());
    registry.Set("Common Directory", "C:\\zvs-never-tried");
    zvstest::ImportPatch patch("KERNEL32.dll", "LoadLibraryA",
                               reinterpret_cast<void *>(NotingLoadLibrary));
    ASSERT_TRUE(patch.ok());

    Instance cls;
    ASSERT_NE(nullptr, cls.get());
    const std::string bound = Lower(clstest::StandinFolder() + "\\zvscsn10.dll");
    EXPECT_EQ(bound, Lower(clstest::LoadedConverterPath()));
    const std::vector<std::string> expected = {
        "zvscsn10.dll",
        Lower(clstest::ProgramFolder() + "zvscsn10.dll"),  // beside zvssn31.dll
        "c:\\zvs-no-such-folder\\zvscsn10.dll",
        Lower(empty.path() + "\\zvscsn10.dll"),
        bound,
    };
    EXPECT_EQ(expected, loads);
    StandinState *s = clstest::Standin();
    ASSERT_NE(nullptr, s) << "the stand-in, not another converter";
    const auto files = CallsOf(s, 1710);
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ(Lower(clstest::StandinFolder() + "\\standin.tbl"), Lower(files[0].text))
        << "the data file beside the library found";
}

TEST(ClsSearch, FindsTheLibraryBesideThisLibraryWhenTheBareNameFindsNone) {
    // A copy of zvssn31.dll, loaded by its full path from a folder that no
    // bare name reaches, with the stand-in beside it.
    zvstest::ScratchDir folder;
    ASSERT_TRUE(CopyFileA((clstest::ProgramFolder() + "zvssn31.dll").c_str(),
                          (folder / "zvssn31.dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((clstest::StandinFolder() + "\\zvscsn10.dll").c_str(),
                          (folder / "zvscsn10.dll").c_str(), FALSE));
    HMODULE copy = LoadLibraryA((folder / "zvssn31.dll").c_str());
    ASSERT_NE(nullptr, copy);
    ASSERT_NE(GetModuleHandleA(nullptr), copy);
    ASSERT_NE(reinterpret_cast<HMODULE>(GetModuleHandleA("zvssn31.dll")) == copy, true)
        << "a second module, with state of its own";
    using InitProc = void *(ORVAPI *)(uint32_t);
    using TermProc = void(ORVAPI *)(uint32_t);
    auto init = reinterpret_cast<InitProc>(reinterpret_cast<void *>(GetProcAddress(copy, "ORVServiceInit")));
    auto term = reinterpret_cast<TermProc>(reinterpret_cast<void *>(GetProcAddress(copy, "ORVServiceTerm")));
    ASSERT_NE(nullptr, init);
    ASSERT_NE(nullptr, term);
    void *cls = init(ORV_ID_CLS);
    EXPECT_NE(nullptr, cls);
    EXPECT_EQ(Lower(folder / "zvscsn10.dll"), Lower(clstest::LoadedConverterPath()));
    if (cls != nullptr) {
        StandinState *s = clstest::Standin();
        ASSERT_NE(nullptr, s);
        const auto files = CallsOf(s, 1710);
        ASSERT_EQ(1u, files.size());
        EXPECT_EQ(Lower(folder / "standin.tbl"), Lower(files[0].text));
        term(ORV_ID_CLS);
    }
    EXPECT_EQ(nullptr, GetModuleHandleA(CLS_CONVERTER_FILE)) << "released with the service";
    term(ORV_ID_MEM);
    FreeLibrary(copy);
}

TEST(ClsTlbPath, KeepsADirectoryWithOneTrailingBackslashAndRefusesWhatDoesNotFit) {
    clstest::OnStandin on;
    ASSERT_TRUE(on.ok());
    StandinState *s = on.standin();
    // With an empty data-file name, entry 1710 is handed the TLB path itself.
    s->dataFileName[0] = '\0';
    const std::string fits(258, 'd');      // room for its backslash
    const std::string full = std::string(258, 'e') + "\\";  // 259, nothing to add
    const std::string over(259, 'f');      // its backslash would not fit
    struct Case { const char *name; const char *set; std::string stored; bool refused; };
    const Case cases[] = {
        {"empty", "", "", false},
        {"no backslash", "C:\\data", "C:\\data\\", false},
        {"a backslash", "C:\\data\\", "C:\\data\\", false},
        {"a drive", "C:", "C:\\", false},
        {"258 characters", fits.c_str(), fits + "\\", false},
        {"259 with the backslash", full.c_str(), full, false},
        {"259 without", over.c_str(), "", true},
        {"null", nullptr, "", true},
    };
    // Holds the binding: the data file beside the library is handed once,
    // before the cases.
    Instance keep;
    ASSERT_NE(nullptr, keep.get());
    std::string current;
    for (const Case &c : cases) {
        if (c.set != nullptr) {
            // The text and its terminator end at an inaccessible page.
            const size_t length = std::strlen(c.set);
            zvstest::GuardedBuffer text(length + 1);
            std::memcpy(text.data(), c.set, length + 1);
            ORVSrvMgrSetTLBPath(text.data());
        } else {
            ORVSrvMgrSetTLBPath(nullptr);
        }
        if (!c.refused) current = c.stored;
        s->callCount = 0;
        Instance cls;
        ASSERT_NE(nullptr, cls.get()) << c.name;
        const auto files = CallsOf(s, 1710);
        if (current.empty()) {
            EXPECT_EQ(0u, files.size()) << c.name << ": no TLB path, no data file there";
        } else {
            ASSERT_EQ(1u, files.size()) << c.name;
            EXPECT_EQ(current, files[0].text) << c.name << (c.refused ? ": refused, kept" : "");
        }
    }
    ORVSrvMgrSetTLBPath("");
}

TEST(ClsTlbPath, ADataFileWhosePathWouldNotFitIsNotHandedOn) {
    clstest::OnStandin on;
    ASSERT_TRUE(on.ok());
    StandinState *s = on.standin();
    struct Case { size_t directory; bool handed; };
    // "standin.tbl" has 11 characters; the path buffer holds 259 and the zero.
    const Case cases[] = {{247, true}, {248, true}, {249, false}, {259, false}};
    Instance keep;  // holds the binding
    ASSERT_NE(nullptr, keep.get());
    for (const Case &c : cases) {
        const std::string directory = std::string(c.directory - 1, 'x') + "\\";
        ORVSrvMgrSetTLBPath(directory.c_str());
        s->callCount = 0;
        Instance cls;
        ASSERT_NE(nullptr, cls.get()) << c.directory;
        const auto files = CallsOf(s, 1710);
        ASSERT_EQ(c.handed ? 1u : 0u, files.size()) << c.directory;
        if (c.handed) EXPECT_EQ(directory + "standin.tbl", files[0].text);
    }
    ORVSrvMgrSetTLBPath("");
}
