// The "FILE" service object: its 36-slot table, its reference count and its
// message procedure.
#include "file/file.h"

#include "file/path.h"

namespace fm {

namespace {

uint32_t ORVAPI AddRefSlot(void *self) {
    // Counted up before it is answered, so the first reference to a new object answers 1, the
    // value on which TakeReference counts the service as live.
    return ++Self(self)->refCount;
}

uint32_t ORVAPI ReleaseSlot(void *self) {
    FileService *fs = Self(self);
    uint32_t answer;
    // Open handles and an open search are not the object's: they stay.
    if (framework::ReleaseReference(fs->refCount, fs, &answer))
        framework::DiscardServiceObject(fs, fs->mem);
    // Read from the local, since fs may already be discarded here. A 0 tells ORVServiceRelease to
    // clear the table entry.
    return answer;
}

// The path slots forward to the plain operations; the instance plays no part.
void ORVAPI SplitPathSlot(void *, const char *path, char *drive, char *directory, char *name,
                          char *extension) {
    // CallSlot passes the instance first to every slot, so these wrappers must accept it even
    // though they drop it.
    SplitPath(path, drive, directory, name, extension);
}
char *ORVAPI MakePathSlot(void *, char *destination, const char *drive, const char *directory,
                          const char *name, const char *extension) {
    return MakePath(destination, drive, directory, name, extension);
}
char *ORVAPI BaseNameSlot(void *, const char *path) { return BaseName(path); }
char *ORVAPI ChangePathSlot(void *, char *path, const char *drive, const char *directory,
                            const char *name, const char *extension) {
    return ChangePath(path, drive, directory, name, extension);
}
char *ORVAPI MergePathsSlot(void *, char *destination, const char *source) {
    return MergePaths(destination, source);
}
char *ORVAPI AbsolutePathSlot(void *, char *path) { return AbsolutePath(path); }
char *ORVAPI AddBackslashSlot(void *, char *path) { return AddBackslash(path); }
char *ORVAPI AppendDirSlot(void *, char *directoryPath, const char *directoryName) {
    return AppendDir(directoryPath, directoryName);
}
int16_t ORVAPI FileSystemSlot(void *, const char *path) { return FileSystem(path); }

// Filled by position, so the order must match the members of FileServiceSlots. Swapping two slots
// of equal signature, such as AbsolutePathSlot and AddBackslashSlot, would still compile and
// misroute calls.
const FileServiceSlots kSlots = {
    framework::ServiceQueryInterface,
    AddRefSlot,
    ReleaseSlot,
    Open,
    PathOpen,
    Close,
    Write,
    Read,
    Seek,
    ChDir,
    CurDir,
    ChDrive,
    CurDrive,
    DateTime,
    FileSize,
    MkDir,
    RmDir,
    Kill,
    Rename,
    GetAttr,
    SetAttr,
    DirFirst,
    DirNext,
    EndOfFile,
    FileLock,
    Flush,
    SplitPathSlot,
    MakePathSlot,
    BaseNameSlot,
    ChangePathSlot,
    MergePathsSlot,
    AbsolutePathSlot,
    AddBackslashSlot,
    AppendDirSlot,
    FileSystemSlot,
    FileCopy,
};

void *CreateFileService(void *mem) {
    void *object = framework::AllocServiceObject(sizeof(FileService), mem);
    if (object == nullptr) return nullptr;
    FileService *fs = Self(object);
    fs->slots = &kSlots;
    // The creator takes the first reference: 0 becomes 1 in TakeReference.
    fs->refCount = 0;
    fs->mem = mem;
    // CloseSearch hands any other value to FindClose, and DirFirst calls it before its first
    // search. DirNext reads this value as no search and yields no entry.
    fs->searchHandle = INVALID_HANDLE_VALUE;
    fs->searchFilter = 0;
    // Taken only once the object exists, so a failed allocation leaves mem's count unchanged.
    framework::AddRefService(mem);
    return fs;
}

}  // namespace

}  // namespace fm

extern "C" uint32_t ORVAPI FILEMessageProc(uint32_t message, uint32_t arg, uint32_t param) {
    (void)param;
    // For a create message, CreateWith sends the memory service's address in arg and 0 in param.
    return framework::AnswerServiceMessage(message, arg, fm::kVersion, fm::CreateFileService);
}
