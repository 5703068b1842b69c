// AbsolutePath: a path completed from the current drive and directory (read
// through the default FILE instance, or from the platform when there is
// none), its "." and ".." segments resolved.
#include "file/file.h"
#include "file/path.h"

#include "framework/dbcs.h"

#include <cstring>

namespace fm {

namespace {

using framework::NextChar;

// A current directory (255) joined with a relative one (255) and the
// backslashes between and after them; dot segments are resolved in this
// room before the result is cut to the component limit.
constexpr size_t kJoinMax = 2 * kMaxComponent + 2;

bool Dbcs() { return DbcsEnabled() != 0; }

// The parent of a directory text (a drive prefix, then directories): the
// text without its last directory, "\" for a root or an empty text. A final
// "." or ".." belongs to the directory before it, as SplitPath takes it, so
// the parent of \a\. is \a\.
void ReplaceByParent(char *text, size_t maxLength) {
    char drive[FM_DRIVE_BUFFER] = "";
    const char *rest = text + SplitDrive(text, drive);
    char dir[kJoinMax + 1];
    const char *last = DbcsStrRChr(rest, '\\');
    size_t length = last != nullptr ? CopyCut(dir, rest, static_cast<size_t>(last - rest) + 1,
                                              kJoinMax)
                                    : 0;
    dir[length] = '\0';
    if (last == nullptr || !IsDotSegment(last + 1)) {
        // Drop the trailing backslashes, then the last directory's characters.
        while (length > 0 && dir[length - 1] == '\\' &&
               DbcsLastChar(dir) == dir + length - 1)
            dir[--length] = '\0';
        while (length > 0 && *DbcsLastChar(dir) != '\\') {
            length = static_cast<size_t>(DbcsLastChar(dir) - dir);
            dir[length] = '\0';
        }
    }
    if (length == 0) std::strcpy(dir, "\\");

    size_t made = 0;
    if (drive[0] != '\0') {
        made = CopyCut(text, drive, std::strlen(drive), kMaxDrive);
        if (*DbcsLastChar(drive) != ':') text[made++] = ':';
    }
    CopyCut(text + made, dir, std::strlen(dir), maxLength - made);
}

// Scans left to right: "..\" replaces what was built by its parent, ".\"
// is dropped, anything else is copied a whole character at a time. The
// test is made at every character, not only after a backslash.
void ResolveDotSegments(const char *directory, char *resolved, size_t maxLength) {
    const bool dbcs = Dbcs();
    size_t length = 0;
    resolved[0] = '\0';
    const char *p = directory;
    while (*p != '\0') {
        if (p[0] == '.' && p[1] == '.' && p[2] == '\\') {
            ReplaceByParent(resolved, maxLength);
            length = std::strlen(resolved);
            p += 3;
        } else if (p[0] == '.' && p[1] == '\\') {
            p += 2;
        } else {
            const char *next = NextChar(p, dbcs);
            const size_t bytes = static_cast<size_t>(next - p);
            if (length + bytes <= maxLength) {
                std::memcpy(resolved + length, p, bytes);
                length += bytes;
                resolved[length] = '\0';
            }
            p = next;
        }
    }
}

}  // namespace

int16_t CurrentDirectory(uint16_t drive, char buffer[FM_PATH_BUFFER]) {
    // A replacement entered for the default instance is asked through its
    // own table; the path operations work without any instance too.
    void *file = framework::InstanceOrDefault(nullptr, &ServiceContext::file);
    return file != nullptr ? ORVFMCurDir(file, drive, buffer) : CurDir(nullptr, drive, buffer);
}

void CurrentDirectoryOfDrive(const char *drive, char directory[FM_COMPONENT_BUFFER]) {
    directory[0] = '\0';
    char current[FM_PATH_BUFFER];
    if (CurrentDirectory(DriveNumberOf(drive), current) != 0) return;
    current[FM_COMPONENT_BUFFER - 1] = '\0';  // CurDir gives at most 255
    AddBackslash(current);
    SplitPath(current, nullptr, directory, nullptr, nullptr);
}

char *AbsolutePath(char *path) {
    if (path == nullptr) return nullptr;
    char drive[FM_DRIVE_BUFFER], dir[FM_COMPONENT_BUFFER], name[FM_COMPONENT_BUFFER],
        ext[FM_COMPONENT_BUFFER];
    SplitPath(path, drive, dir, name, ext);

    // A network name (two leading backslashes) keeps its empty drive.
    if (drive[0] == '\0' && !(path[0] == '\\' && path[1] == '\\')) {
        char current[FM_PATH_BUFFER];
        if (CurrentDirectory(0, current) == 0) {
            current[FM_COMPONENT_BUFFER - 1] = '\0';
            SplitPath(current, drive, nullptr, nullptr, nullptr);
        }
    }

    char joined[kJoinMax + 1];
    if (dir[0] == '\0') {
        CurrentDirectoryOfDrive(drive, joined);
    } else if (dir[0] != '\\') {
        CurrentDirectoryOfDrive(drive, joined);
        AppendDirWithin(joined, dir, kJoinMax);
    } else {
        std::strcpy(joined, dir);
    }
    char resolved[kJoinMax + 1];
    ResolveDotSegments(joined, resolved, kJoinMax);
    // A current directory and a relative one may together exceed what a
    // directory holds: the resolved text is cut to the component limit.
    CopyCut(dir, resolved, std::strlen(resolved), kMaxComponent);

    char made[FM_PATH_BUFFER];
    MakePath(made, drive, dir, name, ext);
    std::memcpy(path, made, std::strlen(made) + 1);
    return path;
}

}  // namespace fm
