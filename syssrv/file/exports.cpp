// The exported ORVFM* functions: each calls the slot of the given instance,
// or of the default "FILE" instance when the instance is null, and returns
// the slot's result unchanged. The path operations need no instance.
//
// With no instance to call, an operation that answers with a result code
// answers failure (-1, or 0xFFFF for Read and Write), never 0: for most of
// them 0 means success, and for Open it is a valid handle.
#include "file/file.h"
#include "file/path.h"
#include "framework/forward.h"

namespace {

// Null only when neither the caller nor the context supplies an instance. It is used directly by
// the exports that must also clear output arguments in that case, which Forward's single failure
// value cannot do.
void *Instance(void *file) { return framework::InstanceOrDefault(file, &ServiceContext::file); }

const FileServiceSlots *SlotsOf(void *file) { return framework::SlotsOf<FileServiceSlots>(file); }

// The slot is named by a member pointer, so one template serves slots of different signatures.
// Arguments travel by value; output arguments are pointers, and the slot still writes to the
// caller's own variables.
template <typename Fn, typename Failure, typename... Args>
auto Forward(void *file, Fn FileServiceSlots::*slot, Failure failure, Args... args) {
    return framework::Forward<&ServiceContext::file>(file, slot, failure, args...);
}

// Read and Write answer an unsigned 16-bit count, so failure needs a value of that type. A 0 from
// Read would look like the end of the file: the loop in fm::FileCopy stops without error on 0 and
// reports failure on 0xFFFF.
constexpr uint16_t kNoTransfer = 0xFFFF;

}  // namespace

