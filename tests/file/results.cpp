// The result codes of failed operations, as one table over every
// operation whose failure the platform's error decides: each row makes the
// platform call fail with one error number (through a stand-in for the
// library's import, since Wine gives most of them in no natural way: C:
// and Z: are one Unix tree, its runtime copies where Windows' refuses a
// rename across devices, and no drive is ever unready) and checks the
// code the exported function answers.
#include <gtest/gtest.h>

#include <errno.h>

#include <string>

#include "file/file_test.h"

using filetest::FileInstance;
using filetest::ScratchDir;

namespace {

int stubErrno = 0;
// Stands for any of the runtime's calls (_sopen, _mkdir, _rmdir, _stat64,
// _unlink, rename, _locking): the caller cleans the stack, so whatever it
// passed is simply left unread.
int __cdecl FailWithErrno(...) {
    errno = stubErrno;
    return -1;
}
DWORD stubError = 0;
HANDLE WINAPI FailingFindFirst(LPCSTR, LPWIN32_FIND_DATAA) {
    SetLastError(stubError);
    return INVALID_HANDLE_VALUE;
}

enum Op { Open, MkDir, RmDir, DateTime, Kill, Rename, FileLock, DirFirst };
// The import each operation's failure comes from.
const char *const kFailingCall[] = {"_sopen", "_mkdir", "_rmdir",   "_stat64",
                                    "_unlink", "rename", "_locking", "FindFirstFileA"};
const char *const kOpName[] = {"Open", "MkDir", "RmDir", "DateTime",
                               "Kill", "Rename", "FileLock", "DirFirst"};

// The path a row's operation names: one that is there or one that is not
// (where a refusal is -2 only for something that is there).
enum Path { There, Missing };

}  // namespace

