// Real files with double-byte names under code page 932: a search-list
// element or a pattern that ends in a trail byte 0x5C still needs its own
// backslash, and a semicolon after a lead byte separates nothing.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "file/file_test.h"

using filetest::FileInstance;
using filetest::ScratchDir;
using filetest::WriteBytes;

namespace {
const std::string kHyo = "\x95\x5C";  // a kanji whose trail byte is 0x5C
const std::string kSo = "\x83\x5C";   // KATAKANA LETTER SO
}  // namespace

TEST(PathOpenDbcs, AppendsABackslashAfterATrailByte) {
    ASSERT_EQ(932u, GetACP());
    ScratchDir dir;
    FileInstance file;
    const std::string folder = dir / kHyo;
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    WriteBytes(folder + "\\x.dat", "found");
    char found[FM_FOUND_PATH_BUFFER] = "";
    uint16_t length = 0;
    const int32_t h = ORVFMPathOpen(file.get(), "x.dat", 0, folder.c_str(), found, &length);
    ASSERT_GE(h, 0);
    EXPECT_EQ(folder + "\\x.dat", std::string(found));
    EXPECT_EQ(folder.size() + 6, length);
    char bytes[5];
    EXPECT_EQ(5, ORVFMRead(file.get(), h, bytes, 5));
    ORVFMClose(file.get(), h);
}

TEST(PathOpenDbcs, TakesNoTrailByteForASemicolon) {
    ASSERT_EQ(932u, GetACP());
    ScratchDir dir;
    FileInstance file;
    filetest::MakeDirectory(dir / "b");
    WriteBytes(dir / "b\\x.dat", "b");
    // "\x81;" is one character to the next-character step: the list below
    // is a single element, which names no folder.
    const std::string joined = (dir / "a\x81") + ";" + (dir / "b");
    EXPECT_EQ(FM_ERR_FAILED, ORVFMPathOpen(file.get(), "x.dat", 0, joined.c_str(), nullptr, nullptr));
    const std::string split = (dir / "a") + ";" + (dir / "b");
    const int32_t h = ORVFMPathOpen(file.get(), "x.dat", 0, split.c_str(), nullptr, nullptr);
    EXPECT_GE(h, 0) << "a real semicolon separates";
    ORVFMClose(file.get(), h);
}

// A list that ends in a lone lead byte names no folder: the backslash
// appended to it would become that byte's trail, and the name would be
// opened in the folder above, under another name (here a\x81\x5Cx.dat).
TEST(PathOpenDbcs, SkipsAnElementEndingInALoneLeadByte) {
    ASSERT_EQ(932u, GetACP());
    ScratchDir dir;
    FileInstance file;
    WriteBytes(dir / "a\x81\x5Cx.dat", "elsewhere");
    ASSERT_TRUE(filetest::Exists(dir / "a\x81\x5Cx.dat"));
    const std::string list = dir / "a\x81";
    char found[FM_FOUND_PATH_BUFFER] = "";
    const int32_t h = ORVFMPathOpen(file.get(), "x.dat", 0, list.c_str(), found, nullptr);
    EXPECT_EQ(FM_ERR_FAILED, h) << "opened " << found;
    if (h >= 0) ORVFMClose(file.get(), h);
    // The elements before it are searched as ever.
    filetest::MakeDirectory(dir / "b");
    WriteBytes(dir / "b\\x.dat", "b");
    const std::string both = (dir / "b") + ";" + (dir / "a\x81");
    const int32_t g = ORVFMPathOpen(file.get(), "x.dat", 0, both.c_str(), found, nullptr);
    EXPECT_GE(g, 0);
    EXPECT_EQ(dir / "b\\x.dat", std::string(found));
    if (g >= 0) ORVFMClose(file.get(), g);
}

TEST(DirFirstDbcs, CompletesOnlyARealTrailingBackslash) {
    ASSERT_EQ(932u, GetACP());
    ScratchDir dir;
    FileInstance file;
    const std::string folder = dir / kHyo;
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    WriteBytes(folder + "\\" + kSo + ".txt", "in");
    std::set<std::string> names;
    char *entry = nullptr;
    // The folder's own name: its entry, not its contents.
    ASSERT_EQ(0, ORVFMDirFirst(file.get(), folder.c_str(), FM_ATTR_DIRECTORY, &entry));
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(kHyo, std::string(entry));
    ORVFMDirNext(file.get(), &entry);
    EXPECT_EQ(nullptr, entry);
    // With a real backslash: its contents.
    ASSERT_EQ(0, ORVFMDirFirst(file.get(), (folder + "\\").c_str(), 0, &entry));
    while (entry != nullptr) {
        names.insert(entry);
        ORVFMDirNext(file.get(), &entry);
    }
    EXPECT_EQ(std::set<std::string>{kSo + ".txt"}, names);
    // A drive whose current directory ends in a trail byte.
    ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
    ASSERT_EQ(0, ORVFMDirFirst(file.get(), "C:", 0, &entry));
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(kSo + ".txt", std::string(entry));
    ORVFMDirNext(file.get(), &entry);  // its end lets the folder go
    EXPECT_EQ(nullptr, entry);
}

TEST(FileCopyDbcs, CopiesBetweenDoubleByteNames) {
    ASSERT_EQ(932u, GetACP());
    ScratchDir dir;
    FileInstance file;
    WriteBytes(dir / kHyo, "kanji");
    EXPECT_EQ(0, ORVFMFileCopy(file.get(), (dir / kHyo).c_str(), (dir / kSo).c_str()));
    EXPECT_EQ("kanji", filetest::ReadBytes(dir / kSo));
    uint16_t attributes = 0xFFFF;
    EXPECT_EQ(0, ORVFMGetAttr(file.get(), (dir / kSo).c_str(), &attributes));
    // A name whose last byte is a trail 0x5C is no directory name.
    EXPECT_EQ(5, ORVFMFileSize(file.get(), (dir / kSo).c_str()));
    FileDateTime when{};
    EXPECT_EQ(0, ORVFMDateTime(file.get(), (dir / kSo).c_str(), &when));
    EXPECT_GE(when.year, 2020);
    EXPECT_EQ(0, ORVFMKill(file.get(), (dir / kSo).c_str()));
    EXPECT_FALSE(filetest::Exists(dir / kSo));
}
