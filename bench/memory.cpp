/*
 * Asks Windows for this process's memory use, the peak from a kept counter and the committed total
 * by summing regions.
 */
#include "memory.h"

#include <windows.h>
#include <psapi.h>

namespace zvsbench {

size_t PeakWorkingSet() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    // A failed query reads as 0.
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.PeakWorkingSetSize;
}

size_t CommittedBytes() {
    SYSTEM_INFO system = {};
    GetSystemInfo(&system);
    size_t committed = 0;
    auto at = reinterpret_cast<uintptr_t>(system.lpMinimumApplicationAddress);
    const auto end = reinterpret_cast<uintptr_t>(system.lpMaximumApplicationAddress);
    MEMORY_BASIC_INFORMATION region;
    while (at < end &&
           VirtualQuery(reinterpret_cast<void *>(at), &region, sizeof region) == sizeof region) {
        // MEM_PRIVATE leaves out mapped files and loaded images.
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) committed += region.RegionSize;
        const uintptr_t next = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
        // Stops if the address wraps or fails to advance, which would otherwise loop forever.
        if (next <= at) break;
        at = next;
    }
    return committed;
}

}  // namespace zvsbench
