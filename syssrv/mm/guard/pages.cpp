// Ranges and slots: address space reserved kRangePages pages at a time and
// carved into slots, runs of pages of which only the data pages are ever
// made accessible. A 32-bit process has 2 GB of address space: a block
// costs the pages it needs and one more, never an allocation granule of its
// own.
//
// A freed slot's pages are made no-access but stay committed: a commit, the
// first touch of a fresh page and a decommit cost several times what two
// protection changes do, and the sampled mode must cost next to nothing.
// Pages of slots out of the quarantine stay committed up to kIdlePages an
// instance, for the next slots placed on them; beyond that they are
// decommitted.
#include "mm/guard/guard.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace mm {

namespace {

constexpr uint32_t kRangeBytes = kRangePages * kGuardPageBytes;

uint32_t PageAddress(const GuardRange *range, uint32_t page) {
    return range->base + page * kGuardPageBytes;
}

void *PageAt(const GuardRange *range, uint32_t page) {
    return reinterpret_cast<void *>(PageAddress(range, page));
}

GuardRange *NewRange(GuardState *guard) {
    if (guard->rangeCount >= kMaxRanges) return nullptr;
    void *base = VirtualAlloc(nullptr, kRangeBytes, MEM_RESERVE, PAGE_NOACCESS);
    if (base == nullptr) return nullptr;
    auto *range = static_cast<GuardRange *>(std::calloc(1, sizeof(GuardRange)));
    if (range == nullptr) {
        VirtualFree(base, 0, MEM_RELEASE);
        return nullptr;
    }
    range->base = Addr(base);
    range->freePages = kRangePages - 1;  // page 0 stays no-access for good
    range->rover = 1;
    for (uint32_t i = 0; i < kSlotsPerRange; ++i)
        range->records[i].nextFree = static_cast<uint16_t>(i + 1 < kSlotsPerRange ? i + 2 : 0);
    range->freeRecords = 1;
    range->next = guard->ranges;
    guard->ranges = range;
    ++guard->rangeCount;
    return range;
}

void GiveRangeBack(GuardState *guard, GuardRange *range) {
    for (uint32_t page = 0; page < kRangePages; ++page) guard->idlePages -= range->committed[page];
    for (GuardRange **link = &guard->ranges; *link != nullptr; link = &(*link)->next) {
        if (*link == range) {
            *link = range->next;
            break;
        }
    }
    --guard->rangeCount;
    VirtualFree(reinterpret_cast<void *>(range->base), 0, MEM_RELEASE);
    std::free(range);
}

// The first of `pages` free pages in a row, searched from the rover to the
// end and then from page 1; 0 when there are none.
uint32_t FindFreeRun(const GuardRange *range, uint32_t pages) {
    if (range->freePages < pages || range->freeRecords == 0) return 0;
    for (uint32_t from : {static_cast<uint32_t>(range->rover), 1u}) {
        uint32_t run = 0;
        for (uint32_t page = from; page < kRangePages; ++page) {
            run = range->pageSlot[page] == 0 ? run + 1 : 0;
            if (run == pages) return page + 1 - pages;
        }
    }
    return 0;
}

void MarkPages(GuardRange *range, uint32_t first, uint32_t pages, uint16_t value) {
    for (uint32_t page = first; page < first + pages; ++page) range->pageSlot[page] = value;
}

GuardSlot *Carve(GuardState *guard, GuardRange *range, uint32_t first, uint32_t dataPages) {
    // Committing pages already committed only makes them accessible again.
    if (VirtualAlloc(PageAt(range, first), dataPages * kGuardPageBytes, MEM_COMMIT,
                     PAGE_READWRITE) == nullptr)
        return nullptr;
    for (uint32_t page = first; page < first + dataPages; ++page) {
        if (range->committed[page]) {
            // What fresh pages hold.
            std::memset(PageAt(range, page), 0, kGuardPageBytes);
            --guard->idlePages;
        }
        range->committed[page] = 1;
    }
    const uint32_t record = range->freeRecords - 1u;
    GuardSlot *slot = &range->records[record];
    range->freeRecords = slot->nextFree;
    std::memset(slot, 0, sizeof *slot);
    slot->firstPage = static_cast<uint16_t>(first);
    slot->dataPages = static_cast<uint16_t>(dataPages);
    slot->state = SlotState::live;
    const uint32_t pages = dataPages + 1;
    MarkPages(range, first, pages, static_cast<uint16_t>(record + 1));
    range->freePages = static_cast<uint16_t>(range->freePages - pages);
    range->rover = static_cast<uint16_t>(first + pages < kRangePages ? first + pages : 1);
    ++range->slots;
    if (guard->slots++ == 0) WatchGuards(guard);
    return slot;
}

}  // namespace

