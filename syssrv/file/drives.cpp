// The current drive and the current directory of each drive.
//
// Windows keeps one current directory for the process; the directories of
// the other drives live in the environment variables "=C:", "=D:", ...,
// which the system reads when a drive is made current or a drive-relative
// path is completed. Windows' C runtime writes the variable of the drive
// its _chdir went to; Wine's does not, and neither runtime writes the one
// of the drive that is left. So before the current drive changes, its
// directory is written down, and after a directory change the new one is:
// every drive keeps its own directory, on both.
#include "file/file.h"

#include <direct.h>
#include <io.h>

#include <cstring>

namespace fm {

namespace {

constexpr uint16_t kLastDrive = 26;  // Z:

// Writes the process's current directory into the variable of its drive
// (not for a network directory, which has no drive).
void RecordCurrentDirectory() {
    char current[MAX_PATH + 1];
    const DWORD length = GetCurrentDirectoryA(sizeof current, current);
    if (length == 0 || length >= sizeof current || current[1] != ':') return;
    char c = current[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return;
    const char variable[] = {'=', c, ':', '\0'};
    SetEnvironmentVariableA(variable, current);
}

int ChangeDrive(uint16_t drive) {
    RecordCurrentDirectory();
    return _chdrive(drive);
}

}  // namespace

int16_t ORVAPI ChDir(void *self, const char *path) {
    if (LongerThan(path, FM_MAX_PATH)) return FM_ERR_FAILED;
    uint16_t remembered = 0;
    CurDrive(self, &remembered, nullptr);
    ErrorModeScope errorMode;
    RecordCurrentDirectory();
    if (_chdir(path) != 0) return FM_ERR_FAILED;
    // Going back writes down the new directory first (ChangeDrive). A
    // network directory has no drive number to go back to: it stays.
    if (remembered != 0 && ChangeDrive(remembered) != 0) return FM_ERR_FAILED;
    return 0;
}

int16_t ORVAPI CurDir(void *self, uint16_t drive, char *buffer) {
    (void)self;
    // Without a buffer the runtime would allocate one and nothing would
    // free it. Past Z: Wine's runtime takes the letter from the number's
    // low byte (259 would be C:); Windows' refuses such numbers.
    if (buffer == nullptr || drive > kLastDrive) return FM_ERR_FAILED;
    ErrorModeScope errorMode;
    if (_getdcwd(drive, buffer, FM_COMPONENT_BUFFER) == nullptr) return FM_ERR_FAILED;
    // The directory of another drive may come back with a trailing
    // backslash (Wine's runtime); Windows gives it without one, and with one
    // only for a root.
    const size_t length = std::strlen(buffer);
    if (length > 3 && buffer[1] == ':' && DbcsLastChar(buffer) == buffer + length - 1 &&
        buffer[length - 1] == '\\')
        buffer[length - 1] = '\0';
    return _access(buffer, 0) == 0 ? 0 : FM_ERR_FAILED;
}

int16_t ORVAPI ChDrive(void *self, uint16_t drive) {
    (void)self;
    ErrorModeScope errorMode;
    return ChangeDrive(drive) == 0 ? 0 : FM_ERR_FAILED;
}

int16_t ORVAPI CurDrive(void *self, uint16_t *drive, char *name) {
    (void)self;
    if (drive != nullptr) *drive = 0;
    if (name != nullptr) name[0] = '\0';
    const int current = _getdrive();
    if (drive != nullptr) *drive = static_cast<uint16_t>(current);
    if (current != 0 && name != nullptr) {
        name[0] = static_cast<char>(current + 64);
        name[1] = ':';
        name[2] = '\0';
    }
    return 0;
}

}  // namespace fm
