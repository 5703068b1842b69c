/*
 * Runs this same executable again and collects its output through an anonymous pipe. The parent
 * keeps the read end, the child gets the write end as both output handles, and reading goes on
 * until the pipe closes. The child's exit code is not looked at, so a run that fails midway still
 * yields what it had written.
 */
#include "child.h"

#include <windows.h>

#include <vector>

namespace zvsbench {

std::string OwnPath() {
    char path[MAX_PATH * 2];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, n);
}

std::string OwnFolder() {
    const std::string path = OwnPath();
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string RunChild(const std::string &arguments) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 0)) return {};
    // CreatePipe made both ends inheritable; the child should receive only the write end.
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    const std::string command = "\"" + OwnPath() + "\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    // The child writes only into the pipe: a file the parent's output goes
    // to is not shared with it.
    startup.hStdOutput = write;
    startup.hStdError = write;
    startup.hStdInput = nullptr;
    PROCESS_INFORMATION process = {};
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    // While the parent held a write handle, the read loop would never see the pipe end after the
    // child exits.
    CloseHandle(write);
    std::string output;
    if (started) {
        char buffer[512];
        DWORD n = 0;
        // Drained before the wait: a child blocked on a full pipe could not exit, and waiting
        // first would hang both.
        while (ReadFile(read, buffer, sizeof buffer, &n, nullptr) && n > 0)
            output.append(buffer, n);
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(read);
    return output;
}

}  // namespace zvsbench
