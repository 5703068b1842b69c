// The directory search of an instance: one at a time, entries admitted by
// an attribute filter, the entry text kept in the instance's find record.
#include "file/file.h"

#include "file/path.h"

#include <cstring>

namespace fm {

namespace {

// The bits by which an entry can be kept out; read-only and archive (and
// any other bit of a filter) admit nothing more and exclude nothing.
constexpr DWORD kFilterBits = FM_ATTR_HIDDEN | FM_ATTR_SYSTEM | FM_ATTR_DIRECTORY;

constexpr size_t kMaxPattern = FM_COMPONENT_BUFFER - 1;  // 255

bool Admitted(const FileService *fs) {
    return (fs->search.dwFileAttributes & kFilterBits & ~static_cast<DWORD>(fs->searchFilter)) ==
           0;
}

void CloseSearch(FileService *fs) {
    if (fs->searchHandle != INVALID_HANDLE_VALUE) FindClose(fs->searchHandle);
    fs->searchHandle = INVALID_HANDLE_VALUE;
}

// From the current entry on, the first one the filter admits; the search is
// closed when none is left.
void SkipToAdmitted(FileService *fs, char **entry) {
    while (!Admitted(fs)) {
        if (!FindNextFileA(fs->searchHandle, &fs->search)) {
            CloseSearch(fs);
            return;
        }
    }
    if (entry != nullptr) *entry = fs->search.cFileName;
}

// The pattern completed: a drive alone stands for its current directory,
// a trailing backslash or colon for every entry there. False when the
// completed pattern would not fit its 255 characters or the drive's
// directory cannot be read.
bool CompletePattern(FileService *fs, const char *pattern, char completed[FM_COMPONENT_BUFFER],
                     int16_t *failure) {
    *failure = FM_ERR_INVALID_PATH;
    const size_t length = strnlen(pattern, kMaxPattern + 1);
    if (length == 2 && !DbcsIsLeadByte(static_cast<uint8_t>(pattern[0])) && pattern[1] == ':') {
        const uint16_t drive = static_cast<uint16_t>((static_cast<uint8_t>(pattern[0]) & ~0x20) - 64);
        if (fs->slots->CurDir(fs, drive, completed) != 0) return false;
        // A root's directory already ends in its backslash.
        const char *all = *DbcsLastChar(completed) == '\\' ? "*.*" : "\\*.*";
        if (std::strlen(completed) + std::strlen(all) > kMaxPattern) return false;
        std::strcat(completed, all);
        return true;
    }
    if (length > kMaxPattern) return false;
    std::memcpy(completed, pattern, length + 1);
    const char last = *DbcsLastChar(completed);
    if (last == '\\' || last == ':') {
        if (length + 3 > kMaxPattern) return false;
        std::strcat(completed, "*.*");
    }
    return true;
}

}  // namespace

int16_t ORVAPI DirFirst(void *self, const char *pattern, uint16_t filter, char **entry) {
    FileService *fs = Self(self);
    if (entry != nullptr) *entry = nullptr;
    if (pattern == nullptr || *pattern == '\0') return FM_ERR_INVALID_PATH;
    char completed[FM_COMPONENT_BUFFER];
    int16_t failure;
    if (!CompletePattern(fs, pattern, completed, &failure)) return failure;

    fs->searchFilter = filter;
    std::memset(&fs->search, 0, sizeof fs->search);
    ErrorModeScope errorMode;
    CloseSearch(fs);
    SetLastError(0);
    fs->searchHandle = FindFirstFileA(completed, &fs->search);
    if (fs->searchHandle == INVALID_HANDLE_VALUE)
        return FailureResult(FailedOp::DirFirst, GetLastError(), nullptr);
    SkipToAdmitted(fs, entry);
    return 0;
}

int16_t ORVAPI DirNext(void *self, char **entry) {
    FileService *fs = Self(self);
    if (entry != nullptr) *entry = nullptr;
    if (fs->searchHandle == INVALID_HANDLE_VALUE) return 0;
    ErrorModeScope errorMode;
    if (!FindNextFileA(fs->searchHandle, &fs->search)) {
        CloseSearch(fs);
        return 0;
    }
    SkipToAdmitted(fs, entry);
    return 0;
}

}  // namespace fm
