// Directory entries by name on real files: making and removing
// directories, deleting and renaming, time, size and attributes, with the
// result codes of each; and the platform's attribute answers that Wine
// cannot produce here, through stand-ins for its calls. Every mapping of
// an error number to a result code is in results.cpp.
#include <gtest/gtest.h>

#include <errno.h>

#include <ctime>
#include <initializer_list>
#include <string>

#include "file/file_test.h"

using filetest::Exists;
using filetest::FileInstance;
using filetest::ReadBytes;
using filetest::ScratchDir;
using filetest::WriteBytes;

TEST(MkDirRmDir, AnswerTheResultCodes) {
    ScratchDir dir;
    FileInstance file;
    WriteBytes(dir / "file.txt", "f");
    filetest::MakeDirectory(dir / "full");
    WriteBytes(dir / "full\\x", "x");
    struct Case { const char *name; bool make; std::string path; int16_t expected; };
    // The rows share one folder and run in order: the first makes "new", the second finds it
    // there, the fifth removes it and the sixth finds it gone. Moving a row changes the code it
    // should expect.
    const Case cases[] = {
        {"make", true, dir / "new", 0},
        {"make an existing directory", true, dir / "new", FM_ERR_DENIED},
        {"make over a file", true, dir / "file.txt", FM_ERR_DENIED},
        {"make with a missing parent", true, dir / "no\\such", FM_ERR_NOT_FOUND},
        {"remove", false, dir / "new", 0},
        {"remove a missing directory", false, dir / "new", FM_ERR_NOT_FOUND},
        {"remove in a missing parent", false, dir / "no\\such", FM_ERR_NOT_FOUND},
        {"remove a directory that holds a file", false, dir / "full", FM_ERR_FAILED},
    };
    for (const Case &c : cases) {
        const int16_t got = c.make ? ORVFMMkDir(file.get(), c.path.c_str())
                                   : ORVFMRmDir(file.get(), c.path.c_str());
        EXPECT_EQ(c.expected, got) << c.name;
    }
    EXPECT_TRUE(Exists(dir / "full\\x")) << "a refused RmDir removes nothing";
}

