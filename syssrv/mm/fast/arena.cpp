// Arenas: 4 MB of address space reserved at once and handed out in 64 KB
// slots, so that a segment costs no address-space granule of its own and
// its metadata sits at a fixed place in its slot. A slot's pages are
// committed with those of the free slots after it, kCommitRun at a time;
// the free slots committed ahead go back with what the instance keeps.
#include "mm/fast/fast.h"

#include <windows.h>

#include <cstdlib>

namespace mm {

namespace {

constexpr uint64_t kAllFree = ~0ull;

FastArena *NewArena(MemService *ms, FastState *fast) {
    auto *arena = static_cast<FastArena *>(std::calloc(1, sizeof(FastArena)));
    if (arena == nullptr) return nullptr;
    arena->base = OsReserve(ms, kArenaBytes);
    if (arena->base == 0) {
        std::free(arena);
        return nullptr;
    }
    arena->freeSlots = kAllFree;
    arena->next = fast->arenas;
    fast->arenas = arena;
    return arena;
}

}  // namespace

FastState *FastStateOf(MemService *ms) {
    if (ms->fast == nullptr) {
        ms->fast = static_cast<FastState *>(std::calloc(1, sizeof(FastState)));
        if (ms->fast != nullptr) ms->fast->countdown = kFastAgeCalls;
    }
    return ms->fast;
}

namespace {

uint64_t Bit(uint32_t index) { return 1ull << index; }

// Commits the slot, and with it the free uncommitted slots that follow it.
bool CommitSlot(MemService *ms, FastArena *arena, uint32_t index) {
    if (arena->committedSlots & Bit(index)) return true;
    uint32_t run = 1;
    while (index >= arena->highWater && run < kCommitRun && index + run < kArenaSlots &&
           (arena->freeSlots & Bit(index + run)) && !(arena->committedSlots & Bit(index + run)))
        ++run;
    const uint32_t slot = arena->base + index * kSlotBytes;
    if (!OsCommit(ms, slot, run * kSlotBytes)) {
        if (run == 1 || !OsCommit(ms, slot, kSlotBytes)) return false;
        run = 1;
    }
    for (uint32_t i = 0; i < run; ++i) arena->committedSlots |= Bit(index + i);
    if (index + run > arena->highWater) arena->highWater = index + run;
    if (run > 1) arena->idleSince = GetTickCount();
    return true;
}

}  // namespace

uint32_t TakeSlot(MemService *ms, FastArena **taken) {
    FastState *fast = FastStateOf(ms);
    if (fast == nullptr) return 0;
    // The newest arena comes first: it is where free slots usually are.
    FastArena *arena = fast->arenas;
    while (arena != nullptr && arena->freeSlots == 0) arena = arena->next;
    if (arena == nullptr) arena = NewArena(ms, fast);
    if (arena == nullptr) return 0;
    // A free slot already committed saves a system call.
    const uint64_t ready = arena->freeSlots & arena->committedSlots;
    const uint32_t index =
        static_cast<uint32_t>(__builtin_ctzll(ready != 0 ? ready : arena->freeSlots));
    arena->freeSlots &= ~Bit(index);
    if (!CommitSlot(ms, arena, index)) {
        arena->freeSlots |= Bit(index);
        return 0;
    }
    *taken = arena;
    return arena->base + index * kSlotBytes;
}

void ReturnSlot(MemService *ms, FastArena *arena, uint32_t slot) {
    (void)ms;
    const uint32_t index = (slot - arena->base) / kSlotBytes;
    OsDecommit(slot, kSlotBytes);
    arena->committedSlots &= ~Bit(index);
    arena->freeSlots |= Bit(index);
}

void DecommitIdleSlots(MemService *ms, bool onlyAged) {
    if (ms->fast == nullptr) return;
    const uint32_t now = GetTickCount();
    const uint32_t age = ms->reserveAge ? ms->reserveAge : kFastDefaultAge;
    for (FastArena *arena = ms->fast->arenas; arena != nullptr; arena = arena->next) {
        uint64_t idle = arena->freeSlots & arena->committedSlots;
        if (idle == 0 || (onlyAged && now - arena->idleSince < age)) continue;
        while (idle != 0) {
            const uint32_t index = static_cast<uint32_t>(__builtin_ctzll(idle));
            OsDecommit(arena->base + index * kSlotBytes, kSlotBytes);
            arena->committedSlots &= ~Bit(index);
            idle &= idle - 1;
        }
    }
}

void ReleaseIdleArenas(MemService *ms) {
    if (ms->fast == nullptr) return;
    for (FastArena **link = &ms->fast->arenas; *link != nullptr;) {
        FastArena *arena = *link;
        if (arena->freeSlots != kAllFree) {
            link = &arena->next;
            continue;
        }
        *link = arena->next;
        OsRelease(arena->base);
        std::free(arena);
    }
}

void ReleaseFastState(MemService *ms) {
    if (ms->fast == nullptr) return;
    while (ms->fast->newestSpan != nullptr) ReleaseKeptSpan(ms, ms->fast->newestSpan);
    // Heaps still alive at the instance's end keep their segments' address
    // space until the process ends, as classic heaps keep their regions.
    ReleaseIdleArenas(ms);
    for (FastArena *arena = ms->fast->arenas; arena != nullptr;) {
        FastArena *next = arena->next;
        std::free(arena);
        arena = next;
    }
    std::free(ms->fast);
    ms->fast = nullptr;
}

}  // namespace mm
