// The current drive and the current directory of each drive. Wine maps
// both C: and Z: onto one Unix tree, so the scratch folder can be reached
// through Z: as a directory of another drive.
#include <gtest/gtest.h>

#include <string>

#include "file/file_test.h"

using filetest::FileInstance;
using filetest::ScratchDir;

namespace {

// The scratch folder as seen through Z:, or "" when Wine does not say.
std::string OnDriveZ(const std::string &path) {
    using UnixName = char *(CDECL *)(LPCWSTR);
    auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr) return "";
    WCHAR wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
    char *name = unixName(wide);
    if (name == nullptr) return "";
    std::string z = std::string("Z:") + name;
    HeapFree(GetProcessHeap(), 0, name);
    for (char &c : z)
        if (c == '/') c = '\\';
    return z;
}

std::string CurrentDirectory() {
    char buffer[MAX_PATH + 1];
    GetCurrentDirectoryA(sizeof buffer, buffer);
    return buffer;
}

}  // namespace

TEST(CurDrive, GivesTheNumberAndTheName) {
    ScratchDir dir;
    FileInstance file;
    ASSERT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));
    uint16_t drive = 99;
    char name[FM_DRIVE_BUFFER] = "xx";
    EXPECT_EQ(0, ORVFMCurDrive(file.get(), &drive, name));
    EXPECT_EQ(3, drive);
    EXPECT_STREQ("C:", name);
    drive = 99;
    EXPECT_EQ(0, ORVFMCurDrive(file.get(), &drive, nullptr)) << "no name buffer";
    EXPECT_EQ(3, drive);
}

TEST(CurDir, GivesTheDirectoryWithItsDrive) {
    ScratchDir dir;
    FileInstance file;
    filetest::MakeDirectory(dir / "sub");
    ASSERT_TRUE(SetCurrentDirectoryA((dir / "sub").c_str()));
    char buffer[FM_COMPONENT_BUFFER];
    EXPECT_EQ(0, ORVFMCurDir(file.get(), 0, buffer)) << "drive 0";
    EXPECT_EQ(dir / "sub", std::string(buffer));
    EXPECT_EQ(0, ORVFMCurDir(file.get(), 3, buffer)) << "drive 3";
    EXPECT_EQ(dir / "sub", std::string(buffer));
    // A drive that is not there (Wine's prefix has C: and Z: only).
    EXPECT_EQ(FM_ERR_FAILED, ORVFMCurDir(file.get(), 17, buffer)) << "drive Q";
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
    EXPECT_EQ(0, ORVFMCurDir(file.get(), 0, buffer));
    EXPECT_STREQ("C:\\", buffer) << "a root keeps its backslash";
}

// Drive numbers stop at 26 (Z:). Wine's runtime makes the letter from the
// low byte of the number, so 259 would name C: there; Windows' refuses it.
// Without a buffer there is nothing to write the directory into.
TEST(CurDir, RefusesDriveNumbersPastZAndAMissingBuffer) {
    ScratchDir dir;
    FileInstance file;
    ASSERT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));
    for (uint16_t drive : {27, 256 + 3, 512 + 26, 0xFFFF}) {
        char buffer[FM_COMPONENT_BUFFER] = "untouched";
        EXPECT_EQ(FM_ERR_FAILED, ORVFMCurDir(file.get(), drive, buffer)) << "drive " << drive;
    }
    EXPECT_EQ(FM_ERR_FAILED, ORVFMCurDir(file.get(), 0, nullptr)) << "no buffer";
    EXPECT_EQ(FM_ERR_FAILED, ORVFMCurDir(file.get(), 3, nullptr)) << "no buffer, drive 3";
}

TEST(CurDir, FailsForADirectoryThatWentAway) {
    ScratchDir dir;
    FileInstance file;
    filetest::MakeDirectory(dir / "gone");
    const std::string z = OnDriveZ(dir / "gone");
    if (z.empty()) GTEST_SKIP() << "needs Wine's Z: drive";
    // The current directory of Z: is remembered, then removed.
    ASSERT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));
    ASSERT_EQ(0, ORVFMChDir(file.get(), z.c_str()));
    ASSERT_TRUE(RemoveDirectoryA((dir / "gone").c_str()));
    char buffer[FM_COMPONENT_BUFFER];
    EXPECT_EQ(FM_ERR_FAILED, ORVFMCurDir(file.get(), 26, buffer));
    EXPECT_EQ(0, ORVFMChDir(file.get(), "Z:\\"));
}

