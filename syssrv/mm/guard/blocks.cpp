// Guarded blocks. A guarded block has the shape of a large block (the
// 20-byte header in front of the caller's pointer, on its heap's list of
// large blocks), so BlkSize, HeapFromBlk, IsFromHeap, the walks, HeapInfo,
// the check levels and HeapDestroy see a large block; only its region is a
// slot of a guard range:
//
//   after mode   |..unused..|header|block|slack 0-7| no-access page
//   before mode  no-access page |pad 4|header|block|slack ... page end|
//
// The slack (and the pad) hold kSlackByte and are checked when the block is
// freed or resized, so a write a few bytes past the block is found even
// where no page boundary catches it.
#include "mm/guard/guard.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace mm {

namespace {

constexpr const char kPastItsEnd[] = "Guarded block written past its end.";
constexpr const char kBeforeItsStart[] = "Guarded block written before its start.";
constexpr const char kNoHeader[] = "Block has been corrupted or heap is NOOVERHEAD";
constexpr uint32_t kBeforePad = kBeforeOffset - kLargeHeaderSize;  // 4
// A block needing more pages than a range can hand out is not guarded.
constexpr uint32_t kLargestGuarded = (kRangePages - 2) * kGuardPageBytes - kBeforeOffset;

uint32_t Round8(uint32_t size) { return (size + 7) & ~7u; }

uint32_t DataPagesFor(uint32_t size, bool before) {
    const uint32_t bytes = before ? kBeforeOffset + size : kLargeHeaderSize + Round8(size);
    return (bytes + kGuardPageBytes - 1) / kGuardPageBytes;
}

// xorshift32: the sampler needs speed and spread, not secrecy.
uint32_t NextRandom(GuardState *guard) {
    uint32_t x = guard->random;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    guard->random = x;
    return x;
}

// Allocations until the next sampled one: uniform in 1 .. 2N - 1, so one in
// N on average without a fixed stride a program's own pattern could dodge.
uint32_t NextGap(GuardState *guard, uint16_t every) {
    if (every <= 1) return 1;
    return 1 + NextRandom(guard) % (2u * every - 1);
}

void CopyHeapName(const SegmentHeader *heap, char (&name)[kSlotHeapName]) {
    name[0] = '\0';
    if (heap->name != 0) {
        std::strncpy(name, reinterpret_cast<const char *>(heap->name), kSlotHeapName - 1);
        name[kSlotHeapName - 1] = '\0';
    }
}

void *NewGuardedBlock(MemService *ms, SegmentHeader *heap, uint32_t size, bool before,
                      bool sampled) {
    if (size == 0) size = 8;  // the smallest block, as in every heap
    if (size > kLargestGuarded) return nullptr;
    GuardState *guard = ms->guard;
    const uint32_t dataPages = DataPagesFor(size, before);
    GuardRange *range = nullptr;
    GuardSlot *slot = TakeSlot(guard, dataPages, &range);
    if (slot == nullptr) return nullptr;

    const uint32_t dataStart = SlotDataStart(range, slot);
    const uint32_t dataEnd = dataStart + dataPages * kGuardPageBytes;
    const uint32_t block = before ? dataStart + kBeforeOffset : dataEnd - Round8(size);
    // The pages come zeroed from the system: a zero request needs no work.
    if (before) std::memset(reinterpret_cast<void *>(dataStart), kSlackByte, kBeforePad);
    std::memset(reinterpret_cast<void *>(block + size), kSlackByte, dataEnd - (block + size));

    slot->block = block;
    slot->size = size;
    slot->heap = Addr(heap);
    slot->before = before ? 1 : 0;
    slot->sampled = sampled ? 1 : 0;
    if (sampled) ++guard->sampledSlots;
    CopyHeapName(heap, slot->heapName);
    CaptureStack(&slot->allocated);  // reached from a slot, with frame pointers all the way
    return PlaceLargeBlock(ms, heap, reinterpret_cast<LargeBlockHeader *>(block - kLargeHeaderSize),
                           size);
}

bool HoldsPattern(uint32_t from, uint32_t to) {
    for (uint32_t at = from; at < to; ++at)
        if (*reinterpret_cast<const uint8_t *>(at) != kSlackByte) return false;
    return true;
}

// A freed or destroyed guarded block: its slack checked, its pages made
// no-access, into the quarantine. The stack of the free was taken at the
// slot.
void RetireSlot(MemService *ms, GuardRange *range, GuardSlot *slot) {
    const uint32_t dataStart = SlotDataStart(range, slot);
    const uint32_t dataEnd = dataStart + slot->dataPages * kGuardPageBytes;
    const void *header = reinterpret_cast<const void *>(slot->block - kBlockHeaderSize);
    const SegmentHeader *heap = AsSegment(slot->heap);
    if (!HoldsPattern(slot->block + slot->size, dataEnd)) Report(ms, kPastItsEnd, header, heap);
    if (slot->before && !HoldsPattern(dataStart, dataStart + kBeforePad))
        Report(ms, kBeforeItsStart, header, heap);
    CloseSlot(range, slot);
    Quarantine(ms->guard, range, slot);
}

// The header in front of a guarded block is where a short underrun lands
// before any page boundary catches it. Its fields are known from the slot,
// so a changed one is reported and put back (the link to the next large
// block aside, which only the heap's list knows).
void CheckHeader(MemService *ms, const GuardSlot *slot) {
    auto *large = reinterpret_cast<LargeBlockHeader *>(slot->block - kLargeHeaderSize);
    if (large->region == Addr(large) && large->size == slot->size && large->type == BLK_LARGE &&
        large->zero == 0 && large->heap == slot->heap)
        return;
    Report(ms, kBeforeItsStart, reinterpret_cast<const void *>(slot->block - kBlockHeaderSize),
           AsSegment(slot->heap));
    large->region = Addr(large);
    large->size = slot->size;
    large->type = BLK_LARGE;
    large->zero = 0;
    large->heap = slot->heap;
}

}  // namespace

