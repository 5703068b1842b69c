// Share modes and range locks between two descriptors of this process and
// between this process and a second one (file_holder.exe), on real files.
#include <gtest/gtest.h>

#include <errno.h>

#include <string>

#include "file/file_test.h"

using filetest::FileInstance;
using filetest::HolderProcess;
using filetest::ScratchDir;
using filetest::WriteBytes;

namespace {

// Checks which pairs of descriptors may have one file open together and which byte ranges they may
// lock. The table of share modes runs twice: with both openers in this process, then with the
// first in a HolderProcess. The range tests then set locks against each other in the same two
// arrangements, and the last test replaces the runtime's _locking to pass chosen failures through
// ORVFMFileLock. Each test writes its own file first, and a descriptor or lock left behind would
// change the answers that follow.
struct ShareCase {
    const char *name;
    // The low four bits are the access (0 read, 1 write, 2 both) and the next four the sharing, so
    // 0x20 reads and denies writing, while 0xF2 is sharing 15 with read-write access.
    uint16_t first, second;
    bool secondOpens;
};

// The first opener's sharing decides what the second may do, and a second
// opener's sharing must allow what the first already does.
const ShareCase kShareCases[] = {
    {"deny all, then a reader", 0x10, 0x00, false},
    {"deny all, then a writer", 0x10, 0x01, false},
    {"deny write, then a reader", 0x20, 0x00, true},
    {"deny write, then a writer", 0x20, 0x01, false},
    {"deny write, then a read-writer", 0x20, 0x02, false},
    {"deny read, then a reader", 0x30, 0x00, false},
    {"deny read, then a writer", 0x30, 0x01, true},
    {"deny nothing, then a writer", 0x00, 0x02, true},
    {"a reader, then deny all", 0x00, 0x10, false},
    {"a writer, then deny write", 0x01, 0x20, false},
    {"a reader, then deny write", 0x00, 0x20, true},
    {"sharing 4-15 deny nothing", 0x40, 0xF2, true},
};

const std::string kContent(200, 'c');

}  // namespace

TEST(ShareModes, BetweenTwoDescriptors) {
    ScratchDir dir;
    FileInstance file;
    const std::string path = dir / "s.txt";
    WriteBytes(path, kContent);
    for (const ShareCase &c : kShareCases) {
        const int32_t first = ORVFMOpen(file.get(), path.c_str(), c.first);
        ASSERT_GE(first, 0) << c.name;
        const int32_t second = ORVFMOpen(file.get(), path.c_str(), c.second);
        if (c.secondOpens)
            EXPECT_GE(second, 0) << c.name;
        else
            EXPECT_EQ(FM_ERR_DENIED, second) << c.name;
        // A refused open leaves nothing to close. Both descriptors must be gone before the next
        // row, since one left open with deny all would refuse even that row's first open.
        if (second >= 0) ORVFMClose(file.get(), second);
        ORVFMClose(file.get(), first);
    }
}

TEST(ShareModes, BetweenTwoProcesses) {
    ScratchDir dir;
    FileInstance file;
    const std::string path = dir / "s.txt";
    WriteBytes(path, kContent);
    for (const ShareCase &c : kShareCases) {
        // The holder keeps the file open in the first mode until Finish. Its start and its open
        // result are checked before our open, because without a working holder the rows that
        // expect a refusal would prove nothing.
        HolderProcess holder(path, c.first);
        ASSERT_TRUE(holder.started()) << c.name;
        ASSERT_GE(holder.openResult(), 0) << c.name << ": holder said " << holder.report();
        const int32_t second = ORVFMOpen(file.get(), path.c_str(), c.second);
        if (c.secondOpens)
            EXPECT_GE(second, 0) << c.name;
        else
            EXPECT_EQ(FM_ERR_DENIED, second) << c.name;
        if (second >= 0) ORVFMClose(file.get(), second);
        EXPECT_EQ(0u, holder.Finish()) << c.name;
    }
    // Once the holder has gone the file opens again in any way.
    const int32_t h = ORVFMOpen(file.get(), path.c_str(), 0x12);
    // 0x12 is read-write access with deny all, which any other open descriptor would block, so
    // success shows that neither a holder nor the loop above left one behind.
    EXPECT_GE(h, 0);
    ORVFMClose(file.get(), h);
}

