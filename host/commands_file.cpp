// The file manager's commands: path operations, directory listings, file
// copies and the files themselves. Each calls the exported ORVFM* function
// with a null instance (the default "FILE" instance); the path operations
// need no instance at all.
#include <cstdio>
#include <cstring>

#include <zvssn31.h>

#include "args.h"
#include "command.h"
#include "services.h"

namespace zvshost {

namespace {

void UseFile(Session &session) { UseService(session, ORV_ID_FILE, "the file manager"); }

// A path the library may change in place, in a buffer of the size its path
// operations promise to stay within.
struct PathBuffer {
    // Zeroed from the start, which is what terminates the text that PathArg copies in without its
    // own terminator.
    char text[FM_PATH_BUFFER] = {};
};

// Makes a private copy of an argument, since Args is const and the library may write to the path.
// The length test must come before the copy: it keeps memcpy inside the buffer and leaves the zero
// after the text in place, as long as FM_PATH_BUFFER is larger than FM_MAX_PATH.
PathBuffer PathArg(const std::string &text) {
    if (text.size() > FM_MAX_PATH)
        throw CommandError{Status::Usage, "a path has at most 259 characters"};
    PathBuffer path;
    std::memcpy(path.text, text.data(), text.size());
    return path;
}

// Shared ending for operations that answer with one signed number: below 0 is an error code, 0 or
// more is the result. An answer of -2 fails the command, while 0 is printed and given as a
// success.
Status Result(Session &session, const char *what, int32_t code) {
    if (code < 0) return session.Failed("%s failed with %d", what, static_cast<int>(code));
    std::printf("%s: %d\n", what, static_cast<int>(code));
    session.Give(static_cast<uint32_t>(code));
    return Status::Ok;
}

Status Split(Session &, const Args &args) {
    PathBuffer path = PathArg(args[0]);
    // All four start out empty, so a part the library does not fill in prints as "".
    char drive[FM_DRIVE_BUFFER] = {}, directory[FM_COMPONENT_BUFFER] = {},
         name[FM_COMPONENT_BUFFER] = {}, extension[FM_COMPONENT_BUFFER] = {};
    ORVFMSplitPath(nullptr, path.text, drive, directory, name, extension);
    std::printf("drive \"%s\" directory \"%s\" name \"%s\" extension \"%s\"\n", drive, directory,
                name, extension);
    return Status::Ok;
}

Status Absolute(Session &, const Args &args) {
    PathBuffer path = PathArg(args[0]);
    // Prints the pointer the call returns, not path.text. The buffer must still exist at that
    // point, because the result may lie inside it.
    std::printf("%s\n", ORVFMAbsolutePath(nullptr, path.text));
    return Status::Ok;
}

Status Merge(Session &, const Args &args) {
    PathBuffer destination = PathArg(args[0]);
    // With one argument the empty buffer only gives the variable a value. The call below then
    // passes null, which keeps "no source" apart from an empty source path.
    PathBuffer source = args.size() > 1 ? PathArg(args[1]) : PathBuffer{};
    std::printf("%s\n", ORVFMMergePaths(nullptr, destination.text,
                                        args.size() > 1 ? source.text : nullptr));
    return Status::Ok;
}

Status BaseName(Session &, const Args &args) {
    PathBuffer path = PathArg(args[0]);
    // The answer may point into path, so it is printed while that buffer is still alive.
    std::printf("%s\n", ORVFMBaseName(nullptr, path.text));
    return Status::Ok;
}

Status List(Session &session, const Args &args) {
    PathBuffer pattern = PathArg(args[0]);
    // The limit of 0xFFFF makes the cast to 16 bits lossless. Without a filter argument
    // FM_FILTER_ALL is used.
    const uint16_t filter =
        static_cast<uint16_t>(args.size() > 1 ? NumberArg(args[1], "filter", 0xFFFF) : FM_FILTER_ALL);
    UseFile(session);
    char *entry = nullptr;
    // Here any code other than 0 is a failure, unlike in Result, where only negative numbers are.
    const int16_t code = ORVFMDirFirst(nullptr, pattern.text, filter, &entry);
    if (code != 0) return session.Failed("DirFirst failed with %d", code);
    unsigned count = 0;
    // DirFirst has already set the first entry, so it is printed before DirNext replaces it. A
    // null entry ends the listing. If DirFirst succeeds with a null entry, the loop body never
    // runs and the command gives 0.
    for (; entry != nullptr; ORVFMDirNext(nullptr, &entry), ++count) std::printf("%s\n", entry);
    std::printf("%u entries\n", count);
    session.Give(count);
    return Status::Ok;
}

Status Copy(Session &session, const Args &args) {
    // Two separate buffers, so a change the library makes to one path cannot reach the other.
    PathBuffer source = PathArg(args[0]), destination = PathArg(args[1]);
    UseFile(session);
    return Result(session, "copy", ORVFMFileCopy(nullptr, source.text, destination.text));
}

// The commands that hand one path to one operation and show its answer.
template <auto Operation, const char *kWhat>
Status PathResult(Session &session, const Args &args) {
    // The operation is a template argument, so each instance has the plain signature that the
    // command table stores. It must accept a null instance and a writable path, and return a
    // number that fits Result.
    PathBuffer path = PathArg(args[0]);
    UseFile(session);
    return Result(session, kWhat, Operation(nullptr, path.text));
}

// Named arrays, because a string literal cannot itself be a template argument.
constexpr char kFileSize[] = "file size";
constexpr char kMkDir[] = "mkdir";
constexpr char kRmDir[] = "rmdir";
constexpr char kDelete[] = "delete";

Status Write(Session &session, const Args &args) {
    PathBuffer path = PathArg(args[0]);
    const std::string &text = args[1];
    // Keeps the length within the 16-bit count that ORVFMWrite takes: 65534 bytes pass, 65535 are
    // refused. This is checked before the file is created.
    if (text.size() > 0xFFFE) throw CommandError{Status::Usage, "the text is too long"};
    UseFile(session);
    const int32_t handle = ORVFMOpen(nullptr, path.text, FM_OPEN_CREATE);
    // Only a negative value means failure, so 0 counts as a usable handle.
    if (handle < 0) return session.Failed("Open failed with %d", static_cast<int>(handle));
    const uint16_t written =
        ORVFMWrite(nullptr, handle, text.data(), static_cast<uint16_t>(text.size()));
    // Closed before the count is checked, so that a short write gives its handle back too.
    ORVFMClose(nullptr, handle);
    if (written != text.size()) return session.Failed("wrote %u of %u bytes", written,
                                                      static_cast<unsigned>(text.size()));
    std::printf("wrote %u bytes\n", written);
    return Status::Ok;
}

Status Attributes(Session &session, const Args &args) {
    PathBuffer path = PathArg(args[0]);
    UseFile(session);
    uint16_t attributes = 0;
    // The return value is only the error code. The attributes come back through the pointer.
    const int16_t code = ORVFMGetAttr(nullptr, path.text, &attributes);
    if (code != 0) return session.Failed("GetAttr failed with %d", code);
    // Each bit adds its own word, so a file that is both hidden and read-only shows both after the
    // number.
    std::printf("attributes 0x%02x%s%s%s%s%s\n", attributes,
                attributes & FM_ATTR_READONLY ? " read-only" : "",
                attributes & FM_ATTR_HIDDEN ? " hidden" : "",
                attributes & FM_ATTR_SYSTEM ? " system" : "",
                attributes & FM_ATTR_DIRECTORY ? " directory" : "",
                attributes & FM_ATTR_ARCHIVE ? " archive" : "");
    session.Give(attributes);
    return Status::Ok;
}

// The two numbers in a row are the fewest and the most arguments. The functions rely on them: they
// read args[0] without a test, but look at args.size() before using an optional one.
const Command kFileCommands[] = {
    {"split", "PATH", "drive, directory, name and extension of a path (SplitPath)", 1, 1, false,
     Split},
    {"abspath", "PATH", "the absolute form of a path (AbsolutePath)", 1, 1, false, Absolute},
    {"merge", "DEST [SOURCE]", "fill DEST's missing parts from SOURCE (MergePaths)", 1, 2, false,
     Merge},
    {"basename", "PATH", "the name and extension of a path (BaseName)", 1, 1, false, BaseName},
    {"ls", "PATTERN [FILTER]", "list the entries a pattern matches (DirFirst, DirNext)", 1, 2,
     true, List},
    {"copy", "SOURCE DEST", "copy a file (FileCopy)", 2, 2, false, Copy},
    {"write", "PATH TEXT", "create a file holding the text (Open, Write, Close)", 2, 2, false,
     Write},
    {"fsize", "PATH", "a file's size in bytes (FileSize); gives it", 1, 1, true,
     PathResult<ORVFMFileSize, kFileSize>},
    {"attr", "PATH", "a file's attributes (GetAttr); gives them", 1, 1, true, Attributes},
    {"mkdir", "PATH", "make a directory (MkDir)", 1, 1, false,
     PathResult<ORVFMMkDir, kMkDir>},
    {"rmdir", "PATH", "remove an empty directory (RmDir)", 1, 1, false,
     PathResult<ORVFMRmDir, kRmDir>},
    {"del", "PATH", "delete a file (Kill)", 1, 1, false,
     PathResult<ORVFMKill, kDelete>},
};

}  // namespace

// Only this function is visible outside the file. The table has static storage, so the returned
// group can go on referring to it.
CommandGroup FileCommands() {
    return {"file manager (FILE)", kFileCommands, sizeof kFileCommands / sizeof kFileCommands[0]};
}

}  // namespace zvshost
