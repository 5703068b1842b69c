#include "page_guard.h"

#include <windows.h>

namespace zvshost {

namespace {

// A page nothing may read or write, inside the given reservation. A page of
// another reservation (or none) beside the block proves nothing about it.
bool IsGuardPage(const void *page, const void *reservation) {
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(page, &info, sizeof info) != sizeof info) return false;
    if (info.AllocationBase != reservation) return false;
    if (info.State == MEM_RESERVE) return true;
    return info.State == MEM_COMMIT && (info.Protect & 0xFF) == PAGE_NOACCESS;
}

}  // namespace

unsigned GuardSides(const void *block, uint32_t size) {
    // VirtualQuery gives the run of pages around the block that share its
    // state and protection: the block's accessible pages and any accessible
    // ones that go on beside them.
    MEMORY_BASIC_INFORMATION run;
    if (VirtualQuery(block, &run, sizeof run) != sizeof run || run.State != MEM_COMMIT) return kNotGuarded;
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const char *first = static_cast<const char *>(run.BaseAddress);
    const char *end = first + run.RegionSize;
    const char *blockStart = static_cast<const char *>(block);
    const char *blockEnd = blockStart + size;
    // A guard page bounds every run of a guard range on both sides; the
    // side the block lies against is the one it guards: its end within
    // the 8-byte rounding of the run's end, or its 8-byte header at the
    // run's start.
    unsigned sides = kNotGuarded;
    if (end - blockEnd < 8 && IsGuardPage(end, run.AllocationBase)) sides |= kGuardedAfter;
    if (blockStart - first == 8 && first != run.AllocationBase &&
        IsGuardPage(first - system.dwPageSize, run.AllocationBase))
        sides |= kGuardedBefore;
    return sides;
}

const char *GuardSideText(unsigned sides) {
    switch (sides) {
        case kGuardedAfter: return "after";
        case kGuardedBefore: return "before";
        case kGuardedAfter | kGuardedBefore: return "after before";
        default: return "";
    }
}

}  // namespace zvshost
