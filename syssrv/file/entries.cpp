// Directory entries by name: time and size, making and removing
// directories, deleting and renaming files, attributes.
#include "file/file.h"

#include <direct.h>
#include <errno.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace fm {

namespace {

constexpr uint16_t kAttributeBits = FM_ATTR_READONLY | FM_ATTR_HIDDEN | FM_ATTR_SYSTEM |
                                    FM_ATTR_DIRECTORY | FM_ATTR_ARCHIVE;
// The bits SetAttr hands to the platform; directory (16) and 8 are dropped.
constexpr uint16_t kSettableBits = FM_ATTR_READONLY | FM_ATTR_HIDDEN | FM_ATTR_SYSTEM |
                                   FM_ATTR_ARCHIVE;
constexpr uint16_t kHighestAttributeValue = 63;

// The modification time and size of an entry, with the runtime's errno.
struct StatResult {
    bool ok;
    int error;
    struct _stat64 info;
};

// Wine's runtime takes a final trail byte 0x5C (a double-byte character
// such as the kanji 0x95 0x5C) for a trailing backslash and refuses the
// name, which Windows' runtime finds. A final dot, which Win32 names drop,
// hides the byte from that test and names the same entry on both.
const char *StatName(const char *path, char (&dotted)[FM_PATH_BUFFER + 1]) {
    const size_t length = std::strlen(path);
    if (length == 0 || path[length - 1] != '\\' || DbcsLastChar(path) == path + length - 1)
        return path;
    std::memcpy(dotted, path, length);
    dotted[length] = '.';
    dotted[length + 1] = '\0';
    return dotted;
}

StatResult StatPath(const char *path) {
    StatResult result{};
    char dotted[FM_PATH_BUFFER + 1];
    const char *name = StatName(path, dotted);
    ErrorModeScope errorMode;
    errno = 0;
    result.ok = _stat64(name, &result.info) == 0;
    result.error = errno;
    return result;
}

}  // namespace

int32_t ORVAPI DateTime(void *self, const char *path, FileDateTime *record) {
    (void)self;
    if (LongerThan(path, FM_MAX_PATH)) return FM_ERR_NOT_FOUND;
    const StatResult st = StatPath(path);
    if (!st.ok) return FailureResult(FailedOp::DateTime, static_cast<uint32_t>(st.error), path);
    const __time64_t modified = st.info.st_mtime;
    const struct tm *local = _localtime64(&modified);
    if (local == nullptr) return FM_ERR_FAILED;
    if (record == nullptr) return 0;
    record->year = static_cast<uint16_t>(local->tm_year + 1900);
    record->month = static_cast<uint16_t>(local->tm_mon + 1);
    record->day = static_cast<uint16_t>(local->tm_mday);
    record->hour = static_cast<uint16_t>(local->tm_hour);
    record->minute = static_cast<uint16_t>(local->tm_min);
    record->second = static_cast<uint16_t>(local->tm_sec);
    return 0;
}

int32_t ORVAPI FileSize(void *self, const char *path) {
    (void)self;
    if (LongerThan(path, FM_MAX_PATH)) return FM_ERR_FAILED;
    const StatResult st = StatPath(path);
    if (!st.ok || (st.info.st_mode & _S_IFDIR)) return FM_ERR_FAILED;
    // A size the 32-bit result cannot hold is not reported as some other one.
    if (st.info.st_size > INT32_MAX) return FM_ERR_FAILED;
    return static_cast<int32_t>(st.info.st_size);
}

int16_t ORVAPI MkDir(void *self, const char *path) {
    (void)self;
    if (LongerThan(path, FM_MAX_PATH)) return FM_ERR_NOT_FOUND;
    int error;
    {
        ErrorModeScope errorMode;
        errno = 0;
        if (_mkdir(path) == 0) return 0;
        error = errno;
    }
    return FailureResult(FailedOp::MkDir, static_cast<uint32_t>(error), path);
}

int16_t ORVAPI RmDir(void *self, const char *path) {
    (void)self;
    if (LongerThan(path, FM_MAX_PATH)) return FM_ERR_NOT_FOUND;
    int error;
    {
        ErrorModeScope errorMode;
        errno = 0;
        if (_rmdir(path) == 0) return 0;
        error = errno;
    }
    return FailureResult(FailedOp::RmDir, static_cast<uint32_t>(error), path);
}

int16_t ORVAPI Kill(void *self, const char *path) {
    (void)self;
    if (LongerThan(path, FM_MAX_PATH)) return FM_ERR_NOT_FOUND;
    ErrorModeScope errorMode;
    errno = 0;
    if (_unlink(path) == 0) return 0;
    return FailureResult(FailedOp::Kill, static_cast<uint32_t>(errno), path);
}

int16_t ORVAPI Rename(void *self, const char *oldPath, const char *newPath) {
    (void)self;
    if (LongerThan(oldPath, FM_MAX_PATH) || LongerThan(newPath, FM_MAX_PATH))
        return FM_ERR_NOT_FOUND;
    int error;
    {
        ErrorModeScope errorMode;
        errno = 0;
        if (std::rename(oldPath, newPath) == 0) return 0;
        error = errno;
    }
    return FailureResult(FailedOp::Rename, static_cast<uint32_t>(error), oldPath);
}

int16_t ORVAPI GetAttr(void *self, const char *path, uint16_t *attributes) {
    (void)self;
    if (LongerThan(path, FM_MAX_PATH)) return FM_ERR_FAILED;
    DWORD platform;
    {
        ErrorModeScope errorMode;
        platform = GetFileAttributesA(path);
    }
    if (platform == INVALID_FILE_ATTRIBUTES) return FM_ERR_FAILED;
    const uint16_t word = (platform & FILE_ATTRIBUTE_NORMAL)
                              ? 0
                              : static_cast<uint16_t>(platform & kAttributeBits);
    if (attributes != nullptr) *attributes = word;
    return 0;
}

int16_t ORVAPI SetAttr(void *self, const char *path, uint16_t attributes) {
    (void)self;
    if (attributes > kHighestAttributeValue) return FM_ERR_DENIED;
    if (LongerThan(path, FM_MAX_PATH)) return FM_ERR_INVALID_PATH;
    ErrorModeScope errorMode;
    return SetFileAttributesA(path, attributes & kSettableBits) ? 0 : FM_ERR_INVALID_PATH;
}

}  // namespace fm