TEST(KillRename, AnswerTheResultCodes) {
    ScratchDir dir;
    FileInstance file;
    WriteBytes(dir / "a.txt", "a");
    WriteBytes(dir / "b.txt", "b");
    WriteBytes(dir / "ro.txt", "r");
    // The attribute must be set before the kill table runs: it is what makes Kill answer
    // FM_ERR_DENIED for ro.txt.
    SetFileAttributesA((dir / "ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    filetest::MakeDirectory(dir / "d");
    struct Case { const char *name; std::string from, to; int16_t expected; };
    // The renames form a chain. The first moves a.txt to c.txt, so the third can use a.txt as the
    // missing file. c.txt must survive both of its refused renames, and d2 must exist, because the
    // kill table below uses them.
    const Case renames[] = {
        {"rename", dir / "a.txt", dir / "c.txt", 0},
        {"rename onto an existing name", dir / "c.txt", dir / "b.txt", FM_ERR_DENIED},
        {"rename a missing file", dir / "a.txt", dir / "e.txt", FM_ERR_NOT_FOUND},
        {"rename into a missing directory", dir / "c.txt", dir / "no\\c.txt", FM_ERR_NOT_FOUND},
        {"rename a directory", dir / "d", dir / "d2", 0},
    };
    for (const Case &c : renames)
        EXPECT_EQ(c.expected, ORVFMRename(file.get(), c.from.c_str(), c.to.c_str())) << c.name;
    // Reading "a" here shows two things: the first rename carried the contents along, and the two
    // refused ones left their source where it was.
    EXPECT_EQ("a", ReadBytes(dir / "c.txt"));
    EXPECT_EQ("b", ReadBytes(dir / "b.txt")) << "the refused rename kept b.txt";

    // Kill takes one path, so the loop reads only the from member of these rows. The first two
    // rows name the same file on purpose: the second finds it missing because the first deleted
    // it.
    const Case kills[] = {
        {"kill", dir / "c.txt", "", 0},
        {"kill a missing file", dir / "c.txt", "", FM_ERR_NOT_FOUND},
        {"kill a read-only file", dir / "ro.txt", "", FM_ERR_DENIED},
        {"kill a directory", dir / "d2", "", FM_ERR_DENIED},
    };
    for (const Case &c : kills) EXPECT_EQ(c.expected, ORVFMKill(file.get(), c.from.c_str())) << c.name;
    EXPECT_TRUE(Exists(dir / "ro.txt"));
    EXPECT_TRUE(Exists(dir / "d2")) << "Kill removes no directory";
}

// Paths of these operations hold 259 characters; a longer one is refused
// without reaching the platform (Wine would take it, Windows would not).
TEST(EntriesByName, RefusePathsLongerThan259Characters) {
    ScratchDir dir;
    FileInstance file;
    // 259 is the last length accepted and 260 the first refused; 268 lies further past the limit.
    for (size_t length : {259u, 260u, 268u}) {
        const bool fits = length <= 259;
        // MkDir and RmDir are called only with refused lengths; the accepted edge of 259 is shown
        // by the file operations further down.
        if (!fits) {
            const std::string directory = filetest::PathOfLength(dir.path(), length, 'm');
            EXPECT_EQ(FM_ERR_NOT_FOUND, ORVFMMkDir(file.get(), directory.c_str())) << length;
            EXPECT_FALSE(Exists(directory)) << "MkDir " << length;
            EXPECT_EQ(FM_ERR_NOT_FOUND, ORVFMRmDir(file.get(), directory.c_str())) << length;
        }
        // The fill letters m, k and r keep the directory, the file and its new name apart,
        // although all three paths have the same length.
        const std::string path = filetest::PathOfLength(dir.path(), length, 'k');
        WriteBytes(path, "k");
        if (!Exists(path)) continue;  // longer than Wine makes
        uint16_t attributes = 0xFFFF;
        // A path that is too long gets the code the same function gives for a missing file:
        // FM_ERR_FAILED from GetAttr and FileSize, FM_ERR_INVALID_PATH from SetAttr, and
        // FM_ERR_NOT_FOUND from DateTime, Rename and Kill. The file does exist here, so the code
        // comes from the length.
        EXPECT_EQ(fits ? 0 : FM_ERR_FAILED, ORVFMGetAttr(file.get(), path.c_str(), &attributes))
            << "GetAttr " << length;
        EXPECT_EQ(fits ? 1 : FM_ERR_FAILED, ORVFMFileSize(file.get(), path.c_str()))
            << "FileSize " << length;
        FileDateTime when{};
        EXPECT_EQ(fits ? 0 : FM_ERR_NOT_FOUND, ORVFMDateTime(file.get(), path.c_str(), &when))
            << "DateTime " << length;
        EXPECT_EQ(fits ? 0 : FM_ERR_INVALID_PATH, ORVFMSetAttr(file.get(), path.c_str(), 0))
            << "SetAttr " << length;
        const std::string renamed = filetest::PathOfLength(dir.path(), length, 'r');
        EXPECT_EQ(fits ? 0 : FM_ERR_NOT_FOUND,
                  ORVFMRename(file.get(), path.c_str(), renamed.c_str()))
            << "Rename " << length;
        // After an accepted rename the file has its new name; after a refused one it still has the
        // old. Kill must be given the name that exists, so that the last check can tell a deletion
        // (259) from a refusal that left the file in place (260 and 268).
        const std::string &now = fits ? renamed : path;
        EXPECT_EQ(fits ? 0 : FM_ERR_NOT_FOUND, ORVFMKill(file.get(), now.c_str()))
            << "Kill " << length;
        EXPECT_EQ(!fits, Exists(now)) << "Kill " << length;
    }
}

TEST(DateTimeFileSize, ReadTheModificationTimeAndSize) {
    ScratchDir dir;
    FileInstance file;
    const std::string path = dir / "t.txt";
    WriteBytes(path, "12345");
    // A known local time: 2021-03-04 05:06:08.
    SYSTEMTIME local{2021, 3, 4, 4, 5, 6, 8, 0};
    // In the record above the first 4 is the day of the week and the second the day of the month;
    // SystemTimeToFileTime ignores the former.
    FILETIME localTime, utc;
    SystemTimeToFileTime(&local, &localTime);
    // SetFileTime takes UTC, so the local time is converted first. DateTime is expected to give
    // the local time back, 05:06:08, whatever UTC value was stored.
    LocalFileTimeToFileTime(&localTime, &utc);
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // The null pointers leave the creation and access times alone; only the modification time is
    // set.
    SetFileTime(h, nullptr, nullptr, &utc);
    CloseHandle(h);

    FileDateTime when{};
    ASSERT_EQ(0, ORVFMDateTime(file.get(), path.c_str(), &when));
    EXPECT_EQ(2021, when.year);
    EXPECT_EQ(3, when.month);
    EXPECT_EQ(4, when.day);
    EXPECT_EQ(5, when.hour);
    EXPECT_EQ(6, when.minute);
    EXPECT_EQ(8, when.second);

    // Six different non-zero values, so that a write to the first or last field would show in the
    // checks below.
    FileDateTime untouched{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(FM_ERR_NOT_FOUND, ORVFMDateTime(file.get(), (dir / "missing").c_str(), &untouched));
    EXPECT_EQ(1, untouched.year) << "a failed DateTime leaves the record alone";
    EXPECT_EQ(6, untouched.second);

    WriteBytes(dir / "empty", "");
    filetest::MakeDirectory(dir / "d");
    struct Case { const char *name; std::string path; int32_t expected; };
    // An empty file has the valid size 0, so failure has to be the negative FM_ERR_FAILED; a
    // directory gets it too.
    const Case sizes[] = {
        {"five bytes", path, 5},
        {"empty file", dir / "empty", 0},
        {"directory", dir / "d", FM_ERR_FAILED},
        {"missing", dir / "missing", FM_ERR_FAILED},
    };
    for (const Case &c : sizes) EXPECT_EQ(c.expected, ORVFMFileSize(file.get(), c.path.c_str())) << c.name;
}

// DateTime's result is a 32-bit value: a caller that reads the whole
// result register (as a caller of a slot with no 16-bit form does) sees
// the negative code itself, not its low 16 bits.
TEST(DateTimeFileSize, DateTimeAnswersInTheWholeRegister) {
    ScratchDir dir;
    FileInstance file;
    const std::string there = dir / "t.txt";
    WriteBytes(there, "1");
    using WholeResult = uint32_t(ORVAPI *)(void *, const char *, FileDateTime *);
    // The casts change only how much of the result the caller reads. A code of -1 must arrive as
    // 0xFFFFFFFF; a function that widened it without its sign would give 0x0000FFFF. The export
    // and the slot are separate ways in, so both are called.
    const WholeResult viaExport = reinterpret_cast<WholeResult>(&ORVFMDateTime);
    const WholeResult viaSlot = reinterpret_cast<WholeResult>(file.slots()->DateTime);
    struct Case { const char *name; std::string path; uint32_t expected; };
    const Case cases[] = {
        {"a file", there, 0},
        {"a missing file", dir / "missing", static_cast<uint32_t>(FM_ERR_NOT_FOUND)},
        {"a path in a missing folder", dir / "no\\such", static_cast<uint32_t>(FM_ERR_NOT_FOUND)},
    };
    for (const Case &c : cases) {
        FileDateTime when{};
        EXPECT_EQ(c.expected, viaExport(file.get(), c.path.c_str(), &when)) << "export, " << c.name;
        EXPECT_EQ(c.expected, viaSlot(file.get(), c.path.c_str(), &when)) << "slot, " << c.name;
    }
}

// A file too large for the 32-bit result (a sparse one, so nothing is
// written) is not reported as some other size.
TEST(DateTimeFileSize, RefusesASizeThe32BitResultCannotHold) {
    ScratchDir dir;
    FileInstance file;
    const std::string path = dir / "huge";
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    LARGE_INTEGER size;
    // This is 2147483664, 17 more than the largest int32_t. Cut to 32 bits it would read as
    // -2147483632, which is neither the size nor a result code.
    size.QuadPart = 0x80000010LL;
    // Moving the pointer alone does not change the file's length; SetEndOfFile then sets it to the
    // pointer's position.
    const bool grown = SetFilePointerEx(h, size, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    CloseHandle(h);
    if (!grown) GTEST_SKIP() << "the platform would not make a file over 2 GB";
    EXPECT_EQ(FM_ERR_FAILED, ORVFMFileSize(file.get(), path.c_str()));
}

TEST(GetAttrSetAttr, ReadAndWriteTheDosAttributes) {
    ScratchDir dir;
    FileInstance file;
    const std::string path = dir / "a.txt";
    WriteBytes(path, "a");
    filetest::MakeDirectory(dir / "d");
    struct Case { const char *name; uint16_t set; int16_t setResult; uint16_t read; };
    // Wine reports every plain file as archived (32): it has no file whose
    // attributes are only the normal attribute.
    const Case cases[] = {
        {"read-only and archive", 33, 0, 33},
        {"hidden", 2, 0, 2 | 32},
        {"system", 4, 0, 4 | 32},
        {"hidden, system, read-only", 7, 0, 7 | 32},
        {"directory bit dropped", 16, 0, 32},
        {"bit 8 dropped", 8 | 1, 0, 1 | 32},
        {"none", 0, 0, 32},
        {"above 63", 64, FM_ERR_DENIED, 32},
        {"above 63 with others", 0x41, FM_ERR_DENIED, 32},
    };
    // Each accepted value replaces the attributes of the row before. The row "none" leaves the
    // file at 32, so the two refused rows reading 32 also show that a refusal changes nothing:
    // 0x41 is refused whole, and its valid read-only bit is not applied.
    for (const Case &c : cases) {
        EXPECT_EQ(c.setResult, ORVFMSetAttr(file.get(), path.c_str(), c.set)) << c.name;
        uint16_t attributes = 0xFFFF;
        EXPECT_EQ(0, ORVFMGetAttr(file.get(), path.c_str(), &attributes)) << c.name;
        EXPECT_EQ(c.read, attributes) << c.name;
    }
    uint16_t attributes = 0;
    EXPECT_EQ(0, ORVFMGetAttr(file.get(), (dir / "d").c_str(), &attributes));
    EXPECT_EQ(16, attributes) << "a directory";
    attributes = 0x1234;
    EXPECT_EQ(FM_ERR_FAILED, ORVFMGetAttr(file.get(), (dir / "missing").c_str(), &attributes));
    EXPECT_EQ(0x1234, attributes) << "a failed GetAttr writes nothing";
    // The same missing file gives FM_ERR_INVALID_PATH here but FM_ERR_FAILED from GetAttr.
    EXPECT_EQ(FM_ERR_INVALID_PATH, ORVFMSetAttr(file.get(), (dir / "missing").c_str(), 1));
}

// ---- the platform's answers Wine does not give here ------------------------

namespace {

DWORD stubAttributes = 0;
DWORD WINAPI FixedAttributes(LPCSTR) { return stubAttributes; }
// All bits set means that no call has arrived; none of the values the test expects to be passed
// equals it.
DWORD passedAttributes = 0xFFFFFFFF;
BOOL WINAPI RecordSetAttributes(LPCSTR, DWORD attributes) {
    passedAttributes = attributes;
    // Reporting success without touching a file lets SetAttr answer 0 for a path that need not
    // exist.
    return TRUE;
}

}  // namespace

// A file with no attribute but the platform's normal one reads 0, whatever
// else the platform reports beside it; other bits are masked to the DOS
// ones. SetAttr hands the platform only read-only, hidden, system, archive.
TEST(GetAttrSetAttr, KeepOnlyTheDosBits) {
    ScratchDir dir;
    FileInstance file;
    {
        filetest::ImportPatch patch("kernel32.dll", "GetFileAttributesA",
                                    reinterpret_cast<void *>(&FixedAttributes));
        ASSERT_TRUE(patch.ok());
        struct Case { DWORD platform; uint16_t expected; };
        // The normal bit decides before the mask: normal with archive (0xA0) reads 0, not 32.
        // Otherwise the mask is 0x37, that is 1, 2, 4, 16 and 32, so 0x402 reads 2.
        const Case cases[] = {
            {FILE_ATTRIBUTE_NORMAL, 0}, {FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_ARCHIVE, 0},
            {0x21, 33}, {0x10, 16}, {0x37, 0x37}, {0x8FF7Fu & ~0x80u, 0x37}, {0x400 | 0x2, 2},
        };
        for (const Case &c : cases) {
            stubAttributes = c.platform;
            uint16_t attributes = 0xFFFF;
            EXPECT_EQ(0, ORVFMGetAttr(file.get(), "x", &attributes)) << std::hex << c.platform;
            EXPECT_EQ(c.expected, attributes) << std::hex << c.platform;
        }
    }
    filetest::ImportPatch patch("kernel32.dll", "SetFileAttributesA",
                                reinterpret_cast<void *>(&RecordSetAttributes));
    ASSERT_TRUE(patch.ok());
    struct Case { uint16_t value; DWORD passed; };
    // SetAttr accepts 0 to 63 but passes on only the bits in 0x27. 63 (0x3F) loses 8 and 16 and
    // arrives as 0x27, while 8, 16 and 24 are accepted and arrive as 0.
    const Case cases[] = {{0, 0}, {16, 0}, {8, 0}, {24, 0}, {63, 0x27}, {33, 0x21}, {6, 6}};
    for (const Case &c : cases) {
        // Reset for each row: the first four all expect 0, so a value left by the row before would
        // hide a call that was never made.
        passedAttributes = 0xFFFFFFFF;
        EXPECT_EQ(0, ORVFMSetAttr(file.get(), "x", c.value)) << c.value;
        EXPECT_EQ(c.passed, passedAttributes) << c.value;
    }
    passedAttributes = 0xFFFFFFFF;
    EXPECT_EQ(FM_ERR_DENIED, ORVFMSetAttr(file.get(), "x", 64));
    EXPECT_EQ(0xFFFFFFFFu, passedAttributes) << "64 reaches no platform call";
}
