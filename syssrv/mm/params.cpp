// Heap parameters: check level, small-block size, dedicated-segment
// threshold, the reserve of released regions and the profile, per heap and
// as the instance's defaults for new heaps.
#include "mm/guard/guard.h"
#include "mm/mm.h"

namespace mm {

namespace {

constexpr uint32_t kLargestReserveBudget = 0xFFFFFFFFu / 1024;  // 4,194,303 KB

// The level is kept in every segment, so a change walks both of the heap's lists; the early return
// takes the root's level as that of all.
void SetCheckLevel(MemService *ms, SegmentHeader *root, uint16_t level) {
    if (root->checkLevel == level) return;
    // Verifying free memory needs the pattern to be there first.
    if (level >= 3 && root->checkLevel < 3) FillFree(ms, root);
    ForEachSegment(root, [level](SegmentHeader *segment, SegmentDesc *) {
        segment->checkLevel = level;
        return true;
    });
}

}  // namespace

uint32_t HeapGetSetParam(MemService *ms, uint32_t parameter, uint32_t value, uint32_t flags,
                         HeapHandle heap) {
    const bool read = (flags & MMPARAM_READ) != 0;
    if (flags & MMPARAM_ALL) {
        if (read) return 0;
        for (SegmentHeader *h = ms->internalHeap; h != nullptr; h = AsSegment(h->nextHeap))
            ms->slots->HeapGetSetParam(ms, parameter, value, MMPARAM_HEAP, Addr(h));
        if (!(flags & MMPARAM_DEFAULT)) return 0;
        flags = MMPARAM_DEFAULT;
    }
    SegmentHeader *root = nullptr;
    if (flags & MMPARAM_HEAP) {
        root = ResolveHeap(ms, heap);
        if (root == nullptr) return 0;
    }
    const bool toDefault = (flags & MMPARAM_DEFAULT) != 0;
    const auto value16 = static_cast<uint16_t>(value);

    switch (parameter) {
    case MMPARAM_CHECK_LEVEL:
        if (read) return root ? root->checkLevel : ms->defaultCheckLevel;
        if (value > kMaxCheckLevel) return 0;
        if (toDefault) ms->defaultCheckLevel = value16;
        if (root) SetCheckLevel(ms, root, value16);
        return 0;
    case MMPARAM_SMALL_BLOCK:
        if (read) return root ? root->smallBlockSize : ms->defaultSmallBlockSize;
        if (toDefault) ms->defaultSmallBlockSize = value16;
        // Header-less blocks cannot come from small-block segments.
        if (root && !(root->flags & SEG_NOOVERHEAD)) root->smallBlockSize = value16;
        return 0;
    case MMPARAM_DEDICATED:
        if (read) return root ? root->dedicatedThreshold : ms->defaultDedicatedThreshold;
        if (toDefault) ms->defaultDedicatedThreshold = value16;
        if (root) root->dedicatedThreshold = value16;
        return 0;
    case MMPARAM_RESERVE:
        if (read) return root ? root->reserved : ms->defaultReserve;
        if (value > 0xFFFF) return 0;  // the root's field is 16 bits
        if (toDefault) ms->defaultReserve = value16;
        if (root) root->reserved = value16;
        return 0;
    case MMPARAM_GUARD:
    case MMPARAM_GUARD_SAMPLE:
    case MMPARAM_LEAKS:
        return GuardParam(ms, parameter, value, read, toDefault, root);
    // The instance's own settings, whichever heap the flags name.
    case MMPARAM_RESERVE_BUDGET:
    case MMPARAM_RESERVE_AGE: {
        uint32_t &setting =
            parameter == MMPARAM_RESERVE_BUDGET ? ms->reserveBudget : ms->reserveAge;
        if (read) return setting;
        // The budget is counted in bytes in 32 bits.
        if (parameter == MMPARAM_RESERVE_BUDGET && value > kLargestReserveBudget) return 0;
        setting = value;
        ms->ageCountdown = kAgeCheckCalls;
        TrimReserve(ms);  // a lower budget or a shorter age holds at once
        if (ms->fast != nullptr) KeepWithinBudget(ms);
        return 0;
    }
    case MMPARAM_PROFILE:
        if (read) return root ? (IsFastHeap(root) ? kProfileFast : kProfileClassic) : ms->defaultProfile;
        if (value > kProfileFast) return 0;
        if (toDefault) ms->defaultProfile = value16;
        // Only a heap that holds no block changes; a NOOVERHEAD heap stays
        // classic, its blocks having no header to be found by.
        if (root) value16 == kProfileFast ? MakeHeapFast(ms, root) : MakeHeapClassic(ms, root);
        return 0;
    default:
        return 0;
    }
}

}  // namespace mm
