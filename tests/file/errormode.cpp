// Every operation that reaches the file system runs its platform and
// runtime calls under error mode 0x8001 (no critical-error box, no
// open-file error box) and gives the caller's mode back before it returns,
// on the paths that succeed and on those that fail. Stand-ins for those
// calls in zvssn31.dll's imports note the mode each one ran under.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "file/file_test.h"

using filetest::FileInstance;
using filetest::ImportPatch;
using filetest::ScratchDir;

namespace {

// One intercepted call: the import's name, spelled as in the RECORDING list so that it matches a
// case's mustCall, and the mode on entry.
struct Seen {
    std::string function;
    UINT mode;
};
std::vector<Seen> seen;
void Note(const char *function) { seen.push_back(Seen{function, GetErrorMode()}); }

// One recording stand-in per call: it notes the mode, then calls through.
#define RECORDING(ret, cc, name, params, args)                 \
    ret(cc *real_##name) params = nullptr;                     \
    ret cc record_##name params {                              \
        Note(#name);                                           \
        return real_##name args;                               \
    }

// Each line defines a real_ pointer and a record_ function with the import's own signature and
// calling convention. The note is taken before calling through, so it shows the mode the operation
// had set up. The real_ pointer is null until RecordAll fills it.
RECORDING(int, __cdecl, _sopen, (const char *p, int f, int s, int m), (p, f, s, m))
RECORDING(int, __cdecl, _close, (int h), (h))
RECORDING(int, __cdecl, _read, (int h, void *b, unsigned n), (h, b, n))
RECORDING(int, __cdecl, _write, (int h, const void *b, unsigned n), (h, b, n))
RECORDING(long, __cdecl, _lseek, (int h, long o, int w), (h, o, w))
RECORDING(int, __cdecl, _locking, (int h, int m, long n), (h, m, n))
RECORDING(int, __cdecl, _access, (const char *p, int m), (p, m))
RECORDING(int, __cdecl, _chdir, (const char *p), (p))
RECORDING(char *, __cdecl, _getdcwd, (int d, char *b, int n), (d, b, n))
RECORDING(int, __cdecl, _chdrive, (int d), (d))
RECORDING(int, __cdecl, _stat64, (const char *p, struct _stat64 *s), (p, s))
RECORDING(int, __cdecl, _mkdir, (const char *p), (p))
RECORDING(int, __cdecl, _rmdir, (const char *p), (p))
RECORDING(int, __cdecl, _unlink, (const char *p), (p))
RECORDING(int, __cdecl, rename, (const char *a, const char *b), (a, b))
RECORDING(DWORD, WINAPI, GetFileAttributesA, (LPCSTR p), (p))
RECORDING(BOOL, WINAPI, SetFileAttributesA, (LPCSTR p, DWORD a), (p, a))
RECORDING(HANDLE, WINAPI, FindFirstFileA, (LPCSTR p, LPWIN32_FIND_DATAA d), (p, d))
RECORDING(BOOL, WINAPI, FindNextFileA, (HANDLE h, LPWIN32_FIND_DATAA d), (h, d))

#define PATCH(dll, name) \
    std::make_unique<ImportPatch>(dll, #name, reinterpret_cast<void *>(&record_##name))

class RecordAll {
  public:
    RecordAll() {
        Add(PATCH("msvcrt.dll", _sopen), &real__sopen);
        Add(PATCH("msvcrt.dll", _close), &real__close);
        Add(PATCH("msvcrt.dll", _read), &real__read);
        Add(PATCH("msvcrt.dll", _write), &real__write);
        Add(PATCH("msvcrt.dll", _lseek), &real__lseek);
        Add(PATCH("msvcrt.dll", _locking), &real__locking);
        Add(PATCH("msvcrt.dll", _access), &real__access);
        Add(PATCH("msvcrt.dll", _chdir), &real__chdir);
        Add(PATCH("msvcrt.dll", _getdcwd), &real__getdcwd);
        Add(PATCH("msvcrt.dll", _chdrive), &real__chdrive);
        Add(PATCH("msvcrt.dll", _stat64), &real__stat64);
        Add(PATCH("msvcrt.dll", _mkdir), &real__mkdir);
        Add(PATCH("msvcrt.dll", _rmdir), &real__rmdir);
        Add(PATCH("msvcrt.dll", _unlink), &real__unlink);
        Add(PATCH("msvcrt.dll", rename), &real_rename);
        Add(PATCH("kernel32.dll", GetFileAttributesA), &real_GetFileAttributesA);
        Add(PATCH("kernel32.dll", SetFileAttributesA), &real_SetFileAttributesA);
        Add(PATCH("kernel32.dll", FindFirstFileA), &real_FindFirstFileA);
        Add(PATCH("kernel32.dll", FindNextFileA), &real_FindNextFileA);
    }
    const std::vector<std::string> &missing() const { return missing_; }

  private:
    template <typename Proc>
    void Add(std::unique_ptr<ImportPatch> patch, Proc *real) {
        if (!patch->ok()) missing_.push_back("a patch");
        *real = reinterpret_cast<Proc>(patch->original());
        patches_.push_back(std::move(patch));
    }
    std::vector<std::unique_ptr<ImportPatch>> patches_;
    std::vector<std::string> missing_;
};

}  // namespace

// The table is built first and run later: its lambdas capture the locals by reference, so they use
// the handles, buffers and search state as earlier cases left them.
TEST(ErrorMode, Is0x8001DuringEveryFileSystemCallAndRestoredAfter) {
    ScratchDir dir;
    FileInstance file;
    void *f = file.get();
    const FileServiceSlots *slots = file.slots();
    filetest::WriteBytes(dir / "a.txt", "abcdef");
    filetest::WriteBytes(dir / "ro.txt", "r");
    // What makes ro.txt refuse writers is this descriptor's sharing mode, held to the end of the
    // test, not a read-only attribute. The refused open and the refused copy depend on it.
    const int32_t holder = ORVFMOpen(f, (dir / "ro.txt").c_str(), FM_SHARE_DENY_WRITE);
    ASSERT_GE(holder, 0);
    filetest::MakeDirectory(dir / "d");
    filetest::WriteBytes(dir / "c.txt", "copied");
    const std::string a = dir / "a.txt", ro = dir / "ro.txt", source = dir / "c.txt";
    const int32_t h = ORVFMOpen(f, a.c_str(), FM_OPEN_READWRITE);
    ASSERT_GE(h, 0);
    // Several cases pass relative names. "d" resolves here; after the ChDir case the current
    // directory is d, where "none" is missing just as it is here.
    ASSERT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));
    char buffer[FM_COMPONENT_BUFFER];
    uint16_t word;
    char *entry = nullptr;
    FileDateTime when;

