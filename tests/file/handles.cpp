// Opening, reading, writing, positioning and closing real files in a
// scratch folder: what each mode word gives, the result codes, the path
// limit, and the 16-bit counts.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "file/file_test.h"

using filetest::FileInstance;
using filetest::ReadBytes;
using filetest::ScratchDir;
using filetest::WriteBytes;

namespace {

// The 16-bit counts of Read and Write have no sign, so a failure's -1 is seen as 65535.
constexpr uint16_t kFailed = 0xFFFF;

// What one descriptor of a mode can do with an existing file.
struct Effect {
    int readCount;        // bytes one Read of 16 gives; -1 when it fails
    std::string readText; // what it read
    bool canWrite;        // a Write of "X" succeeds
    std::string after;    // the file's bytes once closed
};

// Works on a fresh file each time, so cases do not affect one another. It reads first and writes
// next with no seek between, so the "X" lands where the read stopped: at 6 after a full binary
// read, which appends it, and at 0 when the read was refused, which replaces the "a".
Effect TryMode(void *file, const std::string &path, uint16_t mode) {
    // The CR LF pair tells the modes apart: binary reads 6 bytes, text turns the pair into one and
    // reads 5.
    WriteBytes(path, "ab\r\ncd");
    Effect effect{};
    const int32_t handle = ORVFMOpen(file, path.c_str(), mode);
    if (handle < 0) {
        // A failed open is kept apart from a failed read: a result of -1 becomes -101, which no
        // expected count equals.
        effect.readCount = -100 + handle;
        return effect;
    }
    char buffer[16] = {};
    const uint16_t got = ORVFMRead(file, handle, buffer, sizeof buffer);
    effect.readCount = got == kFailed ? -1 : got;
    if (got != kFailed) effect.readText.assign(buffer, got);
    effect.canWrite = ORVFMWrite(file, handle, "X", 1) == 1;
    EXPECT_EQ(0, ORVFMClose(file, handle));
    effect.after = ReadBytes(path);
    return effect;
}

}  // namespace

TEST(Open, GivesTheAccessSharingAndTextModeOfTheModeWord) {
    ScratchDir dir;
    FileInstance file;
    ASSERT_NE(nullptr, file.get());
    struct Case { uint16_t mode; Effect expected; };
    // For the create modes the access comes from bits 0, 1 and 3 (mask 0x0B). 0x05 gives 1, so it
    // is write-only and the read fails; 0x0D gives 9 and 0x3F gives 0x0B, so both can read and
    // find the truncated file empty, a count of 0. 0x0105 acts as 0x05 once bit 8 is ignored.
    const Case cases[] = {
        {0x00, {6, "ab\r\ncd", false, "ab\r\ncd"}},
        {0x01, {-1, "", true, "Xb\r\ncd"}},
        {0x02, {6, "ab\r\ncd", true, "ab\r\ncdX"}},
        // Any other access value without the create bit: read-only, text.
        {0x03, {5, "ab\ncd", false, "ab\r\ncd"}},
        {0x08, {5, "ab\ncd", false, "ab\r\ncd"}},
        {0x09, {5, "ab\ncd", false, "ab\r\ncd"}},
        {0x0A, {5, "ab\ncd", false, "ab\r\ncd"}},
        {0x0B, {5, "ab\ncd", false, "ab\r\ncd"}},
        // The create bit truncates; bits 0, 1, 3 equal to 1: write-only.
        {0x04, {0, "", true, "X"}},
        {0x05, {-1, "", true, "X"}},
        {0x06, {0, "", true, "X"}},
        {0x07, {0, "", true, "X"}},
        {0x0C, {0, "", true, "X"}},
        {0x0D, {0, "", true, "X"}},
        // Sharing bits change nothing for a lone descriptor; bits 8-15 are
        // ignored.
        {0x22, {6, "ab\r\ncd", true, "ab\r\ncdX"}},
        {0x3F, {0, "", true, "X"}},
        {0xFF00, {6, "ab\r\ncd", false, "ab\r\ncd"}},
        {0x0105, {-1, "", true, "X"}},
    };
    for (const Case &c : cases) {
        const Effect got = TryMode(file.get(), dir / "f.txt", c.mode);
        EXPECT_EQ(c.expected.readCount, got.readCount) << "mode " << c.mode;
        EXPECT_EQ(c.expected.readText, got.readText) << "mode " << c.mode;
        EXPECT_EQ(c.expected.canWrite, got.canWrite) << "mode " << c.mode;
        EXPECT_EQ(c.expected.after, got.after) << "mode " << c.mode;
    }
}

