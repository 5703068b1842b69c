// The FILE result codes of failed operations, made from the platform's
// error in one table: each operation has its rows, and a last row of its
// own for every error it does not name. The C runtime's error numbers
// (errno) feed all of them but DirFirst, which maps the Win32 error of
// FindFirstFileA.
#include "file/file.h"

namespace fm {

namespace {

// A result that depends on the path: -2 when it is there (the object
// exists but cannot be used this way), -3 when it is not.
constexpr int16_t kDeniedIfThere = INT16_MIN;
// The row that stands for every error an operation does not name.
constexpr uint32_t kAnyOther = 0xFFFFFFFF;

// An operation's rows come in the order they are tried; its kAnyOther row
// is its last.
struct ResultRow {
    FailedOp op;
    uint32_t error;  // the runtime's error number, or for DirFirst the Win32 one
    int16_t result;
};

constexpr ResultRow kResults[] = {
    // Open, MkDir, RmDir: not there, or refused for a path that is there.
    {FailedOp::Open, kNoSuchFile, FM_ERR_NOT_FOUND},
    {FailedOp::Open, kErrorThree, FM_ERR_NOT_FOUND},
    {FailedOp::Open, kInvalid, FM_ERR_NOT_FOUND},
    {FailedOp::Open, kPermission, kDeniedIfThere},
    {FailedOp::Open, kAnyOther, FM_ERR_FAILED},
    {FailedOp::MkDir, kNoSuchFile, FM_ERR_NOT_FOUND},
    {FailedOp::MkDir, kErrorThree, FM_ERR_NOT_FOUND},
    {FailedOp::MkDir, kInvalid, FM_ERR_NOT_FOUND},
    {FailedOp::MkDir, kPermission, kDeniedIfThere},
    {FailedOp::MkDir, kExists, kDeniedIfThere},
    {FailedOp::MkDir, kAnyOther, FM_ERR_FAILED},
    {FailedOp::RmDir, kNoSuchFile, FM_ERR_NOT_FOUND},
    {FailedOp::RmDir, kErrorThree, FM_ERR_NOT_FOUND},
    {FailedOp::RmDir, kInvalid, FM_ERR_NOT_FOUND},
    {FailedOp::RmDir, kPermission, kDeniedIfThere},
    {FailedOp::RmDir, kAnyOther, FM_ERR_FAILED},
    // DateTime (_stat) and Kill (_unlink).
    {FailedOp::DateTime, kNoSuchFile, FM_ERR_NOT_FOUND},
    {FailedOp::DateTime, kPermission, FM_ERR_DENIED},
    {FailedOp::DateTime, kAnyOther, FM_ERR_FAILED},
    {FailedOp::Kill, kNoSuchFile, FM_ERR_NOT_FOUND},
    {FailedOp::Kill, kPermission, FM_ERR_DENIED},
    {FailedOp::Kill, kAnyOther, FM_ERR_FAILED},
    // Rename: the path that decides is the old one.
    {FailedOp::Rename, kNoSuchFile, FM_ERR_NOT_FOUND},
    {FailedOp::Rename, kInvalid, FM_ERR_NOT_FOUND},
    {FailedOp::Rename, kPermission, kDeniedIfThere},
    {FailedOp::Rename, kExists, FM_ERR_DENIED},
    {FailedOp::Rename, kOtherDevice, FM_ERR_OTHER_DEVICE},
    {FailedOp::Rename, kAnyOther, FM_ERR_FAILED},
    // FileLock (_locking, and the seek before it).
    {FailedOp::FileLock, kBadDescriptor, FM_ERR_LOCK_HANDLE},
    {FailedOp::FileLock, kPermission, FM_ERR_DENIED},
    {FailedOp::FileLock, kInvalid, FM_ERR_LOCK_ARGUMENT},
    {FailedOp::FileLock, kDeadlock, FM_ERR_LOCK_DEADLOCK},
    {FailedOp::FileLock, kAnyOther, FM_ERR_FAILED},
    // DirFirst: Win32 errors; two have no FILE code and pass as they are.
    {FailedOp::DirFirst, ERROR_SUCCESS, 0},
    {FailedOp::DirFirst, ERROR_FILE_NOT_FOUND, FM_ERR_NOT_FOUND},
    {FailedOp::DirFirst, ERROR_NO_MORE_FILES, FM_ERR_NOT_FOUND},
    {FailedOp::DirFirst, ERROR_PATH_NOT_FOUND, FM_ERR_INVALID_PATH},
    {FailedOp::DirFirst, ERROR_INVALID_DRIVE, FM_ERR_INVALID_PATH},
    {FailedOp::DirFirst, ERROR_NOT_READY, FM_ERR_INVALID_PATH},
    {FailedOp::DirFirst, ERROR_BAD_UNIT, FM_ERR_INVALID_PATH},
    {FailedOp::DirFirst, ERROR_ACCESS_DENIED, FM_ERR_DENIED},
    {FailedOp::DirFirst, ERROR_TOO_MANY_OPEN_FILES, 4},
    {FailedOp::DirFirst, kAnyOther, 10000},
};

}  // namespace

int16_t FailureResult(FailedOp op, uint32_t error, const char *path) {
    for (const ResultRow &row : kResults) {
        if (row.op != op || (row.error != error && row.error != kAnyOther)) continue;
        if (row.result != kDeniedIfThere) return row.result;
        return path != nullptr && PathExists(path) ? FM_ERR_DENIED : FM_ERR_NOT_FOUND;
    }
    return FM_ERR_FAILED;  // every operation has its kAnyOther row
}

}  // namespace fm
