// PathOpen: the name as given, then each directory of the search list in
// order. The opens it tries are seen through a stand-in for the runtime's
// _sopen that records each path and then opens it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file/file_test.h"

using filetest::FileInstance;
using filetest::GuardedBuffer;
using filetest::ScratchDir;
using filetest::WriteBytes;

namespace {

std::vector<std::string> tried;
using SopenProc = int(__cdecl *)(const char *, int, int, ...);
SopenProc realSopen = nullptr;
int __cdecl RecordingSopen(const char *path, int flags, int share, int permission) {
    tried.push_back(path);
    return realSopen(path, flags, share, permission);
}

class RecordOpens {
  public:
    RecordOpens()
        : patch_("msvcrt.dll", "_sopen", reinterpret_cast<void *>(&RecordingSopen)) {
        realSopen = reinterpret_cast<SopenProc>(patch_.original());
        tried.clear();
    }
    bool ok() const { return patch_.ok(); }

  private:
    filetest::ImportPatch patch_;
};

struct Found {
    int32_t handle;
    std::string path;
    uint16_t length;
};

Found PathOpen(void *file, const std::string &name, uint16_t mode, const char *list) {
    GuardedBuffer found(FM_FOUND_PATH_BUFFER);
    found.data()[0] = '\0';
    uint16_t length = 0xBEEF;
    Found result{ORVFMPathOpen(file, name.c_str(), mode, list, found.data(), &length), "", 0};
    result.path = found.data();
    result.length = length;
    if (result.handle >= 0) ORVFMClose(file, result.handle);
    return result;
}

}  // namespace

// x.dat with the list c:\a;c:\b\;;c:\c tries x.dat, then a\x.dat, b\x.dat
// (no doubled backslash), skips the empty element, then c\x.dat.
TEST(PathOpen, TriesTheNameThenEachDirectoryInOrder) {
    ScratchDir dir;
    FileInstance file;
    for (const char *d : {"a", "b", "c"}) filetest::MakeDirectory(dir / d);
    WriteBytes(dir / "c\\x.dat", "c");
    ASSERT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));
    const std::string list = (dir / "a") + ";" + (dir / "b") + "\\;;" + (dir / "c");
    RecordOpens record;
    ASSERT_TRUE(record.ok());
    const Found found = PathOpen(file.get(), "x.dat", FM_OPEN_READ, list.c_str());
    ASSERT_GE(found.handle, 0);
    const std::vector<std::string> expected = {"x.dat", dir / "a\\x.dat", dir / "b\\x.dat",
                                               dir / "c\\x.dat"};
    EXPECT_EQ(expected, tried);
    EXPECT_EQ(dir / "c\\x.dat", found.path);
    EXPECT_EQ(found.path.size(), found.length);

    // The name itself first: found as given, nothing searched.
    WriteBytes(dir / "x.dat", "here");
    tried.clear();
    const Found here = PathOpen(file.get(), "x.dat", FM_OPEN_READ, list.c_str());
    EXPECT_GE(here.handle, 0);
    EXPECT_EQ(std::vector<std::string>{"x.dat"}, tried);
    EXPECT_EQ("x.dat", here.path);
    EXPECT_EQ(5, here.length);
}

TEST(PathOpen, SearchesOnlyRelativeNamesAndNeverCreates) {
    ScratchDir dir;
    FileInstance file;
    filetest::MakeDirectory(dir / "a");
    filetest::MakeDirectory(dir / "a\\sub");
    WriteBytes(dir / "a\\x.dat", "a");
    WriteBytes(dir / "a\\sub\\y.dat", "y");
    const std::string list = dir / "a";
    struct Case { const char *name; std::string fileName; uint16_t mode; int32_t expected; size_t tries; };
    const Case cases[] = {
        {"create bit set", "x.dat", 5, FM_ERR_FAILED, 0},
        {"create bit set, read-write", "x.dat", 6, FM_ERR_FAILED, 0},
        {"leading backslash", "\\x.dat", 0, FM_ERR_FAILED, 1},
        {"drive", "Q:x.dat", 0, FM_ERR_FAILED, 1},
        {"relative with a directory", "sub\\y.dat", 0, 0, 2},
        {"one character", "q", 0, FM_ERR_FAILED, 2},
    };
    for (const Case &c : cases) {
        RecordOpens record;
        const Found found = PathOpen(file.get(), c.fileName, c.mode, list.c_str());
        if (c.expected == 0)
            EXPECT_GE(found.handle, 0) << c.name;
        else
            EXPECT_EQ(c.expected, found.handle) << c.name;
        EXPECT_EQ(c.tries, tried.size()) << c.name;
    }
    EXPECT_FALSE(filetest::Exists(dir / "x.dat")) << "nothing was created";
}

