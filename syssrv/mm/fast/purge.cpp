// Giving back what the fast profile keeps: empty segments, freed large
// spans and the free slots committed ahead lie ready for reuse until they have been unused for the age limit,
// or until together they hold more than the budget (oldest first). The
// clock is read once every kFastAgeCalls allocations and resizes, on every
// allocation while a megabyte or more is kept, and whenever a kept segment
// is taken into use again or a segment or large block is made: the first
// allocation after an idle time gives back what aged meanwhile.
#include "mm/fast/fast.h"

#include <windows.h>

namespace mm {

namespace {

uint32_t AgeLimit(const MemService *ms) { return ms->reserveAge ? ms->reserveAge : kFastDefaultAge; }

// The older of the oldest kept segment and the oldest kept span goes back;
// false when nothing is kept.
bool GiveBackOldest(MemService *ms) {
    FastState *fast = ms->fast;
    FastPage *page = fast->oldestKept;
    KeptSpan *span = fast->oldestSpan;
    if (page == nullptr && span == nullptr) return false;
    // The page when it was kept before the span (or there is no span).
    if (span == nullptr || (page != nullptr && span->keptAt - page->keptAt <= 0x7FFFFFFFu))
        RetireSegment(ms, page);
    else
        ReleaseKeptSpan(ms, span);
    return true;
}

}  // namespace

uint32_t FastBudget(const MemService *ms) {
    return ms->reserveBudget ? ms->reserveBudget * 1024u : kFastDefaultBudget;
}

void KeepWithinBudget(MemService *ms) {
    if (ms->fast == nullptr) return;
    const uint32_t budget = FastBudget(ms);
    while (ms->fast->keptBytes > budget && GiveBackOldest(ms)) {
    }
}

void FastAge(MemService *ms) {
    ms->fast->countdown = kFastAgeCalls;
    KeepWithinBudget(ms);
    GiveBackAged(ms);
}

void GiveBackAged(MemService *ms) {
    FastState *fast = ms->fast;
    if (fast->oldestKept == nullptr && fast->oldestSpan == nullptr) {
        DecommitIdleSlots(ms, true);
        return;
    }
    GiveBackAgedKept(ms);
    DecommitIdleSlots(ms, true);
}

void GiveBackAgedKept(MemService *ms) {
    FastState *fast = ms->fast;
    const uint32_t now = GetTickCount();
    const uint32_t age = AgeLimit(ms);
    while (fast->oldestKept != nullptr && now - fast->oldestKept->keptAt >= age)
        RetireSegment(ms, fast->oldestKept);
    while (fast->oldestSpan != nullptr && now - fast->oldestSpan->keptAt >= age)
        ReleaseKeptSpan(ms, fast->oldestSpan);
}

void GiveBackAllKept(MemService *ms) {
    if (ms->fast == nullptr) return;
    while (GiveBackOldest(ms)) {
    }
    DecommitIdleSlots(ms, false);
}

}  // namespace mm
