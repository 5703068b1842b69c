// The "MEM " service object: its slot table, its client count, and its
// message procedure. The object comes from the C runtime, not from itself.
#include "framework/registry.h"
#include "mm/guard/guard.h"
#include "mm/mm.h"
#include "mm/trace/trace.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace mm {

namespace {

constexpr uint32_t kVersion = 0x30001;
constexpr uint32_t kModeOneArgument = MM_CREATE_MODE1;

// The slots receive the object as an untyped pointer, and each one converts it here.
MemService *Self(void *self) { return static_cast<MemService *>(self); }

// The count starts at 0 in a new instance, so the first call gives 1.
uint32_t ORVAPI AddRefSlot(void *self) { return ++Self(self)->clientCount; }

// Drops one client, and destroys the instance with the last one if the framework agrees.
uint32_t ORVAPI ReleaseSlot(void *self) {
    MemService *ms = Self(self);
    // Without this test the decrement would wrap from 0 to 4294967295, and the instance would look
    // heavily used.
    if (ms->clientCount == 0) {
        Report(ms, "Client Count is 0", nullptr, nullptr);
        return 0;
    }
    if (--ms->clientCount > 0) return ms->clientCount;
    // When the framework refuses, the count goes back to 1, so a later release can try again.
    if (!framework::ServiceMayBeDestroyed(ms)) {
        ms->clientCount = 1;
        return 1;
    }
    // The framework must drop its reference while the object still exists. After the next call ms
    // points to freed memory, so the result is a constant.
    framework::ForgetServiceObject(ms);
    DestroyMemService(ms);
    return 0;
}

HeapHandle ORVAPI HeapCreateSlot(void *self, const char *name, uint32_t flags) {
    (void)flags;  // every such heap is the same kind
    // The kind and both sizes are fixed here: 4096 bytes to start with and 4096 for growth.
    // HeapCreateExSlot lets the caller choose them.
    return Addr(HeapCreateEx(Self(self), name, 0x0100, 4096, 4096));
}

HeapHandle ORVAPI HeapCreateExSlot(void *self, const char *name, uint16_t flags,
                                   uint16_t initialSize, uint16_t growthSize) {
    return Addr(HeapCreateEx(Self(self), name, flags, initialSize, growthSize));
}

// The slots for operations without a result still answer 0, as every slot in this form returns a
// value.
uint32_t ORVAPI HeapDestroySlot(void *self, HeapHandle heap) {
    HeapDestroy(Self(self), heap);
    return 0;
}

// A fast heap with no Woof procedure to ask goes straight to its placement.
void *ORVAPI BlkAllocSlot(void *self, HeapHandle heap, uint32_t size, uint32_t flags) {
    MemService *ms = Self(self);
    SegmentHeader *root = heap == HEAP_GENERAL ? ms->generalHeap : ResolveHeap(ms, heap);
    if (root != nullptr && IsFastHeap(root) && ms->woofProc == nullptr) {
        CheckReserveAge(ms);
        return FastAlloc(ms, root, size, (flags & MM_ZERO_FILL) != 0);
    }
    return BlkAlloc(ms, heap, size, flags);
}

uint32_t ORVAPI BlkSizeSlot(void *self, void *block) { return BlkSize(Self(self), block); }

void *ORVAPI BlkResizeSlot(void *self, void *block, uint32_t newSize, uint32_t flags) {
    return BlkResize(Self(self), block, newSize, flags);
}

// A used block of a fast segment goes straight to its segment's free list.
uint32_t ORVAPI BlkFreeSlot(void *self, void *block) {
    MemService *ms = Self(self);
    auto *header = reinterpret_cast<BlockHeader *>(Addr(block) - kBlockHeaderSize);
    if (block != nullptr && header->type == BLK_USED && IsFastHeap(AsSegment(header->link))) {
        CheckReserveAge(ms);
        FastFree(ms, header, nullptr);
        return 0;
    }
    BlkFree(ms, block);
    return 0;
}

uint32_t ORVAPI HeapInfoSlot(void *self, HeapHandle heap, uint16_t item, char *buffer,
                             uint32_t bufferLength) {
    return HeapInfo(Self(self), heap, item, buffer, bufferLength);
}

uint32_t ORVAPI HeapWalkSlot(void *self, HeapHandle heap, HeapWalkProc proc, uint32_t parameter) {
    HeapWalk(Self(self), heap, proc, parameter);
    return 0;
}

HeapHandle ORVAPI HeapFromBlkSlot(void *self, void *block) {
    // Heaps leave the service as 32-bit handles, so the segment pointer is turned into its
    // address.
    return Addr(HeapFromBlk(Self(self), block));
}

uint32_t ORVAPI HeapEnumSlot(void *self, HeapHandle previous, HeapEnumRec *record) {
    // Callers across the table see a plain 1 or 0 instead of a C++ bool.
    return HeapEnum(Self(self), previous, record) ? 1 : 0;
}

uint32_t ORVAPI IsFromHeapSlot(void *self, HeapHandle heap, const void *address) {
    return IsFromHeap(Self(self), heap, address) ? 1 : 0;
}

// Blocks never move, so there is nothing to compact; a fast heap gives back
// what its instance keeps unused.
uint32_t ORVAPI HeapCompactSlot(void *self, HeapHandle heap) {
    MemService *ms = Self(self);
    SegmentHeader *root = ResolveHeap(ms, heap);
    if (root != nullptr && IsFastHeap(root)) FastCompact(ms);
    return 0;
}

// Only the check level and the dedicated threshold have an effect; the three unnamed arguments are
// accepted and ignored. The values become defaults of the service, not settings of one heap.
uint32_t ORVAPI SetDefaultParamsSlot(void *self, uint32_t checkLevel, uint32_t, uint32_t,
                                     uint32_t, uint32_t dedicatedThreshold) {
    HeapGetSetParam(Self(self), MMPARAM_CHECK_LEVEL, checkLevel, MMPARAM_DEFAULT, 0);
    HeapGetSetParam(Self(self), MMPARAM_DEDICATED, dedicatedThreshold, MMPARAM_DEFAULT, 0);
    return 0;
}

// The same two settings as SetDefaultParamsSlot, but applied to the given heap. The unnamed
// arguments are ignored here too.
uint32_t ORVAPI HeapSetParamsSlot(void *self, HeapHandle heap, uint32_t checkLevel, uint32_t,
                                  uint32_t, uint32_t, uint32_t dedicatedThreshold) {
    HeapGetSetParam(Self(self), MMPARAM_CHECK_LEVEL, checkLevel, MMPARAM_HEAP, heap);
    HeapGetSetParam(Self(self), MMPARAM_DEDICATED, dedicatedThreshold, MMPARAM_HEAP, heap);
    return 0;
}

void *ORVAPI BlkResizeExSlot(void *self, HeapHandle heap, void *block, uint32_t newSize,
                             uint32_t oldSize, uint32_t flags) {
    return BlkResizeEx(Self(self), heap, block, newSize, oldSize, flags);
}

uint32_t ORVAPI BlkFreeExSlot(void *self, HeapHandle heap, void *block, uint32_t size) {
    BlkFreeEx(Self(self), heap, block, size);
    return 0;
}

// Returns the procedure set before, so a caller can put it back later. With a null procedure,
// Report speaks only if the general heap has checking switched on.
MemErrorProc ORVAPI SetErrorProcSlot(void *self, MemErrorProc proc) {
    MemErrorProc previous = Self(self)->errorProc;
    Self(self)->errorProc = proc;
    return previous;
}

uint32_t ORVAPI SetWoofProcSlot(void *self, WoofProc proc, uint32_t first, uint32_t second) {
    return SetWoofProc(Self(self), proc, first, second);
}

uint32_t ORVAPI HeapGetSetParamSlot(void *self, uint32_t parameter, uint32_t value,
                                    uint32_t flags, HeapHandle heap) {
    return HeapGetSetParam(Self(self), parameter, value, flags, heap);
}

// The entries are matched to the slots by position alone. Callers reach the service through this
// table, so an entry that changes places with another of the same signature would compile and
// still call the wrong routine.
constexpr MemServiceSlots kSlots = {
    framework::ServiceQueryInterface,
    AddRefSlot,
    ReleaseSlot,
    HeapCreateSlot,
    HeapCreateExSlot,
    HeapDestroySlot,
    BlkAllocSlot,
    BlkSizeSlot,
    BlkResizeSlot,
    BlkFreeSlot,
    HeapInfoSlot,
    HeapWalkSlot,
    HeapFromBlkSlot,
    HeapEnumSlot,
    IsFromHeapSlot,
    HeapCompactSlot,
    SetDefaultParamsSlot,
    HeapSetParamsSlot,
    BlkResizeExSlot,
    BlkFreeExSlot,
    SetErrorProcSlot,
    SetWoofProcSlot,
    HeapGetSetParamSlot,
};

// An instance with guard pages answers through the same slots but those that
// make, free, resize or read blocks, which go through the guard code first
// (guard/slots.cpp). The plain ones pay nothing for guard pages.
constexpr MemServiceSlots WithGuards(MemServiceSlots slots) {
    slots.HeapDestroy = GuardedHeapDestroySlot;
    slots.BlkAlloc = GuardedBlkAllocSlot;
    slots.BlkSize = GuardedBlkSizeSlot;
    slots.BlkResize = GuardedBlkResizeSlot;
    slots.BlkFree = GuardedBlkFreeSlot;
    slots.HeapFromBlk = GuardedHeapFromBlkSlot;
    slots.BlkResizeEx = GuardedBlkResizeExSlot;
    slots.BlkFreeEx = GuardedBlkFreeExSlot;
    return slots;
}
constexpr MemServiceSlots kGuardedSlots = WithGuards(kSlots);

}  // namespace

