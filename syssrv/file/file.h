// The file manager ("FILE"): file handles over the C runtime's descriptors,
// directories, drives, attributes, the directory search, copying, and the
// DOS-style path operations.
//
// Map of the structures:
//   FileService   the "FILE" object, in the memory service's internal heap
//                 (AllocServiceObject). Holds one reference on its memory
//                 service and the instance's one directory search.
//   descriptors   C-runtime file descriptors; process-wide, not recorded in
//                 any instance, so any instance accepts any handle.
//
// What stays true:
//   - searchHandle is INVALID_HANDLE_VALUE exactly when no search is open;
//     `search` then holds no entry anyone may still read as current;
//   - every operation that reaches the file system runs inside an
//     ErrorModeScope, so the process error mode is 0x8001 during the call
//     and the caller's mode again before the operation returns;
//   - no operation writes past the fixed buffers of zvssn31.h (FM_*_BUFFER):
//     over-long inputs are refused or cut where each operation says.
#pragma once

#include "framework/dbcs.h"
#include "framework/platform.h"
#include "framework/service.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace fm {

constexpr uint32_t kVersion = 0x30001;

struct FileService {
    const FileServiceSlots *slots;
    uint32_t refCount;
    void *mem;                 // the memory service, one reference held
    WIN32_FIND_DATAA search;   // current entry of the directory search
    HANDLE searchHandle;       // INVALID_HANDLE_VALUE: no search open
    uint16_t searchFilter;     // hidden/system/directory bits admitted
};
static_assert(offsetof(FileService, slots) == 0);
static_assert(offsetof(FileService, refCount) == 4);
static_assert(offsetof(FileService, mem) == 8);
static_assert(offsetof(FileService, search) == 12);
static_assert(sizeof(WIN32_FIND_DATAA) == 320);
static_assert(offsetof(FileService, searchHandle) == 332);
static_assert(offsetof(FileService, searchFilter) == 336);

inline FileService *Self(void *self) { return static_cast<FileService *>(self); }

// Every operation that reaches the file system runs under the quiet error
// mode (framework/platform.h).
using framework::ErrorModeScope;

// The C runtime's error numbers the result codes are made from.
constexpr int kNoSuchFile = 2;      // ENOENT
constexpr int kErrorThree = 3;      // ESRCH, mapped with ENOENT
constexpr int kBadDescriptor = 9;   // EBADF
constexpr int kPermission = 13;     // EACCES
constexpr int kExists = 17;         // EEXIST
constexpr int kOtherDevice = 18;    // EXDEV
constexpr int kInvalid = 22;        // EINVAL
constexpr int kDeadlock = 36;       // EDEADLOCK

// True when the path is there (the runtime's existence test, under the
// error mode).
bool PathExists(const char *path);

// ---- results.cpp: result codes from platform errors -------------------------

// The operations whose failures are mapped, each by rows of its own.
enum class FailedOp : uint8_t { Open, MkDir, RmDir, DateTime, Kill, Rename, FileLock, DirFirst };
// The result code of a failed operation from the platform's error: the
// runtime's error number, or for DirFirst the Win32 error. Where a refusal
// means -2 only for something that is there, `path` (Rename: the old one)
// is tested for existence.
int16_t FailureResult(FailedOp op, uint32_t error, const char *path);

// True when the text is longer than `limit` bytes (reads at most limit + 1).
bool LongerThan(const char *text, size_t limit);

// ---- handles.cpp: slots 3-8, 23-25 ------------------------------------------
int32_t ORVAPI Open(void *self, const char *path, uint16_t mode);
int32_t ORVAPI PathOpen(void *self, const char *name, uint16_t mode, const char *searchList,
                        char *foundPath, uint16_t *foundLength);
int16_t ORVAPI Close(void *self, int32_t handle);
uint16_t ORVAPI Write(void *self, int32_t handle, const void *buffer, uint16_t count);
uint16_t ORVAPI Read(void *self, int32_t handle, void *buffer, uint16_t count);
int32_t ORVAPI Seek(void *self, int32_t handle, int32_t offset, uint16_t origin);
int16_t ORVAPI EndOfFile(void *self, int32_t handle);
int16_t ORVAPI FileLock(void *self, uint16_t mode, int32_t handle, uint32_t offset,
                        uint32_t length);
int16_t ORVAPI Flush(void *self, int32_t handle);

// ---- drives.cpp: slots 9-12 ---------------------------------------------------
int16_t ORVAPI ChDir(void *self, const char *path);
int16_t ORVAPI CurDir(void *self, uint16_t drive, char *buffer);
int16_t ORVAPI ChDrive(void *self, uint16_t drive);
int16_t ORVAPI CurDrive(void *self, uint16_t *drive, char *name);

// ---- entries.cpp: slots 13-20 -------------------------------------------------
int32_t ORVAPI DateTime(void *self, const char *path, FileDateTime *record);
int32_t ORVAPI FileSize(void *self, const char *path);
int16_t ORVAPI MkDir(void *self, const char *path);
int16_t ORVAPI RmDir(void *self, const char *path);
int16_t ORVAPI Kill(void *self, const char *path);
int16_t ORVAPI Rename(void *self, const char *oldPath, const char *newPath);
int16_t ORVAPI GetAttr(void *self, const char *path, uint16_t *attributes);
int16_t ORVAPI SetAttr(void *self, const char *path, uint16_t attributes);

// ---- search.cpp: slots 21-22 --------------------------------------------------
int16_t ORVAPI DirFirst(void *self, const char *pattern, uint16_t filter, char **entry);
int16_t ORVAPI DirNext(void *self, char **entry);

// ---- copy.cpp: slot 35 --------------------------------------------------------
int16_t ORVAPI FileCopy(void *self, const char *source, const char *destination);

}  // namespace fm
