// The helpers of file_test.h. This file holds no test.
#include "file/file_test.h"

#include <gtest/gtest.h>

#include "support/child_process.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace filetest {

// Creates the file or replaces its contents. Failure is silent, so a test that depends on the file
// has to look for it, as the path-length test does with Exists.
void WriteBytes(const std::string &path, const std::string &bytes) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    // An empty text needs no write: CREATE_ALWAYS has already left a file of length 0.
    if (!bytes.empty()) WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
}

std::string ReadBytes(const std::string &path) {
    // Sharing both ways lets a test read a file that is still open elsewhere for writing, if that
    // opener shares reading.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes;
    // Chunks are appended by count, so zero bytes are kept. A file of 65535 bytes takes 15 full
    // chunks and one of 4095; the read that gets nothing ends the loop.
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    CloseHandle(h);
    return bytes;
}

// True for a directory as well as for a file.
bool Exists(const std::string &path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void MakeDirectory(const std::string &path) { CreateDirectoryA(path.c_str(), nullptr); }

// For a folder of 20 characters and length 256, used is 21 and the name gets 235 fill characters.
// With no room for a name the result is the folder, cut if need be, so a caller should check the
// size.
std::string PathOfLength(const std::string &folder, size_t length, char fill) {
    const size_t used = folder.size() + 1;
    if (length <= used) return folder.substr(0, length);
    return folder + "\\" + std::string(length - used, fill);
}

std::string Repeat(const std::string &unit, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += unit;
    return text;
}

// ---- FileServiceRef ---------------------------------------------------------

FileServiceRef::FileServiceRef() : file_(ORVServiceInit(ORV_ID_FILE)) {}

FileServiceRef::~FileServiceRef() {
    // The file service is given back only if it was obtained, and before the memory service.
    if (file_ != nullptr) ORVServiceTerm(ORV_ID_FILE);
    // The memory service entered for it goes with it.
    if (ORVServiceGetPtr(ORV_ID_MEM) != nullptr) ORVServiceTerm(ORV_ID_MEM);
}

const FileServiceSlots *FileServiceRef::slots() const { return SlotsOf(file_); }

// ---- HolderProcess ----------------------------------------------------------

namespace {

std::string HolderPath() { return zvstest::BesideThisProgram("file_holder.exe"); }

// How long the holder may take to report, and to end once let go.
constexpr DWORD kHolderMs = 60000;

}  // namespace

// Any return before process_ is set leaves started() false and both results at INT32_MIN.
HolderProcess::HolderProcess(const std::string &path, uint16_t mode, uint32_t lockOffset,
                             uint32_t lockLength) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE childIn = nullptr, childOut = nullptr;
    if (!CreatePipe(&childIn, &toChild_, &inherit, 0)) return;
    if (!CreatePipe(&fromChild_, &childOut, &inherit, 0)) return;
    // Both pipes were made inheritable, so our two ends are withdrawn here: if the child held a
    // writing end of its own input, closing ours would not give it end of file.
    SetHandleInformation(toChild_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(fromChild_, HANDLE_FLAG_INHERIT, 0);

    char command[1024];
    std::snprintf(command, sizeof command, "\"%s\" \"%s\" %u %lu %lu", HolderPath().c_str(),
                  path.c_str(), mode, static_cast<unsigned long>(lockOffset),
                  static_cast<unsigned long>(lockLength));
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childIn;
    startup.hStdOutput = childOut;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    const BOOL made =
        CreateProcessA(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info);
    // With our copy of childOut still open the pipe would keep a writer after the holder ended,
    // and the peek below would not fail.
    CloseHandle(childIn);
    CloseHandle(childOut);
    if (!made) return;
    CloseHandle(info.hThread);
    process_ = info.hProcess;

    // One line: "open <handle> lock <result>", read only as it arrives, so
    // that a holder that never reports cannot keep the test waiting.
    const DWORD start = GetTickCount();
    for (;;) {
        DWORD available = 0;
        // Fails once the holder has ended and all it wrote is read.
        if (!PeekNamedPipe(fromChild_, nullptr, 0, nullptr, &available, nullptr)) break;
        if (available == 0) {
            // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to
            // 0x10 is 32 ms.
            if (GetTickCount() - start > kHolderMs) {
                ADD_FAILURE() << "file_holder did not report within " << kHolderMs << " ms ("
                              << report_ << ")";
                break;
            }
            Sleep(5);
            continue;
        }
        char c;
        DWORD got = 0;
        if (!ReadFile(fromChild_, &c, 1, &got, nullptr) || got != 1 || c == '\n') break;
        report_ += c;
    }
    long open = 0, lock = 0;
    // Both numbers must parse; otherwise INT32_MIN remains in both results, which marks a missing
    // report.
    if (std::sscanf(report_.c_str(), "open %ld lock %ld", &open, &lock) == 2) {
        openResult_ = static_cast<int32_t>(open);
        lockResult_ = static_cast<int>(lock);
    }
}

// Works once: process_ is null afterwards, and a later call, such as the destructor's, returns
// 0xFFFFFFFF at once.
DWORD HolderProcess::Finish() {
    if (process_ == nullptr) return 0xFFFFFFFF;
    if (toChild_ != nullptr) {
        DWORD written = 0;
        WriteFile(toChild_, "\n", 1, &written, nullptr);
        CloseHandle(toChild_);
        toChild_ = nullptr;
    }
    // A guard against a hung helper, not a measure of anything.
    if (WaitForSingleObject(process_, kHolderMs) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "file_holder did not end within " << kHolderMs << " ms of being let go";
        TerminateProcess(process_, 99);
    }
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(process_, &code);
    CloseHandle(process_);
    process_ = nullptr;
    return code;
}

HolderProcess::~HolderProcess() {
    Finish();
    // Still open here only if the process never started, since Finish closes and clears it.
    if (toChild_ != nullptr) CloseHandle(toChild_);
    if (fromChild_ != nullptr) CloseHandle(fromChild_);
}

}  // namespace filetest
