/*
 * Runs zvshost as a child process whose script arrives through a pipe and whose output goes to two
 * files, so a test can read the output while the host is still running. The constructor starts the
 * host, Send feeds it, WaitForOutput polls the output file, and Finish closes the pipe, waits and
 * collects the result. After Finish the process handle stays open until the destructor.
 */
#include "live_host.h"

#include <cstdio>

namespace {

// Sharing for reading lets WholeFile open the file while the host still has it open for writing.
HANDLE InheritableFile(const std::string &path) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::string WholeFile(const std::string &path) {
    std::string text;
    if (std::FILE *file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
        std::fclose(file);
    }
    return text;
}

LiveHost::LiveHost(const std::string &folder)
    : outPath_(folder + "\\host-out.txt"), errPath_(folder + "\\host-err.txt") {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE inputRead = nullptr;
    HANDLE out = InheritableFile(outPath_), err = InheritableFile(errPath_);
    if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE ||
        !CreatePipe(&inputRead, &input_, &inherit, 0)) {
        failure_ = "cannot make the host's streams: error " + std::to_string(GetLastError());
    } else {
        // CreatePipe made both ends inheritable. If the host inherited this write end too, closing
        // input_ in Finish would not end its input, and it would wait for more script.
        SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = inputRead;
        startup.hStdOutput = out;
        startup.hStdError = err;
        std::string line = "\"" + zvstest::BesideThisProgram("zvshost.exe") + "\" -";
        PROCESS_INFORMATION info = {};
        if (CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
            process_ = info.hProcess;
            CloseHandle(info.hThread);
        } else {
            failure_ = "cannot start " + line + ": error " + std::to_string(GetLastError());
        }
    }
    // The host has its own copies by now. inputRead is null if the pipe was not made, while a
    // failed CreateFileA gives INVALID_HANDLE_VALUE, hence both tests.
    for (HANDLE theirs : {inputRead, out, err})
        if (theirs != nullptr && theirs != INVALID_HANDLE_VALUE) CloseHandle(theirs);
}

LiveHost::~LiveHost() {
    if (input_ != nullptr) CloseHandle(input_);
    if (process_ != nullptr) {
        // A wait of 0 only asks whether the host has already ended, as it has after Finish.
        if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) {
            TerminateProcess(process_, 99);
            WaitForSingleObject(process_, 10000);
        }
        CloseHandle(process_);
    }
}

bool LiveHost::Send(const std::string &lines) {
    DWORD written = 0;
    return input_ != nullptr && WriteFile(input_, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr) &&
           written == lines.size();
}

std::string LiveHost::Output() const { return WholeFile(outPath_); }

bool LiveHost::WaitForOutput(const std::string &text, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (Output().find(text) != std::string::npos) return true;
        // The 20 ms wait paces the polling and notices the host's end. The file is read once more
        // afterwards, since the text may have arrived after the check above.
        if (GetTickCount() - start >= timeoutMs || WaitForSingleObject(process_, 20) == WAIT_OBJECT_0)
            return Output().find(text) != std::string::npos;
    }
}

zvstest::ProgramRun LiveHost::Finish(DWORD timeoutMs) {
    zvstest::ProgramRun run;
    run.started = started();
    // Closing the pipe is what ends the script, so it comes before the wait. The null then keeps
    // the destructor from closing it again and makes a later Send return false.
    if (input_ != nullptr) CloseHandle(input_);
    input_ = nullptr;
    if (!run.started) {
        run.failure = failure_;
        return run;
    }
    run.finished = WaitForSingleObject(process_, timeoutMs) == WAIT_OBJECT_0;
    if (!run.finished) {
        run.failure = "zvshost did not end within " + std::to_string(timeoutMs) + " ms";
        TerminateProcess(process_, 99);
        WaitForSingleObject(process_, 10000);
    }
    GetExitCodeProcess(process_, &run.status);
    run.out = WholeFile(outPath_);
    run.err = WholeFile(errPath_);
    return run;
}
