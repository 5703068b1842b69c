// DOS-style path operations on byte strings of the active code page. They
// keep no state and allocate nothing; every scan steps over double-byte
// characters, and every cut falls between two characters. Other services
// call them directly, without a FILE instance.
//
// Limits (zvssn31.h): a drive is at most 2 characters, a directory, a name
// and an extension at most 255 each, a made path at most 259. Buffers:
// drive FM_DRIVE_BUFFER, components FM_COMPONENT_BUFFER, whole paths
// FM_PATH_BUFFER.
#pragma once

#include <zvssn31.h>

#include <cstddef>
#include <cstdint>

namespace fm {

constexpr size_t kMaxDrive = 2;
constexpr size_t kMaxComponent = FM_COMPONENT_BUFFER - 1;  // 255
constexpr size_t kMaxPath = FM_PATH_BUFFER - 1;            // 259

// Each output that is given receives its component, cut to its limit.
void SplitPath(const char *path, char *drive, char *directory, char *name, char *extension);
// Null components count as empty. Returns the destination.
char *MakePath(char *destination, const char *drive, const char *directory, const char *name,
               const char *extension);
// Just past the last backslash, or the path itself.
char *BaseName(const char *path);
// Null keeps a component, an empty string removes it.
char *ChangePath(char *path, const char *drive, const char *directory, const char *name,
                 const char *extension);
// Fills what the destination lacks from the source; a null source stands
// for the current directory of the destination's drive.
char *MergePaths(char *destination, const char *source);
// Completes the drive and directory from the current ones (read through
// the default FILE instance, or from the platform without one) and
// resolves "." and ".." segments.
char *AbsolutePath(char *path);
// Appends a backslash unless the path is empty or ends in a colon or a
// backslash (or is already 259 characters long).
char *AddBackslash(char *path);
// Directory path + name + backslash, within 259 characters.
char *AppendDir(char *directoryPath, const char *directoryName);
int16_t FileSystem(const char *path);

// ---- shared by path.cpp and absolute.cpp ------------------------------------

// The drive scan of SplitPath: a colon before any backslash or dot ends a
// drive. Returns where the rest begins (just past the colon, or 0); `drive`
// (when given) receives at most its first two bytes, whole characters only.
size_t SplitDrive(const char *path, char *drive);
// True for exactly "." or "..".
bool IsDotSegment(const char *text);
// Copies at most `limit` bytes of the first `length` bytes of `source`,
// cut between characters, and terminates; returns the bytes copied.
size_t CopyCut(char *destination, const char *source, size_t length, size_t limit);
// AddBackslash and AppendDir for a buffer whose text may hold `maxLength`
// characters.
char *AddBackslashWithin(char *path, size_t maxLength);
char *AppendDirWithin(char *directoryPath, const char *directoryName, size_t maxLength);
// CurDir of the default FILE instance, or the platform's answer to it when
// there is no instance; 0 when the drive's directory could be read.
int16_t CurrentDirectory(uint16_t drive, char buffer[FM_PATH_BUFFER]);
// The directory part (as SplitPath gives it: no drive, leading and trailing
// backslash) of the current directory of the drive named by a drive text;
// empty when it cannot be read.
void CurrentDirectoryOfDrive(const char *drive, char directory[FM_COMPONENT_BUFFER]);
// The drive number of a drive text: its first character's letter (A = 1),
// or 0 (the current drive) for anything else.
uint16_t DriveNumberOf(const char *drive);

}  // namespace fm
