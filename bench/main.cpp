// zvsbench: the memory service's heaps against the platform's allocators on
// the same operation sequences, in one run: each heap kind without and with
// a reserve of released regions. It prints the time of every sequence on
// every allocator, the ratios of this library's times to the platform's,
// and how many VirtualAlloc and VirtualFree calls the library made per
// million operations; it asserts nothing about them.
#include "allocators.h"
#include "guards.h"
#include "syscalls.h"
#include "trace.h"
#include "workloads.h"

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace zvsbench;

// addresses.cpp: the placement check of a trace on the general heap.
namespace zvsbench { bool PrintAddressCheck(const std::string &path); }

namespace {

constexpr int kRuns = 3;
constexpr int kNameWidth = 26;
constexpr int kCountWidth = 10;
constexpr int kCallsWidth = 15;

using Columns = std::vector<size_t>;

struct Results {
    std::vector<std::vector<double>> seconds;       // [workload][allocator]
    std::vector<std::vector<SystemCalls>> calls;    // per run, [workload][allocator]
};

void PrintHeader(const std::string &title, const char *count,
                 const std::vector<Allocator *> &allocators, const Columns &columns,
                 int width = 12) {
    std::printf("\n%-*s%*s", kNameWidth, title.c_str(), kCountWidth, count);
    for (size_t a : columns) std::printf(" %*s", width, allocators[a]->Name());
    std::printf("\n");
}

// A set of the library's heaps measured alike: none, the count reserve, or
// the budget (with the interpreter setting beside it).
struct Group {
    std::string suffix;  // ", reserve 16" and the like; empty without a reserve
    Columns columns;
};

std::string Titled(const char *title, const Group &group) { return title + group.suffix; }

// Times every workload on the columns, printing each figure as it comes.
bool TimeAll(const std::vector<Allocator *> &allocators, const std::vector<Workload> &workloads,
             const Columns &columns, const std::string &title, int runs, Results &results) {
    bool ok = true;
    PrintHeader(title, "operations", allocators, columns);
    for (size_t w = 0; w < workloads.size(); ++w) {
        std::printf("%-*s%*u", kNameWidth, workloads[w].name.c_str(), kCountWidth,
                    static_cast<unsigned>(workloads[w].ops.size()));
        std::fflush(stdout);
        for (size_t a : columns) {
            const SystemCalls before = SystemCallsSoFar();
            const Timing t = TimeWorkload(*allocators[a], workloads[w], runs);
            const SystemCalls after = SystemCallsSoFar();
            results.seconds[w][a] = t.seconds;
            results.calls[w][a] = {(after.allocs - before.allocs) / runs,
                                   (after.frees - before.frees) / runs};
            std::printf(" %12.2f", t.seconds * 1000.0);
            std::fflush(stdout);
            if (t.failures != 0) {
                std::fprintf(stderr, "\nzvsbench: %s: %u operations got no block\n",
                             allocators[a]->Name(), t.failures);
                ok = false;
            }
        }
        std::printf("\n");
    }
    return ok;
}

// Below 1: this library's heap took less time than the platform's.
void PrintRatios(const std::vector<Allocator *> &allocators,
                 const std::vector<Workload> &workloads, const Columns &library,
                 const Columns &platform, const Group &group, const Results &results) {
    for (size_t p : platform) {
        const std::string title = "ratio to " + std::string(allocators[p]->Name());
        PrintHeader(Titled(title.c_str(), group), "", allocators, library);
        for (size_t w = 0; w < workloads.size(); ++w) {
            std::printf("%-*s%*s", kNameWidth, workloads[w].name.c_str(), kCountWidth, "");
            for (size_t a : library)
                std::printf(" %12.2f", results.seconds[w][a] / results.seconds[w][p]);
            std::printf("\n");
        }
    }
}

void PrintCalls(const std::vector<Allocator *> &allocators,
                const std::vector<Workload> &workloads, const Columns &library,
                const Group &group, const Results &results) {
    PrintHeader(Titled("system calls", group), "", allocators, library, kCallsWidth);
    for (size_t w = 0; w < workloads.size(); ++w) {
        std::printf("%-*s%*s", kNameWidth, workloads[w].name.c_str(), kCountWidth, "");
        const double perMillion = 1e6 / static_cast<double>(workloads[w].ops.size());
        for (size_t a : library) {
            char cell[40];
            std::snprintf(cell, sizeof cell, "%.0f/%.0f",
                          static_cast<double>(results.calls[w][a].allocs) * perMillion,
                          static_cast<double>(results.calls[w][a].frees) * perMillion);
            std::printf(" %*s", kCallsWidth, cell);
        }
        std::printf("\n");
    }
}

// ---- the trace replay: each allocator in a child process of its own ------

struct ReplayRow {
    bool ok = false;
    double seconds = 0;
    double riseBytes = 0;  // how far the peak working set rose
    uint64_t allocs = 0, frees = 0;
};

size_t PeakWorkingSet() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.PeakWorkingSetSize;
}

