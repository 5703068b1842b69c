// File handles: C-runtime descriptors opened with a share mode, read,
// written, positioned, tested for end of file and locked in byte ranges.
#include "file/file.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/locking.h>
#include <sys/stat.h>

#include <climits>
#include <cstring>

namespace fm {

namespace {

// PathOpen's search-list elements and the paths made from them.
constexpr size_t kMaxSearchPath = 268;

constexpr uint16_t kCreateBit = 0x0004;

int OpenFlags(uint16_t mode) {
    if (mode & kCreateBit) {
        // Bits 0, 1 and 3 equal to 1: write-only; otherwise read-write.
        const int access = (mode & 0x000B) == 1 ? _O_WRONLY : _O_RDWR;
        return _O_CREAT | _O_TRUNC | _O_BINARY | access;
    }
    switch (mode & 0x000F) {
    case 0: return _O_RDONLY | _O_BINARY;
    case 1: return _O_WRONLY | _O_BINARY;
    case 2: return _O_RDWR | _O_BINARY;
    default: return _O_RDONLY | _O_TEXT;  // 3, 8, 9, 10, 11
    }
}

int ShareFlag(uint16_t mode) {
    switch ((mode >> 4) & 0x0F) {
    case 1: return _SH_DENYRW;
    case 2: return _SH_DENYWR;
    case 3: return _SH_DENYRD;
    default: return _SH_DENYNO;
    }
}

// The runtime's error number for a failed _locking. Some runtimes (Wine's)
// return -1 without setting errno; the Win32 error of the lock call then
// says what Windows' runtime would have set.
int LockingErrno(int runtimeErrno, DWORD win32Error) {
    if (runtimeErrno != 0) return runtimeErrno;
    switch (win32Error) {
    case ERROR_LOCK_VIOLATION:
    case ERROR_NOT_LOCKED:
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_FAILED:
        return kPermission;
    case ERROR_INVALID_HANDLE:
        return kBadDescriptor;
    case ERROR_INVALID_PARAMETER:
        return kInvalid;
    default:
        return 0;
    }
}

}  // namespace

bool LongerThan(const char *text, size_t limit) {
    return text == nullptr || strnlen(text, limit + 1) > limit;
}

bool PathExists(const char *path) {
    ErrorModeScope errorMode;
    return _access(path, 0) == 0;
}

int32_t ORVAPI Open(void *self, const char *path, uint16_t mode) {
    (void)self;
    if (LongerThan(path, FM_MAX_OPEN_PATH)) return FM_ERR_FAILED;
    int handle;
    int error;
    {
        ErrorModeScope errorMode;
        errno = 0;
        handle = _sopen(path, OpenFlags(mode), ShareFlag(mode), _S_IREAD | _S_IWRITE);
        error = errno;
    }
    return handle >= 0 ? handle : FailureResult(FailedOp::Open, static_cast<uint32_t>(error), path);
}

int32_t ORVAPI PathOpen(void *self, const char *name, uint16_t mode, const char *searchList,
                        char *foundPath, uint16_t *foundLength) {
    if (name == nullptr || (mode & kCreateBit)) return FM_ERR_FAILED;
    auto found = [&](const char *path) {
        // Whatever opened is at most FM_MAX_OPEN_PATH long: it fits.
        if (foundPath == nullptr) return;
        const size_t length = std::strlen(path);
        std::memcpy(foundPath, path, length + 1);
        if (foundLength != nullptr) *foundLength = static_cast<uint16_t>(length);
    };
    int32_t handle = Open(self, name, mode);
    if (handle >= 0) {
        found(name);
        return handle;
    }
    if (handle == FM_ERR_DENIED) return FM_ERR_DENIED;
    // Absolute names are not searched; relative ones with directories are.
    const char *second = framework::NextChar(name, DbcsEnabled() != 0);
    if (*second != '\0' && (name[0] == '\\' || *second == ':')) return FM_ERR_FAILED;
    const size_t nameLength = std::strlen(name);
    if (searchList == nullptr) return FM_ERR_FAILED;

    char candidate[kMaxSearchPath + 2];  // an element, a backslash, the zero
    const char *element = searchList;
    while (*element != '\0') {
        const char *semicolon = DbcsStrChr(element, ';');
        const size_t length = semicolon != nullptr ? static_cast<size_t>(semicolon - element)
                                                   : std::strlen(element);
        if (length >= 1 && length <= kMaxSearchPath) {
            std::memcpy(candidate, element, length);
            candidate[length] = '\0';
            const char *last = DbcsLastChar(candidate);
            // A lone lead byte at the end would take the backslash for its
            // trail, and the name would be opened in the folder above under
            // another name: such an element names no folder.
            const bool endsInLoneLead =
                DbcsIsLeadByte(static_cast<uint8_t>(*last)) && last[1] == '\0';
            size_t dirLength = length;
            if (*last != '\\') {
                candidate[dirLength++] = '\\';
                candidate[dirLength] = '\0';
            }
            if (!endsInLoneLead && dirLength + nameLength <= kMaxSearchPath) {
                std::memcpy(candidate + dirLength, name, nameLength + 1);
                handle = Open(self, candidate, mode);
                if (handle >= 0) {
                    found(candidate);
                    return handle;
                }
            }
        }
        if (semicolon == nullptr) break;
        element = semicolon + 1;
    }
    return FM_ERR_FAILED;
}

int16_t ORVAPI Close(void *self, int32_t handle) {
    (void)self;
    ErrorModeScope errorMode;
    return _close(handle) == 0 ? 0 : FM_ERR_FAILED;
}

uint16_t ORVAPI Write(void *self, int32_t handle, const void *buffer, uint16_t count) {
    (void)self;
    ErrorModeScope errorMode;
    return static_cast<uint16_t>(_write(handle, buffer, count));
}

uint16_t ORVAPI Read(void *self, int32_t handle, void *buffer, uint16_t count) {
    (void)self;
    ErrorModeScope errorMode;
    return static_cast<uint16_t>(_read(handle, buffer, count));
}

int32_t ORVAPI Seek(void *self, int32_t handle, int32_t offset, uint16_t origin) {
    (void)self;
    ErrorModeScope errorMode;
    return _lseek(handle, offset, origin);
}

int16_t ORVAPI EndOfFile(void *self, int32_t handle) {
    (void)self;
    ErrorModeScope errorMode;
    char byte;
    if (_read(handle, &byte, 1) != 1) return FM_ERR_FAILED;
    _lseek(handle, -1, SEEK_CUR);
    return 0;
}

int16_t ORVAPI FileLock(void *self, uint16_t mode, int32_t handle, uint32_t offset,
                        uint32_t length) {
    // The runtime takes a signed offset and length: larger ones would lock
    // some other range.
    if (offset > LONG_MAX || length > LONG_MAX) return FM_ERR_LOCK_ARGUMENT;
    ErrorModeScope errorMode;
    const long remembered = _lseek(handle, 0, SEEK_CUR);
    errno = 0;
    if (_lseek(handle, static_cast<long>(offset), SEEK_SET) == -1) {
        // Locking from wherever the descriptor stands would lock the wrong
        // bytes; the seek's error (a bad descriptor) is the answer.
        const int error = errno;
        if (remembered != -1) _lseek(handle, remembered, SEEK_SET);
        return FailureResult(FailedOp::FileLock,
                             static_cast<uint32_t>(error != 0 ? error : kBadDescriptor), nullptr);
    }
    Flush(self, handle);
    errno = 0;
    SetLastError(0);
    const int result = _locking(handle, mode == FM_LOCK ? _LK_NBLCK : _LK_UNLCK,
                                static_cast<long>(length));
    const int error = LockingErrno(errno, GetLastError());
    _lseek(handle, remembered, SEEK_SET);
    if (result == 0) return 0;
    return FailureResult(FailedOp::FileLock, static_cast<uint32_t>(error), nullptr);
}

int16_t ORVAPI Flush(void *self, int32_t handle) {
    // Descriptors are unbuffered: every Write has reached the system.
    (void)self;
    (void)handle;
    return 0;
}

}  // namespace fm
