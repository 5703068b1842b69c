// The call table over the file manager. Every path that may change the file
// system is absolute and inside the scratch folder; reads may name anything.
// File handles come live, closed and made up: the C runtime checks them.
#include "chaos.h"

#include <cstring>

namespace chaos {

namespace {

Model &model = host.model;
Rng &rng() { return host.rng; }

void *File() { return DrawInstance(ORV_ID_FILE); }

void AddFile(int32_t handle) {
    for (FileRec &rec : model.files)
        if (rec.handle == handle) rec.live = false;
    model.files.push_back({handle, true});
}

void CloseRecord(int32_t handle) {
    for (FileRec &rec : model.files)
        if (rec.handle == handle) rec.live = false;
}

uint16_t DrawMode(bool mayCreate) {
    static const uint16_t kAccess[] = {FM_OPEN_READ, FM_OPEN_WRITE, FM_OPEN_READWRITE, FM_OPEN_TEXT,
                                       8, 11};
    uint16_t mode = rng().Pick(kAccess);
    if (mayCreate && rng().Chance(50)) mode = static_cast<uint16_t>(mode | FM_OPEN_CREATE);
    static const uint16_t kShare[] = {0, FM_SHARE_DENY_ALL, FM_SHARE_DENY_WRITE, FM_SHARE_DENY_READ, 0x40};
    return static_cast<uint16_t>(mode | rng().Pick(kShare));
}

void Open() {
    int32_t handle;
    if (rng().Chance(70)) {
        handle = ORVFMOpen(File(), DrawWritablePath(0), DrawMode(true));
    } else if (rng().Chance(50)) {
        handle = ORVFMOpen(File(), DrawPath(0, true), DrawMode(false) & ~FM_OPEN_CREATE);
    } else {
        // A search list of the scratch folder and places that are not there.
        std::string list = host.scratch + ";" + host.scratch + "\\sub;Q:\\none;;";
        uint16_t foundLength = 0;
        Guarded buffer;
        char *foundPath = buffer.Prepare(FM_FOUND_PATH_BUFFER);
        handle = ORVFMPathOpen(File(), rng().Pick({"a.txt", "c.txt", "none.txt", "sub"}),
                               static_cast<uint16_t>(DrawMode(false) & ~FM_OPEN_CREATE),
                               rng().Chance(10) ? nullptr : list.c_str(),
                               rng().Chance(10) ? nullptr : foundPath,
                               rng().Chance(10) ? nullptr : &foundLength);
        Expect(buffer.Intact(), "PathOpen wrote past the found path");
    }
    if (handle >= 0) AddFile(handle);
}

void Close() {
    const int32_t handle = DrawFileHandle();
    const int16_t answer = ORVFMClose(File(), handle);
    if (answer == 0) CloseRecord(handle);
}

void ReadWrite() {
    const int32_t handle = DrawFileHandle();
    static char data[70000];
    const uint16_t count = static_cast<uint16_t>(rng().Pick({0u, 1u, 100u, 4096u, 65535u}));
    switch (rng().Below(6)) {
    case 0: ORVFMWrite(File(), handle, data, count); break;
    case 1: ORVFMRead(File(), handle, data, count); break;
    case 2:
        ORVFMSeek(File(), handle, static_cast<int32_t>(rng().Pick({0u, 1u, 100u, 0xFFFFFFFFu, 0x7FFFFFFFu})),
                  static_cast<uint16_t>(rng().Below(4)));
        break;
    case 3: ORVFMEndOfFile(File(), handle); break;
    case 4: ORVFMFlush(File(), handle); break;
    default:
        ORVFMFileLock(File(), static_cast<uint16_t>(rng().Pick({FM_LOCK, FM_UNLOCK, 7u})), handle,
                      rng().Pick({0u, 10u, 0x7FFFFFFFu, 0xFFFFFFFFu}), rng().Pick({0u, 1u, 100u, 0xFFFFFFFFu}));
        break;
    }
}

void Directories() {
    switch (rng().Below(6)) {
    case 0: ORVFMMkDir(File(), DrawWritablePath(0)); break;
    case 1: ORVFMRmDir(File(), DrawWritablePath(0)); break;
    case 2:
        // Into the scratch folder or nowhere: the sequence's own files are
        // named absolutely either way.
        ORVFMChDir(File(), rng().Chance(70) ? host.scratch.c_str() : DrawPath(0, true));
        break;
    case 3: {
        Guarded guarded;
        char *out = guarded.Prepare(FM_COMPONENT_BUFFER);
        ORVFMCurDir(File(), static_cast<uint16_t>(rng().Pick({0u, 3u, 26u, 27u, 100u})), out);
        Expect(guarded.Intact(), "CurDir wrote past its buffer");
        break;
    }
    case 4: {
        uint16_t drive = 0;
        Guarded guarded;
        char *name = guarded.Prepare(FM_DRIVE_BUFFER);
        ORVFMCurDrive(File(), rng().Chance(10) ? nullptr : &drive, rng().Chance(10) ? nullptr : name);
        Expect(guarded.Intact(), "CurDrive wrote past its buffer");
        break;
    }
    default:
        ORVFMChDrive(File(), static_cast<uint16_t>(rng().Pick({0u, 3u, 26u, 27u, 0xFFFFu})));
        break;
    }
}

void Entries() {
    switch (rng().Below(8)) {
    case 0: {
        FileDateTime record;
        // The whole 32-bit result: a failure is a negative code in all of it.
        const int32_t answer = ORVFMDateTime(File(), DrawPath(0, true), rng().Chance(10) ? nullptr : &record);
        Expect(answer <= 0, "DateTime answered a positive code");
        break;
    }
    case 1: ORVFMFileSize(File(), DrawPath(0, true)); break;
    case 2: ORVFMKill(File(), DrawWritablePath(0)); break;
    case 3: ORVFMRename(File(), DrawWritablePath(0), DrawWritablePath(1)); break;
    case 4: {
        uint16_t attributes = 0;
        ORVFMGetAttr(File(), DrawPath(0, true), rng().Chance(10) ? nullptr : &attributes);
        break;
    }
    case 5:
        ORVFMSetAttr(File(), DrawWritablePath(0),
                     static_cast<uint16_t>(rng().Pick({0u, 1u, 2u, 0x20u, 0x21u, 0x10u, 0xFFFFu})));
        break;
    case 6: ORVFMFileCopy(File(), DrawPath(0, true), DrawWritablePath(1)); break;
    default: ORVFMFileSystem(File(), DrawPath(0, true)); break;
    }
}

void Search() {
    char *entry = nullptr;
    void *file = File();
    if (rng().Chance(60)) {
        ORVFMDirFirst(file, DrawPattern(0), static_cast<uint16_t>(rng().Pick({0u, 0x16u, 0x10u, 0xFFFFu})),
                      rng().Chance(10) ? nullptr : &entry);
    }
    for (int i = 0; i < 6; ++i) {
        entry = nullptr;
        if (ORVFMDirNext(file, rng().Chance(10) ? nullptr : &entry) != 0) {
            Expect(entry == nullptr || std::strlen(entry) < 300, "DirNext gave an unterminated entry");
        }
    }
}

void PathOperations() {
    Guarded d, dir, name, ext, out;
    const char *path = DrawPath(0, true);
    switch (rng().Below(6)) {
    case 0:
        ORVFMSplitPath(File(), path, rng().Chance(10) ? nullptr : d.Prepare(FM_DRIVE_BUFFER),
                       dir.Prepare(FM_COMPONENT_BUFFER), name.Prepare(FM_COMPONENT_BUFFER),
                       ext.Prepare(FM_COMPONENT_BUFFER));
        break;
    case 1:
        ORVFMMakePath(File(), out.Prepare(FM_PATH_BUFFER), DrawText(1, true), DrawPath(2, true),
                      DrawText(3, true), rng().Pick({"txt", ".txt", "", "x"}));
        break;
    case 2: {
        const char *base = ORVFMBaseName(File(), path);
        Expect(path == nullptr || base == nullptr || (base >= path && base <= path + std::strlen(path)),
               "BaseName pointed outside the path");
        break;
    }
    case 3: {
        char *in = out.Prepare(FM_PATH_BUFFER);
        if (path != nullptr) {
            std::strncpy(in, path, FM_PATH_BUFFER - 1);
            in[FM_PATH_BUFFER - 1] = '\0';
        } else {
            in[0] = '\0';
        }
        ORVFMChangePath(File(), in, DrawText(1, true), DrawPath(2, true), DrawText(3, true),
                        rng().Pick({"txt", "", "dll"}));
        break;
    }
    case 4: {
        char *in = out.Prepare(FM_PATH_BUFFER);
        std::strcpy(in, rng().Pick({"C:\\x\\", "", "a", "\\\\server\\share\\"}));
        ORVFMMergePaths(File(), in, DrawPath(1, false));
        break;
    }
    default: {
        char *in = out.Prepare(FM_PATH_BUFFER);
        if (path != nullptr) {
            std::strncpy(in, path, FM_MAX_PATH);
            in[FM_MAX_PATH] = '\0';
        } else {
            in[0] = '\0';
        }
        ORVFMAbsolutePath(File(), in);
        break;
    }
    }
    Expect(d.Intact() && dir.Intact() && name.Intact() && ext.Intact() && out.Intact(),
           "a path operation wrote past its buffer");
}

}  // namespace

std::vector<CallEntry> FileCalls() {
    return {
        {"ORVFMOpen/PathOpen", 6, Open},
        {"ORVFMClose", 4, Close},
        {"ORVFM reads and writes", 6, ReadWrite},
        {"ORVFM directories", 3, Directories},
        {"ORVFM entries", 5, Entries},
        {"ORVFMDirFirst/DirNext", 2, Search},
        {"ORVFM path operations", 5, PathOperations},
    };
}

}  // namespace chaos
