// The directory search of an instance on a real folder: the attribute
// filter, pattern completion, the end of a search, restarting, and the
// result codes (the platform errors Wine does not give here through a
// stand-in for FindFirstFileA).
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>

#include "file/file_test.h"

using filetest::FileInstance;
using filetest::ScratchDir;
using filetest::WriteBytes;

namespace {

using Names = std::set<std::string>;

// Every entry of a search, through DirFirst and DirNext.
Names Enumerate(void *file, const std::string &pattern, uint16_t filter, int16_t *result = nullptr) {
    // A set forgets the order in which the platform lists names, so callers can compare it with an
    // expected set directly; a name reported twice would not show.
    Names names;
    // The pointer starts as a non-null dummy, so a DirFirst that finds nothing must store null
    // itself. If it left the pointer alone, the loop below would read a name at address 1.
    char *entry = reinterpret_cast<char *>(1);
    const int16_t first = ORVFMDirFirst(file, pattern.c_str(), filter, &entry);
    if (result != nullptr) *result = first;
    // The end of a search shows as a null entry and not as a result code, so the loop tests the
    // pointer. The guard stops a search that never ends after 1000 names.
    for (int guard = 0; entry != nullptr && guard < 1000; ++guard) {
        // The insert copies the text before DirNext runs, which is needed because the entry points
        // into the instance and the next call overwrites it.
        names.insert(entry);
        EXPECT_EQ(0, ORVFMDirNext(file, &entry));
    }
    return names;
}

// Joins the names in sorted order for a failure message, with a space after each; an empty set
// gives an empty text.
std::string Show(const Names &names) {
    std::string text;
    for (const std::string &n : names) text += n + " ";
    return text;
}

// a.txt, a read-only r.txt, a hidden h.txt, a system s.txt, a hidden and
// system hs.txt, and a directory d.
void Populate(const ScratchDir &dir) {
    // The files are written before their attributes are set, since a file that is already
    // read-only could not be opened for writing.
    for (const char *name : {"a.txt", "r.txt", "h.txt", "s.txt", "hs.txt"}) WriteBytes(dir / name, "x");
    // SetFileAttributesA replaces the attributes as a whole, so r.txt ends up with read-only alone
    // and loses any archive bit it was created with.
    SetFileAttributesA((dir / "r.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    SetFileAttributesA((dir / "h.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
    SetFileAttributesA((dir / "s.txt").c_str(), FILE_ATTRIBUTE_SYSTEM);
    SetFileAttributesA((dir / "hs.txt").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    filetest::MakeDirectory(dir / "d");
}

}  // namespace

TEST(DirFirst, AdmitsWhatTheFilterNames) {
    ScratchDir dir;
    FileInstance file;
    Populate(dir);
    // The filter rows mean nothing where the file system drops the hidden attribute, so the test
    // stops here in that case.
    ASSERT_TRUE(GetFileAttributesA((dir / "h.txt").c_str()) & FILE_ATTRIBUTE_HIDDEN)
        << "the platform keeps the hidden attribute";
    // The filter bits add up: 2 admits hidden files, 4 system files and 16 directories, with "."
    // and ".." among them. An entry needs all of its own bits admitted: hs.txt is left out by 2
    // and by 4 and appears with 6. The read-only r.txt is listed even with filter 0.
    struct Case { uint16_t filter; Names expected; };
    // Read-only (1) and archive (32) in a filter admit nothing more.
    const Case cases[] = {
        {0, {"a.txt", "r.txt"}},
        {2, {"a.txt", "r.txt", "h.txt"}},
        {4, {"a.txt", "r.txt", "s.txt"}},
        {6, {"a.txt", "r.txt", "h.txt", "s.txt", "hs.txt"}},
        {16, {"a.txt", "r.txt", "d", ".", ".."}},
        {18, {"a.txt", "r.txt", "h.txt", "d", ".", ".."}},
        {22, {"a.txt", "r.txt", "h.txt", "s.txt", "hs.txt", "d", ".", ".."}},
        {1, {"a.txt", "r.txt"}},
        {32, {"a.txt", "r.txt"}},
        {0xFFFF, {"a.txt", "r.txt", "h.txt", "s.txt", "hs.txt", "d", ".", ".."}},
    };
    // One instance serves all the rows. This works because Enumerate runs a search to its null
    // entry, so no row starts with the previous one still open.
    for (const Case &c : cases) {
        // 99 is not a result the rows expect, so a 0 seen below was really stored by the call.
        int16_t result = 99;
        const Names got = Enumerate(file.get(), dir / "*.*", c.filter, &result);
        EXPECT_EQ(0, result) << "filter " << c.filter;
        EXPECT_EQ(c.expected, got) << "filter " << c.filter << ": " << Show(got);
    }
}

TEST(DirFirst, CompletesTheDriveAndDirectoryPatterns) {
    ScratchDir dir;
    FileInstance file;
    WriteBytes(dir / "one.txt", "1");
    WriteBytes(dir / "two.dat", "2");
    filetest::MakeDirectory(dir / "sub");
    WriteBytes(dir / "sub\\in.txt", "3");
    // The current directory belongs to the whole process. The rows "C:", "c:", "sub\" and "C:sub\"
    // are resolved against it, so they also need the scratch folder to be on drive C.
    ASSERT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));
    struct Case { const char *name; std::string pattern; Names expected; };
    // The rows run with filter 0, so "sub", "." and ".." match the completed patterns but are not
    // listed: "C:" gives the two files and nothing else.
    const Case cases[] = {
        {"drive alone: its current directory", "C:", {"one.txt", "two.dat"}},
        {"lower-case drive", "c:", {"one.txt", "two.dat"}},
        {"trailing backslash", dir.path() + "\\", {"one.txt", "two.dat"}},
        {"a pattern", dir / "*.txt", {"one.txt"}},
        {"a subdirectory", dir / "sub\\", {"in.txt"}},
        {"relative with a backslash", "sub\\", {"in.txt"}},
        {"a plain name", dir / "two.dat", {"two.dat"}},
        {"drive and relative", "C:sub\\", {"in.txt"}},
    };
    for (const Case &c : cases) {
        const Names got = Enumerate(file.get(), c.pattern, 0);
        EXPECT_EQ(c.expected, got) << c.name << ": " << Show(got);
    }
    // The root of a drive: its entries are listed, whatever they are.
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
    // With the root current, "C:" must list the root itself, whose path already ends in a
    // backslash, unlike that of other folders. Leaving the scratch folder also matters for its
    // removal, as Windows does not delete a process's current directory.
    int16_t result = 99;
    const Names root = Enumerate(file.get(), "C:", FM_FILTER_ALL, &result);
    EXPECT_EQ(0, result);
    // The set compares names case-sensitively although the file system does not, so both spellings
    // are accepted.
    EXPECT_TRUE(root.count("windows") || root.count("Windows")) << Show(root);
}

TEST(DirFirst, AnswersTheResultCodes) {
    ScratchDir dir;
    FileInstance file;
    WriteBytes(dir / "a.txt", "a");
    // The codes separate a folder that exists without a match (not found) from a folder or drive
    // that cannot be reached (invalid path). The two "Q:" rows need a machine without that drive.
    struct Case { const char *name; std::string pattern; int16_t expected; };
    const Case cases[] = {
        {"empty pattern", "", FM_ERR_INVALID_PATH},
        {"nothing matches", dir / "none*.q", FM_ERR_NOT_FOUND},
        {"missing directory", dir / "none\\*.*", FM_ERR_INVALID_PATH},
        {"drive that is not there", "Q:", FM_ERR_INVALID_PATH},
        {"pattern on a drive that is not there", "Q:\\*.*", FM_ERR_INVALID_PATH},
        {"a match", dir / "a.*", 0},
    };
    for (const Case &c : cases) {
        char *entry = reinterpret_cast<char *>(1);
        EXPECT_EQ(c.expected, ORVFMDirFirst(file.get(), c.pattern.c_str(), 0, &entry)) << c.name;
        // A refusal must also clear the caller's pointer, which was set to a dummy beforehand, so
        // a caller that looks at the entry alone still stops.
        if (c.expected != 0) {
            EXPECT_EQ(nullptr, entry) << c.name;
        } else {
            EXPECT_STREQ("a.txt", entry) << c.name;
        }
    }
    // Matches that the filter does not admit: 0 and no entry.
    filetest::MakeDirectory(dir / "only");
    // The folder is empty, so "*" matches just "." and "..", which need bit 16. The result tells
    // whether the platform found a match and the entry whether the filter admitted one, so a
    // caller has to look at both.
    char *entry = reinterpret_cast<char *>(1);
    EXPECT_EQ(0, ORVFMDirFirst(file.get(), (dir / "only\\*").c_str(), 0, &entry));
    EXPECT_EQ(nullptr, entry) << "only . and .., no directory admitted";
    EXPECT_EQ(0, ORVFMDirNext(file.get(), &entry));
    EXPECT_EQ(nullptr, entry);
}

// A completed pattern holds 255 characters.
TEST(DirFirst, RefusesPatternsOver255Characters) {
    ScratchDir dir;
    FileInstance file;
    // No such file exists, so "not found" at 255 proves that the pattern was accepted and reached
    // the platform, while from 256 on it is refused as an invalid path. The lengths 259 and 260
    // lie around the platform's MAX_PATH of 260.
    struct Case { size_t length; int16_t expected; };
    const Case cases[] = {
        {255, FM_ERR_NOT_FOUND},    {256, FM_ERR_INVALID_PATH}, {259, FM_ERR_INVALID_PATH},
        {260, FM_ERR_INVALID_PATH}, {268, FM_ERR_INVALID_PATH},
    };
    for (const Case &c : cases) {
        const std::string pattern = filetest::PathOfLength(dir.path(), c.length, 'q');
        ASSERT_EQ(c.length, pattern.size());
        char *entry = reinterpret_cast<char *>(1);
        EXPECT_EQ(c.expected, ORVFMDirFirst(file.get(), pattern.c_str(), 0, &entry))
            << "length " << c.length;
        EXPECT_EQ(nullptr, entry) << "length " << c.length;
    }
    // A trailing backslash adds "*.*" and a drive alone "\*.*": folders of
    // 251 characters are searched, folders of 252 refused although there.
    const std::string fits = filetest::PathOfLength(dir.path(), 251, 'f');
    // The limit applies after completion: 251 plus the backslash plus "*.*" is 255, and 252 makes
    // it 256. A drive alone gains four characters, so again 251 gives 255 and 252 gives 256.
    const std::string over = filetest::PathOfLength(dir.path(), 252, 'g');
    for (const std::string &folder : {fits, over}) {
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder.size();
        // The one-letter name keeps the file's own path short: 252 + 2 = 254 characters, still
        // below MAX_PATH.
        WriteBytes(folder + "\\z", "z");
    }
    struct Completion { const char *name; std::string folder, pattern; int16_t expected; };
    const Completion completions[] = {
        {"251 and a backslash", fits, fits + "\\", 0},
        {"252 and a backslash", over, over + "\\", FM_ERR_INVALID_PATH},
        {"drive of a 251 folder", fits, "C:", 0},
        {"drive of a 252 folder", over, "C:", FM_ERR_INVALID_PATH},
    };
    for (const Completion &c : completions) {
        // The rows with "C:" depend on this folder being current; the rows with a trailing
        // backslash name the folder in full and would work from anywhere.
        ASSERT_TRUE(SetCurrentDirectoryA(c.folder.c_str())) << c.name;
        char *entry = reinterpret_cast<char *>(1);
        EXPECT_EQ(c.expected, ORVFMDirFirst(file.get(), c.pattern.c_str(), 0, &entry)) << c.name;
        if (c.expected == 0) {
            ASSERT_NE(nullptr, entry) << c.name;
            EXPECT_STREQ("z", entry) << c.name;
        } else {
            EXPECT_EQ(nullptr, entry) << c.name;
        }
    }
    // A refused pattern leaves the search before it open: end it.
    char *entry = nullptr;
    // This accepted pattern takes over the instance's one search, and the loop then runs it to the
    // null entry that closes it. A search left open can keep its folder from being removed.
    ORVFMDirFirst(file.get(), (dir / "*").c_str(), FM_FILTER_ALL, &entry);
    while (entry != nullptr) ORVFMDirNext(file.get(), &entry);
}

TEST(DirNext, EndsWithANullEntryAndStaysEnded) {
    ScratchDir dir;
    FileInstance file;
    WriteBytes(dir / "only.txt", "x");
    char *entry = nullptr;
    ASSERT_EQ(0, ORVFMDirFirst(file.get(), (dir / "*.*").c_str(), 0, &entry));
    ASSERT_NE(nullptr, entry);
    EXPECT_STREQ("only.txt", entry);
    for (int i = 0; i < 3; ++i) {
        // The dummy is set again before every call, so DirNext has to store null each time. The
        // first call reaches the end of the search; the other two meet one that has already ended.
        entry = reinterpret_cast<char *>(1);
        EXPECT_EQ(0, ORVFMDirNext(file.get(), &entry)) << "call " << i;
        EXPECT_EQ(nullptr, entry) << "call " << i;
    }
    // An instance without a search gives the same answer as one whose search is over: 0 and a null
    // entry, with no error code to tell them apart.
    FileInstance fresh;
    entry = reinterpret_cast<char *>(1);
    EXPECT_EQ(0, ORVFMDirNext(fresh.get(), &entry)) << "an instance that never searched";
    EXPECT_EQ(nullptr, entry);
}

// Each instance has one search; a second DirFirst starts afresh, and the
// earlier entry pointer then shows the new search's entry.
TEST(DirFirst, RestartsTheInstancesOneSearch) {
    ScratchDir dir;
    FileInstance file, other;
    filetest::MakeDirectory(dir / "x");
    filetest::MakeDirectory(dir / "y");
    WriteBytes(dir / "x\\first", "1");
    WriteBytes(dir / "x\\second", "2");
    WriteBytes(dir / "y\\third", "3");
    char *early = nullptr;
    // Folder x holds two files, so this search still has a match waiting when the instance is
    // restarted further down.
    ASSERT_EQ(0, ORVFMDirFirst(file.get(), (dir / "x\\*").c_str(), 0, &early));
    ASSERT_NE(nullptr, early);
    char *elsewhere = nullptr;
    ASSERT_EQ(0, ORVFMDirFirst(other.get(), (dir / "y\\*").c_str(), 0, &elsewhere));
    char *late = nullptr;
    ASSERT_EQ(0, ORVFMDirFirst(file.get(), (dir / "y\\*").c_str(), 0, &late));
    EXPECT_STREQ("third", late);
    // A caller that wants to keep a name beyond the next DirFirst or DirNext must therefore copy
    // it.
    EXPECT_EQ(early, late) << "the entry lives in the instance";
    EXPECT_STREQ("third", early);
    EXPECT_STREQ("third", elsewhere) << "another instance's search is its own";
    // Folder y has a single file, so null is right here; a leftover from the search in x would
    // show up as another name.
    ORVFMDirNext(file.get(), &late);
    EXPECT_EQ(nullptr, late);
    // Searches are closed by their end, not by the instance's: end both so
    // the folders can go.
    ORVFMDirNext(other.get(), &elsewhere);
    EXPECT_EQ(nullptr, elsewhere);
}

namespace {
DWORD stubError = 0;
// WINAPI has to match the real import: on 32-bit Windows the called function removes its arguments
// from the stack, so another convention would corrupt the caller's stack.
HANDLE WINAPI FailingFindFirst(LPCSTR, LPWIN32_FIND_DATAA) {
    SetLastError(stubError);
    return INVALID_HANDLE_VALUE;
}
}  // namespace

TEST(DirFirst, MapsThePlatformsErrors) {
    FileInstance file;
    filetest::ImportPatch patch("kernel32.dll", "FindFirstFileA",
                                reinterpret_cast<void *>(&FailingFindFirst));
    ASSERT_TRUE(patch.ok());
    // A failed call with error 0 answers 0, just like a search that has no admitted match. The
    // results 4 and 10000 are written as plain numbers, and two unlike errors share 10000.
    struct Case { DWORD error; int16_t expected; };
    const Case cases[] = {
        {0, 0},
        {ERROR_FILE_NOT_FOUND, FM_ERR_NOT_FOUND},
        {ERROR_NO_MORE_FILES, FM_ERR_NOT_FOUND},
        {ERROR_PATH_NOT_FOUND, FM_ERR_INVALID_PATH},
        {ERROR_INVALID_DRIVE, FM_ERR_INVALID_PATH},
        {ERROR_NOT_READY, FM_ERR_INVALID_PATH},
        {ERROR_BAD_UNIT, FM_ERR_INVALID_PATH},
        {ERROR_ACCESS_DENIED, FM_ERR_DENIED},
        {ERROR_TOO_MANY_OPEN_FILES, 4},
        {ERROR_SHARING_VIOLATION, 10000},
        {ERROR_INVALID_NAME, 10000},
    };
    for (const Case &c : cases) {
        stubError = c.error;
        char *entry = reinterpret_cast<char *>(1);
        EXPECT_EQ(c.expected, ORVFMDirFirst(file.get(), "C:\\x\\*", 0, &entry)) << "error " << c.error;
        EXPECT_EQ(nullptr, entry) << "error " << c.error;
        // DirNext must not take the invalid handle of the failed search for an open one; it
        // answers as it does after a normal end.
        EXPECT_EQ(0, ORVFMDirNext(file.get(), &entry)) << "error " << c.error;
        EXPECT_EQ(nullptr, entry) << "no search is open after error " << c.error;
    }
}
