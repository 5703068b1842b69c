// Timing of the benchmark programs: nanoseconds per call, the best of a
// number of runs.
#pragma once

#include <windows.h>

#include <cstdint>

namespace bench {

inline double Now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(frequency.QuadPart);
}

// Nanoseconds per call of work(): the best of `runs` runs of enough calls
// to take about 20 ms each.
template <typename Work>
double Time(int runs, Work work) {
    uint32_t calls = 1;
    for (;;) {
        const double start = Now();
        for (uint32_t i = 0; i < calls; ++i) work();
        if (Now() - start > 0.005 || calls > (1u << 24)) break;
        calls *= 2;
    }
    calls *= 4;
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        const double start = Now();
        for (uint32_t i = 0; i < calls; ++i) work();
        const double each = (Now() - start) / calls;
        if (each < best) best = each;
    }
    return best * 1e9;
}

}  // namespace bench
