// Catches what the calling process writes to the debugger output. Wine's
// OutputDebugStringA, like Windows', raises DBG_PRINTEXCEPTION_C with the
// text's length and address before it looks for a debugger; a vectored
// handler sees it first, keeps the text and lets the call return. Only one
// catcher at a time.
#pragma once

#include <windows.h>

#include <string>

namespace zvstest {

class DebugOutputCatcher {
  public:
    DebugOutputCatcher() : handle_(AddVectoredExceptionHandler(1, &Handler)) { caught_.clear(); }
    ~DebugOutputCatcher() { RemoveVectoredExceptionHandler(handle_); }
    DebugOutputCatcher(const DebugOutputCatcher &) = delete;
    DebugOutputCatcher &operator=(const DebugOutputCatcher &) = delete;
    bool ok() const { return handle_ != nullptr; }
    // Every text caught so far, one after the other.
    const std::string &text() const { return caught_; }

  private:
    static constexpr DWORD kPrintException = 0x40010006;  // DBG_PRINTEXCEPTION_C
    static LONG CALLBACK Handler(EXCEPTION_POINTERS *info) {
        const EXCEPTION_RECORD *record = info->ExceptionRecord;
        if (record->ExceptionCode != kPrintException || record->NumberParameters < 2)
            return EXCEPTION_CONTINUE_SEARCH;
        // Parameter 0 counts the terminator.
        const auto length = static_cast<size_t>(record->ExceptionInformation[0]);
        const auto *text = reinterpret_cast<const char *>(record->ExceptionInformation[1]);
        if (text != nullptr && length > 0) caught_.append(text, length - 1);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    static inline std::string caught_;
    PVOID handle_;
};

}  // namespace zvstest
