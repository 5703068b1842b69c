// The path operations under code page 932, where the trail byte of a
// double-byte character may be a backslash (0x5C): such a byte is never a
// separator, and no cut falls between a lead byte and its trail. A colon or
// a dot after a lead byte (not a valid pair in 932, but one character to
// the platform's next-character step) is no separator either.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "file/file_test.h"

using filetest::FileInstance;
using filetest::GuardedBuffer;
using filetest::Repeat;

namespace {

// Code page 932 characters whose trail byte is a backslash.
const std::string kHyo = "\x95\x5C";  // a kanji
const std::string kSo = "\x83\x5C";   // KATAKANA LETTER SO
// A lead byte before a colon and before a dot.
const std::string kLeadColon = "\x81:";
// A hex escape takes in any hex digits that follow it. The dot is not one, so this literal is
// exactly two bytes; a letter from a to f in its place would be swallowed.
const std::string kLeadDot = "\x81.";

// The unnamed namespace keeps this type and SplitInto local to the file, so they do not collide
// with those of the same name in path.cpp.
struct Split {
    std::string drive, directory, name, extension;
};

// The strings hold raw bytes, so the comparisons below are byte for byte and a character cut in
// half would show.
Split SplitInto(const std::string &path) {
    GuardedBuffer drive(FM_DRIVE_BUFFER), directory(FM_COMPONENT_BUFFER),
        name(FM_COMPONENT_BUFFER), extension(FM_COMPONENT_BUFFER);
    ORVFMSplitPath(nullptr, path.c_str(), drive.data(), directory.data(), name.data(),
                   extension.data());
    return Split{drive.data(), directory.data(), name.data(), extension.data()};
}

}  // namespace

TEST(SplitPathDbcs, TakesNoTrailByteForASeparator) {
    // The expected answers hold under this code page alone: elsewhere the 0x5C in these strings
    // could be an ordinary backslash. The test therefore stops instead of comparing against the
    // wrong table.
    ASSERT_EQ(932u, GetACP());
    ASSERT_NE(0, DbcsEnabled());
    struct Case { const char *name; std::string path; Split expected; };
    // In "a", lead byte, ".b:c" the dot belongs to a character, so the search for a drive runs on
    // to the colon, unlike "x.y:z" in path.cpp. The drive has room for two bytes, but the second
    // would be a bare lead byte, so just "a" stays. A whole double-byte character before the colon
    // fits and is kept.
    const Case cases[] = {
        {"last backslash is a real one", "C:\\" + kHyo + "\\" + kSo + ".txt",
         {"C:", "\\" + kHyo + "\\", kSo, ".txt"}},
        {"a name ending in 0x5C", "C:\\dir\\" + kHyo, {"C:", "\\dir\\", kHyo, ""}},
        {"only a trail backslash", "x" + kSo + "y", {"", "", "x" + kSo + "y", ""}},
        {"double-byte drive", kHyo + ":x", {kHyo, "", "x", ""}},
        {"colon after a lead byte", "a" + kLeadColon + "b", {"", "", "a" + kLeadColon + "b", ""}},
        {"dot after a lead byte", "a" + kLeadDot + "b.c", {"", "", "a" + kLeadDot + "b", ".c"}},
        {"dot after a lead byte ends no drive scan", "a" + kLeadDot + "b:c",
         {"a", "", "c", ""}},
        {"dot segment after 0x5C", "\\" + kHyo + "\\..", {"", "\\" + kHyo + "\\..\\", "", ""}},
        {"extension after 0x5C", kSo + ".e" + kHyo, {"", "", kSo, ".e" + kHyo}},
    };
    for (const Case &c : cases) {
        const Split got = SplitInto(c.path);
        EXPECT_EQ(c.expected.drive, got.drive) << c.name;
        EXPECT_EQ(c.expected.directory, got.directory) << c.name;
        EXPECT_EQ(c.expected.name, got.name) << c.name;
        EXPECT_EQ(c.expected.extension, got.extension) << c.name;
    }
}

// 255 bytes that would end on a lead byte keep 254.
TEST(SplitPathDbcs, CutsBetweenCharacters) {
    ASSERT_EQ(932u, GetACP());
    ASSERT_NE(0, DbcsEnabled());
    struct Case { const char *name; std::string path; Split expected; };
    // The 257-byte directory is "a\", 127 characters and a backslash. 2 + 126 * 2 = 254, and byte
    // 255 would be a lead byte, so the 127th character moves whole to the name. With one byte in
    // front, 1 + 127 * 2 = 255 fits exactly, and just the closing backslash moves on. A name of
    // 128 characters keeps 127, which is 254 bytes.
    const Case cases[] = {
        {"directory of 257 bytes", "a\\" + Repeat(kHyo, 127) + "\\f",
         {"", "a\\" + Repeat(kHyo, 126), kHyo + "\\f", ""}},
        {"directory of 256 bytes ending whole", "\\" + Repeat(kHyo, 127) + "\\f",
         {"", "\\" + Repeat(kHyo, 127), "\\f", ""}},
        {"name of 256 bytes", Repeat(kSo, 128), {"", "", Repeat(kSo, 127), ""}},
        {"name of 255 bytes after one", "n" + Repeat(kSo, 128), {"", "", "n" + Repeat(kSo, 127), ""}},
        {"extension of 257 bytes", "n." + Repeat(kHyo, 128), {"", "", "n", "." + Repeat(kHyo, 127)}},
        {"drive would split", "a" + kHyo + ":x", {"a", "", "x", ""}},
    };
    for (const Case &c : cases) {
        const Split got = SplitInto(c.path);
        EXPECT_EQ(c.expected.drive, got.drive) << c.name;
        EXPECT_EQ(c.expected.directory, got.directory) << c.name;
        EXPECT_EQ(c.expected.name, got.name) << c.name;
        EXPECT_EQ(c.expected.extension, got.extension) << c.name;
    }
}