TEST(Open, CreatesAMissingFileOnlyWithTheCreateBit) {
    ScratchDir dir;
    FileInstance file;
    // 0x14 is the create bit with bit 4 added. Names carry the mode in decimal, so this one makes
    // new20, and each mode starts with its file missing.
    for (uint16_t mode : {0x04, 0x05, 0x06, 0x14}) {
        const std::string path = dir / ("new" + std::to_string(mode));
        const int32_t handle = ORVFMOpen(file.get(), path.c_str(), mode);
        ASSERT_GE(handle, 0) << "mode " << mode;
        ORVFMWrite(file.get(), handle, "data", 4);
        ORVFMClose(file.get(), handle);
        EXPECT_EQ("data", ReadBytes(path)) << "mode " << mode;
        // A created file is readable and writable.
        const int32_t again = ORVFMOpen(file.get(), path.c_str(), FM_OPEN_READWRITE);
        // 0x05 opens write-only, so only a second open shows what the file itself allows.
        EXPECT_GE(again, 0) << "mode " << mode;
        ORVFMClose(file.get(), again);
    }
    for (uint16_t mode : {0x00, 0x01, 0x02, 0x03}) {
        const std::string path = dir / ("none" + std::to_string(mode));
        EXPECT_EQ(FM_ERR_NOT_FOUND, ORVFMOpen(file.get(), path.c_str(), mode)) << "mode " << mode;
        EXPECT_FALSE(filetest::Exists(path)) << "mode " << mode;
    }
}

TEST(Open, AnswersTheResultCodes) {
    ScratchDir dir;
    FileInstance file;
    // An existing file that cannot be used this way: held by another
    // descriptor that denies writing. (A read-only file serves on Windows,
    // not on Wine running as root, which opens it for writing.)
    WriteBytes(dir / "held.txt", "r");
    const int32_t holder = ORVFMOpen(file.get(), (dir / "held.txt").c_str(), FM_SHARE_DENY_WRITE);
    ASSERT_GE(holder, 0);
    filetest::MakeDirectory(dir / "sub");
    struct Case { const char *name; std::string path; uint16_t mode; int32_t expected; };
    const Case cases[] = {
        {"missing file", dir / "missing.txt", 0, FM_ERR_NOT_FOUND},
        {"missing directory", dir / "nodir\\f.txt", 0, FM_ERR_NOT_FOUND},
        {"create in a missing directory", dir / "nodir\\f.txt", 5, FM_ERR_NOT_FOUND},
        {"held file for writing", dir / "held.txt", 1, FM_ERR_DENIED},
        {"held file truncated", dir / "held.txt", 5, FM_ERR_DENIED},
        {"a directory", dir / "sub", 2, FM_ERR_DENIED},
        {"empty path", "", 0, FM_ERR_NOT_FOUND},
    };
    for (const Case &c : cases) {
        const int32_t got = ORVFMOpen(file.get(), c.path.c_str(), c.mode);
        EXPECT_EQ(c.expected, got) << c.name;
        // An open that should have failed is closed again, so that it cannot disturb the later
        // cases.
        if (got >= 0) ORVFMClose(file.get(), got);
    }
    ORVFMClose(file.get(), holder);
    EXPECT_EQ("r", ReadBytes(dir / "held.txt")) << "the refused truncation changed nothing";
}

