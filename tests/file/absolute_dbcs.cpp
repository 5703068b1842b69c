// AbsolutePath under code page 932: dot segments, parents and copies step
// over double-byte characters, so a trail byte 0x5C never ends a directory
// and a trail-like dot never makes a "." segment.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "file/file_test.h"

using filetest::FileServiceRef;
using filetest::ScratchDir;

namespace {

const std::string kHyo = "\x95\x5C";  // a kanji whose trail byte is 0x5C

std::string Absolute(const std::string &path) {
    filetest::GuardedBuffer buffer(FM_PATH_BUFFER);
    std::strcpy(buffer.data(), path.c_str());
    ORVFMAbsolutePath(nullptr, buffer.data());
    return buffer.data();
}

}  // namespace

TEST(AbsolutePathDbcs, StepsOverDoubleByteCharacters) {
    ASSERT_EQ(932u, GetACP());
    ScratchDir dir;
    FileServiceRef file;
    ASSERT_NE(nullptr, file.get());
    ASSERT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));
    const std::string t = dir.path().substr(2);
    struct Case { const char *name; std::string path, expected; };
    const Case cases[] = {
        // The parent of \x\<kanji>ab\ is \x\: removing characters does not
        // stop at the kanji's trail byte.
        {"parent past a trail backslash", "\\x\\" + kHyo + "ab\\..\\f", "C:\\x\\f"},
        {"parent of a directory ending in 0x5C", "\\x\\" + kHyo + "\\..\\f", "C:\\x\\f"},
        {"a lead byte and a dot are no segment", "\\a\\\x81.\\x", "C:\\a\\\x81.\\x"},
        {"relative double-byte directory", kHyo + "\\f", "C:" + t + "\\" + kHyo + "\\f"},
        {"name ending in 0x5C", "\\d\\" + kHyo, "C:\\d\\" + kHyo},
    };
    for (const Case &c : cases) EXPECT_EQ(c.expected, Absolute(c.path)) << c.name;
}

// The current directory itself may end in a trail byte 0x5C: it still gets
// its own backslash before a relative name.
TEST(AbsolutePathDbcs, CompletesFromADoubleByteCurrentDirectory) {
    ASSERT_EQ(932u, GetACP());
    ScratchDir dir;
    FileServiceRef file;
    ASSERT_NE(nullptr, file.get());
    const std::string here = dir / kHyo;
    ASSERT_TRUE(CreateDirectoryA(here.c_str(), nullptr));
    ASSERT_TRUE(SetCurrentDirectoryA(here.c_str()));
    char current[FM_COMPONENT_BUFFER];
    ASSERT_EQ(0, ORVFMCurDir(nullptr, 0, current));
    EXPECT_EQ(here, std::string(current)) << "no trail byte taken for a trailing backslash";
    EXPECT_EQ(here + "\\x.txt", Absolute("x.txt"));
    EXPECT_EQ(dir / "y.txt", Absolute("..\\y.txt"));
}