// The child's side: loads the trace, then replays it on one allocator and
// prints one line of figures. The trace and the slot table are in memory
// before the peak is first read, so the rise is the allocator's.
int ReplayOne(size_t index, const std::string &path, int runs) {
    std::vector<Allocator *> allocators = MakeAllocators();
    if (index >= allocators.size()) return 2;
    Trace trace;
    if (!LoadTrace(path, trace)) return 1;
    const bool counting = CountSystemCalls();
    // The replay's own table of slots, once, before the peak is read.
    { std::vector<void *> table(trace.slots, nullptr); }
    const size_t before = PeakWorkingSet();
    const SystemCalls callsBefore = SystemCallsSoFar();
    const Timing t = ReplayTrace(*allocators[index], trace, runs);
    const SystemCalls callsAfter = SystemCallsSoFar();
    const size_t after = PeakWorkingSet();
    std::printf("replay %.6f %u %.0f %llu %llu %d\n", t.seconds, t.failures,
                static_cast<double>(after - before),
                static_cast<unsigned long long>((callsAfter.allocs - callsBefore.allocs) / runs),
                static_cast<unsigned long long>((callsAfter.frees - callsBefore.frees) / runs),
                counting ? 1 : 0);
    std::fflush(stdout);
    FreeAllocators(allocators);
    return t.failures == 0 ? 0 : 1;
}

std::string OwnPath() {
    char path[MAX_PATH * 2];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, n);
}

// Runs the child for one allocator and reads its line.
ReplayRow RunChild(size_t index, const std::string &trace, int runs, bool &counted) {
    ReplayRow row;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 0)) return row;
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    std::string command = "\"" + OwnPath() + "\" --replay-one " + std::to_string(index) + " \"" +
                          trace + "\" " + std::to_string(runs);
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
    CloseHandle(write);
    std::string output;
    if (started) {
        char buffer[512];
        DWORD n = 0;
        while (ReadFile(read, buffer, sizeof buffer, &n, nullptr) && n > 0)
            output.append(buffer, n);
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(read);
    unsigned failures = 1;
    unsigned long long allocs = 0, frees = 0;
    int counting = 0;
    const size_t at = output.find("replay ");
    if (at != std::string::npos &&
        std::sscanf(output.c_str() + at, "replay %lf %u %lf %llu %llu %d", &row.seconds, &failures,
                    &row.riseBytes, &allocs, &frees, &counting) == 6) {
        row.ok = failures == 0;
        row.allocs = allocs;
        row.frees = frees;
        counted = counted && counting != 0;
    }
    return row;
}

