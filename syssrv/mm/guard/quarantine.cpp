// The quarantine and the sampled pool. A freed guarded block stays
// no-access while it is among the instance's last kQuarantineBlocks freed
// ones and their pages stay within kQuarantinePages, so that a use after a
// recent free faults; then its pages are reused. The sampled pool bounds the
// slots that sampling places (quarantined ones count: their pages are still
// taken), so that a program that samples costs a fixed amount of address
// space however long it runs. When it is full it makes room among its own
// quarantined slots: the blocks of other heaps of the instance keep their
// time in the quarantine.
#include "mm/guard/guard.h"

namespace mm {

namespace {

void LetOldestGo(GuardState *guard) {
    const QuarantineEntry oldest = guard->quarantine[guard->quarantineHead];
    guard->quarantineHead = (guard->quarantineHead + 1) % kQuarantineBlocks;
    --guard->quarantineCount;
    GuardSlot *slot = &oldest.range->records[oldest.record];
    guard->quarantinePages -= slot->dataPages;
    ReturnSlot(guard, oldest.range, slot);
}

}  // namespace

void Quarantine(GuardState *guard, GuardRange *range, GuardSlot *slot) {
    if (guard->quarantineCount == kQuarantineBlocks) LetOldestGo(guard);
    const uint32_t tail = (guard->quarantineHead + guard->quarantineCount) % kQuarantineBlocks;
    guard->quarantine[tail] = {range, static_cast<uint32_t>(slot - range->records)};
    ++guard->quarantineCount;
    guard->quarantinePages += slot->dataPages;
    // The newest entry itself never leaves here: no slot has as many pages
    // as the bound.
    while (guard->quarantinePages > kQuarantinePages) LetOldestGo(guard);
}

// The oldest quarantined sampled slot leaves, the entries after it close up;
// false when the quarantine holds none.
bool LetOldestSampledGo(GuardState *guard) {
    for (uint32_t i = 0; i < guard->quarantineCount; ++i) {
        const uint32_t at = (guard->quarantineHead + i) % kQuarantineBlocks;
        const QuarantineEntry entry = guard->quarantine[at];
        GuardSlot *slot = &entry.range->records[entry.record];
        if (!slot->sampled) continue;
        for (uint32_t j = i + 1; j < guard->quarantineCount; ++j)
            guard->quarantine[(guard->quarantineHead + j - 1) % kQuarantineBlocks] =
                guard->quarantine[(guard->quarantineHead + j) % kQuarantineBlocks];
        --guard->quarantineCount;
        guard->quarantinePages -= slot->dataPages;
        ReturnSlot(guard, entry.range, slot);
        return true;
    }
    return false;
}

bool SampledPoolHasRoom(GuardState *guard) {
    while (guard->sampledSlots >= kSampledPoolSlots && LetOldestSampledGo(guard)) {
    }
    return guard->sampledSlots < kSampledPoolSlots;
}

}  // namespace mm