// A path of 256 characters is tried; a longer one is refused with -1 before
// the file system is asked, even when the file is there (Wine creates
// such files; Windows stops at 259).
TEST(Open, TriesPathsOfUpTo256Characters) {
    ScratchDir dir;
    FileInstance file;
    // whenMissing tells the two refusals apart: not found means the file system was asked, and -1
    // that the path was turned away first.
    struct Case { size_t length; bool opens; int32_t whenMissing; };
    const Case cases[] = {
        {255, true, FM_ERR_NOT_FOUND}, {256, true, FM_ERR_NOT_FOUND},
        {257, false, FM_ERR_FAILED},   {259, false, FM_ERR_FAILED},
        {260, false, FM_ERR_FAILED},   {268, false, FM_ERR_FAILED},
    };
    for (const Case &c : cases) {
        // The fill letter keeps the two names apart at equal length, so one stays missing while
        // the other is written.
        const std::string missing = filetest::PathOfLength(dir.path(), c.length, 'm');
        // PathOfLength returns a shorter path when the folder leaves no room, which would test the
        // wrong length.
        ASSERT_EQ(c.length, missing.size());
        EXPECT_EQ(c.whenMissing, ORVFMOpen(file.get(), missing.c_str(), 0)) << "length " << c.length;
        const std::string present = filetest::PathOfLength(dir.path(), c.length, 'p');
        WriteBytes(present, "x");
        // Only lengths expected to be refused may be skipped; for 255 and 256 a file that could
        // not be made fails the check below.
        if (!c.opens && !filetest::Exists(present)) continue;  // past what the platform makes
        const int32_t handle = ORVFMOpen(file.get(), present.c_str(), 0);
        EXPECT_EQ(c.opens, handle >= 0) << "length " << c.length << " gave " << handle;
        if (!c.opens) {
            EXPECT_EQ(FM_ERR_FAILED, handle) << "length " << c.length;
        }
        if (handle >= 0) ORVFMClose(file.get(), handle);
    }
}

TEST(ReadWriteSeek, MoveBytesAndPositions) {
    ScratchDir dir;
    FileInstance file;
    const std::string path = dir / "rw.bin";
    const int32_t h = ORVFMOpen(file.get(), path.c_str(), 6);
    ASSERT_GE(h, 0);
    EXPECT_EQ(10, ORVFMWrite(file.get(), h, "0123456789", 10));
    // next is the byte expected at the new position; 0 means that nothing is read.
    struct Case { int32_t start, offset; uint16_t origin; int32_t position; char next; };
    // The file has 10 bytes. From 5, an offset of 2 gives 7 and reads '7'; -1 from the end gives
    // 9, whatever the start. Going past the end is allowed, so 20 is answered, but a target before
    // the start (3 - 20 = -17) or an origin that is none of the three is refused.
    const Case cases[] = {
        {3, 0, FM_SEEK_SET, 0, '0'},   {0, 4, FM_SEEK_SET, 4, '4'},
        {5, 2, FM_SEEK_CUR, 7, '7'},   {8, -3, FM_SEEK_CUR, 5, '5'},
        {3, -1, FM_SEEK_END, 9, '9'},  {3, 0, FM_SEEK_END, 10, 0},
        {3, 20, FM_SEEK_SET, 20, 0},   {3, -20, FM_SEEK_SET, -1, 0},
        {3, -20, FM_SEEK_CUR, -1, 0},  {3, 0, 7, -1, 0},
    };
    for (const Case &c : cases) {
        // Set for each case because the previous one's seek and read may have moved the position.
        ASSERT_EQ(c.start, ORVFMSeek(file.get(), h, c.start, FM_SEEK_SET));
        EXPECT_EQ(c.position, ORVFMSeek(file.get(), h, c.offset, c.origin))
            << "from " << c.start << " offset " << c.offset << " origin " << c.origin;
        if (c.position < 0) {
            // A seek of 0 from the current position reports it without moving.
            EXPECT_EQ(c.start, ORVFMSeek(file.get(), h, 0, FM_SEEK_CUR))
                << "a refused seek moved from " << c.start;
            continue;
        }
        if (c.next == 0) continue;
        char byte = 0;
        EXPECT_EQ(1, ORVFMRead(file.get(), h, &byte, 1));
        EXPECT_EQ(c.next, byte) << "from " << c.start << " offset " << c.offset;
    }
    ORVFMSeek(file.get(), h, 0, FM_SEEK_END);
    char buffer[4];
    // Zero, not 0xFFFF: reaching the end of the file is no error.
    EXPECT_EQ(0, ORVFMRead(file.get(), h, buffer, sizeof buffer)) << "read at end of file";
    EXPECT_EQ(0, ORVFMClose(file.get(), h));
    // Nothing is opened after the close, so the number in h has not been given to another file by
    // this test.
    EXPECT_EQ(FM_ERR_FAILED, ORVFMClose(file.get(), h)) << "closing again";
    EXPECT_EQ(kFailed, ORVFMRead(file.get(), h, buffer, 1)) << "read of a closed handle";
    EXPECT_EQ(kFailed, ORVFMWrite(file.get(), h, "x", 1)) << "write to a closed handle";
    EXPECT_EQ(FM_ERR_FAILED, ORVFMSeek(file.get(), h, 0, FM_SEEK_SET)) << "seek of a closed handle";
}

