// Splitting and making paths, and the operations built from them.
#include "file/path.h"

#include "framework/dbcs.h"

#include <cstring>

namespace fm {

namespace {

using framework::CharBoundary;
using framework::NextChar;

bool Dbcs() { return DbcsEnabled() != 0; }

void Clear(char *output) {
    if (output != nullptr) output[0] = '\0';
}

char LastCharOf(const char *text) { return *text == '\0' ? '\0' : *DbcsLastChar(text); }

// Appends text to a string of `length` bytes whose room ends at `maxLength`
// bytes, cut between characters; returns the new length.
size_t Append(char *buffer, size_t length, const char *text, size_t limit, size_t maxLength) {
    const size_t room = maxLength - length;
    return length + CopyCut(buffer + length, text, std::strlen(text), limit < room ? limit : room);
}

}  // namespace

size_t SplitDrive(const char *path, char *drive) {
    const bool dbcs = Dbcs();
    for (const char *p = path; *p != '\0'; p = NextChar(p, dbcs)) {
        if (*p == '\\' || *p == '.') break;
        if (*p == ':') {
            const size_t afterColon = static_cast<size_t>(p - path) + 1;
            if (drive != nullptr) CopyCut(drive, path, afterColon, kMaxDrive);
            return afterColon;
        }
    }
    return 0;
}

bool IsDotSegment(const char *text) {
    return std::strcmp(text, ".") == 0 || std::strcmp(text, "..") == 0;
}

size_t CopyCut(char *destination, const char *source, size_t length, size_t limit) {
    const size_t wanted = length < limit ? length : limit;
    const size_t n = CharBoundary(source, wanted);
    std::memmove(destination, source, n);
    destination[n] = '\0';
    return n;
}

void SplitPath(const char *path, char *drive, char *directory, char *name, char *extension) {
    Clear(drive);
    Clear(directory);
    Clear(name);
    Clear(extension);
    if (path == nullptr || *path == '\0') return;
    const char *rest = path + SplitDrive(path, drive);
    if (*rest == '\0') return;

    // Directory: up to and including the last backslash, then a final "."
    // or ".." that belongs to it. A cut directory hands what it could not
    // hold on to the name and extension.
    char dir[FM_COMPONENT_BUFFER];
    size_t dirLength = 0;
    bool dotSegment = false;
    if (const char *last = DbcsStrRChr(rest, '\\')) {
        const size_t whole = static_cast<size_t>(last - rest) + 1;
        dirLength = CopyCut(dir, rest, whole, kMaxComponent);
        rest += dirLength;
        // The dots join the directory only while it has room for them;
        // otherwise they stay for the name and extension, which keep them.
        const size_t dots = std::strlen(rest);
        if (IsDotSegment(rest) && dirLength + dots <= kMaxComponent) {
            std::memcpy(dir + dirLength, rest, dots + 1);
            dirLength += dots;
            rest += dots;
            dotSegment = true;
        }
    } else if (IsDotSegment(rest)) {
        dirLength = std::strlen(rest);
        std::memcpy(dir, rest, dirLength + 1);
        rest += dirLength;
        dotSegment = true;
    } else {
        dir[0] = '\0';
    }
    if (dotSegment && dirLength < kMaxComponent) {
        dir[dirLength++] = '\\';
        dir[dirLength] = '\0';
    }
    if (directory != nullptr) std::memcpy(directory, dir, dirLength + 1);

    // Name and extension: the extension starts at the first dot.
    if (*rest == '\0') return;
    const char *dot = DbcsStrChr(rest, '.');
    const size_t nameLength = dot != nullptr ? static_cast<size_t>(dot - rest) : std::strlen(rest);
    if (name != nullptr) CopyCut(name, rest, nameLength, kMaxComponent);
    if (dot != nullptr && extension != nullptr)
        CopyCut(extension, dot, std::strlen(dot), kMaxComponent);
}

char *MakePath(char *destination, const char *drive, const char *directory, const char *name,
               const char *extension) {
    if (destination == nullptr) return nullptr;
    if (drive == nullptr) drive = "";
    if (directory == nullptr) directory = "";
    if (name == nullptr) name = "";
    if (extension == nullptr) extension = "";
    size_t length = 0;
    // The colon and backslash tests look at the whole argument, not at the
    // part that fitted.
    if (*drive != '\0') {
        length = Append(destination, length, drive, kMaxDrive, kMaxPath);
        if (LastCharOf(drive) != ':' && length < kMaxPath) destination[length++] = ':';
    }
    if (*directory != '\0') {
        length = Append(destination, length, directory, kMaxComponent, kMaxPath);
        if (LastCharOf(directory) != '\\' && length < kMaxPath) destination[length++] = '\\';
    }
    destination[length] = '\0';
    length = Append(destination, length, name, kMaxComponent, kMaxPath);
    if (*extension != '\0' && length < kMaxPath) {
        if (*extension != '.') destination[length++] = '.';
        destination[length] = '\0';
        length = Append(destination, length, extension, kMaxComponent, kMaxPath);
    }
    destination[length] = '\0';
    return destination;
}

char *BaseName(const char *path) {
    if (path == nullptr) return nullptr;
    const char *last = DbcsStrRChr(path, '\\');
    return const_cast<char *>(last != nullptr ? last + 1 : path);
}

char *ChangePath(char *path, const char *drive, const char *directory, const char *name,
                 const char *extension) {
    if (path == nullptr) return nullptr;
    char d[FM_DRIVE_BUFFER], dir[FM_COMPONENT_BUFFER], n[FM_COMPONENT_BUFFER],
        ext[FM_COMPONENT_BUFFER];
    SplitPath(path, d, dir, n, ext);
    // Made aside first: a given component may point into the path itself.
    char made[FM_PATH_BUFFER];
    MakePath(made, drive != nullptr ? drive : d, directory != nullptr ? directory : dir,
             name != nullptr ? name : n, extension != nullptr ? extension : ext);
    std::memcpy(path, made, std::strlen(made) + 1);
    return path;
}

char *MergePaths(char *destination, const char *source) {
    if (destination == nullptr) return nullptr;
    char d[FM_DRIVE_BUFFER], dir[FM_COMPONENT_BUFFER], n[FM_COMPONENT_BUFFER],
        ext[FM_COMPONENT_BUFFER];
    SplitPath(destination, d, dir, n, ext);

    // No source: the current directory of the destination's drive, as a
    // directory (with its trailing backslash, so that all of it is the
    // directory part). It belongs to that drive, so the drive test is met.
    char current[FM_PATH_BUFFER];
    const bool currentDirectory = source == nullptr;
    if (currentDirectory) {
        current[0] = '\0';
        if (CurrentDirectory(DriveNumberOf(d), current) != 0) current[0] = '\0';
        AddBackslash(current);
        source = current;
    }
    char sourceDrive[FM_DRIVE_BUFFER];
    SplitPath(source, sourceDrive, nullptr, nullptr, nullptr);
    const bool giveDirectory =
        dir[0] == '\0' && (currentDirectory || d[0] == '\0' || sourceDrive[0] == '\0' ||
                           std::strcmp(d, sourceDrive) == 0);
    SplitPath(source, d[0] == '\0' ? d : nullptr, giveDirectory ? dir : nullptr,
              n[0] == '\0' ? n : nullptr, ext[0] == '\0' ? ext : nullptr);
    char made[FM_PATH_BUFFER];
    MakePath(made, d, dir, n, ext);
    std::memcpy(destination, made, std::strlen(made) + 1);
    return destination;
}

char *AddBackslashWithin(char *path, size_t maxLength) {
    if (path == nullptr || *path == '\0') return path;
    const char last = LastCharOf(path);
    if (last == ':' || last == '\\') return path;
    const size_t length = std::strlen(path);
    if (length < maxLength) {
        path[length] = '\\';
        path[length + 1] = '\0';
    }
    return path;
}

char *AppendDirWithin(char *directoryPath, const char *directoryName, size_t maxLength) {
    if (directoryPath == nullptr) return nullptr;
    AddBackslashWithin(directoryPath, maxLength);
    if (directoryName != nullptr)
        Append(directoryPath, std::strlen(directoryPath), directoryName, maxLength, maxLength);
    return AddBackslashWithin(directoryPath, maxLength);
}

char *AddBackslash(char *path) { return AddBackslashWithin(path, kMaxPath); }

char *AppendDir(char *directoryPath, const char *directoryName) {
    return AppendDirWithin(directoryPath, directoryName, kMaxPath);
}

int16_t FileSystem(const char *path) {
    (void)path;  // one kind of file system as far as callers can tell
    return 0;
}

uint16_t DriveNumberOf(const char *drive) {
    const char c = drive != nullptr ? drive[0] : '\0';
    if (c >= 'a' && c <= 'z') return static_cast<uint16_t>(c - 'a' + 1);
    if (c >= 'A' && c <= 'Z') return static_cast<uint16_t>(c - 'A' + 1);
    return 0;
}

}  // namespace fm