GuardSlot *TakeSlot(GuardState *guard, uint32_t dataPages, GuardRange **range) {
    if (dataPages == 0 || dataPages + 1 > kRangePages - 1) return nullptr;
    for (GuardRange *r = guard->ranges; r != nullptr; r = r->next) {
        if (const uint32_t first = FindFreeRun(r, dataPages + 1)) {
            *range = r;
            return Carve(guard, r, first, dataPages);
        }
    }
    GuardRange *fresh = NewRange(guard);
    if (fresh == nullptr) return nullptr;
    *range = fresh;
    return Carve(guard, fresh, 1, dataPages);
}

uint32_t SlotDataStart(const GuardRange *range, const GuardSlot *slot) {
    return PageAddress(range, slot->firstPage);
}

void CloseSlot(GuardRange *range, GuardSlot *slot) {
    DWORD previous;
    VirtualProtect(PageAt(range, slot->firstPage), slot->dataPages * kGuardPageBytes,
                   PAGE_NOACCESS, &previous);
    slot->state = SlotState::quarantined;
}

void ReturnSlot(GuardState *guard, GuardRange *range, GuardSlot *slot) {
    if (slot->state == SlotState::live) CloseSlot(range, slot);
    if (guard->idlePages + slot->dataPages <= kIdlePages) {
        guard->idlePages += slot->dataPages;
    } else {
        VirtualFree(PageAt(range, slot->firstPage), slot->dataPages * kGuardPageBytes,
                    MEM_DECOMMIT);
        std::memset(&range->committed[slot->firstPage], 0, slot->dataPages);
    }
    const uint32_t pages = slot->dataPages + 1u;
    MarkPages(range, slot->firstPage, pages, 0);
    range->freePages = static_cast<uint16_t>(range->freePages + pages);
    if (slot->sampled) --guard->sampledSlots;
    slot->state = SlotState::free;
    slot->nextFree = range->freeRecords;
    range->freeRecords = static_cast<uint16_t>(slot - range->records + 1);
    --range->slots;
    // One empty range is kept for the next guarded block; more go back.
    if (range->slots == 0 && guard->rangeCount > 1) GiveRangeBack(guard, range);
    if (--guard->slots == 0) UnwatchGuards(guard);
}

GuardRange *RangeHolding(const GuardState *guard, uint32_t address) {
    for (GuardRange *r = guard->ranges; r != nullptr; r = r->next)
        if (address >= r->base && address - r->base < kRangeBytes) return r;
    return nullptr;
}

GuardSlot *LiveSlotOf(const GuardState *guard, uint32_t block, GuardRange **range) {
    GuardRange *r = RangeHolding(guard, block);
    if (r == nullptr) return nullptr;
    const uint16_t record = r->pageSlot[(block - r->base) / kGuardPageBytes];
    if (record == 0) return nullptr;
    GuardSlot *slot = &r->records[record - 1];
    if (slot->state != SlotState::live || slot->block != block) return nullptr;
    *range = r;
    return slot;
}

void ReleaseAllRanges(GuardState *guard) {
    for (GuardRange *r = guard->ranges; r != nullptr;) {
        GuardRange *next = r->next;
        VirtualFree(reinterpret_cast<void *>(r->base), 0, MEM_RELEASE);
        std::free(r);
        r = next;
    }
    guard->ranges = nullptr;
    guard->rangeCount = 0;
    guard->slots = 0;
    guard->sampledSlots = 0;
    guard->idlePages = 0;
    guard->quarantineHead = guard->quarantineCount = guard->quarantinePages = 0;
    UnwatchGuards(guard);
}

}  // namespace mm