bool ReplayAll(const std::vector<Allocator *> &allocators, const std::string &path, int runs) {
    Trace trace;
    if (!LoadTrace(path, trace)) return false;
    std::printf("\ntrace %s: %s\n  %u allocations, %u resizes, %u frees, %zu calls; best of %d "
                "runs, each allocator in a process of its own\n",
                path.c_str(), trace.name.c_str(), trace.allocs, trace.resizes, trace.frees,
                trace.ops.size(), runs);
    trace.ops.clear();
    trace.ops.shrink_to_fit();
    std::vector<ReplayRow> rows(allocators.size());
    size_t heapAlloc = allocators.size();
    for (size_t a = 0; a < allocators.size(); ++a)
        if (std::strcmp(allocators[a]->Name(), "HeapAlloc") == 0) heapAlloc = a;
    bool counted = true, ok = true;
    // The platform's rows first: every other row is measured against them.
    std::vector<size_t> order;
    for (size_t a = 0; a < allocators.size(); ++a)
        if (!allocators[a]->IsLibrary()) order.push_back(a);
    for (size_t a = 0; a < allocators.size(); ++a)
        if (allocators[a]->IsLibrary()) order.push_back(a);
    std::printf("%-34s %10s %9s %9s %11s %9s %17s\n", "allocator", "seconds", "ratio", "malloc",
                "WS rise MB", "WS ratio", "VirtualAlloc/Free");
    std::printf("%-34s %10s %9s %9s %11s %9s %17s\n", "", "", "HeapAlloc", "ratio", "",
                "HeapAlloc", "calls per replay");
    size_t malloc_ = allocators.size();
    for (size_t a = 0; a < allocators.size(); ++a)
        if (std::strcmp(allocators[a]->Name(), "malloc") == 0) malloc_ = a;
    for (size_t a : order) {
        std::printf("%-34s", allocators[a]->Label().c_str());
        std::fflush(stdout);
        rows[a] = RunChild(a, path, runs, counted);
        const ReplayRow &row = rows[a];
        if (!row.ok) {
            std::printf(" failed\n");
            ok = false;
            continue;
        }
        const auto ratio = [&](size_t base, double ReplayRow::*field) {
            return base < rows.size() && rows[base].ok && rows[base].*field > 0
                       ? row.*field / rows[base].*field
                       : 0.0;
        };
        std::printf(" %10.3f %9.2f", row.seconds, ratio(heapAlloc, &ReplayRow::seconds));
        if (a == heapAlloc)
            std::printf(" %9s", "");
        else
            std::printf(" %9.2f", ratio(malloc_, &ReplayRow::seconds));
        std::printf(" %11.1f %9.2f", row.riseBytes / (1024.0 * 1024.0),
                    ratio(heapAlloc, &ReplayRow::riseBytes));
        if (allocators[a]->IsLibrary()) {
            char cell[48];
            std::snprintf(cell, sizeof cell, "%llu/%llu", static_cast<unsigned long long>(row.allocs),
                          static_cast<unsigned long long>(row.frees));
            std::printf(" %17s", cell);
        }
        std::printf("\n");
    }
    if (!counted)
        std::printf("(VirtualAlloc/VirtualFree not counted: built without the import patch)\n");
    return ok;
}

// ---- the scaling churn ------------------------------------------------------

bool ScalingAll(const std::vector<Allocator *> &allocators, const Columns &columns, int runs) {
    const uint32_t sizes[] = {10000, 100000, 1000000};
    std::printf("\nscaling churn: %u steps of a free and an allocation (16-128 B) among N live "
                "blocks, nanoseconds per operation\n",
                kScalingSteps);
    PrintHeader("live blocks", "", allocators, columns);
    std::vector<std::vector<double>> ns(3, std::vector<double>(allocators.size()));
    bool ok = true;
    for (size_t s = 0; s < 3; ++s) {
        const ScalingChurn churn = MakeScalingChurn(sizes[s]);
        std::printf("%-*s%*s", kNameWidth, ("churn, " + std::to_string(sizes[s]) + " live").c_str(),
                    kCountWidth, "");
        std::fflush(stdout);
        for (size_t a : columns) {
            const Timing t = TimeScalingChurn(*allocators[a], churn, runs);
            ns[s][a] = t.seconds;
            std::printf(" %12.1f", t.seconds);
            std::fflush(stdout);
            if (t.failures != 0) ok = false;
        }
        std::printf("\n");
    }
    std::printf("%-*s%*s", kNameWidth, "1 M over 10 K", kCountWidth, "");
    for (size_t a : columns) std::printf(" %12.2f", ns[2][a] / ns[0][a]);
    std::printf("\n");
    return ok;
}

