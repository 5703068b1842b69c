// The system's memory: the only place the memory manager asks the system
// for pages or gives them back (descriptor pages, segments, large blocks),
// and the reserve of released regions kept for reuse.
//
// A kept region holds its own links in its first bytes: every kept region
// is on the instance's age list (newest first), and on the list of its
// page-rounded size (newest first), whose head a ReserveBin in the C
// runtime's memory holds. Nothing else of a kept region is ours any more.
// A region is kept while its heap's count per size allows it or the
// instance has a byte budget; the budget is then kept by giving back the
// oldest regions first, and regions unused for longer than the instance's
// age limit go back on the library's next call. When the system refuses a
// region, the kept ones go back until it gives it.
#include "mm/mm.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace mm {

struct KeptRegion {
    KeptRegion *older, *newer;        // the instance's age list
    KeptRegion *nextSame, *prevSame;  // its size's list, newest first
    struct ReserveBin *bin;
    uint32_t keptAt;                  // the tick count when it was kept
};

struct ReserveBin {
    ReserveBin *next;
    uint32_t bytes;  // page-rounded size
    uint32_t count;
    KeptRegion *newest;
};

namespace {

constexpr uint32_t kPage = 4096;
constexpr uint32_t kLargestSegmentRegion = 65536;

uint32_t PageRounded(uint32_t bytes) { return (bytes + kPage - 1) & ~(kPage - 1); }

ReserveBin *BinOf(MemService *ms, uint32_t bytes) {
    for (ReserveBin *bin = ms->reserveBins; bin != nullptr; bin = bin->next)
        if (bin->bytes == bytes) return bin;
    return nullptr;
}

// Takes a kept region off both its lists (and its bin when that empties).
void Unkeep(MemService *ms, KeptRegion *region) {
    (region->newer ? region->newer->older : ms->kept) = region->older;
    (region->older ? region->older->newer : ms->keptOldest) = region->newer;
    ReserveBin *bin = region->bin;
    (region->prevSame ? region->prevSame->nextSame : bin->newest) = region->nextSame;
    if (region->nextSame) region->nextSame->prevSame = region->prevSame;
    ms->keptBytes -= bin->bytes;
    // The bins of the segment sizes stay when they empty: they fill and
    // empty all the time. Those of large blocks, of any size, go.
    if (--bin->count == 0 && bin->bytes > kLargestSegmentRegion) {
        ReserveBin **link = &ms->reserveBins;
        while (*link != bin) link = &(*link)->next;
        *link = bin->next;
        std::free(bin);
    }
}

void ReleaseOldest(MemService *ms) {
    KeptRegion *oldest = ms->keptOldest;
    Unkeep(ms, oldest);
    ReleaseSystemRegion(oldest);
}

uint32_t BudgetBytes(const MemService *ms) { return static_cast<uint32_t>(ms->reserveBudget) * 1024; }

}  // namespace

void *SystemRegion(uint32_t bytes) {
    return VirtualAlloc(nullptr, bytes, MEM_COMMIT, PAGE_READWRITE);
}

void ReleaseSystemRegion(void *region) { VirtualFree(region, 0, MEM_RELEASE); }

void *ObtainRegion(MemService *ms, uint32_t bytes, uint32_t zeroBytes) {
    if (bytes == 0 || bytes > UINT32_MAX - kPage) return nullptr;
    if (ms->kept != nullptr) {
        if (ms->reserveAge != 0) AgeReserve(ms);
        if (ReserveBin *bin = BinOf(ms, PageRounded(bytes)); bin != nullptr && bin->count != 0) {
            KeptRegion *region = bin->newest;
            Unkeep(ms, region);
            // What fresh pages hold where the caller relies on it; the rest
            // is the caller's to write.
            std::memset(region, 0, zeroBytes < bytes ? zeroBytes : bytes);
            return region;
        }
    }
    // Kept regions are address space the system may be short of: when it
    // refuses, they go back, oldest first, until it gives the region. A
    // reserve never makes a request fail.
    void *region = SystemRegion(bytes);
    while (region == nullptr && ms->keptOldest != nullptr) {
        ReleaseOldest(ms);
        region = SystemRegion(bytes);
    }
    return region;
}

void GiveBackRegion(MemService *ms, void *region, uint32_t bytes, uint32_t keep) {
    const uint32_t rounded = PageRounded(bytes);
    const uint32_t budget = BudgetBytes(ms);
    ReserveBin *bin = (keep != 0 || budget != 0) ? BinOf(ms, rounded) : nullptr;
    const bool byCount = keep != 0 && (bin == nullptr || bin->count < keep);
    const bool byBudget = budget != 0 && rounded <= budget;
    if (!byCount && !byBudget) {
        ReleaseSystemRegion(region);
        return;
    }
    if (bin == nullptr) {
        bin = static_cast<ReserveBin *>(std::calloc(1, sizeof(ReserveBin)));
        if (bin == nullptr) {
            ReleaseSystemRegion(region);
            return;
        }
        bin->bytes = rounded;
        bin->next = ms->reserveBins;
        ms->reserveBins = bin;
    }
    auto *kept = static_cast<KeptRegion *>(region);
    kept->bin = bin;
    kept->keptAt = GetTickCount();
    kept->prevSame = nullptr;
    kept->nextSame = bin->newest;
    if (bin->newest) bin->newest->prevSame = kept;
    bin->newest = kept;
    ++bin->count;
    kept->newer = nullptr;
    kept->older = ms->kept;
    (ms->kept ? ms->kept->newer : ms->keptOldest) = kept;
    ms->kept = kept;
    ms->keptBytes += rounded;
    // Over the budget: the oldest regions go first (this one last).
    while (budget != 0 && ms->keptBytes > budget) ReleaseOldest(ms);
    if (ms->reserveAge != 0) AgeReserve(ms);
}

void AgeReserve(MemService *ms) {
    ms->ageCountdown = kAgeCheckCalls;
    const uint32_t now = GetTickCount();
    while (ms->keptOldest != nullptr && now - ms->keptOldest->keptAt >= ms->reserveAge)
        ReleaseOldest(ms);
}

void TrimReserve(MemService *ms) {
    const uint32_t budget = BudgetBytes(ms);
    while (budget != 0 && ms->keptBytes > budget) ReleaseOldest(ms);
    if (ms->reserveAge != 0) AgeReserve(ms);
}

void ReleaseReserve(MemService *ms) {
    while (ms->keptOldest != nullptr) ReleaseOldest(ms);
    while (ReserveBin *bin = ms->reserveBins) {
        ms->reserveBins = bin->next;
        std::free(bin);
    }
}

}  // namespace mm
