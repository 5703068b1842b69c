// Arenas: 4 MB of address space reserved at once and handed out in 64 KB
// slots, so that a segment costs no address-space granule of its own and
// its metadata sits at a fixed place in its slot.
#include "mm/fast/fast.h"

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

uint32_t TakeSlot(MemService *ms, FastArena **taken) {
    FastState *fast = FastStateOf(ms);
    if (fast == nullptr) return 0;
    // The newest arena comes first: it is where free slots usually are.
    FastArena *arena = fast->arenas;
    while (arena != nullptr && arena->freeSlots == 0) arena = arena->next;
    if (arena == nullptr) arena = NewArena(ms, fast);
    if (arena == nullptr) return 0;
    const uint32_t index = static_cast<uint32_t>(__builtin_ctzll(arena->freeSlots));
    arena->freeSlots &= ~(1ull << index);
    *taken = arena;
    return arena->base + index * kSlotBytes;
}

void ReturnSlot(MemService *ms, FastArena *arena, uint32_t slot) {
    (void)ms;
    OsDecommit(slot, kSlotBytes);
    arena->freeSlots |= 1ull << ((slot - arena->base) / kSlotBytes);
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
