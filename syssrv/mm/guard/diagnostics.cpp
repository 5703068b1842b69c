// What the fault report and the leak report share: the caller's stack as
// module file name and offset, bounded text, and the two places a report
// goes (the debugger output and the process's standard error). Everything
// here is safe to call inside an exception handler: no C runtime stream,
// no allocation.
#include "framework/service.h"
#include "mm/guard/guard.h"

#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace mm {

namespace {

// The frames of this library are left out: the first frame shown is the
// caller's.
bool InThisLibrary(uint32_t address) {
    const auto base = reinterpret_cast<uint32_t>(framework::ModuleHandle());
    if (base == 0) return false;
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(base + dos->e_lfanew);
    return address >= base && address - base < nt->OptionalHeader.SizeOfImage;
}

// Room for this library's own frames on top of the kept ones.
constexpr uint32_t kCapturedFrames = kStackFrames + 12;

}  // namespace

void CaptureStack(StackTrace *trace) {
    void *frames[kCapturedFrames];
    const uint32_t count = RtlCaptureStackBackTrace(0, kCapturedFrames, frames, nullptr);
    uint32_t first = 0;
    while (first < count && InThisLibrary(reinterpret_cast<uint32_t>(frames[first]))) ++first;
    trace->count = 0;
    // The chain's outermost frame may name return address 0: the end.
    for (uint32_t i = first; i < count && frames[i] != nullptr && trace->count < kStackFrames; ++i)
        trace->frames[trace->count++] = reinterpret_cast<uint32_t>(frames[i]);
}

void AppendText(char *text, uint32_t size, const char *format, ...) {
    // wvsprintfA writes at most 1024 characters and their terminator.
    char piece[1025];
    va_list arguments;
    va_start(arguments, format);
    wvsprintfA(piece, format, arguments);
    va_end(arguments);
    const size_t used = std::strlen(text);
    if (used + 1 >= size) return;
    const size_t room = size - used - 1;
    const size_t length = std::min<size_t>(std::strlen(piece), room);
    std::memcpy(text + used, piece, length);
    text[used + length] = '\0';
}

void AppendFrame(char *text, uint32_t size, uint32_t address) {
    HMODULE module = nullptr;
    char path[MAX_PATH];
    DWORD length = 0;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(address), &module))
        length = GetModuleFileNameA(module, path, sizeof path);
    if (length == 0 || length >= sizeof path) {
        AppendText(text, size, " 0x%08x", address);
        return;
    }
    path[length] = '\0';
    const char *name = std::strrchr(path, '\\');
    // A module loaded away from its preferred base (a DLL that had to move)
    // is looked up in its file at the preferred one.
    const auto base = reinterpret_cast<uint32_t>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(base + dos->e_lfanew);
    const uint32_t offset = address - base;
    AppendText(text, size, " %s+0x%x (0x%08x)", name != nullptr ? name + 1 : path, offset,
               nt->OptionalHeader.ImageBase + offset);
}

void AppendStack(char *text, uint32_t size, const StackTrace *trace) {
    if (trace->count == 0) AppendText(text, size, " (unknown)");
    for (uint32_t i = 0; i < trace->count; ++i) AppendFrame(text, size, trace->frames[i]);
}

void WriteDiagnostic(const char *text) {
    OutputDebugStringA(text);
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(error, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

}  // namespace mm
