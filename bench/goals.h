// The figures a run collects, and the table of the goals they are held
// against: each goal with the figure measured and a word, met or missed.
#pragma once

#include "allocators.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zvsbench {

// One allocator's replay of a trace, measured in a process of its own.
struct ReplayRow {
    bool ran = false;        // measured (not skipped as unavailable)
    bool ok = false;         // every call got its block
    double seconds = 0;      // best of the runs
    double riseBytes = 0;    // how far the peak working set rose
    double keptBytes = 0;    // private memory still committed after the
                             // last replay, an idle second and one call
    uint64_t allocs = 0, frees = 0;  // VirtualAlloc/VirtualFree per replay
};

struct TraceFigures {
    std::string name;        // the file's name without its folder and .zvt
    uint32_t peakLive = 0;   // blocks live at once at most, as its header says
    std::vector<ReplayRow> rows;  // by allocator
};

struct Figures {
    const std::vector<Allocator *> *allocators = nullptr;
    // The synthetic sequences: seconds [workload][allocator] (0: not run).
    std::vector<std::string> workloads;
    std::vector<std::vector<double>> seconds;
    std::vector<TraceFigures> traces;
    // The scaling churn's 1 M over 10 K, by allocator (0: not run).
    std::vector<double> scaling;
    // 36-byte blocks live at once before the first refusal, by allocator
    // (0: not run); kLiveCap means at least that many.
    std::vector<uint32_t> live;
};

constexpr uint32_t kLiveCap = 8000000;
constexpr uint32_t kLiveBlockSize = 36;

// Prints the goals, each with the figure this run measured and "met",
// "missed", "not measured" or kMissing.
void PrintGoals(const Figures &figures);

}  // namespace zvsbench