TEST(FileResults, EveryFailedOperationMapsThePlatformsErrorThroughOneTable) {
    ScratchDir dir;
    FileInstance file;
    filetest::WriteBytes(dir / "there", "t");
    const std::string paths[] = {dir / "there", dir / "missing"};
    const int32_t handle = ORVFMOpen(file.get(), paths[There].c_str(), FM_OPEN_READWRITE);
    ASSERT_GE(handle, 0);
    struct Row { Op op; uint32_t error; Path path; int16_t expected; };
    const Row rows[] = {
        {Open, ENOENT, There, FM_ERR_NOT_FOUND},
        {Open, 3, There, FM_ERR_NOT_FOUND},
        {Open, EINVAL, There, FM_ERR_NOT_FOUND},
        {Open, EACCES, There, FM_ERR_DENIED},
        {Open, EACCES, Missing, FM_ERR_NOT_FOUND},
        {Open, EEXIST, There, FM_ERR_FAILED},
        {Open, EMFILE, There, FM_ERR_FAILED},
        {MkDir, ENOENT, There, FM_ERR_NOT_FOUND},
        {MkDir, 3, There, FM_ERR_NOT_FOUND},
        {MkDir, EINVAL, There, FM_ERR_NOT_FOUND},
        {MkDir, EACCES, There, FM_ERR_DENIED},
        {MkDir, EACCES, Missing, FM_ERR_NOT_FOUND},
        {MkDir, EEXIST, There, FM_ERR_DENIED},
        {MkDir, EEXIST, Missing, FM_ERR_NOT_FOUND},
        {MkDir, ENOSPC, Missing, FM_ERR_FAILED},
        {RmDir, ENOENT, There, FM_ERR_NOT_FOUND},
        {RmDir, 3, There, FM_ERR_NOT_FOUND},
        {RmDir, EINVAL, There, FM_ERR_NOT_FOUND},
        {RmDir, EACCES, There, FM_ERR_DENIED},
        {RmDir, EACCES, Missing, FM_ERR_NOT_FOUND},
        {RmDir, EEXIST, There, FM_ERR_FAILED},
        {RmDir, ENOSPC, There, FM_ERR_FAILED},
        {DateTime, ENOENT, There, FM_ERR_NOT_FOUND},
        {DateTime, EACCES, Missing, FM_ERR_DENIED},
        {DateTime, 3, There, FM_ERR_FAILED},
        {DateTime, EINVAL, There, FM_ERR_FAILED},
        {Kill, ENOENT, There, FM_ERR_NOT_FOUND},
        {Kill, EACCES, Missing, FM_ERR_DENIED},
        {Kill, 3, There, FM_ERR_FAILED},
        {Kill, EINVAL, There, FM_ERR_FAILED},
        {Rename, ENOENT, There, FM_ERR_NOT_FOUND},
        {Rename, EINVAL, There, FM_ERR_NOT_FOUND},
        {Rename, EACCES, There, FM_ERR_DENIED},
        {Rename, EACCES, Missing, FM_ERR_NOT_FOUND},
        {Rename, EEXIST, Missing, FM_ERR_DENIED},
        {Rename, EXDEV, There, FM_ERR_OTHER_DEVICE},
        {Rename, 3, There, FM_ERR_FAILED},
        {Rename, ENOSPC, There, FM_ERR_FAILED},
        {FileLock, EBADF, There, FM_ERR_LOCK_HANDLE},
        {FileLock, EACCES, There, FM_ERR_DENIED},
        {FileLock, EINVAL, There, FM_ERR_LOCK_ARGUMENT},
        {FileLock, 36, There, FM_ERR_LOCK_DEADLOCK},
        {FileLock, ENOENT, There, FM_ERR_FAILED},
        {FileLock, ENOSPC, There, FM_ERR_FAILED},
        {DirFirst, ERROR_SUCCESS, There, 0},
        {DirFirst, ERROR_FILE_NOT_FOUND, There, FM_ERR_NOT_FOUND},
        {DirFirst, ERROR_NO_MORE_FILES, There, FM_ERR_NOT_FOUND},
        {DirFirst, ERROR_PATH_NOT_FOUND, There, FM_ERR_INVALID_PATH},
        {DirFirst, ERROR_INVALID_DRIVE, There, FM_ERR_INVALID_PATH},
        {DirFirst, ERROR_NOT_READY, There, FM_ERR_INVALID_PATH},
        {DirFirst, ERROR_BAD_UNIT, There, FM_ERR_INVALID_PATH},
        {DirFirst, ERROR_ACCESS_DENIED, There, FM_ERR_DENIED},
        {DirFirst, ERROR_TOO_MANY_OPEN_FILES, There, 4},
        {DirFirst, ERROR_SHARING_VIOLATION, There, 10000},
        {DirFirst, ERROR_INVALID_NAME, There, 10000},
    };
    for (const Row &r : rows) {
        const std::string name = std::string(kOpName[r.op]) + " with error " +
                                 std::to_string(r.error) +
                                 (r.path == There ? " on a path that is there"
                                                  : " on a missing path");
        const bool win32 = r.op == DirFirst;
        filetest::ImportPatch patch(win32 ? "kernel32.dll" : "msvcrt.dll", kFailingCall[r.op],
                                    win32 ? reinterpret_cast<void *>(&FailingFindFirst)
                                          : reinterpret_cast<void *>(&FailWithErrno));
        ASSERT_TRUE(patch.ok()) << name;
        stubErrno = static_cast<int>(r.error);
        stubError = r.error;
        const char *path = paths[r.path].c_str();
        FileDateTime when{};
        char *entry = nullptr;
        int32_t got = 0;
        switch (r.op) {
        case Open: got = ORVFMOpen(file.get(), path, FM_OPEN_READ); break;
        case MkDir: got = ORVFMMkDir(file.get(), path); break;
        case RmDir: got = ORVFMRmDir(file.get(), path); break;
        case DateTime: got = ORVFMDateTime(file.get(), path, &when); break;
        case Kill: got = ORVFMKill(file.get(), path); break;
        case Rename: got = ORVFMRename(file.get(), path, (dir / "other").c_str()); break;
        case FileLock: got = ORVFMFileLock(file.get(), FM_LOCK, handle, 0, 1); break;
        case DirFirst: got = ORVFMDirFirst(file.get(), (dir / "*").c_str(), 0, &entry); break;
        }
        EXPECT_EQ(r.expected, got) << name;
    }
    ORVFMClose(file.get(), handle);
}
