// The fault handler of the guard pages and the report it writes.
//
// A vectored exception handler belongs to the process, not to an instance,
// and it must find the guard ranges of every instance: so the list of guard
// states that hold slots and the handler's handle are kept here, the only
// process-wide state of the memory manager. The handler is installed while
// the list is not empty. It recognises only access violations inside the
// ranges of a listed state, reports them, and always lets the exception go
// on: what the program does with a fault is the program's affair. Like the
// rest of the library it assumes one thread at a time: a fault on another
// thread while the manager changes its ranges may go unreported, never
// swallowed.
#include "mm/guard/guard.h"

#include <windows.h>

namespace mm {

namespace {

GuardState *watchedStates = nullptr;
void *faultHandler = nullptr;

// How far from a fault, in pages, the block it belongs to is looked for.
constexpr uint32_t kSearchPages = 16;

const char *KindName(FaultKind kind) {
    switch (kind) {
    case FaultKind::overflow: return "heap-buffer-overflow";
    case FaultKind::underflow: return "heap-buffer-underflow";
    default: return "heap-use-after-free";
    }
}

const GuardSlot *SlotAt(const GuardRange *range, uint32_t page) {
    const uint16_t record = page < kRangePages ? range->pageSlot[page] : 0;
    return record != 0 ? &range->records[record - 1] : nullptr;
}

uint32_t DataEnd(const GuardRange *range, const GuardSlot *slot) {
    return SlotDataStart(range, slot) + slot->dataPages * kGuardPageBytes;
}

// The block a fault at this address belongs to: the one whose end or start
// is nearest among the slot whose pages end before it and the slot whose
// pages start after it. Null when the address is in a live block's own
// pages (not ours to judge) or no block is near.
const GuardSlot *BlockOfFault(const GuardRange *range, uint32_t address, FaultKind *kind) {
    const uint32_t page = (address - range->base) / kGuardPageBytes;
    const GuardSlot *below = SlotAt(range, page);
    if (below != nullptr && address < DataEnd(range, below)) {
        *kind = FaultKind::useAfterFree;
        return below->state == SlotState::quarantined ? below : nullptr;
    }
    for (uint32_t p = page; below == nullptr && p > 0 && page - p < kSearchPages;)
        below = SlotAt(range, --p);
    const GuardSlot *above = nullptr;
    for (uint32_t p = page + 1; above == nullptr && p < kRangePages && p - page <= kSearchPages; ++p)
        above = SlotAt(range, p);
    const uint32_t pastBelow = below != nullptr ? address - (below->block + below->size) : 0;
    const uint32_t beforeAbove = above != nullptr ? above->block - address : 0;
    const bool useBelow = below != nullptr && (above == nullptr || pastBelow <= beforeAbove);
    const GuardSlot *slot = useBelow ? below : above;
    if (slot == nullptr) return nullptr;
    if (slot->state == SlotState::quarantined)
        *kind = FaultKind::useAfterFree;
    else
        *kind = useBelow ? FaultKind::overflow : FaultKind::underflow;
    return slot;
}

LONG CALLBACK OnGuardFault(EXCEPTION_POINTERS *info) {
    const EXCEPTION_RECORD *record = info->ExceptionRecord;
    if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    const uint32_t address = static_cast<uint32_t>(record->ExceptionInformation[1]);
    for (const GuardState *state = watchedStates; state != nullptr; state = state->nextWatched) {
        const GuardRange *range = RangeHolding(state, address);
        if (range == nullptr) continue;
        FaultKind kind;
        if (const GuardSlot *slot = BlockOfFault(range, address, &kind))
            WriteBlockReport(slot, kind, "", address, Addr(record->ExceptionAddress),
                             kind == FaultKind::useAfterFree);
        break;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void WriteBlockReport(const GuardSlot *slot, FaultKind kind, const char *found,
                      uint32_t address, uint32_t instruction, bool withFree) {
    // Six short lines with up to 2 x 6 frames of a module name each.
    char text[2048];
    text[0] = '\0';
    const bool past = address >= slot->block;
    AppendText(text, sizeof text, "zvssn31: %s", KindName(kind));
    if (found[0] != '\0') AppendText(text, sizeof text, " (%s)", found);
    AppendText(text, sizeof text, "\n");
    AppendText(text, sizeof text, "  heap \"%s\" block 0x%08x size %u, access at offset %c%u\n",
               slot->heapName, slot->block, slot->size, past ? '+' : '-',
               past ? address - slot->block : slot->block - address);
    if (instruction != 0) {
        AppendText(text, sizeof text, "  at");
        AppendFrame(text, sizeof text, instruction);
        AppendText(text, sizeof text, "\n");
    }
    AppendText(text, sizeof text, "  allocated at");
    AppendStack(text, sizeof text, &slot->allocated);
    AppendText(text, sizeof text, "\n");
    if (withFree) {
        AppendText(text, sizeof text, "  freed at");
        AppendStack(text, sizeof text, &slot->freed);
        AppendText(text, sizeof text, "\n");
    }
    WriteDiagnostic(text);
}

void WatchGuards(GuardState *guard) {
    if (guard->watched) return;
    guard->nextWatched = watchedStates;
    watchedStates = guard;
    guard->watched = true;
    // First in line: a handler of the program that ends the process must not
    // run before the report is written.
    if (faultHandler == nullptr) faultHandler = AddVectoredExceptionHandler(1, OnGuardFault);
}

void UnwatchGuards(GuardState *guard) {
    if (!guard->watched) return;
    for (GuardState **link = &watchedStates; *link != nullptr; link = &(*link)->nextWatched) {
        if (*link == guard) {
            *link = guard->nextWatched;
            break;
        }
    }
    guard->watched = false;
    guard->nextWatched = nullptr;
    if (watchedStates == nullptr && faultHandler != nullptr) {
        RemoveVectoredExceptionHandler(faultHandler);
        faultHandler = nullptr;
    }
}

void StopWatchingGuards() {
    while (watchedStates != nullptr) UnwatchGuards(watchedStates);
}

}  // namespace mm