// One call moves at most 65535 bytes, and a full transfer of that many
// answers 0xFFFF, the same 16-bit value as an error.
TEST(ReadWriteSeek, CountsAre16Bits) {
    ScratchDir dir;
    FileInstance file;
    const std::string path = dir / "big.bin";
    std::vector<char> data(65535);
    // The bytes run through all 256 values, since 7 is odd, line feeds among them, so text
    // translation would change the size or the contents. Byte 37, for example, is 259 cut to 3.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    const int32_t h = ORVFMOpen(file.get(), path.c_str(), 6);
    ASSERT_GE(h, 0);
    EXPECT_EQ(0xFFFF, ORVFMWrite(file.get(), h, data.data(), 65535));
    // The count alone cannot show success, so the position does: 65535 means that the whole block
    // was written.
    EXPECT_EQ(65535, ORVFMSeek(file.get(), h, 0, FM_SEEK_CUR));
    ORVFMSeek(file.get(), h, 0, FM_SEEK_SET);
    std::vector<char> back(65535);
    EXPECT_EQ(0xFFFF, ORVFMRead(file.get(), h, back.data(), 65535));
    EXPECT_EQ(data, back);
    ORVFMClose(file.get(), h);
    EXPECT_EQ(65535u, ReadBytes(path).size());
}

TEST(EndOfFile, ReadsAheadAndLeavesThePositionAlone) {
    ScratchDir dir;
    FileInstance file;
    const std::string path = dir / "e.txt";
    WriteBytes(path, "abc");
    const int32_t h = ORVFMOpen(file.get(), path.c_str(), 0);
    ASSERT_GE(h, 0);
    struct Case { int32_t position; int16_t expected; };
    // Three bytes: at 2 the 'c' is still ahead, at 3 nothing is, and a position past the end
    // answers alike.
    const Case cases[] = {{0, 0}, {2, 0}, {3, FM_ERR_FAILED}, {10, FM_ERR_FAILED}};
    for (const Case &c : cases) {
        ORVFMSeek(file.get(), h, c.position, FM_SEEK_SET);
        EXPECT_EQ(c.expected, ORVFMEndOfFile(file.get(), h)) << "at " << c.position;
        // Looking ahead takes a read, which moves the position; this shows that it was put back.
        EXPECT_EQ(c.position, ORVFMSeek(file.get(), h, 0, FM_SEEK_CUR)) << "at " << c.position;
    }
    ORVFMClose(file.get(), h);
    // The answer is the same as at the end of a file, so a caller cannot tell a bad handle from
    // the end by it.
    EXPECT_EQ(FM_ERR_FAILED, ORVFMEndOfFile(file.get(), h)) << "a closed handle";
    const int32_t empty = ORVFMOpen(file.get(), (dir / "empty").c_str(), 4);
    EXPECT_EQ(FM_ERR_FAILED, ORVFMEndOfFile(file.get(), empty)) << "an empty file";
    ORVFMClose(file.get(), empty);
}

TEST(Flush, AnswersZeroForAnyValue) {
    FileInstance file;
    // 9999 and -1 name no open file, so a 0 from here does not show that a handle is valid.
    for (int32_t handle : {0, 1, 2, 9999, -1})
        EXPECT_EQ(0, ORVFMFlush(file.get(), handle)) << "handle " << handle;
}

TEST(Handles, BelongToTheProcessNotToTheInstance) {
    ScratchDir dir;
    const std::string path = dir / "shared.txt";
    WriteBytes(path, "xyz");
    // Declared outside the block so that the number survives the instance that made it.
    int32_t h;
    {
        FileInstance first;
        h = ORVFMOpen(first.get(), path.c_str(), 0);
        ASSERT_GE(h, 0);
    }  // the instance is gone; its handle is not
    FileInstance second;
    char buffer[3];
    EXPECT_EQ(3, ORVFMRead(second.get(), h, buffer, 3));
    EXPECT_EQ(std::string("xyz"), std::string(buffer, 3));
    EXPECT_EQ(0, ORVFMClose(second.get(), h));
}
