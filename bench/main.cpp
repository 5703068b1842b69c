// zvsbench: the memory service's heaps against the platform's allocators on
// the same operation sequences, in one run. It prints the time of every
// sequence on every allocator and the ratios of this library's times to
// the platform's; it asserts nothing about them.
#include "allocators.h"
#include "workloads.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace zvsbench;

namespace {

constexpr int kRuns = 3;
constexpr int kNameWidth = 26;
constexpr int kCountWidth = 10;

void PrintHeader(const char *title, const char *count, const std::vector<Allocator *> &columns) {
    std::printf("\n%-*s%*s", kNameWidth, title, kCountWidth, count);
    for (Allocator *a : columns) std::printf(" %12s", a->Name());
    std::printf("\n");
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
    const std::vector<Workload> workloads = MakeWorkloads();
    std::vector<Allocator *> library;
    std::vector<size_t> libraryIndex, platformIndex;
    for (size_t a = 0; a < allocators.size(); ++a) {
        (allocators[a]->IsLibrary() ? libraryIndex : platformIndex).push_back(a);
        if (allocators[a]->IsLibrary()) library.push_back(allocators[a]);
    }

    std::printf("zvsbench: best of %d runs, check level 0, milliseconds per sequence\n", runs);
    // seconds[w][a]
    std::vector<std::vector<double>> seconds(workloads.size(),
                                             std::vector<double>(allocators.size()));
    PrintHeader("sequence", "operations", allocators);
    int status = 0;
    for (size_t w = 0; w < workloads.size(); ++w) {
        std::printf("%-*s%*u", kNameWidth, workloads[w].name.c_str(), kCountWidth,
                    static_cast<unsigned>(workloads[w].ops.size()));
        std::fflush(stdout);
        for (size_t a = 0; a < allocators.size(); ++a) {
            const Timing t = TimeWorkload(*allocators[a], workloads[w], runs);
            seconds[w][a] = t.seconds;
            std::printf(" %12.2f", t.seconds * 1000.0);
            std::fflush(stdout);
            if (t.failures != 0) {
                std::fprintf(stderr, "\nzvsbench: %s: %u operations got no block\n",
                             allocators[a]->Name(), t.failures);
                status = 1;
            }
        }
        std::printf("\n");
    }

    // Below 1: this library's heap took less time than the platform's.
    for (size_t p : platformIndex) {
        char title[64];
        std::snprintf(title, sizeof title, "ratio to %s", allocators[p]->Name());
        PrintHeader(title, "", library);
        for (size_t w = 0; w < workloads.size(); ++w) {
            std::printf("%-*s%*s", kNameWidth, workloads[w].name.c_str(), kCountWidth, "");
            for (size_t a : libraryIndex) std::printf(" %12.2f", seconds[w][a] / seconds[w][p]);
            std::printf("\n");
        }
    }
    FreeAllocators(allocators);
    return status;
}
