/*
 * Turns the collected figures into verdict rows. Allocators are looked up by name once, and the
 * resulting indices select the same allocator's entry in the replay rows, seconds, scaling and
 * live counts, so those vectors must keep the allocator list's order. Replay goals come first,
 * then the synthetic workloads, the scaling churn and the live-block count, each passing through
 * one judging helper.
 */
#include "goals.h"

#include <cstdio>
#include <cstring>

namespace zvsbench {

namespace {

constexpr int kFigureWidth = 62;
constexpr int kGoalWidth = 30;
constexpr int kMeasuredWidth = 24;

// An absent name yields the list's size, an index past the end, so callers must check the bound
// before using it.
size_t Named(const std::vector<Allocator *> &allocators, const char *name) {
    for (size_t a = 0; a < allocators.size(); ++a)
        if (std::strcmp(allocators[a]->Name(), name) == 0) return a;
    return allocators.size();
}

void Row(const std::string &figure, const std::string &goal, const std::string &measured,
         const char *verdict) {
    // The widths are minimums: a longer text is not cut and pushes the later columns to the right.
    std::printf("%-*s %-*s %-*s %s\n", kFigureWidth, figure.c_str(), kGoalWidth, goal.c_str(),
                kMeasuredWidth, measured.c_str(), verdict);
}

std::string Format(const char *format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A figure that should be at most `limit` (or at least, with `atLeast`).
void Judge(const std::string &figure, const std::string &goal, bool available, bool measured,
           double value, double limit, const std::string &shown, bool atLeast = false) {
    // Availability is tested before measurement, so a missing profile is not reported as merely
    // unmeasured. Neither case looks at the value, which lets callers pass 0 there.
    if (!available) return Row(figure, goal, "", kMissing);
    if (!measured) return Row(figure, goal, "", "not measured");
    // The unrounded value is compared and equality counts as met. A ratio of 1.004 against a limit
    // of 1.0 is missed although it is shown as 1.00x.
    const bool met = atLeast ? value >= limit : value <= limit;
    Row(figure, goal, shown, met ? "met" : "missed");
}

}  // namespace

void PrintGoals(const Figures &figures) {
    const std::vector<Allocator *> &allocators = *figures.allocators;
    const size_t heapAlloc = Named(allocators, "HeapAlloc");
    const size_t mimalloc = Named(allocators, "mimalloc");
    const size_t fast = Named(allocators, "fast");
    const size_t viaValue = Named(allocators, "HeapProfile");
    const size_t general = Named(allocators, "general");
    const auto available = [&](size_t a) { return a < allocators.size() && allocators[a]->Available(); };

    std::printf("\ngoals: the figures of this run against them\n");
    Row("figure", "goal", "measured", "");

    for (const TraceFigures &trace : figures.traces) {
        // Null for a row that is absent, was skipped or had a refused call, so a replay that did
        // not finish properly is never used in a ratio.
        const auto row = [&](size_t a) -> const ReplayRow * {
            return a < trace.rows.size() && trace.rows[a].ran && trace.rows[a].ok ? &trace.rows[a]
                                                                                  : nullptr;
        };
        const ReplayRow *f = row(fast), *h = row(heapAlloc), *m = row(mimalloc);
        const std::string name = "fast profile, " + trace.name + " replay";
        const bool many = trace.peakLive >= 500000;
        // The arguments are evaluated before the helper can reject the row, hence the pointer
        // tests repeated in each of them.
        Judge(name + ", time", "<= 1.00x mimalloc's", available(fast), f && m && m->seconds > 0,
              f && m ? f->seconds / m->seconds : 0, 1.0,
              f && m ? Format("%.2fx", f->seconds / m->seconds) : "");
        // A trace with at least 500000 blocks live at its peak gets the looser working-set limit.
        const double wsLimit = many ? 1.10 : 1.05;
        Judge(name + ", working-set rise",
              Format("<= %.2fx HeapAlloc's", wsLimit), available(fast),
              f && h && h->riseBytes > 0, f && h ? f->riseBytes / h->riseBytes : 0, wsLimit,
              f && h ? Format("%.2fx", f->riseBytes / h->riseBytes) : "");
        // Both ways of getting the fast profile are held to this goal. The comparison is in bytes;
        // only the shown text is divided into MB.
        for (size_t a : {fast, viaValue}) {
            const ReplayRow *r = row(a);
            if (a >= allocators.size()) continue;
            Judge("memory given back, " + std::string(a == fast ? "fast profile" : "HeapProfile general heap") +
                      ", " + trace.name,
                  "<= what HeapAlloc keeps", available(a), r && h, r ? r->keptBytes : 0,
                  h ? h->keptBytes : 0,
                  r && h ? Format("%.2f MB", r->keptBytes / 1048576.0) +
                               Format(" against %.2f MB", h->keptBytes / 1048576.0)
                         : "");
        }
        if (trace.name == "lua-gc") {
            const ReplayRow *g = row(general);
            Judge("classic general heap, lua-gc replay, time", "<= 1.60x HeapAlloc's", true,
                  g && h && h->seconds > 0, g && h ? g->seconds / h->seconds : 0, 1.6,
                  g && h ? Format("%.2fx", g->seconds / h->seconds) : "");
        }
    }

    // Without a trace that large, a row says so, as the loop above would otherwise leave the gap
    // unnoticed. With no traces at all it is left out.
    bool manyLive = false;
    for (const TraceFigures &trace : figures.traces) manyLive = manyLive || trace.peakLive >= 500000;
    if (!manyLive && !figures.traces.empty())
        Row("fast profile, a trace with 500 K blocks live", "<= 1.00x mimalloc's, 1.10x WS", "",
            "not measured (no such trace here)");

    for (size_t w = 0; w < figures.workloads.size(); ++w) {
        const std::string &workload = figures.workloads[w];
        // Finding the word at position 0 makes this a prefix test, so other workloads get no row.
        if (workload.rfind("small", 0) != 0 && workload.rfind("mixed", 0) != 0) continue;
        const double f = available(fast) ? figures.seconds[w][fast] : 0;
        const double h = heapAlloc < allocators.size() ? figures.seconds[w][heapAlloc] : 0;
        // A zero time means not run. The divisor 1 then only keeps the division defined, since the
        // result is not shown. With 1.2 s against 3 s the ratio is 0.40x, which is met.
        Judge("fast profile, " + workload, "<= 0.50x HeapAlloc's", available(fast),
              f > 0 && h > 0, f / (h > 0 ? h : 1), 0.5, Format("%.2fx", f / (h > 0 ? h : 1)));
    }
    if (figures.workloads.empty())
        Judge("fast profile, mixed 8-4096 and the small churns", "<= 0.50x HeapAlloc's",
              available(fast), false, 0, 0, "");

    const double scaling = available(fast) && !figures.scaling.empty() ? figures.scaling[fast] : 0;
    Judge("fast profile, scaling churn 1 M over 10 K", "<= 1.30", available(fast), scaling > 0,
          scaling, 1.3, Format("%.2f", scaling));

    const uint32_t live = available(fast) && !figures.live.empty() ? figures.live[fast] : 0;
    // The one goal where more is better. A count at the cap is only a lower bound, so 8000000
    // prints as 8.00 M or more, while 4200000 prints as 4.20 M.
    Judge("fast profile, 36-byte blocks live at once", ">= 4 M", available(fast), live > 0,
          live, 4000000,
          Format(live >= kLiveCap ? "%.2f M or more" : "%.2f M", live / 1e6), true);
}

}  // namespace zvsbench
