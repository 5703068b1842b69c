// Large blocks in spans: address space reserved with room to grow, pages
// committed as far as the block reaches, so that a resize within the
// reservation commits or decommits pages and the block stays. A freed span
// is kept and given to the next large block it fits.
#include "mm/fast/fast.h"

#include <windows.h>

#include <cstring>

namespace mm {

namespace {

constexpr uint32_t kGranule = 65536;
// A shrink gives pages back once this much would lie unused.
constexpr uint32_t kShrinkSlack = 65536;

uint32_t Rounded(uint32_t bytes, uint32_t unit) { return (bytes + unit - 1) & ~(unit - 1); }

uint8_t *Payload(LargeBlockHeader *large) { return reinterpret_cast<uint8_t *>(large + 1); }

// Brings a span's committed bytes to `commit`: more pages, or fewer when
// enough would lie unused. False when the system refuses.
bool CommitTo(MemService *ms, FastSpan *span, uint32_t commit) {
    if (commit > span->committed) {
        if (!OsCommit(ms, Addr(span) + span->committed, commit - span->committed)) return false;
        span->committed = commit;
    } else if (span->committed - commit >= kShrinkSlack) {
        OsDecommit(Addr(span) + commit, span->committed - commit);
        span->committed = commit;
    }
    return true;
}

void Unkeep(MemService *ms, KeptSpan *span) {
    FastState *fast = ms->fast;
    (span->newer ? span->newer->older : fast->newestSpan) = span->older;
    (span->older ? span->older->newer : fast->oldestSpan) = span->newer;
    fast->keptBytes -= span->committed;
}

// A kept span that holds `need` bytes without wasting more than its size
// again of address space.
FastSpan *ReuseSpan(MemService *ms, uint32_t need) {
    if (ms->fast == nullptr) return nullptr;
    for (KeptSpan *kept = ms->fast->newestSpan; kept != nullptr; kept = kept->older) {
        if (kept->reserved < need || kept->reserved / 2 > need) continue;
        Unkeep(ms, kept);
        auto *span = reinterpret_cast<FastSpan *>(kept);
        const uint32_t reserved = kept->reserved, committed = kept->committed;
        span->reserved = reserved;
        span->committed = committed;
        span->unused = 0;
        return span;
    }
    return nullptr;
}

FastSpan *NewSpan(MemService *ms, uint32_t need) {
    // A quarter more address space than asked: a growing block stays.
    uint32_t reserve = Rounded(need + need / 4, kGranule);
    uint32_t base = reserve > need ? OsReserve(ms, reserve) : 0;
    if (base == 0) {
        reserve = Rounded(need, kGranule);
        base = OsReserve(ms, reserve);
    }
    if (base == 0) return nullptr;
    auto *span = reinterpret_cast<FastSpan *>(base);
    const uint32_t commit = Rounded(need, kPageBytes);
    if (!OsCommit(ms, base, commit)) {
        OsRelease(base);
        return nullptr;
    }
    span->reserved = reserve;
    span->committed = commit;
    span->unused = 0;
    return span;
}

}  // namespace

void *FastAllocLarge(MemService *ms, SegmentHeader *root, uint32_t size, bool zero) {
    if (size > 0x7FFF0000u) return nullptr;
    FastTick(ms);
    const uint32_t need = size + kSpanOverhead;
    GiveBackAged(ms);  // a span is a slow path: the clock is read here anyway
    FastSpan *span = ReuseSpan(ms, need);
    if (span != nullptr) {
        const uint32_t dirty = span->committed;  // bytes that may hold old data
        if (!CommitTo(ms, span, Rounded(need, kPageBytes))) {
            OsRelease(Addr(span));
            span = nullptr;
        } else if (zero) {
            // Only the pages it had before may hold old data.
            const uint32_t stale = dirty - kSpanOverhead;
            std::memset(reinterpret_cast<uint8_t *>(span) + kSpanOverhead, 0,
                        stale < size ? stale : size);
        }
    }
    if (span == nullptr) span = NewSpan(ms, need);
    if (span == nullptr) return nullptr;
    return PlaceLargeBlock(ms, root, reinterpret_cast<LargeBlockHeader *>(span + 1), size);
}

void *FastResizeLargeInPlace(MemService *ms, LargeBlockHeader *large, uint32_t newSize,
                             bool zero) {
    FastSpan *span = SpanOf(large);
    if (newSize > 0x7FFF0000u) return nullptr;
    const uint32_t need = newSize + kSpanOverhead;
    if (need > span->reserved) return nullptr;
    const uint32_t dirty = span->committed;
    if (!CommitTo(ms, span, Rounded(need, kPageBytes))) return nullptr;
    const uint32_t old = large->size;
    if (zero && newSize > old) {
        // Pages committed just now are zero; those before may hold old data.
        const uint32_t stale = dirty - kSpanOverhead;
        const uint32_t end = stale < newSize ? stale : newSize;
        if (end > old) std::memset(Payload(large) + old, 0, end - old);
    }
    large->size = newSize;
    return Payload(large);
}

void KeepFastLarge(MemService *ms, LargeBlockHeader *large) {
    FastSpan *span = SpanOf(large);
    FastState *fast = FastStateOf(ms);
    if (fast == nullptr || span->committed > FastBudget(ms)) {
        OsRelease(Addr(span));
        return;
    }
    auto *kept = reinterpret_cast<KeptSpan *>(span);
    const uint32_t reserved = span->reserved, committed = span->committed;
    kept->reserved = reserved;
    kept->committed = committed;
    kept->older = fast->newestSpan;
    kept->newer = nullptr;
    if (fast->newestSpan != nullptr) fast->newestSpan->newer = kept;
    fast->newestSpan = kept;
    if (fast->oldestSpan == nullptr) fast->oldestSpan = kept;
    kept->keptAt = GetTickCount();
    fast->keptBytes += committed;
    if (fast->keptBytes > FastBudget(ms)) KeepWithinBudget(ms);
}

void ReleaseKeptSpan(MemService *ms, KeptSpan *span) {
    Unkeep(ms, span);
    OsRelease(Addr(span));
}

void ReleaseSpans(MemService *ms, SegmentHeader *root) {
    (void)ms;
    // The header's region field names the header itself, as every large
    // block's does; the reservation begins at the span.
    ForEachLarge(root, [](LargeBlockHeader *large) {
        OsRelease(Addr(SpanOf(large)));
        return true;
    });
    root->largeBlocks = 0;
}

}  // namespace mm
