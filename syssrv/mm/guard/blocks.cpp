// Guarded blocks. Seen from the caller's pointer a guarded block has the
// shape of a large block, but its region is a slot of a guard range and
// everything the library needs about it lives in the slot's record, out of
// reach of a stray write:
//
//   after mode   |..unused..|header 20|block|slack 0-7| no-access page
//   before mode  no-access page |header 8|block|slack ... page end|
//
// In after mode the header is the whole 20-byte large-block header (its
// link 0: the block is on no heap's large-block list); in before mode only
// its last 8 bytes, the view every block has at p - 8, so that a write in
// front of them lands on the no-access page. The header and the slack are
// checked against the record when the block is freed or resized: a written
// header is put back first and reported after, so an error routine that
// asks about the block gets the true answer.
#include "mm/guard/guard.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace mm {

namespace {

constexpr const char kPastItsEnd[] = "Guarded block written past its end.";
constexpr const char kBeforeItsStart[] = "Guarded block written before its start.";
constexpr const char kNoHeader[] = "Block has been corrupted or heap is NOOVERHEAD";
constexpr const char kFoundFreed[] = "found when the block was freed";
constexpr const char kFoundResized[] = "found when the block was resized";
// A block needing more pages than a range can hand out is not guarded (the
// after mode's 20-byte header and rounding make it 24 bytes under the pages).
constexpr uint32_t kLargestGuarded = (kRangePages - 2) * kGuardPageBytes - 24;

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

// The header a block's record says it has: where it starts and its bytes.
uint32_t ExpectedHeader(const GuardSlot *slot, LargeBlockHeader *header) {
    const uint32_t start = slot->block - (slot->before ? kBlockHeaderSize : kLargeHeaderSize);
    *header = {0, slot->block - kLargeHeaderSize, slot->size, BLK_LARGE, 0, slot->heap};
    return start;
}

void WriteHeader(const GuardSlot *slot) {
    LargeBlockHeader header;
    const uint32_t start = ExpectedHeader(slot, &header);
    const auto *bytes = reinterpret_cast<const uint8_t *>(&header);
    std::memcpy(reinterpret_cast<void *>(start), bytes + (sizeof header - (slot->block - start)),
                slot->block - start);
}

// The written header byte nearest the block, or 0; the header is put back.
uint32_t RepairHeader(const GuardSlot *slot) {
    LargeBlockHeader header;
    const uint32_t start = ExpectedHeader(slot, &header);
    const auto *expected =
        reinterpret_cast<const uint8_t *>(&header) + (sizeof header - (slot->block - start));
    uint32_t written = 0;
    for (uint32_t at = start; at < slot->block; ++at)
        if (*reinterpret_cast<const uint8_t *>(at) != expected[at - start]) written = at;
    if (written != 0) WriteHeader(slot);
    return written;
}

// The first byte past the block that no longer holds the pattern, or 0.
uint32_t WrittenSlack(const GuardSlot *slot) {
    const uint32_t dataEnd = SlotDataStart(slot->range, slot) + slot->dataPages * kGuardPageBytes;
    for (uint32_t at = slot->block + slot->size; at < dataEnd; ++at)
        if (*reinterpret_cast<const uint8_t *>(at) != kSlackByte) return at;
    return 0;
}

void LinkToHeap(HeapGuardSetting *setting, GuardSlot *slot) {
    slot->heapPrev = nullptr;
    slot->heapNext = setting->blocks;
    if (setting->blocks != nullptr) setting->blocks->heapPrev = slot;
    setting->blocks = slot;
}

void UnlinkFromHeap(GuardState *guard, GuardSlot *slot) {
    if (slot->heapNext != nullptr) slot->heapNext->heapPrev = slot->heapPrev;
    if (slot->heapPrev != nullptr) {
        slot->heapPrev->heapNext = slot->heapNext;
    } else if (HeapGuardSetting *setting = SettingOf(guard, AsSegment(slot->heap))) {
        if (setting->blocks == slot) setting->blocks = slot->heapNext;
    }
    slot->heapNext = slot->heapPrev = nullptr;
}

void *NewGuardedBlock(MemService *ms, HeapGuardSetting *setting, SegmentHeader *heap,
                      uint32_t size, bool before, bool sampled) {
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
    std::memset(reinterpret_cast<void *>(block + size), kSlackByte, dataEnd - (block + size));

    slot->block = block;
    slot->size = size;
    slot->heap = Addr(heap);
    slot->range = range;
    slot->before = before ? 1 : 0;
    slot->sampled = sampled ? 1 : 0;
    if (sampled) ++guard->sampledSlots;
    CopyHeapName(heap, slot->heapName);
    CaptureStack(&slot->allocated);  // reached from a slot, with frame pointers all the way
    WriteHeader(slot);
    LinkToHeap(setting, slot);
    if (heap->checkLevel >= 2 && !(heap->flags & SEG_CORRUPT)) CheckSegment(ms, heap);
    return reinterpret_cast<void *>(block);
}

// A freed or destroyed guarded block: its header put right and its slack
// checked, then reported (on the report lines whatever the check level, and
// to the error routine), its pages made no-access, into the quarantine.
void RetireSlot(MemService *ms, GuardSlot *slot, const char *found) {
    UnlinkFromHeap(ms->guard, slot);
    const uint32_t header = RepairHeader(slot);
    const uint32_t slack = WrittenSlack(slot);
    const void *reported = reinterpret_cast<const void *>(slot->block - kBlockHeaderSize);
    const SegmentHeader *heap = AsSegment(slot->heap);
    if (slack != 0) {
        WriteBlockReport(slot, FaultKind::overflow, found, slack, 0, true);
        Report(ms, kPastItsEnd, reported, heap);
    }
    if (header != 0) {
        WriteBlockReport(slot, FaultKind::underflow, found, header, 0, true);
        Report(ms, kBeforeItsStart, reported, heap);
    }
    CloseSlot(slot->range, slot);
    Quarantine(ms->guard, slot->range, slot);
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
    return NewGuardedBlock(ms, setting, heap, size, setting->mode == kGuardBefore, sampled);
}

GuardSlot *GuardedBlockAt(const MemService *ms, const void *block) {
    if (ms->guard == nullptr) return nullptr;
    GuardRange *range = nullptr;
    return LiveSlotOf(ms->guard, Addr(block), &range);
}

void FreeGuardedBlock(MemService *ms, GuardSlot *slot) { RetireSlot(ms, slot, kFoundFreed); }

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
    GuardSlot *slot = GuardedBlockAt(ms, block);
    if (slot == nullptr) return nullptr;
    *handled = true;