std::string DefaultTrace() {
    std::string path = OwnPath();
    const size_t slash = path.find_last_of("\\/");
    path = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return path + "traces\\lua-gc.zvt";
}

int Usage() {
    std::fprintf(stderr,
                 "usage: zvsbench [runs] [--trace FILE]... [--only synthetic|replay|scaling]...\n"
                 "  each figure is the best of the runs (3); the trace is bin\\traces\\lua-gc.zvt\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    int runs = kRuns;
    std::vector<std::string> traces;
    bool synthetic = true, replay = true, scaling = true, only = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--replay-one" && i + 3 < argc)
            return ReplayOne(std::strtoul(argv[i + 1], nullptr, 10), argv[i + 2],
                             std::atoi(argv[i + 3]));
        if (arg == "--trace" && i + 1 < argc) {
            traces.push_back(argv[++i]);
        } else if (arg == "--only" && i + 1 < argc) {
            if (!only) synthetic = replay = scaling = false;
            only = true;
            const std::string part = argv[++i];
            if (part == "synthetic") synthetic = true;
            else if (part == "replay") replay = true;
            else if (part == "scaling") scaling = true;
            else return Usage();
        } else if (!arg.empty() && arg[0] >= '0' && arg[0] <= '9') {
            runs = std::atoi(arg.c_str());
        } else {
            return Usage();
        }
    }
    if (runs < 1) return Usage();
    if (traces.empty()) traces.push_back(DefaultTrace());
    std::vector<Allocator *> allocators = MakeAllocators();
    if (allocators.empty()) {
        std::fprintf(stderr, "zvsbench: the memory service could not be entered\n");
        return 1;
    }
    const bool counting = CountSystemCalls();
    Columns platform, first;
    std::vector<Group> groups = {{"", {}},
                                 {", reserve " + std::to_string(kReserve), {}},
                                 {", budget " + std::to_string(allocators.back()->Budget()) +
                                      " KB, age " + std::to_string(kAge) + " ms",
                                  {}}};
    for (size_t a = 0; a < allocators.size(); ++a) {
        if (!allocators[a]->IsLibrary())
            platform.push_back(a);
        else
            groups[allocators[a]->Budget() != 0 ? 2 : allocators[a]->Reserve() != 0 ? 1 : 0]
                .columns.push_back(a);
    }
    const Columns &off = groups[0].columns;
    first = off;
    first.insert(first.end(), platform.begin(), platform.end());

    bool ok = true;
    if (synthetic) {
        const std::vector<Workload> workloads = MakeWorkloads();
        std::printf("zvsbench: best of %d runs, check level 0, milliseconds per sequence\n", runs);
        Results results{std::vector<std::vector<double>>(workloads.size(),
                                                         std::vector<double>(allocators.size())),
                        std::vector<std::vector<SystemCalls>>(
                            workloads.size(), std::vector<SystemCalls>(allocators.size()))};
        ok = TimeAll(allocators, workloads, first, "sequence", runs, results) && ok;
        for (size_t g = 1; g < groups.size(); ++g)
            if (!groups[g].columns.empty())
                ok = TimeAll(allocators, workloads, groups[g].columns,
                             Titled("sequence", groups[g]), runs, results) && ok;
        for (const Group &group : groups)
            if (!group.columns.empty())
                PrintRatios(allocators, workloads, group.columns, platform, group, results);
        if (counting) {
            std::printf("\nVirtualAlloc/VirtualFree calls of the library per million operations\n");
            for (const Group &group : groups)
                if (!group.columns.empty())
                    PrintCalls(allocators, workloads, group.columns, group, results);
        } else {
            std::printf("\n(VirtualAlloc/VirtualFree not counted: built without the import patch)\n");
        }
        ok = TimeGuardModes(workloads, runs) && ok;
    }
    if (replay)
        for (const std::string &trace : traces) ok = ReplayAll(allocators, trace, runs) && ok;
    if (replay) ok = PrintAddressCheck(traces.front()) && ok;
    if (scaling) ok = ScalingAll(allocators, first, runs) && ok;
    FreeAllocators(allocators);
    return ok ? 0 : 1;
}
