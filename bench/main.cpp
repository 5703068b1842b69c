// zvsbench: the memory service's heaps against the platform's allocators and
// mimalloc on the same operation sequences, in one run: each heap kind
// without and with a reserve of released regions, and the fast profile. It
// prints the machine it ran on, the time of every sequence on every
// allocator, the ratios of this library's times to the others', how many
// VirtualAlloc and VirtualFree calls the library made, the replays of the
// recorded traces, how many small blocks fit, and the goals beside what
// was measured; it asserts nothing about them.
#include "allocators.h"
#include "child.h"
#include "goals.h"
#include "guards.h"
#include "machine.h"
#include "memory.h"
#include "syscalls.h"
#include "trace.h"
#include "workloads.h"

#include <windows.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace zvsbench;

// addresses.cpp: the placement check of a trace on the general heap.
namespace zvsbench { bool PrintAddressCheck(const std::string &path); }

namespace {

// Used when the command line gives no number of runs.
constexpr int kRuns = 3;
constexpr int kNameWidth = 26;
constexpr int kCountWidth = 10;
// Wider than a time column, because a cell holds two figures, allocations and frees, with a slash
// between them.
constexpr int kCallsWidth = 15;

using Columns = std::vector<size_t>;

// The second index is the allocator's position in the full MakeAllocators list, not its column in
// a printed table. Both tables are sized for all allocators before the first TimeAll, so the
// groups can fill their own columns in separate passes.
struct Results {
    std::vector<std::vector<double>> seconds;       // [workload][allocator]
    std::vector<std::vector<SystemCalls>> calls;    // per run, [workload][allocator]
};

// The width has to match that of the cells the caller prints below, which is 12 for times and
// ratios and kCallsWidth for system calls.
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

// "sequence" with the suffix ", reserve 16" becomes "sequence, reserve 16"; the group without a
// reserve keeps the bare title.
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
            if (!allocators[a]->Available()) {
                std::printf(" %12s", kMissingCell);
                continue;
            }
            // The counters run on for the whole process, so a workload's share is the difference
            // around the call. It covers all runs, not just the best one, and is therefore divided
            // by runs.
            const SystemCalls before = SystemCallsSoFar();
            const Timing t = TimeWorkload(*allocators[a], workloads[w], runs);
            const SystemCalls after = SystemCallsSoFar();
            results.seconds[w][a] = t.seconds;
            results.calls[w][a] = {(after.allocs - before.allocs) / runs,
                                   (after.frees - before.frees) / runs};
            std::printf(" %12.2f", t.seconds * 1000.0);
            std::fflush(stdout);
            // Refused blocks do not stop the table: the time stays recorded and printed, and only
            // the result turns false.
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
    // One table for each platform allocator. Every group is divided by the same platform times,
    // since those columns are timed once, together with the heaps without a reserve. A heap at 6
    // ms against 8 ms shows 0.75.
    for (size_t p : platform) {
        const std::string title = "ratio to " + std::string(allocators[p]->Name());
        PrintHeader(Titled(title.c_str(), group), "", allocators, library);
        for (size_t w = 0; w < workloads.size(); ++w) {
            std::printf("%-*s%*s", kNameWidth, workloads[w].name.c_str(), kCountWidth, "");
            for (size_t a : library) {
                if (allocators[a]->Available())
                    std::printf(" %12.2f", results.seconds[w][a] / results.seconds[w][p]);
                else
                    std::printf(" %12s", kMissingCell);
            }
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
        // Scales by the length of the sequence so that short and long workloads compare. With
        // 250,000 operations the factor is 4, and 3 calls per run print as 12.
        const double perMillion = 1e6 / static_cast<double>(workloads[w].ops.size());
        for (size_t a : library) {
            if (!allocators[a]->Available()) {
                std::printf(" %*s", kCallsWidth, kMissingCell);
                continue;
            }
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

constexpr int kLabelWidth = 44;

// The child's side: loads the trace, then replays it on one allocator and
// prints one line of figures. The trace and the slot table are in memory
// before the peak and the committed bytes are first read, so what rises is
// the allocator's. After the last replay has freed its blocks the heap
// lies idle for a second and serves one more call (an allocator that gives
// memory back by age does so on a call), and then what is still committed
// is what the allocator keeps.
int ReplayOne(size_t index, const std::string &path, int runs) {
    // The index is a position in this list, so parent and child must build the list in the same
    // order. An index past its end exits with 2; an unreadable trace or a refused block exits with
    // 1.
    std::vector<Allocator *> allocators = MakeAllocators();
    if (index >= allocators.size()) return 2;
    Trace trace;
    if (!LoadTrace(path, trace)) return 1;
    // Counting is switched on before the first reading of the counters. The answer travels to the
    // parent as the last field, so that zeros from an uncounted run are not taken for real.
    const bool counting = CountSystemCalls();
    std::vector<void *> table(trace.slots, nullptr);
    Allocator &allocator = *allocators[index];
    const size_t before = PeakWorkingSet();
    const size_t committedBefore = CommittedBytes();
    const SystemCalls callsBefore = SystemCallsSoFar();
    // Starts equal to the first reading, so the differences are zero if the closing callback never
    // gets to run.
    SystemCalls callsAfter = callsBefore;
    double kept = 0;
    const Timing t = ReplayTrace(allocator, trace, runs, table, [&] {
        // Read before the pause: the idle second and the extra call may give memory back, and
        // those system calls do not belong to the replays.
        callsAfter = SystemCallsSoFar();
        Sleep(1000);
        allocator.Free(allocator.Alloc(16));
        // Subtracted as doubles because the heap may end below its starting level, where an
        // unsigned difference would wrap. A negative result is printed as 0.
        kept = static_cast<double>(CommittedBytes()) - static_cast<double>(committedBefore);
    });
    const size_t after = PeakWorkingSet();
    // ReplayInChild reads this line back with sscanf, so the leading word, the order and the
    // number of the seven fields must change in both places together.
    std::printf("replay %.6f %u %.0f %.0f %llu %llu %d\n", t.seconds, t.failures,
                static_cast<double>(after - before), kept > 0 ? kept : 0.0,
                static_cast<unsigned long long>((callsAfter.allocs - callsBefore.allocs) / runs),
                static_cast<unsigned long long>((callsAfter.frees - callsBefore.frees) / runs),
                counting ? 1 : 0);
    std::fflush(stdout);
    FreeAllocators(allocators);
    return t.failures == 0 ? 0 : 1;
}

// Starts this program again with --replay-one and turns its line of output into a row. The flag
// counted is shared by all rows of a trace: one child that reports no counting clears it, and
// nothing here sets it again.
ReplayRow ReplayInChild(size_t index, const std::string &trace, int runs, bool &counted) {
    ReplayRow row;
    row.ran = true;
    // The path is quoted so that a folder with blanks in its name still arrives as one argument.
    const std::string output = RunChild("--replay-one " + std::to_string(index) + " \"" + trace +
                                        "\" " + std::to_string(runs));
    unsigned failures = 1;
    unsigned long long allocs = 0, frees = 0;
    int counting = 0;
    // Searches for the word instead of expecting it first, so other output ahead of the figures
    // does no harm. Only a line with all seven fields can mark the row as ok, and only when its
    // failure count is zero.
    const size_t at = output.find("replay ");
    if (at != std::string::npos &&
        std::sscanf(output.c_str() + at, "replay %lf %u %lf %lf %llu %llu %d", &row.seconds,
                    &failures, &row.riseBytes, &row.keptBytes, &allocs, &frees, &counting) == 7) {
        row.ok = failures == 0;
        row.allocs = allocs;
        row.frees = frees;
        counted = counted && counting != 0;
    }
    return row;
}

// Reduces "bin\traces\lua-gc.zvt" to "lua-gc". Either kind of slash ends the folder part, the
// extension is matched in lower case only, and a file called just ".zvt" keeps its name.
std::string TraceName(const std::string &path) {
    const size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".zvt") == 0)
        name.resize(name.size() - 4);
    return name;
}

// Returns the list's size when no allocator has the name; callers must compare against that before
// using the result as an index.
size_t Named(const std::vector<Allocator *> &allocators, const char *name) {
    for (size_t a = 0; a < allocators.size(); ++a)
        if (std::strcmp(allocators[a]->Name(), name) == 0) return a;
    return allocators.size();
}

// Which of the library's heaps and settings served the trace best: the
// least time, and the least working-set rise when another heap has it.
void PrintBest(const std::vector<Allocator *> &allocators, const TraceFigures &figures,
               size_t heapAlloc, size_t mimalloc) {
    // The list's size stands for "none yet". Both searches start from the same first usable row,
    // so once fastest is set leanest is set too. The strict comparisons leave a tie with the
    // earlier allocator.
    size_t fastest = allocators.size(), leanest = allocators.size();
    for (size_t a = 0; a < allocators.size(); ++a) {
        const ReplayRow &row = figures.rows[a];
        if (!allocators[a]->IsLibrary() || !row.ran || !row.ok) continue;
        if (fastest == allocators.size() || row.seconds < figures.rows[fastest].seconds)
            fastest = a;
        if (leanest == allocators.size() || row.riseBytes < figures.rows[leanest].riseBytes)
            leanest = a;
    }
    // No library heap completed the trace, so there is nothing to recommend.
    if (fastest == allocators.size()) return;
    const ReplayRow &best = figures.rows[fastest];
    std::printf("serves it best: %s, %.3f s", allocators[fastest]->Label().c_str(), best.seconds);
    // Each comparison is left out when that platform allocator is missing from the list or failed
    // its replay, which also keeps its time from being used as a divisor.
    if (heapAlloc < allocators.size() && figures.rows[heapAlloc].ok)
        std::printf(", %.2f of HeapAlloc's time", best.seconds / figures.rows[heapAlloc].seconds);
    if (mimalloc < allocators.size() && figures.rows[mimalloc].ok)
        std::printf(", %.2f of mimalloc's", best.seconds / figures.rows[mimalloc].seconds);
    std::printf(", working-set rise %.1f MB\n", best.riseBytes / (1024.0 * 1024.0));
    // Printed only when saving memory and saving time lead to different heaps.
    if (leanest != fastest)
        std::printf("least working-set rise: %s, %.1f MB in %.3f s\n",
                    allocators[leanest]->Label().c_str(),
                    figures.rows[leanest].riseBytes / (1024.0 * 1024.0),
                    figures.rows[leanest].seconds);
}

// Replays one trace on every allocator, prints the table and adds the rows to the figures for
// PrintGoals. A trace that cannot be loaded returns false before any child is started and adds
// nothing.
bool ReplayAll(const std::vector<Allocator *> &allocators, const std::string &path, int runs,
               Figures &figures) {
    Trace trace;
    if (!LoadTrace(path, trace)) return false;
    TraceFigures traced;
    traced.name = TraceName(path);
    traced.peakLive = trace.peakLive;
    traced.rows.resize(allocators.size());
    std::printf("\ntrace %s: %s\n  %u allocations, %u resizes, %u frees, %zu calls, %u blocks "
                "live at most; best of %d runs, each allocator in a process of its own\n",
                traced.name.c_str(), trace.name.c_str(), trace.allocs, trace.resizes, trace.frees,
                trace.ops.size(), trace.peakLive, runs);
    std::printf("  WS rise: how far the peak working set rose; kept: private memory still "
                "committed after the last\n  replay freed its blocks, an idle second and one more "
                "call\n");
    // The parent needed the operations only for their number, printed above. Each child loads the
    // file for itself, so the parent need not hold them during the replays.
    trace.ops.clear();
    trace.ops.shrink_to_fit();
    const size_t heapAlloc = Named(allocators, "HeapAlloc");
    const size_t mimalloc = Named(allocators, "mimalloc");
    bool counted = true, ok = true;
    // The platform's rows first: every other row is measured against them.
    std::vector<size_t> order;
    // Two passes put the platform's allocators ahead of the library's while each set keeps its own
    // order. The entries remain positions in the full list, which is what the child expects.
    for (size_t a = 0; a < allocators.size(); ++a)
        if (!allocators[a]->IsLibrary()) order.push_back(a);
    for (size_t a = 0; a < allocators.size(); ++a)
        if (allocators[a]->IsLibrary()) order.push_back(a);
    // The column widths here repeat those of the row formats further down; a change to one needs
    // the same change in the other.
    std::printf("%-*s %8s %9s %9s %8s %9s %8s %9s %17s\n", kLabelWidth, "allocator", "seconds",
                "ratio to", "ratio to", "WS rise", "WS ratio", "kept", "kept", "VirtualAlloc/Free");
    std::printf("%-*s %8s %9s %9s %8s %9s %8s %9s %17s\n", kLabelWidth, "", "", "HeapAlloc",
                "mimalloc", "MB", "HeapAlloc", "MB", "HeapAlloc", "calls per replay");
    // Refers to the rows inside traced, which is copied into the figures at the end, so every row
    // must be filled before that copy is made.
    std::vector<ReplayRow> &rows = traced.rows;
    // Every platform row is measured before any is printed: each one's
    // ratios are to the others.
    for (size_t a : order)
        if (!allocators[a]->IsLibrary()) rows[a] = ReplayInChild(a, path, runs, counted);
    for (size_t a : order) {
        std::printf("%-*s", kLabelWidth, allocators[a]->Label().c_str());
        // Shows the label while the child is still running, since a replay with its idle second
        // takes a while.
        std::fflush(stdout);
        if (!allocators[a]->Available()) {
            std::printf(" %s\n", kMissing);
            continue;
        }
        // Library rows are measured as they are printed. The platform's were filled by the loop
        // above and must not run a second time.
        if (allocators[a]->IsLibrary()) rows[a] = ReplayInChild(a, path, runs, counted);
        const ReplayRow &row = rows[a];
        // Covers a child that printed no usable line as well as one with refused blocks. The table
        // goes on, but the trace counts as failed.
        if (!row.ok) {
            std::printf(" failed\n");
            ok = false;
            continue;
        }
        // Divides one field of this row by the same field of a base row: 1.5 s against 2.0 s gives
        // 0.75. A base that is absent, failed or zero gives 0.00, so such a cell means "no
        // comparison" and not "no time".
        const auto ratio = [&](size_t base, double ReplayRow::*field) {
            return base < rows.size() && rows[base].ok && rows[base].*field > 0
                       ? row.*field / rows[base].*field
                       : 0.0;
        };
        std::printf(" %8.3f %9.2f %9.2f", row.seconds, ratio(heapAlloc, &ReplayRow::seconds),
                    ratio(mimalloc, &ReplayRow::seconds));
        std::printf(" %8.1f %9.2f", row.riseBytes / (1024.0 * 1024.0),
                    ratio(heapAlloc, &ReplayRow::riseBytes));
        std::printf(" %8.2f %9.2f", row.keptBytes / (1024.0 * 1024.0),
                    ratio(heapAlloc, &ReplayRow::keptBytes));
        // The column is about the library's own calls, so platform rows end before it.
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
    PrintBest(allocators, traced, heapAlloc, mimalloc);
    figures.traces.push_back(traced);
    return ok;
}

// ---- how many 36-byte blocks fit: each allocator in a child of its own ----

int LiveOne(size_t index) {
    std::vector<Allocator *> allocators = MakeAllocators();
    if (index >= allocators.size()) return 2;
    Allocator &allocator = *allocators[index];
    // Stays 0 when Begin fails. The cap ends the loop for an allocator that would otherwise go on
    // taking memory.
    uint32_t live = 0;
    // The blocks are never freed: the process's end takes them.
    if (allocator.Begin())
        while (live < kLiveCap && allocator.Alloc(kLiveBlockSize) != nullptr) ++live;
    // LiveAll looks for this word and number in the child's output.
    std::printf("live %u\n", live);
    std::fflush(stdout);
    return 0;
}

void LiveAll(const std::vector<Allocator *> &allocators, const Columns &columns, Figures &figures) {
    std::printf("\n%u-byte blocks live at once before the first refusal (each allocator in a "
                "process of its own; it stops at %u)\n",
                kLiveBlockSize, kLiveCap);
    // One entry for each allocator, by its position in the full list; those outside the given
    // columns or not available keep 0.
    figures.live.assign(allocators.size(), 0);
    for (size_t a : columns) {
        std::printf("%-*s", kLabelWidth, allocators[a]->Label().c_str());
        std::fflush(stdout);
        if (!allocators[a]->Available()) {
            std::printf(" %s\n", kMissing);
            continue;
        }
        const std::string output = RunChild("--live-one " + std::to_string(a));
        // Remains 0 when the child's output has no such line, for instance because it ended early.
        unsigned live = 0;
        const size_t at = output.find("live ");
        if (at != std::string::npos) std::sscanf(output.c_str() + at, "live %u", &live);
        figures.live[a] = live;
        // A count at the cap means the loop was stopped there and no refusal was seen, so the true
        // figure may be higher.
        std::printf(" %10u%s\n", live, live >= kLiveCap ? " or more" : "");
    }
}

// ---- the scaling churn ------------------------------------------------------

bool ScalingAll(const std::vector<Allocator *> &allocators, const Columns &columns, int runs,
                Figures &figures) {
    // The order matters: the closing ratio takes the first entry as its base and the third as the
    // large case, and its printed label names these two sizes.
    const uint32_t sizes[] = {10000, 100000, 1000000};
    std::printf("\nscaling churn: %u steps of a free and an allocation (16-128 B) among N live "
                "blocks, nanoseconds per operation\n",
                kScalingSteps);
    PrintHeader("live blocks", "", allocators, columns);
    std::vector<std::vector<double>> ns(3, std::vector<double>(allocators.size()));
    bool ok = true;
    for (size_t s = 0; s < 3; ++s) {
        // Built once per size and shared by all columns, so every allocator is given the same
        // steps.
        const ScalingChurn churn = MakeScalingChurn(sizes[s]);
        std::printf("%-*s%*s", kNameWidth, ("churn, " + std::to_string(sizes[s]) + " live").c_str(),
                    kCountWidth, "");
        std::fflush(stdout);
        for (size_t a : columns) {
            if (!allocators[a]->Available()) {
                std::printf(" %12s", kMissingCell);
                continue;
            }
            const Timing t = TimeScalingChurn(*allocators[a], churn, runs);
            // Despite the field's name the value is taken as nanoseconds per operation, as the
            // heading says, and so is printed without the factor of 1000 used for the sequences.
            ns[s][a] = t.seconds;
            std::printf(" %12.1f", t.seconds);
            std::fflush(stdout);
            // A refusal shows only in the function's result; the cell still prints its time.
            if (t.failures != 0) ok = false;
        }
        std::printf("\n");
    }
    std::printf("%-*s%*s", kNameWidth, "1 M over 10 K", kCountWidth, "");
    figures.scaling.assign(allocators.size(), 0);
    for (size_t a : columns) {
        if (!allocators[a]->Available()) {
            std::printf(" %12s", kMissingCell);
            continue;
        }
        // How much dearer an operation gets with a hundred times the live blocks: 30 ns among
        // 10,000 and 45 ns among 1,000,000 give 1.50, and 1.00 means no growth.
        figures.scaling[a] = ns[2][a] / ns[0][a];
        std::printf(" %12.2f", figures.scaling[a]);
    }
    std::printf("\n");
    return ok;
}

// Every trace unpacked beside the program (bin\traces\*.zvt), by name.
std::vector<std::string> DefaultTraces() {
    const std::string folder = OwnFolder() + "traces\\";
    std::vector<std::string> traces;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*.zvt").c_str(), &found);
    // A missing folder and a folder without traces both end here with an empty list, which main
    // reports without counting it as a failure.
    if (search == INVALID_HANDLE_VALUE) return traces;
    // FindFirstFileA has already delivered the first match, so it is stored before the next one is
    // asked for.
    do traces.push_back(folder + found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    // The search returns names in whatever order the file system keeps them; sorting makes the
    // tables come in the same order everywhere.
    std::sort(traces.begin(), traces.end());
    return traces;
}

// Returns the exit code 2 so that main can end with "return Usage()".
int Usage() {
    std::fprintf(stderr,
                 "usage: zvsbench [runs] [--commit TEXT] [--trace FILE]...\n"
                 "                [--only synthetic|replay|scaling|live]...\n"
                 "  each figure is the best of the runs (3); the traces are bin\\traces\\*.zvt;\n"
                 "  --trace replays that trace (and, without --only, nothing else) on every\n"
                 "  heap, profile and setting and says which serves it best\n");
    return 2;
}

// What the columns of the tables are.
void PrintLegend() {
    std::printf("columns: general, small-block (0x8000), free-list (0x20), ordered (0x0800): the "
                "classic heaps;\n  fast: a heap of the fast profile (heap parameter 10 = 1); "
                "HeapProfile: the general heap of an\n  instance made while the registry value "
                "HeapProfile is \"fast\"; HeapAlloc: a private HeapCreate heap;\n  malloc: "
                "msvcrt; mimalloc: mimalloc 2.4.1's default heap;\n  interpreter setting: the "
                "small-block heap with a reserve budget and an age limit\n");
}

}  // namespace

// Serves as parent and as child. The two child options return from inside the argument loop,
// before anything is printed, so the child's output holds just its own line. Otherwise the options
// choose the parts, the allocators are sorted into platform and library groups, and each part adds
// its figures for PrintGoals at the end.
int main(int argc, char **argv) {
    int runs = kRuns;
    std::vector<std::string> traces;
    std::string commit;
    bool synthetic = true, replay = true, scaling = true, live = true, only = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Without its three values the option matches no branch below and ends in Usage.
        if (arg == "--replay-one" && i + 3 < argc)
            return ReplayOne(std::strtoul(argv[i + 1], nullptr, 10), argv[i + 2],
                             std::atoi(argv[i + 3]));
        if (arg == "--live-one" && i + 1 < argc)
            return LiveOne(std::strtoul(argv[i + 1], nullptr, 10));
        if (arg == "--trace" && i + 1 < argc) {
            traces.push_back(argv[++i]);
        } else if (arg == "--commit" && i + 1 < argc) {
            commit = argv[++i];
        } else if (arg == "--only" && i + 1 < argc) {
            // The first --only clears the defaults and later ones add to it, so "--only replay
            // --only live" runs both parts.
            if (!only) synthetic = replay = scaling = live = false;
            only = true;
            const std::string part = argv[++i];
            if (part == "synthetic") synthetic = true;
            else if (part == "replay") replay = true;
            else if (part == "scaling") scaling = true;
            else if (part == "live") live = true;
            else return Usage();
        } else if (!arg.empty() && arg[0] >= '0' && arg[0] <= '9') {
            runs = std::atoi(arg.c_str());
        } else {
            return Usage();
        }
    }
    // Catches a count of 0, which would otherwise be used as a divisor for the calls per run.
    if (runs < 1) return Usage();
    // A user's own trace: its replay is what is asked, and the goals are
    // the library's, not the user's.
    const bool ownTraces = !traces.empty();
    // An explicit --only wins over this, so a trace of the user's can still be combined with the
    // other parts.
    if (ownTraces && !only) synthetic = scaling = live = false;
    // Comes after ownTraces is settled; filling the list earlier would make the default traces
    // look like the user's and drop the goals.
    if (traces.empty()) traces = DefaultTraces();
    std::vector<Allocator *> allocators = MakeAllocators();
    if (allocators.empty()) {
        std::fprintf(stderr, "zvsbench: the memory service could not be entered\n");
        return 1;
    }
    std::printf("zvsbench: %s\n", MachineLine(commit, runs).c_str());
    PrintLegend();
    for (Allocator *a : allocators)
        if (!a->Available()) {
            std::printf("%s: %s (heap parameter 10 answers 0)\n", a->Label().c_str(), kMissing);
        }
    // Switched on before the first workload, since TimeAll works with differences of the counters.
    const bool counting = CountSystemCalls();
    Columns platform, first;
    // The positions are fixed: 0 without a reserve, 1 with a count reserve, 2 with a budget. The
    // third title takes its budget from the last allocator, so MakeAllocators has to keep a budget
    // heap at the end of its list.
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
    // The heaps without a reserve come first and the platform's after them, all in one table. This
    // is the only pass that times the platform's allocators.
    first.insert(first.end(), platform.begin(), platform.end());

    Figures figures;
    // Only a pointer is stored, so PrintGoals has to run before FreeAllocators.
    figures.allocators = &allocators;
    bool ok = true;
    if (synthetic) {
        const std::vector<Workload> workloads = MakeWorkloads();
        std::printf("\nsynthetic sequences: best of %d runs, check level 0, milliseconds per "
                    "sequence\n", runs);
        Results results{std::vector<std::vector<double>>(workloads.size(),
                                                         std::vector<double>(allocators.size())),
                        std::vector<std::vector<SystemCalls>>(
                            workloads.size(), std::vector<SystemCalls>(allocators.size()))};
        // The call stands before "&& ok" so that it still runs after an earlier failure; the other
        // way round, the first failure would skip every later part.
        ok = TimeAll(allocators, workloads, first, "sequence", runs, results) && ok;
        // Starts at 1 because group 0 was timed with the platform above. The ratios wait until all
        // groups are done.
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
        // The names are copied because the workloads exist only inside this block, while the goals
        // are printed after it.
        for (const Workload &w : workloads) figures.workloads.push_back(w.name);
        figures.seconds = results.seconds;
        ok = TimeGuardModes(workloads, runs) && ok;
    }
    if (replay) {
        if (traces.empty()) std::printf("\nno trace found in bin\\traces\n");
        for (const std::string &trace : traces) ok = ReplayAll(allocators, trace, runs, figures) && ok;
    }
    // The classic placement's fingerprint on the interpreter's trace: every
    // address and system call the same before and after a change of its code.
    if (replay && !ownTraces)
        for (const std::string &trace : traces)
            if (trace.find("lua-gc") != std::string::npos) ok = PrintAddressCheck(trace) && ok;
    if (scaling) ok = ScalingAll(allocators, first, runs, figures) && ok;
    // Gives no result to combine: a low count of blocks is a figure to report and does not change
    // the exit code.
    if (live) LiveAll(allocators, first, figures);
    if (!ownTraces) PrintGoals(figures);
    FreeAllocators(allocators);
    // Reports whether the parts ran without refused blocks or failed replays; whether a goal was
    // met has no part in it.
    return ok ? 0 : 1;
}
