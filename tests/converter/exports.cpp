// The library as a binder sees it: every ordinal the character services
// resolve is there, nothing is exported by name, only system DLLs are
// imported, and the data file lies beside it.
#include "converter/converter_test.h"

#include <set>

using namespace csntest;

namespace {

const IMAGE_NT_HEADERS *Headers(HMODULE module) {
    const auto *base = reinterpret_cast<const uint8_t *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    return reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
}

template <typename T>
const T *Directory(HMODULE module, int index) {
    const IMAGE_DATA_DIRECTORY &d = Headers(module)->OptionalHeader.DataDirectory[index];
    if (d.VirtualAddress == 0) return nullptr;
    return reinterpret_cast<const T *>(reinterpret_cast<const uint8_t *>(module) + d.VirtualAddress);
}

}  // namespace

TEST(ConverterExports, EveryBoundOrdinalIsThereAndEachIsItsOwnEntry) {
    ASSERT_NE(nullptr, Csn().module);
    std::set<void *> seen;
    for (uint32_t ordinal : BoundOrdinals()) {
        void *entry = Entry(ordinal);
        EXPECT_NE(nullptr, entry) << "ordinal " << ordinal;
        EXPECT_TRUE(seen.insert(entry).second) << "ordinal " << ordinal << " shares its entry";
    }
    EXPECT_EQ(56u, seen.size());
    // Ordinals the character services never ask for are not there either.
    for (uint32_t ordinal : {1u, 4u, 1000u, 1470u, 1472u, 1720u})
        EXPECT_EQ(nullptr, Entry(ordinal)) << "ordinal " << ordinal;
}

TEST(ConverterExports, NothingIsExportedByName) {
    ASSERT_NE(nullptr, Csn().module);
    const auto *exports = Directory<IMAGE_EXPORT_DIRECTORY>(Csn().module, IMAGE_DIRECTORY_ENTRY_EXPORT);
    ASSERT_NE(nullptr, exports);
    EXPECT_EQ(0u, exports->NumberOfNames);
    EXPECT_EQ(2u, exports->Base);
    const char *name = reinterpret_cast<const char *>(Csn().module) + exports->Name;
    EXPECT_STREQ("zvscsn10.dll", name);
}

TEST(ConverterExports, ImportsOnlySystemLibraries) {
    ASSERT_NE(nullptr, Csn().module);
    const auto *import = Directory<IMAGE_IMPORT_DESCRIPTOR>(Csn().module, IMAGE_DIRECTORY_ENTRY_IMPORT);
    ASSERT_NE(nullptr, import);
    const std::set<std::string> system{"kernel32.dll", "msvcrt.dll", "user32.dll", "ntdll.dll"};
    int count = 0;
    for (; import->Name != 0; ++import, ++count) {
        std::string name = reinterpret_cast<const char *>(Csn().module) + import->Name;
        for (char &ch : name) ch = char(tolower(uint8_t(ch)));
        EXPECT_TRUE(system.count(name)) << "imports " << name;
    }
    EXPECT_GT(count, 0);
}

TEST(ConverterExports, VersionAndDataFileName) {
    uint32_t version = 0;
    EXPECT_EQ(CSN_OK, Csn().Version(&version));
    EXPECT_EQ(CSN_VERSION, version);
    EXPECT_EQ(CSN_BAD_ARGUMENT, Csn().Version(nullptr));

    char name[CSN_DATA_NAME_MAX];
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(CSN_OK, Csn().DataFileName(name));
    EXPECT_STREQ("zvscsn10.tbl", name);
    EXPECT_EQ('x', name[13]) << "writes the name and its zero, nothing more";
    EXPECT_EQ(CSN_BAD_ARGUMENT, Csn().DataFileName(nullptr));
}

// The build puts the default table beside the library, where the character
// services look for it: the library's folder and entry 1700's name.
TEST(ConverterExports, TheDefaultTableLiesBesideTheLibraryAndLoads) {
    ASSERT_NE(nullptr, Csn().module);
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(Csn().module, path, sizeof path);
    ASSERT_GT(n, 0u);
    std::string table(path, n);
    table = table.substr(0, table.find_last_of('\\') + 1);
    EXPECT_EQ(ProgramFolder(), table) << "the library lies beside the programs";
    char name[CSN_DATA_NAME_MAX];
    ASSERT_EQ(CSN_OK, Csn().DataFileName(name));
    table += name;
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(table.c_str())) << table;

    ASSERT_EQ(CSN_OK, LoadTables({table}));
    uint32_t count = 0;
    ASSERT_EQ(CSN_OK, Csn().FallbackCount(&count));
    EXPECT_GE(count, 40u);
    // What the shipped table is for: quotes, dashes, the ellipsis, the euro
    // sign, the no-break space, fractions.
    const struct {
        uint32_t codePoint;
        const char *fallback;
    } expected[] = {{0x201C, "\""}, {0x201D, "\""}, {0x2018, "'"}, {0x2013, "-"},
                    {0x2014, "--"}, {0x2026, "..."}, {0x20AC, "EUR"}, {0x00A0, " "},
                    {0x00BD, "1/2"}, {0x00BC, "1/4"}, {0x2122, "TM"}};
    for (const auto &e : expected) {
        char text[4] = "zzz";
        EXPECT_EQ(CSN_OK, Csn().FallbackOf(e.codePoint, text));
        EXPECT_STREQ(e.fallback, text) << std::hex << e.codePoint;
    }
    EXPECT_EQ(CSN_OK, Csn().LoadDataFiles(nullptr, 0));
}
