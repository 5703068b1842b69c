// test_chaos.exe. With ZVS_CHAOS_SEED or ZVS_CHAOS_OPS set it runs that one
// seeded sequence and exits 0 only when nothing was found; a fault or a hang
// is reported with the seed and the step, so the run can be repeated.
// Without them it is a GoogleTest program whose tests run the kept seeds
// and a fixed range of seeds, each sequence in a child process of its own.
#include "chaos.h"
#include "sequence.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

bool ReadVariable(const char *name, uint64_t *value) {
    char text[32];
    const DWORD length = GetEnvironmentVariableA(name, text, sizeof text);
    if (length == 0 || length >= sizeof text) return false;
    *value = std::strtoull(text, nullptr, 0);
    return true;
}

// Written straight to the standard error handle: a fault may have come
// while the C runtime held its stream.
void Say(const char *text) {
    DWORD written;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, lstrlenA(text), &written, nullptr);
}

void Repeat() {
    char text[160];
    wsprintfA(text, "chaos: repeat with ZVS_CHAOS_SEED=%lu ZVS_CHAOS_OPS=%u\n",
              static_cast<unsigned long>(chaos::host.seed), chaos::host.step);
    Say(text);
}

// A fault anywhere (the library, a module, the host) names the seed and
// the step, then ends the process.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS *info) {
    char text[300];
    wsprintfA(text, "chaos: seed %lu step %u (%s): exception %08lX at %p\n",
              static_cast<unsigned long>(chaos::host.seed), chaos::host.step, chaos::host.call,
              info->ExceptionRecord->ExceptionCode, info->ExceptionRecord->ExceptionAddress);
    Say(text);
    Repeat();
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

// A step that does not come back (a loop that never ends, a wait for
// nothing) is a finding too.
constexpr DWORD kStepLimitMs = 30000;
DWORD WINAPI Watch(void *) {
    uint32_t step = 0;
    DWORD since = GetTickCount();
    for (;;) {
        Sleep(500);
        if (chaos::host.step != step) {
            step = chaos::host.step;
            since = GetTickCount();
        } else if (GetTickCount() - since > kStepLimitMs) {
            char text[300];
            wsprintfA(text, "chaos: seed %lu step %u (%s): no return within %lu ms\n",
                      static_cast<unsigned long>(chaos::host.seed), step, chaos::host.call, kStepLimitMs);
            Say(text);
            Repeat();
            TerminateProcess(GetCurrentProcess(), 4);
        }
    }
}

int RunOneSequence(uint64_t seed, uint32_t ops) {
    SetUnhandledExceptionFilter(ReportCrash);
    CloseHandle(CreateThread(nullptr, 0, Watch, nullptr, 0, nullptr));
    std::printf("chaos: seed %llu, %u steps\n", static_cast<unsigned long long>(seed), ops);
    std::fflush(stdout);
    if (chaos::RunSequence(seed, ops)) {
        std::printf("chaos: seed %llu: nothing found\n", static_cast<unsigned long long>(seed));
        return 0;
    }
    std::fprintf(stderr, "chaos: seed %llu: %s\n", static_cast<unsigned long long>(seed),
                 chaos::host.finding.c_str());
    std::fflush(stderr);
    Repeat();
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    uint64_t seed = 0, ops = 0;
    const bool seedGiven = ReadVariable("ZVS_CHAOS_SEED", &seed);
    const bool opsGiven = ReadVariable("ZVS_CHAOS_OPS", &ops);
    if (seedGiven || opsGiven) {
        if (!seedGiven) seed = static_cast<uint64_t>(std::time(nullptr)) ^ (GetCurrentProcessId() << 16);
        return RunOneSequence(seed, opsGiven ? static_cast<uint32_t>(ops) : chaos::kDefaultOps);
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