TEST(MakePathDbcs, AddsSeparatorsAfterTrailBackslashes) {
    ASSERT_EQ(932u, GetACP());
    ASSERT_NE(0, DbcsEnabled());
    struct Case { const char *name; std::string drive, directory, fileName, extension, expected; };
    // A directory whose last byte is a trail 0x5C still needs its backslash, and a drive ending in
    // a trail colon still needs its colon. 130 characters are 260 bytes, cut to 127 characters
    // because 255 is odd. After 202 bytes of directory 57 remain, so 28 characters fit and one
    // byte stays unused; after 203 the 56 left are filled exactly. In the last row 4 bytes remain,
    // which hold the dot and one character.
    const Case cases[] = {
        {"directory ending in 0x5C", "", "\\" + kHyo, kSo, ".t", "\\" + kHyo + "\\" + kSo + ".t"},
        {"double-byte drive", kHyo, "", "n", "", kHyo + ":n"},
        {"lead and colon is no colon", kLeadColon, "", "n", "", kLeadColon + ":n"},
        {"component limit", "", "\\", Repeat(kHyo, 130), "", "\\" + Repeat(kHyo, 127)},
        {"room ends inside a character", "", "\\" + std::string(200, 'd') + "\\",
         Repeat(kHyo, 30), "", "\\" + std::string(200, 'd') + "\\" + Repeat(kHyo, 28)},
        {"room ends between characters", "", "\\" + std::string(201, 'd') + "\\",
         Repeat(kHyo, 30), "", "\\" + std::string(201, 'd') + "\\" + Repeat(kHyo, 28)},
        {"extension cut whole", "", "\\" + std::string(252, 'd') + "\\", "n", "." + kSo + kSo,
         "\\" + std::string(252, 'd') + "\\n." + kSo},
    };
    for (const Case &c : cases) {
        // The guarded buffer has the full path size, so the rows that reach 259 bytes put their
        // terminator on its last byte.
        GuardedBuffer destination(FM_PATH_BUFFER);
        ORVFMMakePath(nullptr, destination.data(), c.drive.c_str(), c.directory.c_str(),
                      c.fileName.c_str(), c.extension.c_str());
        EXPECT_EQ(c.expected, std::string(destination.data())) << c.name;
    }
}

TEST(PathOperationsDbcs, BaseNameAddBackslashAppendDirAndMerge) {
    ASSERT_EQ(932u, GetACP());
    ASSERT_NE(0, DbcsEnabled());
    FileInstance file;
    ASSERT_NE(nullptr, file.get());
    const std::string path = "C:\\" + kSo;
    // The last real backslash is at offset 2. A search by bytes would stop at the trail byte at
    // offset 4 and answer the end of the path.
    EXPECT_EQ(path.c_str() + 3, ORVFMBaseName(nullptr, path.c_str())) << "BaseName";

    struct Case { std::string path, expected; };
    // The first row ends in a trail 0x5C and gets a backslash, while the second already has a real
    // one and stays as it is. In the third the closing colon is a trail byte, so it does not hold
    // the backslash back as the colon of "C:" would.
    const Case backslashes[] = {
        {"C:\\" + kHyo, "C:\\" + kHyo + "\\"},
        {"C:\\" + kHyo + "\\", "C:\\" + kHyo + "\\"},
        {"C" + kLeadColon, "C" + kLeadColon + "\\"},
    };
    for (const Case &c : backslashes) {
        GuardedBuffer buffer(FM_PATH_BUFFER);
        std::strcpy(buffer.data(), c.path.c_str());
        file.slots()->AddBackslash(file.get(), buffer.data());
        EXPECT_EQ(c.expected, std::string(buffer.data())) << "AddBackslash of " << c.path;
    }
    GuardedBuffer directory(FM_PATH_BUFFER);
    std::strcpy(directory.data(), ("\\" + kHyo).c_str());
    // Both parts end in a trail 0x5C, so a backslash is due between them and another after the
    // name.
    file.slots()->AppendDir(file.get(), directory.data(), kSo.c_str());
    EXPECT_EQ("\\" + kHyo + "\\" + kSo + "\\", std::string(directory.data())) << "AppendDir";
    // 258 bytes and a double-byte name: the name does not fit by half.
    std::strcpy(directory.data(), std::string(257, 'd').c_str());
    // The joining backslash brings the path to 258 bytes, leaving one, and the name needs two.
    // Nothing of it is written, and the path already ends in its backslash.
    file.slots()->AppendDir(file.get(), directory.data(), kSo.c_str());
    EXPECT_EQ(std::string(257, 'd') + "\\", std::string(directory.data())) << "AppendDir at 259";

    GuardedBuffer destination(FM_PATH_BUFFER);
    std::strcpy(destination.data(), kSo.c_str());
    // The destination is a bare name ending in 0x5C. Taken for a directory, it would keep out the
    // source's directory and receive the name "x".
    ORVFMMergePaths(nullptr, destination.data(), ("C:\\" + kHyo + "\\x.txt").c_str());
    EXPECT_EQ("C:\\" + kHyo + "\\" + kSo + ".txt", std::string(destination.data())) << "MergePaths";
}