// "fast" or "classic" in any case, blanks around it aside; any other text,
// or none, is classic.
void ReadProfileDefault(MemService *ms) {
    char text[16];
    if (framework::ReadSwitch("HeapProfile", text, sizeof text) == framework::ValueRead::Read &&
        framework::IsSwitchWord(text, "fast"))
        ms->defaultProfile = kProfileFast;
}

void UseGuardedSlots(MemService *ms) {
    if (!RecordThrough(ms, &kGuardedSlots)) ms->slots = &kGuardedSlots;
}

MemService *CreateMemService(uint32_t mode) {
    auto *ms = static_cast<MemService *>(std::calloc(1, sizeof(MemService)));
    if (ms == nullptr) return nullptr;
    ms->slots = &kSlots;
    ms->mode = mode;
    ms->defaultCheckLevel = kDefaultCheckLevel;
    ms->defaultDedicatedThreshold = kDefaultDedicatedThreshold;
    ms->defaultSmallBlockSize = kDefaultSmallBlockSize;
    ms->reportOutput = framework::ReadReportOutput();
    ReadGuardDefaults(ms);
    ReadProfileDefault(ms);
    StartTraceIfAsked(ms);
    // The internal heap comes first: it holds its own name and every other
    // heap's, and heads the chain.
    ms->internalHeap = AsSegment(ms->slots->HeapCreate(ms, "MM Internal Heap", 0));
    if (ms->internalHeap != nullptr)
        ms->generalHeap = AsSegment(ms->slots->HeapCreate(ms, "General Heap", 0));
    if (ms->generalHeap == nullptr) {
        DestroyMemService(ms);
        return nullptr;
    }
    return ms;
}