TEST(ChDir, ChangesTheDirectoryOfTheCurrentDrive) {
    ScratchDir dir;
    FileInstance file;
    filetest::MakeDirectory(dir / "a");
    ASSERT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));
    EXPECT_EQ(0, ORVFMChDir(file.get(), "a"));
    EXPECT_EQ(dir / "a", CurrentDirectory());
    EXPECT_EQ(0, ORVFMChDir(file.get(), ".."));
    EXPECT_EQ(dir.path(), CurrentDirectory());
    EXPECT_EQ(FM_ERR_FAILED, ORVFMChDir(file.get(), "missing")) << "a missing directory";
    EXPECT_EQ(dir.path(), CurrentDirectory()) << "nothing changed";
    // Paths hold 259 characters: a longer one is refused before the system
    // sees it.
    const std::string deep = filetest::PathOfLength(dir.path(), 260, 'd');
    CreateDirectoryA(deep.c_str(), nullptr);
    EXPECT_EQ(FM_ERR_FAILED, ORVFMChDir(file.get(), deep.c_str())) << "260 characters";
    EXPECT_EQ(dir.path(), CurrentDirectory());
    const std::string fits = filetest::PathOfLength(dir.path(), 259, 'e');
    ASSERT_TRUE(CreateDirectoryA(fits.c_str(), nullptr));
    EXPECT_EQ(0, ORVFMChDir(file.get(), fits.c_str())) << "259 characters";
}

// ChDir to a directory of another drive makes it that drive's current
// directory and leaves the current drive, and its directory, as they were.
TEST(ChDir, OnAnotherDriveLeavesTheCurrentDriveAlone) {
    ScratchDir dir;
    FileInstance file;
    filetest::MakeDirectory(dir / "here");
    filetest::MakeDirectory(dir / "there");
    const std::string there = OnDriveZ(dir / "there");
    if (there.empty()) GTEST_SKIP() << "needs Wine's Z: drive";
    ASSERT_TRUE(SetCurrentDirectoryA((dir / "here").c_str()));

    EXPECT_EQ(0, ORVFMChDir(file.get(), there.c_str()));
    uint16_t drive = 0;
    ORVFMCurDrive(file.get(), &drive, nullptr);
    EXPECT_EQ(3, drive) << "C: stays current";
    EXPECT_EQ(dir / "here", CurrentDirectory()) << "and keeps its directory";
    char buffer[FM_COMPONENT_BUFFER];
    ASSERT_EQ(0, ORVFMCurDir(file.get(), 26, buffer));
    EXPECT_EQ(there, std::string(buffer)) << "Z:'s directory, without a trailing backslash";

    // Going to Z: and back keeps each drive's directory.
    EXPECT_EQ(0, ORVFMChDrive(file.get(), 26));
    EXPECT_EQ(there, CurrentDirectory());
    EXPECT_EQ(0, ORVFMChDrive(file.get(), 3));
    EXPECT_EQ(dir / "here", CurrentDirectory());
    // Z: gets its root back: no drive keeps a folder about to go.
    EXPECT_EQ(0, ORVFMChDir(file.get(), "Z:\\"));
}

TEST(ChDrive, RefusesDrivesThatAreNotThere) {
    ScratchDir dir;
    FileInstance file;
    ASSERT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));
    struct Case { uint16_t drive; int16_t expected; };
    // 256 + 26 and 512 + 3 would be Z: and C: to Wine's runtime, which
    // takes the letter from the number's low byte.
    const Case cases[] = {{3, 0},  {26, 0}, {17, FM_ERR_FAILED}, {0, FM_ERR_FAILED},
                          {27, FM_ERR_FAILED}, {256 + 26, FM_ERR_FAILED},
                          {512 + 3, FM_ERR_FAILED}, {0xFFFF, FM_ERR_FAILED}};
    uint16_t current = 0;
    for (const Case &c : cases) {
        EXPECT_EQ(c.expected, ORVFMChDrive(file.get(), c.drive)) << "drive " << c.drive;
        if (c.expected == 0) current = c.drive;
        uint16_t drive = 0;
        ORVFMCurDrive(file.get(), &drive, nullptr);
        EXPECT_EQ(current, drive) << "after drive " << c.drive;
    }
    EXPECT_EQ(0, ORVFMChDrive(file.get(), 3));
}
