#include "support/child_process.h"

#include <cstring>
#include <utility>

namespace zvstest {

namespace {

struct Reader {
    HANDLE pipe;
    std::string text;
    volatile LONG childEnded;  // set once the program has ended
};

// Reads what the program writes until the pipe breaks or, once the program
// has ended, until nothing is left in it. Not waiting for the end of the
// pipe matters on Wine: a process that starts the desktop process hands it
// its standard handles, and that one may hold the pipe open for many
// seconds after the program is gone.
DWORD WINAPI ReadAll(void *param) {
    auto *reader = static_cast<Reader *>(param);
    char buffer[4096];
    for (;;) {
        // Read before looking: all the program wrote is in the pipe once it
        // has ended, so an empty pipe seen after that is the end.
        const bool ended = InterlockedCompareExchange(&reader->childEnded, 0, 0) != 0;
        DWORD waiting = 0;
        if (!PeekNamedPipe(reader->pipe, nullptr, 0, nullptr, &waiting, nullptr)) break;
        if (waiting == 0) {
            if (ended) break;
            Sleep(2);
            continue;
        }
        DWORD got = 0;
        if (!ReadFile(reader->pipe, buffer, waiting < sizeof buffer ? waiting : sizeof buffer, &got,
                      nullptr) ||
            got == 0)
            break;
        reader->text.append(buffer, got);
    }
    return 0;
}

// Once the program has ended the readers take what is left in the pipes and
// end; this only bounds that.
constexpr DWORD kReadersMs = 10000;

}  // namespace

ProgramRun RunProgram(const std::string &commandLine, const char *input, DWORD timeoutMs) {
    ProgramRun run;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE inRead, inWrite, outRead, outWrite, errRead, errWrite;
    // Room for the whole input, so that writing it never waits on the child.
    const DWORD inputSize = input != nullptr ? static_cast<DWORD>(std::strlen(input)) : 0;
    if (!CreatePipe(&inRead, &inWrite, &inherit, inputSize + 4096) ||
        !CreatePipe(&outRead, &outWrite, &inherit, 0) ||
        !CreatePipe(&errRead, &errWrite, &inherit, 0)) {
        run.failure = "CreatePipe failed: error " + std::to_string(GetLastError());
        return run;
    }
    for (HANDLE ours : {inWrite, outRead, errRead})
        SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    std::string line = commandLine;
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    const DWORD startError = GetLastError();
    CloseHandle(inRead);
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (!started) {
        run.failure = "cannot start " + commandLine + ": error " + std::to_string(startError);
        for (HANDLE h : {inWrite, outRead, errRead}) CloseHandle(h);
        return run;
    }
    run.started = true;

    // The readers are left running, with their texts, should a pipe stay
    // open; only then are these never deleted.
    auto *out = new Reader{outRead, {}, 0};
    auto *err = new Reader{errRead, {}, 0};
    HANDLE readers[] = {CreateThread(nullptr, 0, ReadAll, out, 0, nullptr),
                        CreateThread(nullptr, 0, ReadAll, err, 0, nullptr)};
    if (input != nullptr) {
        DWORD written = 0;
        WriteFile(inWrite, input, inputSize, &written, nullptr);
    }
    CloseHandle(inWrite);

    run.finished = WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0;
    if (!run.finished) {
        run.failure = commandLine + " did not end within " + std::to_string(timeoutMs) + " ms";
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, kReadersMs);
    }
    for (Reader *reader : {out, err}) InterlockedExchange(&reader->childEnded, 1);
    GetExitCodeProcess(process.hProcess, &run.status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    if (WaitForMultipleObjects(2, readers, TRUE, kReadersMs) != WAIT_OBJECT_0) {
        run.failure += (run.failure.empty() ? "" : "; ") + std::string("the output pipes of ") +
                       commandLine + " were not read to their end " + std::to_string(kReadersMs) +
                       " ms after it ended";
        run.finished = false;
        return run;
    }
    for (HANDLE h : {readers[0], readers[1], outRead, errRead}) CloseHandle(h);
    run.out = std::move(out->text);
    run.err = std::move(err->text);
    delete out;
    delete err;
    return run;
}

std::string BesideThisProgram(const std::string &name) {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    const std::string self(path, length);
    // Keeps the backslash: "C:\bin\t.exe" with "a.exe" gives "C:\bin\a.exe".
    return self.substr(0, self.find_last_of('\\') + 1) + name;
}

}  // namespace zvstest