TEST(FileLock, LocksTheRangeAndLeavesThePositionWhereItWas) {
    ScratchDir dir;
    FileInstance file;
    const std::string path = dir / "l.bin";
    WriteBytes(path, kContent);
    const int32_t a = ORVFMOpen(file.get(), path.c_str(), FM_OPEN_READWRITE);
    const int32_t b = ORVFMOpen(file.get(), path.c_str(), FM_OPEN_READWRITE);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // The runtime's _locking counts from the current position, so locking at 100 takes a seek away
    // from 42 and another back. A missing seek back would show in the check after the lock.
    ORVFMSeek(file.get(), a, 42, FM_SEEK_SET);
    EXPECT_EQ(0, ORVFMFileLock(file.get(), FM_LOCK, a, 100, 10));
    EXPECT_EQ(42, ORVFMSeek(file.get(), a, 0, FM_SEEK_CUR)) << "position after locking";

    // Another descriptor: overlapping ranges fail at once with -2, others
    // lock. The first byte and the last byte of the range both count.
    struct Case { const char *name; uint32_t offset, length; int16_t expected; };
    // Descriptor a holds bytes 100-109. Offset 90 with length 11 ends on byte 100 and is refused,
    // while length 10 ends on 99 and is granted; 109 touches the last held byte and 110 does not.
    const Case cases[] = {
        {"same range", 100, 10, FM_ERR_DENIED},
        {"first byte", 90, 11, FM_ERR_DENIED},
        {"last byte", 109, 5, FM_ERR_DENIED},
        {"inside", 103, 2, FM_ERR_DENIED},
        {"covering", 50, 100, FM_ERR_DENIED},
        {"just before", 90, 10, 0},
        {"just after", 110, 10, 0},
    };
    ORVFMSeek(file.get(), b, 7, FM_SEEK_SET);
    for (const Case &c : cases) {
        EXPECT_EQ(c.expected, ORVFMFileLock(file.get(), FM_LOCK, b, c.offset, c.length)) << c.name;
        EXPECT_EQ(7, ORVFMSeek(file.get(), b, 0, FM_SEEK_CUR)) << c.name;
        if (c.expected == 0) {
            // Each granted lock is undone at once, so the later rows and the unlock checks below
            // meet only a's lock.
            EXPECT_EQ(0, ORVFMFileLock(file.get(), FM_UNLOCK, b, c.offset, c.length)) << c.name;
        }
    }
    // Any mode other than 1 unlocks; a range that is not locked is refused.
    EXPECT_EQ(FM_ERR_DENIED, ORVFMFileLock(file.get(), FM_UNLOCK, b, 100, 10)) << "not b's lock";
    // Bytes 0-9 are free, so a lock there would be granted with 0. The refusal therefore shows
    // that mode 0 went the unlocking way.
    EXPECT_EQ(FM_ERR_DENIED, ORVFMFileLock(file.get(), 0, a, 0, 10)) << "never locked";
    EXPECT_EQ(0, ORVFMFileLock(file.get(), 2, a, 100, 10)) << "mode 2 unlocks";
    EXPECT_EQ(0, ORVFMFileLock(file.get(), FM_LOCK, b, 100, 10)) << "free again";
    EXPECT_EQ(0, ORVFMFileLock(file.get(), 0xFFFF, b, 100, 10));
    ORVFMClose(file.get(), a);
    ORVFMClose(file.get(), b);
}

TEST(FileLock, RefusesBadHandlesAndRangesTheRuntimeCannotTake) {
    ScratchDir dir;
    FileInstance file;
    const std::string path = dir / "l.bin";
    WriteBytes(path, kContent);
    const int32_t h = ORVFMOpen(file.get(), path.c_str(), FM_OPEN_READWRITE);
    ASSERT_GE(h, 0);
    struct Case { const char *name; int32_t handle; uint32_t offset, length; int16_t expected; };
    // Each range row breaks one limit and keeps the other argument small. 0x80000000 is one more
    // than a signed 32-bit long can hold, which is the type _locking takes for its length;
    // 0x7FFFFFFF, the largest that fits, is accepted below.
    const Case cases[] = {
        {"closed handle", 9999, 0, 10, FM_ERR_LOCK_HANDLE},
        {"negative handle", -1, 0, 10, FM_ERR_LOCK_HANDLE},
        {"length over 2 GB", h, 0, 0x80000000u, FM_ERR_LOCK_ARGUMENT},
        {"offset over 2 GB", h, 0x80000000u, 1, FM_ERR_LOCK_ARGUMENT},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, ORVFMFileLock(file.get(), FM_LOCK, c.handle, c.offset, c.length))
            << c.name;
    // Nothing was locked by the refused calls.
    EXPECT_EQ(0, ORVFMFileLock(file.get(), FM_LOCK, h, 0, 0x7FFFFFFF));
    ORVFMClose(file.get(), h);
}