    SegmentHeader *heap = AsSegment(slot->heap);
    const uint32_t oldSize = slot->size;
    // Seen as a large block, it moves into the heap's segments for any size
    // they serve: asked as a large block's move is, growing or not.
    if (newSize <= MM_MAX_SMALL &&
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
    void *moved = nullptr;
    if (HeapGuardSetting *setting = SettingOf(guard, heap))
        moved = NewGuardedBlock(ms, setting, heap, newSize, slot->before != 0, sampled);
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
    RetireSlot(ms, slot, kFoundResized);
    return moved;
}

bool RefuseUnreadableGuarded(MemService *ms, const void *block, const char *message,
                             const void *reported) {
    if (RangeHolding(ms->guard, Addr(block)) == nullptr) return false;
    if (GuardedBlockAt(ms, block) != nullptr) return false;
    Report(ms, message, reported, nullptr);
    return true;
}

bool WalkGuardedBlocks(MemService *ms, SegmentHeader *root, HeapWalkProc proc,
                       uint32_t parameter) {
    const HeapGuardSetting *setting = SettingOf(ms->guard, root);
    for (GuardSlot *slot = setting != nullptr ? setting->blocks : nullptr; slot != nullptr;) {
        // The procedure may free the block it is shown: the next one is
        // read first, and the walk ends if that one went too.
        GuardSlot *next = slot->heapNext;
        const uint32_t nextBlock = next != nullptr ? next->block : 0;
        if ((proc(root, slot->size, BLK_LARGE, reinterpret_cast<void *>(slot->block), parameter) &
             0xFFFF) == 0)
            return false;
        if (next != nullptr && GuardedBlockAt(ms, reinterpret_cast<void *>(nextBlock)) != next)
            return true;
        slot = next;
    }
    return true;
}

uint32_t GuardedBlockBytes(const MemService *ms, const SegmentHeader *root, uint32_t *count) {
    uint32_t bytes = 0;
    uint32_t blocks = 0;
    const HeapGuardSetting *setting = SettingOf(ms->guard, root);
    for (const GuardSlot *slot = setting != nullptr ? setting->blocks : nullptr; slot != nullptr;
         slot = slot->heapNext) {
        bytes += slot->size;
        ++blocks;
    }
    if (count != nullptr) *count = blocks;
    return bytes;
}

bool GuardedBlockHolds(const MemService *ms, const SegmentHeader *root, uint32_t address) {
    GuardRange *range = RangeHolding(ms->guard, address);
    if (range == nullptr) return false;
    const uint16_t record = range->pageSlot[(address - range->base) / kGuardPageBytes];
    if (record == 0) return false;
    const GuardSlot *slot = &range->records[record - 1];
    const uint32_t dataStart = SlotDataStart(range, slot);
    return slot->state == SlotState::live && slot->heap == Addr(root) && address > dataStart &&
           address < dataStart + slot->dataPages * kGuardPageBytes;
}

void GuardHeapDestroyed(MemService *ms, SegmentHeader *root) {
    GuardState *guard = ms->guard;
    HeapGuardSetting *setting = SettingOf(guard, root);
    if (setting == nullptr) return;
    if (setting->leaks) LeakReport(ms, root);
    // Its guarded blocks go to the quarantine: a pointer kept past the
    // heap's end faults like any use after free.
    while (GuardSlot *slot = setting->blocks) {
        slot->freed = guard->destroyed;
        RetireSlot(ms, slot, kFoundFreed);
    }
    ForgetHeapSetting(guard, root);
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