    // mustCall names an import that has to be among the recorded calls, as proof that the case
    // reached its intended path.
    struct Case { const char *name; std::function<void()> run; const char *mustCall; };
    // The order matters. FileLock locks two bytes at 0 and FileUnlock releases the same two; MkDir
    // makes m, the next case finds it existing, RmDir removes it and the last finds it gone.
    // Results are dropped, since only modes and calls are judged here.
    const Case cases[] = {
        {"Open", [&] { ORVFMClose(f, ORVFMOpen(f, a.c_str(), 0)); }, "_sopen"},
        {"Open missing", [&] { ORVFMOpen(f, (dir / "none").c_str(), 0); }, "_sopen"},
        {"Open refused", [&] { ORVFMOpen(f, ro.c_str(), 1); }, "_access"},
        {"PathOpen", [&] { ORVFMPathOpen(f, "none", 0, dir.path().c_str(), nullptr, nullptr); }, "_sopen"},
        {"Close", [&] { ORVFMClose(f, 9999); }, "_close"},
        {"Read", [&] { ORVFMRead(f, h, buffer, 2); }, "_read"},
        {"Write", [&] { ORVFMWrite(f, h, "x", 1); }, "_write"},
        {"Seek", [&] { ORVFMSeek(f, h, 0, 0); }, "_lseek"},
        {"EndOfFile", [&] { ORVFMEndOfFile(f, h); }, "_read"},
        {"FileLock", [&] { ORVFMFileLock(f, 1, h, 0, 2); }, "_locking"},
        {"FileUnlock", [&] { ORVFMFileLock(f, 0, h, 0, 2); }, "_locking"},
        {"FileUnlock refused", [&] { ORVFMFileLock(f, 0, h, 100, 2); }, "_locking"},
        {"FileLock bad handle", [&] { ORVFMFileLock(f, 1, 9999, 0, 2); }, "_lseek"},
        {"ChDir", [&] { ORVFMChDir(f, "d"); }, "_chdir"},
        {"ChDir missing", [&] { ORVFMChDir(f, "none"); }, "_chdir"},
        {"CurDir", [&] { ORVFMCurDir(f, 0, buffer); }, "_getdcwd"},
        {"CurDir missing drive", [&] { ORVFMCurDir(f, 17, buffer); }, "_getdcwd"},
        {"ChDrive", [&] { ORVFMChDrive(f, 3); }, "_chdrive"},
        {"DateTime", [&] { ORVFMDateTime(f, a.c_str(), &when); }, "_stat64"},
        {"DateTime missing", [&] { ORVFMDateTime(f, "none", &when); }, "_stat64"},
        {"FileSize", [&] { ORVFMFileSize(f, a.c_str()); }, "_stat64"},
        {"MkDir", [&] { ORVFMMkDir(f, (dir / "m").c_str()); }, "_mkdir"},
        {"MkDir existing", [&] { ORVFMMkDir(f, (dir / "m").c_str()); }, "_access"},
        {"RmDir", [&] { ORVFMRmDir(f, (dir / "m").c_str()); }, "_rmdir"},
        {"RmDir missing", [&] { ORVFMRmDir(f, (dir / "m").c_str()); }, "_rmdir"},
        {"Kill", [&] { ORVFMKill(f, "none"); }, "_unlink"},
        {"Rename", [&] { ORVFMRename(f, ro.c_str(), a.c_str()); }, "rename"},
        {"GetAttr", [&] { ORVFMGetAttr(f, a.c_str(), &word); }, "GetFileAttributesA"},
        {"SetAttr", [&] { ORVFMSetAttr(f, (dir / "none").c_str(), 1); }, "SetFileAttributesA"},
        {"DirFirst", [&] { ORVFMDirFirst(f, (dir / "*").c_str(), 0, &entry); }, "FindFirstFileA"},
        {"DirFirst of a drive", [&] { ORVFMDirFirst(f, "C:", 0, &entry); }, "_getdcwd"},
        {"DirFirst nothing", [&] { ORVFMDirFirst(f, (dir / "q*").c_str(), 0, &entry); }, "FindFirstFileA"},
        {"DirNext", [&] {
             // DirNext needs a search to continue, so one is started here. The mode is then set
             // again and the record emptied; otherwise what DirFirst called or left behind would
             // be counted against DirNext.
             ORVFMDirFirst(f, (dir / "*").c_str(), 16, &entry);
             SetErrorMode(SEM_NOGPFAULTERRORBOX);
             seen.clear();
             ORVFMDirNext(f, &entry);
         }, "FindNextFileA"},
        // The source is open denying writers: not a.txt, which h writes.
        {"FileCopy", [&] { ORVFMFileCopy(f, source.c_str(), (dir / "copy").c_str()); }, "_write"},
        {"FileCopy refused", [&] { ORVFMFileCopy(f, a.c_str(), ro.c_str()); }, "_access"},
        {"slot AbsolutePath", [&] {
             char path[FM_PATH_BUFFER] = "x";
             slots->AbsolutePath(f, path);
         }, nullptr},
    };
    // Made after the set-up, and declared after file and dir, so it is destroyed before them.
    RecordAll record;
    // Without this check a call whose import was not replaced would go unrecorded, and a wrong
    // mode there would pass unseen.
    ASSERT_TRUE(record.missing().empty()) << "an import of zvssn31.dll was not found";
    // This is 0x0002, neither zero nor part of 0x8001. An operation that reset the mode to 0 would
    // fail the check afterwards, and one that added its bits to the caller's would run at 0x8003
    // and fail the check for 0x8001.
    const UINT callersMode = SEM_NOGPFAULTERRORBOX;
    for (const Case &c : cases) {
        // Set anew for each case, so that one that leaves a different mode does not make the next
        // ones fail too.
        SetErrorMode(callersMode);
        seen.clear();
        c.run();
        EXPECT_EQ(callersMode, GetErrorMode()) << c.name << ": the caller's mode is back";
        bool called = c.mustCall == nullptr;
        for (const Seen &s : seen) {
            EXPECT_EQ(0x8001u, s.mode) << c.name << ": " << s.function;
            if (c.mustCall != nullptr && s.function == c.mustCall) called = true;
        }
        // mustCall is null only where called began as true, so this message never prints a null
        // pointer.
        EXPECT_TRUE(called) << c.name << " did not call " << c.mustCall;
    }
    SetErrorMode(0);
    while (entry != nullptr) ORVFMDirNext(f, &entry);
    ORVFMClose(f, h);
    ORVFMClose(f, holder);
}