void DestroyMemService(MemService *ms) {
    if (ms->guard != nullptr) GuardInstanceEnding(ms);
    if (ms->generalHeap != nullptr) ms->slots->HeapDestroy(ms, Addr(ms->generalHeap));
    ms->generalHeap = nullptr;
    // Blocks a caller left in the internal heap go with the instance.
    if (ms->internalHeap != nullptr) HeapDestroy(ms, Addr(ms->internalHeap), true);
    ms->internalHeap = nullptr;
    if (ms->guard != nullptr) EndGuarding(ms);
    ReleaseFastState(ms);
    ReleaseReserve(ms);
    ReleaseDescriptorPages(ms);
    EndTrace(ms);
    std::free(ms);
}

}  // namespace mm

// The entry point for messages. Version questions are answered first, then requests for a new
// instance; anything else is reported as unknown.
extern "C" uint32_t ORVAPI MEM_MessageProc(uint32_t message, uint32_t arg, uint32_t param) {
    (void)param;
    uint32_t answer;
    // The answer is written only when this returns true, so it must not be read otherwise.
    if (framework::AnswerVersionMessage(message, arg, mm::kVersion, &answer)) return answer;
    // The new instance travels back as a 32-bit address. Its mode is 1 only for the one matching
    // argument and 0 for any other.
    if (message == MsgCreateInstance)
        return mm::Addr(mm::CreateMemService(arg == mm::kModeOneArgument ? 1 : 0));
    return ORV_MSG_UNKNOWN;
}