TEST(FileLock, BetweenTwoProcesses) {
    ScratchDir dir;
    FileInstance file;
    const std::string path = dir / "l.bin";
    WriteBytes(path, kContent);
    const int32_t h = ORVFMOpen(file.get(), path.c_str(), FM_OPEN_READWRITE);
    ASSERT_GE(h, 0);
    {
        HolderProcess holder(path, FM_OPEN_READWRITE, 100, 10);
        ASSERT_TRUE(holder.started());
        ASSERT_GE(holder.openResult(), 0) << holder.report();
        ASSERT_EQ(0, holder.lockResult()) << holder.report();
        EXPECT_EQ(FM_ERR_DENIED, ORVFMFileLock(file.get(), FM_LOCK, h, 105, 1)) << "held elsewhere";
        EXPECT_EQ(FM_ERR_DENIED, ORVFMFileLock(file.get(), FM_UNLOCK, h, 100, 10)) << "not ours";
        // This lock is kept past the block: the second holder asks for byte 50, inside 0-99, and
        // must be refused because of it.
        EXPECT_EQ(0, ORVFMFileLock(file.get(), FM_LOCK, h, 0, 100)) << "the bytes before";
        EXPECT_EQ(0u, holder.Finish());
    }
    // Our lock on 0-99 keeps the holder out of it, and its own went with it.
    {
        HolderProcess holder(path, FM_OPEN_READWRITE, 50, 1);
        EXPECT_EQ(FM_ERR_DENIED, holder.lockResult()) << holder.report();
        holder.Finish();
    }
    // The same descriptor was refused inside this range while the first holder lived, so 0 here
    // means that the holder's lock ended with it.
    EXPECT_EQ(0, ORVFMFileLock(file.get(), FM_LOCK, h, 100, 10)) << "released with its process";
    ORVFMClose(file.get(), h);
}

// The runtime's error numbers that Wine cannot produce here (a deadlock is
// reported only by a blocking lock, which FileLock never asks for) come
// from a stand-in for the runtime's _locking, as do Wine's own -1 without
// errno and Windows' answers with it.
namespace {
int stubErrno = 0;
DWORD stubLastError = 0;
// The signature and calling convention must match the runtime's _locking, because callers reach
// this function through that import. The chosen errors therefore come in through the two variables
// above, and -1 is how _locking reports failure.
int __cdecl FailingLocking(int, int, long) {
    SetLastError(stubLastError);
    errno = stubErrno;
    return -1;
}
}  // namespace

TEST(FileLock, MapsTheRuntimesErrorNumbers) {
    ScratchDir dir;
    FileInstance file;
    const std::string path = dir / "l.bin";
    WriteBytes(path, kContent);
    const int32_t h = ORVFMOpen(file.get(), path.c_str(), FM_OPEN_READWRITE);
    ASSERT_GE(h, 0);
    filetest::ImportPatch patch("msvcrt.dll", "_locking", reinterpret_cast<void *>(&FailingLocking));
    // Without the patch the real _locking would simply lock bytes 10-19, and no row would see its
    // error.
    ASSERT_TRUE(patch.ok());
    struct Case { const char *name; int error; DWORD lastError; int16_t expected; };
    // A nonzero errno decides alone; the Win32 error counts only when errno is 0.
    // ERROR_LOCK_VIOLATION by itself gives FM_ERR_DENIED, but together with EBADF the answer is
    // FM_ERR_LOCK_HANDLE. With both at 0 the result is the general FM_ERR_FAILED.
    const Case cases[] = {
        {"bad descriptor", EBADF, 0, FM_ERR_LOCK_HANDLE},
        {"permission denied", EACCES, 0, FM_ERR_DENIED},
        {"invalid argument", EINVAL, 0, FM_ERR_LOCK_ARGUMENT},
        {"deadlock", 36, 0, FM_ERR_LOCK_DEADLOCK},
        {"anything else", ENOSPC, 0, FM_ERR_FAILED},
        {"no errno, lock violation (Wine)", 0, ERROR_LOCK_VIOLATION, FM_ERR_DENIED},
        {"no errno, not locked", 0, ERROR_NOT_LOCKED, FM_ERR_DENIED},
        {"no errno, bad handle", 0, ERROR_INVALID_HANDLE, FM_ERR_LOCK_HANDLE},
        {"no errno, access denied", 0, ERROR_ACCESS_DENIED, FM_ERR_DENIED},
        {"no errno, sharing violation", 0, ERROR_SHARING_VIOLATION, FM_ERR_DENIED},
        {"no errno, lock failed", 0, ERROR_LOCK_FAILED, FM_ERR_DENIED},
        {"no errno, bad parameter", 0, ERROR_INVALID_PARAMETER, FM_ERR_LOCK_ARGUMENT},
        {"errno wins over the Win32 error", EBADF, ERROR_LOCK_VIOLATION, FM_ERR_LOCK_HANDLE},
        {"no errno, nothing known", 0, 0, FM_ERR_FAILED},
    };
    // Position 3 differs from the lock's offset 10, so the loop also shows that a failed lock puts
    // the position back.
    ORVFMSeek(file.get(), h, 3, FM_SEEK_SET);
    for (const Case &c : cases) {
        stubErrno = c.error;
        stubLastError = c.lastError;
        EXPECT_EQ(c.expected, ORVFMFileLock(file.get(), FM_LOCK, h, 10, 10)) << c.name;
        EXPECT_EQ(3, ORVFMSeek(file.get(), h, 0, FM_SEEK_CUR)) << c.name;
    }
    ORVFMClose(file.get(), h);
}