// A guarded block when the heap's setting asks for one, else null.
void *AllocGuarded(MemService *ms, SegmentHeader *heap, uint32_t size) {
    GuardState *guard = ms->guard;
    HeapGuardSetting *setting = SettingOf(guard, heap);
    if (setting == nullptr || setting->mode == kGuardOff) return nullptr;
    bool sampled = false;
    if (setting->mode == kGuardSample) {
        if (setting->countdown == 0) setting->countdown = NextGap(guard, setting->every);
        if (--setting->countdown != 0) return nullptr;
        if (!SampledPoolHasRoom(guard)) return nullptr;
        sampled = true;
    }
    return NewGuardedBlock(ms, heap, size, setting->mode == kGuardBefore, sampled);
}

bool FreeGuarded(MemService *ms, LargeBlockHeader *large) {
    if (ms->guard == nullptr) return false;
    GuardRange *range = nullptr;
    GuardSlot *slot = LiveSlotOf(ms->guard, Addr(large + 1), &range);
    if (slot == nullptr) return false;
    RetireSlot(ms, range, slot);
    return true;
}

void *ResizeGuarded(MemService *ms, void *block, uint32_t newSize, uint32_t flags,
                    bool *handled) {
    *handled = false;
    const bool zero = (flags & MM_ZERO_FILL) != 0;
    GuardState *guard = ms->guard;
    if (guard == nullptr) return nullptr;
    if (RefuseUnreadableGuarded(ms, block, kNoHeader, block)) {
        *handled = true;
        return nullptr;
    }
    GuardRange *range = nullptr;
    GuardSlot *slot = LiveSlotOf(guard, Addr(block), &range);
    if (slot == nullptr) return nullptr;
    *handled = true;

    SegmentHeader *heap = AsSegment(slot->heap);
    const uint32_t oldSize = slot->size;
    if (newSize <= MM_MAX_SMALL && newSize > oldSize &&
        !WoofAllows(ms, WOOF_GROW, Addr(heap), RoundSize(newSize, heap->flags), oldSize))
        return nullptr;
    // The new block takes the old one's place in the sampled pool; the old
    // one waits in the quarantine as any freed block does.
    const bool sampled = slot->sampled != 0;
    if (sampled) {
        slot->sampled = 0;
        --guard->sampledSlots;
    }
    // Always a new slot: a pointer kept from before the resize then faults.
    void *moved = NewGuardedBlock(ms, heap, newSize, slot->before != 0, sampled);
    // With no slot to be had the block goes on unguarded.
    if (moved == nullptr) moved = AllocBlock(ms, heap, newSize, zero);
    if (moved == nullptr) {
        if (sampled) {
            slot->sampled = 1;
            ++guard->sampledSlots;
        }
        return nullptr;
    }
    std::memcpy(moved, block, std::min(oldSize, newSize));
    CaptureStack(&slot->freed);
    BlkFree(ms, block);
    return moved;
}

bool RefuseUnreadableGuarded(MemService *ms, const void *block, const char *message,
                             const void *reported) {
    const uint32_t at = Addr(block);
    const GuardRange *range = RangeHolding(ms->guard, at);
    if (range == nullptr) return false;
    const uint16_t record = range->pageSlot[(at - range->base) / kGuardPageBytes];
    if (record != 0) {
        const GuardSlot *slot = &range->records[record - 1];
        const uint32_t dataStart = SlotDataStart(range, slot);
        const uint32_t dataEnd = dataStart + slot->dataPages * kGuardPageBytes;
        if (slot->state == SlotState::live && at >= dataStart + kBlockHeaderSize && at <= dataEnd) {
            if (at == slot->block) CheckHeader(ms, slot);
            return false;
        }
    }
    Report(ms, message, reported, nullptr);
    return true;
}

void GuardHeapDestroyed(MemService *ms, SegmentHeader *root) {
    GuardState *guard = ms->guard;
    HeapGuardSetting *setting = SettingOf(guard, root);
    if (setting != nullptr && setting->leaks) LeakReport(ms, root);
    // Its guarded blocks leave the large-block list for the quarantine: a
    // pointer kept past the heap's end faults like any use after free.
    for (uint32_t *link = &root->largeBlocks; *link != 0;) {
        auto *large = reinterpret_cast<LargeBlockHeader *>(*link);
        GuardRange *range = nullptr;
        GuardSlot *slot = LiveSlotOf(guard, Addr(large + 1), &range);
        if (slot == nullptr) {
            link = &large->next;
            continue;
        }
        *link = large->next;
        slot->freed = guard->destroyed;
        RetireSlot(ms, range, slot);
    }
    if (setting != nullptr) ForgetHeapSetting(guard, root);
}

void GuardInstanceEnding(MemService *ms) {
    for (SegmentHeader *h = ms->internalHeap; h != nullptr; h = AsSegment(h->nextHeap)) {
        if (h == ms->internalHeap || h == ms->generalHeap) continue;
        const HeapGuardSetting *setting = SettingOf(ms->guard, h);
        if (setting != nullptr && setting->leaks) LeakReport(ms, h);
    }
}

void EndGuarding(MemService *ms) {
    GuardState *guard = ms->guard;
    while (guard->heaps != nullptr) ForgetHeapSetting(guard, AsSegment(guard->heaps->heap));
    ReleaseAllRanges(guard);
    std::free(guard);
    ms->guard = nullptr;
}

}  // namespace mm