extern "C" {

// Callers tell a handle from an error by its sign, as fm::FileCopy does, so the failure value has
// to stay negative in the 32-bit result.
int32_t ORVAPI ORVFMOpen(void *file, const char *path, uint16_t mode) {
    return Forward(file, &FileServiceSlots::Open, FM_ERR_FAILED, path, mode);
}

int32_t ORVAPI ORVFMPathOpen(void *file, const char *name, uint16_t mode, const char *searchList,
                             char *foundPath, uint16_t *foundLength) {
    return Forward(file, &FileServiceSlots::PathOpen, FM_ERR_FAILED, name, mode, searchList,
                   foundPath, foundLength);
}

int16_t ORVAPI ORVFMClose(void *file, int32_t handle) {
    return Forward(file, &FileServiceSlots::Close, FM_ERR_FAILED, handle);
}

uint16_t ORVAPI ORVFMWrite(void *file, int32_t handle, const void *buffer, uint16_t count) {
    return Forward(file, &FileServiceSlots::Write, kNoTransfer, handle, buffer, count);
}

uint16_t ORVAPI ORVFMRead(void *file, int32_t handle, void *buffer, uint16_t count) {
    return Forward(file, &FileServiceSlots::Read, kNoTransfer, handle, buffer, count);
}

int32_t ORVAPI ORVFMSeek(void *file, int32_t handle, int32_t offset, uint16_t origin) {
    return Forward(file, &FileServiceSlots::Seek, FM_ERR_FAILED, handle, offset, origin);
}

int16_t ORVAPI ORVFMChDir(void *file, const char *path) {
    return Forward(file, &FileServiceSlots::ChDir, FM_ERR_FAILED, path);
}

// Drive 0 means the current drive and 1 means A:, so C: is 3. fm::CurDir refuses numbers above 26
// and may write up to FM_COMPONENT_BUFFER bytes, which the caller's buffer must hold.
int16_t ORVAPI ORVFMCurDir(void *file, uint16_t drive, char *buffer) {
    return Forward(file, &FileServiceSlots::CurDir, FM_ERR_FAILED, drive, buffer);
}

int16_t ORVAPI ORVFMChDrive(void *file, uint16_t drive) {
    return Forward(file, &FileServiceSlots::ChDrive, FM_ERR_FAILED, drive);
}

// Either output may be null. fm::CurDrive forms the letter as the number plus 64, so drive 3 gives
// 67, which is C, and name needs three bytes for the letter, the colon and the zero.
int16_t ORVAPI ORVFMCurDrive(void *file, uint16_t *drive, char *name) {
    void *fs = Instance(file);
    if (fs != nullptr) return SlotsOf(fs)->CurDrive(fs, drive, name);
    // The outputs are cleared as fm::CurDrive clears them at its start, so a caller that ignores
    // the result still finds drive 0 and an empty name.
    if (drive != nullptr) *drive = 0;
    if (name != nullptr) name[0] = '\0';
    return FM_ERR_FAILED;
}

int32_t ORVAPI ORVFMDateTime(void *file, const char *path, FileDateTime *record) {
    return Forward(file, &FileServiceSlots::DateTime, FM_ERR_FAILED, path, record);
}

// An empty file has size 0, so failure must be a negative value to stay distinct from it.
int32_t ORVAPI ORVFMFileSize(void *file, const char *path) {
    return Forward(file, &FileServiceSlots::FileSize, FM_ERR_FAILED, path);
}

int16_t ORVAPI ORVFMMkDir(void *file, const char *path) {
    return Forward(file, &FileServiceSlots::MkDir, FM_ERR_FAILED, path);
}

int16_t ORVAPI ORVFMRmDir(void *file, const char *path) {
    return Forward(file, &FileServiceSlots::RmDir, FM_ERR_FAILED, path);
}

int16_t ORVAPI ORVFMKill(void *file, const char *path) {
    return Forward(file, &FileServiceSlots::Kill, FM_ERR_FAILED, path);
}

int16_t ORVAPI ORVFMRename(void *file, const char *oldPath, const char *newPath) {
    return Forward(file, &FileServiceSlots::Rename, FM_ERR_FAILED, oldPath, newPath);
}

int16_t ORVAPI ORVFMGetAttr(void *file, const char *path, uint16_t *attributes) {
    return Forward(file, &FileServiceSlots::GetAttr, FM_ERR_FAILED, path, attributes);
}

int16_t ORVAPI ORVFMSetAttr(void *file, const char *path, uint16_t attributes) {
    return Forward(file, &FileServiceSlots::SetAttr, FM_ERR_FAILED, path, attributes);
}

// The entry pointer is set to null when there is no instance, so a caller testing it rather than
// the result does not follow an old value.
int16_t ORVAPI ORVFMDirFirst(void *file, const char *pattern, uint16_t filter, char **entry) {
    void *fs = Instance(file);
    if (fs != nullptr) return SlotsOf(fs)->DirFirst(fs, pattern, filter, entry);
    if (entry != nullptr) *entry = nullptr;
    return FM_ERR_FAILED;
}

int16_t ORVAPI ORVFMDirNext(void *file, char **entry) {
    void *fs = Instance(file);
    if (fs != nullptr) return SlotsOf(fs)->DirNext(fs, entry);
    // No instance, no search: the end of one.
    if (entry != nullptr) *entry = nullptr;
    // With a result of 0, the null entry alone tells the caller that nothing follows.
    return 0;
}

int16_t ORVAPI ORVFMEndOfFile(void *file, int32_t handle) {
    return Forward(file, &FileServiceSlots::EndOfFile, FM_ERR_FAILED, handle);
}

// Here the mode comes before the handle, unlike the other exports that take a handle. Both are
// integers, so swapped arguments would convert without an error.
int16_t ORVAPI ORVFMFileLock(void *file, uint16_t mode, int32_t handle, uint32_t offset,
                             uint32_t length) {
    return Forward(file, &FileServiceSlots::FileLock, FM_ERR_FAILED, mode, handle, offset, length);
}

int16_t ORVAPI ORVFMFlush(void *file, int32_t handle) {
    return Forward(file, &FileServiceSlots::Flush, 0, handle);
}

int16_t ORVAPI ORVFMFileCopy(void *file, const char *source, const char *destination) {
    return Forward(file, &FileServiceSlots::FileCopy, FM_ERR_FAILED, source, destination);
}

// The path operations ignore the instance.

void ORVAPI ORVFMSplitPath(void *, const char *path, char *drive, char *directory, char *name,
                           char *extension) {
    fm::SplitPath(path, drive, directory, name, extension);
}

char *ORVAPI ORVFMMakePath(void *, char *destination, const char *drive, const char *directory,
                           const char *name, const char *extension) {
    return fm::MakePath(destination, drive, directory, name, extension);
}

char *ORVAPI ORVFMBaseName(void *, const char *path) { return fm::BaseName(path); }

char *ORVAPI ORVFMChangePath(void *, char *path, const char *drive, const char *directory,
                             const char *name, const char *extension) {
    return fm::ChangePath(path, drive, directory, name, extension);
}

// The destination comes first here, while ORVFMFileCopy takes the source first.
char *ORVAPI ORVFMMergePaths(void *, char *destination, const char *source) {
    return fm::MergePaths(destination, source);
}

// The path is rewritten in place and may grow: with C:\work current, a.txt (5 characters) becomes
// C:\work\a.txt (13), so the caller's buffer should hold FM_PATH_BUFFER bytes. The instance
// argument is ignored, yet fm::AbsolutePath still asks the default FILE instance for the current
// directory when there is one.
char *ORVAPI ORVFMAbsolutePath(void *, char *path) { return fm::AbsolutePath(path); }

int16_t ORVAPI ORVFMFileSystem(void *, const char *path) { return fm::FileSystem(path); }

}  // extern "C"
