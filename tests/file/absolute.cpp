// AbsolutePath and MergePaths with a null source complete paths from the
// current drive and directories, read through the default FILE instance
// (the one the service table makes) or, with no instance at all, from the
// platform: every case runs both ways, with the current directory set to
// <scratch>\a\b on C:.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "file/file_test.h"

using filetest::FileServiceRef;
using filetest::GuardedBuffer;
using filetest::ScratchDir;

namespace {

std::string Absolute(const std::string &path) {
    GuardedBuffer buffer(FM_PATH_BUFFER);
    std::strcpy(buffer.data(), path.c_str());
    EXPECT_EQ(buffer.data(), ORVFMAbsolutePath(nullptr, buffer.data()));
    return buffer.data();
}

std::string MergeWithCurrent(const std::string &path) {
    GuardedBuffer buffer(FM_PATH_BUFFER);
    std::strcpy(buffer.data(), path.c_str());
    EXPECT_EQ(buffer.data(), ORVFMMergePaths(nullptr, buffer.data(), nullptr));
    return buffer.data();
}

// The two ways the current directories are read.
struct Reading {
    const char *name;
    bool withInstance;
};
constexpr Reading kReadings[] = {{"through the default instance", true},
                                 {"without a FILE instance", false}};

// The default FILE instance for a reading that asks for one.
std::unique_ptr<FileServiceRef> InstanceFor(const Reading &reading) {
    if (!reading.withInstance) return nullptr;
    auto file = std::make_unique<FileServiceRef>();
    EXPECT_NE(nullptr, file->get()) << reading.name;
    return file;
}

}  // namespace

TEST(AbsolutePath, CompletesFromTheCurrentDriveAndDirectory) {
    ScratchDir dir;
    filetest::MakeDirectory(dir / "a");
    filetest::MakeDirectory(dir / "a\\b");
    ASSERT_TRUE(SetCurrentDirectoryA((dir / "a\\b").c_str()));
    ASSERT_EQ("C:", dir.path().substr(0, 2));
    const std::string t = dir.path().substr(2);  // \users\...\zvsfile-n-m
    struct Case { std::string path, expected; };
    const Case cases[] = {
        {"..\\x.txt", "C:" + t + "\\a\\x.txt"},
        {"x.txt", "C:" + t + "\\a\\b\\x.txt"},
        {"\\x.txt", "C:\\x.txt"},
        {"\\..\\x.txt", "C:\\x.txt"},
        {"\\\\server\\share\\.\\f", "\\\\server\\share\\f"},
        {"\\\\server\\share\\d\\..\\f", "\\\\server\\share\\f"},
        {"C:x.txt", "C:" + t + "\\a\\b\\x.txt"},
        {"c:x.txt", "c:" + t + "\\a\\b\\x.txt"},
        {"", "C:" + t + "\\a\\b\\"},
        {".\\y\\..\\z\\", "C:" + t + "\\a\\b\\z\\"},
        {"..\\..\\..", "C:" + t.substr(0, t.rfind('\\')) + "\\"},
        {"\\p\\.\\q\\..\\..\\r.s", "C:\\r.s"},
        // The test is made at every character, not only after a backslash.
        {"a..\\b", "C:" + t + "\\a\\b"},
        // Built text ending in "\." or "\.." when "..\" comes: that final
        // segment belongs to its directory (as SplitPath takes it), so only
        // the segment goes.
        {"\\p\\...\\x", "C:\\p\\x"},
        {"\\p\\....\\x", "C:\\p\\x"},
        {"\\p\\q\\...\\..\\x", "C:\\p\\x"},
        {"C:\\already\\there.txt", "C:\\already\\there.txt"},
        // Q: has no current directory: nothing to complete with.
        {"Q:x", "Q:x"},
        {"Q:\\p\\..\\x", "Q:\\x"},
    };
    for (const Reading &reading : kReadings) {
        const auto file = InstanceFor(reading);
        ASSERT_EQ(reading.withInstance, ORVServiceGetPtr(ORV_ID_FILE) != nullptr);
        for (const Case &c : cases)
            EXPECT_EQ(c.expected, Absolute(c.path)) << reading.name << ", path " << c.path;
    }
}

// The current directory and a relative one may together exceed the 255
// characters of a directory: dot segments are resolved first, and what is
// still too long is cut to 255, never written past the buffers.
TEST(AbsolutePath, KeepsTheDirectoryWithin255Characters) {
    ScratchDir dir;
    ASSERT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));
    const std::string t = dir.path().substr(2);
    struct Case { const char *name; std::string path, expected; };
    const std::string longName(240, 'r');
    const std::string joined = t + "\\" + longName + "\\";
    const Case cases[] = {
        {"joined and cut", longName + "\\x", "C:" + joined.substr(0, 255) + "\\x"},
        {"resolved back within", longName + "\\..\\w\\x", "C:" + t + "\\w\\x"},
        {"directory of 255 as given", "\\" + std::string(253, 'd') + "\\x",
         "C:\\" + std::string(253, 'd') + "\\x"},
    };
    for (const Reading &reading : kReadings) {
        const auto file = InstanceFor(reading);
        for (const Case &c : cases) {
            const std::string got = Absolute(c.path);
            EXPECT_EQ(c.expected, got) << reading.name << ", " << c.name;
            EXPECT_LE(got.size(), 259u) << reading.name << ", " << c.name;
        }
    }
}

// A null source stands for the current directory of the destination's
// drive, all of it the directory part; it belongs to that drive, so the
// drive texts are not compared.
TEST(MergePaths, WithANullSourceUsesTheCurrentDirectory) {
    ScratchDir dir;
    filetest::MakeDirectory(dir / "a");
    ASSERT_TRUE(SetCurrentDirectoryA((dir / "a").c_str()));
    const std::string t = dir.path().substr(2);
    struct Case { std::string destination, expected; };
    const Case cases[] = {
        {"readme.txt", "C:" + t + "\\a\\readme.txt"},
        {"C:readme", "C:" + t + "\\a\\readme"},
        {"c:readme", "c:" + t + "\\a\\readme"},
        {"\\own\\f", "C:\\own\\f"},
        {"Q:x", "Q:x"},
        {"", "C:" + t + "\\a\\"},
    };
    for (const Reading &reading : kReadings) {
        const auto file = InstanceFor(reading);
        for (const Case &c : cases)
            EXPECT_EQ(c.expected, MergeWithCurrent(c.destination))
                << reading.name << ", destination " << c.destination;
    }
}
