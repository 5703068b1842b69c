// zvsbench: the memory service's heaps against the platform's allocators on
// the same operation sequences, in one run: each heap kind without and with
// a reserve of released regions. It prints the time of every sequence on
// every allocator, the ratios of this library's times to the platform's,
// and how many VirtualAlloc and VirtualFree calls the library made per
// million operations; it asserts nothing about them.
#include "allocators.h"
#include "guards.h"
#include "syscalls.h"
#include "workloads.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace zvsbench;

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

std::string Titled(const char *title, uint16_t reserve) {
    std::string text = title;
    if (reserve != 0) text += ", reserve " + std::to_string(reserve);
    return text;
}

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
                 const Columns &platform, uint16_t reserve, const Results &results) {
    for (size_t p : platform) {
        const std::string title = "ratio to " + std::string(allocators[p]->Name());
        PrintHeader(Titled(title.c_str(), reserve), "", allocators, library);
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
                uint16_t reserve, const Results &results) {
    PrintHeader(Titled("system calls", reserve), "", allocators, library, kCallsWidth);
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

}  // namespace

int main(int argc, char **argv) {
    int runs = kRuns;
    if (argc > 1) runs = std::atoi(argv[1]);
    if (runs < 1) {
        std::fprintf(stderr, "usage: zvsbench [runs]   (each figure is the best of the runs)\n");
        return 2;
    }
    std::vector<Allocator *> allocators = MakeAllocators();
    if (allocators.empty()) {
        std::fprintf(stderr, "zvsbench: the memory service could not be entered\n");
        return 1;
    }
    const bool counting = CountSystemCalls();
    const std::vector<Workload> workloads = MakeWorkloads();
    Columns off, platform, reserved, first;
    for (size_t a = 0; a < allocators.size(); ++a) {
        if (!allocators[a]->IsLibrary())
            platform.push_back(a);
        else
            (allocators[a]->Reserve() == 0 ? off : reserved).push_back(a);
    }
    first = off;
    first.insert(first.end(), platform.begin(), platform.end());

    std::printf("zvsbench: best of %d runs, check level 0, milliseconds per sequence\n", runs);
    Results results{std::vector<std::vector<double>>(workloads.size(),
                                                     std::vector<double>(allocators.size())),
                    std::vector<std::vector<SystemCalls>>(
                        workloads.size(), std::vector<SystemCalls>(allocators.size()))};
    bool ok = TimeAll(allocators, workloads, first, "sequence", runs, results);
    if (!reserved.empty())
        ok = TimeAll(allocators, workloads, reserved, Titled("sequence", kReserve), runs,
                     results) && ok;

    PrintRatios(allocators, workloads, off, platform, 0, results);
    if (!reserved.empty()) PrintRatios(allocators, workloads, reserved, platform, kReserve, results);
    if (counting) {
        std::printf("\nVirtualAlloc/VirtualFree calls of the library per million operations\n");
        PrintCalls(allocators, workloads, off, 0, results);
        if (!reserved.empty()) PrintCalls(allocators, workloads, reserved, kReserve, results);
    } else {
        std::printf("\n(VirtualAlloc/VirtualFree not counted: built without the import patch)\n");
    }
    ok = TimeGuardModes(workloads, runs) && ok;
    FreeAllocators(allocators);
    return ok ? 0 : 1;
}