TEST(PathOpen, StopsAtARefusalOfTheNameButNotOfADirectory) {
    ScratchDir dir;
    FileInstance file;
    filetest::MakeDirectory(dir / "a");
    filetest::MakeDirectory(dir / "b");
    WriteBytes(dir / "a\\x.dat", "a");
    WriteBytes(dir / "b\\x.dat", "b");
    // a\x.dat is there but refused to writers: another descriptor holds it
    // denying writing.
    const int32_t holder = ORVFMOpen(file.get(), (dir / "a\\x.dat").c_str(), FM_SHARE_DENY_WRITE);
    ASSERT_GE(holder, 0);
    const std::string list = (dir / "a") + ";" + (dir / "b");
    // A refused directory does not end the walk.
    Found found = PathOpen(file.get(), "x.dat", FM_OPEN_WRITE, list.c_str());
    EXPECT_GE(found.handle, 0);
    EXPECT_EQ(dir / "b\\x.dat", found.path);
    // A refused name does, with -2.
    RecordOpens record;
    found = PathOpen(file.get(), dir / "a\\x.dat", FM_OPEN_WRITE, list.c_str());
    EXPECT_EQ(FM_ERR_DENIED, found.handle);
    EXPECT_EQ(1u, tried.size());
    EXPECT_EQ(0xBEEF, found.length) << "nothing found, nothing written";
    ORVFMClose(file.get(), holder);
}

TEST(PathOpen, AnswersMinusOneWhenNothingOpens) {
    ScratchDir dir;
    FileInstance file;
    for (const char *list : {static_cast<const char *>(nullptr), "", ";", ";;;"}) {
        const Found found = PathOpen(file.get(), "missing.dat", 0, list);
        EXPECT_EQ(FM_ERR_FAILED, found.handle) << (list ? list : "(null)");
    }
    // Without a found-path buffer the length is left alone.
    WriteBytes(dir / "x.dat", "x");
    uint16_t length = 0xBEEF;
    const int32_t h = ORVFMPathOpen(file.get(), "x.dat", 0, dir.path().c_str(), nullptr, &length);
    EXPECT_GE(h, 0);
    EXPECT_EQ(0xBEEF, length);
    ORVFMClose(file.get(), h);
}

// Elements longer than 268 characters are skipped, as are elements whose
// path with the name would be; what opens is at most 256 characters and
// fits the 257-byte found-path buffer exactly.
TEST(PathOpen, BoundsTheElementsAndTheFoundPath) {
    ScratchDir dir;
    FileInstance file;
    // A folder whose x.dat makes a path of exactly 256 characters.
    const std::string name = "x.dat";
    const std::string fits = filetest::PathOfLength(dir.path(), 256 - 1 - name.size(), 'f');
    ASSERT_TRUE(CreateDirectoryA(fits.c_str(), nullptr));
    WriteBytes(fits + "\\" + name, "256");
    const std::string over = filetest::PathOfLength(dir.path(), 257 - 1 - name.size(), 'g');
    ASSERT_TRUE(CreateDirectoryA(over.c_str(), nullptr));
    WriteBytes(over + "\\" + name, "257");
    filetest::MakeDirectory(dir / "last");
    WriteBytes(dir / "last\\x.dat", "last");

    struct Case { const char *name; std::string list; std::string expected; };
    const Case cases[] = {
        {"256 opens", fits, fits + "\\x.dat"},
        {"257 is not tried", over + ";" + (dir / "last"), dir / "last\\x.dat"},
        {"element of 268", std::string(268, 'e') + ";" + (dir / "last"), dir / "last\\x.dat"},
        {"element of 269", std::string(269, 'e') + ";" + (dir / "last"), dir / "last\\x.dat"},
        {"element of 2000", std::string(2000, 'e') + ";" + (dir / "last"), dir / "last\\x.dat"},
        {"element of 263 and the name", std::string(263, 'e') + ";" + (dir / "last"),
         dir / "last\\x.dat"},
    };
    for (const Case &c : cases) {
        const Found found = PathOpen(file.get(), name, 0, c.list.c_str());
        EXPECT_GE(found.handle, 0) << c.name;
        EXPECT_EQ(c.expected, found.path) << c.name;
        EXPECT_EQ(c.expected.size(), found.length) << c.name;
    }
}
