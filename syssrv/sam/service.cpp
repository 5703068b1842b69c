// The "SAM " service object: its slot table, reference count, creation and
// destruction.
#include "sam/sam.h"

namespace sam {

namespace {

AssertionService *Self(void *self) { return static_cast<AssertionService *>(self); }

// The answer is the count after the increment, so a first reference on a count of 0 gives 1.
uint32_t ORVAPI AddRefSlot(void *self) { return ++Self(self)->referenceCount; }

// The array goes first because freeing it needs s->mem, which is read from the object that
// DiscardServiceObject then takes.
void Destroy(AssertionService *s) {
    // The trap flags are cleared through the slot table, so this ends in HandleTrapsSlot, which
    // stores 0.
    s->slots->HandleTraps(s, 0);
    // Records still on the stack are given up, not undone.
    if (s->assets != nullptr) {
        MemOf(s)->BlkFree(s->mem, s->assets);
        s->assets = nullptr;
        s->assetCount = 0;
        s->frameBase = 0;
        s->assetCapacity = 0;
    }
    framework::DiscardServiceObject(s, s->mem);
}

// The count to report is held in a local, so it can still be returned after Destroy has given up
// the object.
uint32_t ORVAPI ReleaseSlot(void *self) {
    AssertionService *s = Self(self);
    uint32_t answer;
    if (framework::ReleaseReference(s->referenceCount, s, &answer)) Destroy(s);
    return answer;
}

HeapHandle ORVAPI HeapCreateSlot(void *self, const char *name, uint16_t flags) {
    return HeapCreate(Self(self), name, flags);
}

HeapHandle ORVAPI HeapCreateExSlot(void *self, const char *name, uint16_t flags,
                                   uint16_t initialSize, uint16_t growthSize) {
    return HeapCreateEx(Self(self), name, flags, initialSize, growthSize);
}

// HeapDestroy returns nothing, so the 0 here carries no news of success or failure.
uint32_t ORVAPI HeapDestroySlot(void *self, HeapHandle heap) {
    HeapDestroy(Self(self), heap);
    return 0;
}

void *ORVAPI BlkAllocSlot(void *self, HeapHandle heap, uint32_t size, uint32_t flags) {
    return BlkAlloc(Self(self), heap, size, flags);
}

// A size query creates nothing to undo, so it goes straight to the memory service and leaves the
// asset stack alone.
uint32_t ORVAPI BlkSizeSlot(void *self, void *block) {
    return MemOf(Self(self))->BlkSize(Self(self)->mem, block);
}

void *ORVAPI BlkResizeSlot(void *self, void *block, uint32_t size, uint32_t flags) {
    return BlkResize(Self(self), block, size, flags);
}

uint32_t ORVAPI BlkFreeSlot(void *self, void *block) {
    BlkFree(Self(self), block);
    return 0;
}

uint32_t ORVAPI HeapInfoSlot(void *self, HeapHandle heap, uint16_t item, char *buffer,
                             uint32_t bufferLength) {
    return MemOf(Self(self))->HeapInfo(Self(self)->mem, heap, item, buffer, bufferLength);
}

HeapHandle ORVAPI HeapFromBlkSlot(void *self, void *block) {
    return MemOf(Self(self))->HeapFromBlk(Self(self)->mem, block);
}

uint32_t ORVAPI AssetSaveSlot(void *self, uint32_t value, uint32_t proc, uint16_t flags) {
    AssetSave(Self(self), value, proc, flags);
    return 0;
}

// The marker carries the caller's value, and kMarkerSave sits where HandlerBegin puts
// kMarkerHandler; that field tells the two scope kinds apart.
uint32_t ORVAPI SaveBeginSlot(void *self, uint32_t value) {
    AssetSave(Self(self), value, kMarkerSave, ASSET_TYPE_MARKER);
    return 0;
}

// The second argument is ignored: nothing here matches it with the value given to SaveBeginSlot.
// HandlerEndSlot makes the same Unwind call, so the stack alone decides which scope ends.
uint32_t ORVAPI SaveEndSlot(void *self, uint32_t) {
    return Unwind(Self(self), UnwindMode::scopeEnd);
}

uint32_t ORVAPI HandlerBeginSlot(void *self, HandlerFrame *frame) {
    HandlerBegin(Self(self), frame);
    return 0;
}

uint32_t ORVAPI HandlerEndSlot(void *self) { return Unwind(Self(self), UnwindMode::scopeEnd); }

// The return is reached when no handler frame is current after the unwind. Otherwise Exception
// long-jumps past this function.
uint32_t ORVAPI ExceptionSlot(void *self, uint32_t code) {
    Exception(Self(self), code);
    return 0;
}

// The variable's old contents, zero-extended, under the kind of its width.
template <typename Width, uint8_t kKind>
uint32_t ORVAPI SaveSlot(void *self, void *address, uint16_t flags) {
    // Without type bits nothing is recorded and the address is not read: flags 0x10 & 0x0F is 0.
    // Otherwise the old contents become the record's value and the address its proc; a byte 0xFF
    // is saved as 0x000000FF.
    if (flags & kTypeMask)
        AssetSave(Self(self), *static_cast<const Width *>(address),
                  reinterpret_cast<uint32_t>(address), static_cast<uint16_t>(flags | kKind));
    return 0;
}

uint32_t ORVAPI AssetUpdateSlot(void *self, uint32_t oldValue, uint32_t newValue,
                                uint32_t proc) {
    AssetUpdate(Self(self), oldValue, newValue, proc);
    return 0;
}

// An assertion is an exception of the default service, whichever instance
// it was called on.
uint32_t ORVAPI AssertionSlot(void *, uint32_t, uint32_t, uint32_t) {
    return ORVSAMException(nullptr, ORV_EXCEPTION_ASSERTION);
}

uint32_t ORVAPI HandleTrapsSlot(void *self, uint16_t flags) {
    Self(self)->trapFlags = flags;
    return 0;
}

uint32_t ORVAPI GetAssetSlot(void *self, uint32_t depth, uint32_t *proc, uint32_t *type) {
    return GetAsset(Self(self), depth, proc, type);
}

// The entries are matched by position with AssertionServiceSlots. The three SaveSlot instances
// share one signature, so swapping them would still compile but save the wrong width.
constexpr AssertionServiceSlots kSlots = {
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
    HeapFromBlkSlot,
    AssetSaveSlot,
    SaveBeginSlot,
    SaveEndSlot,
    HandlerBeginSlot,
    HandlerEndSlot,
    ExceptionSlot,
    SaveSlot<uint8_t, ASSET_KIND_BYTE>,
    SaveSlot<uint16_t, ASSET_KIND_WORD>,
    SaveSlot<uint32_t, ASSET_KIND_LONG>,
    AssetUpdateSlot,
    AssertionSlot,
    HandleTrapsSlot,
    GetAssetSlot,
};

// Sets neither the frame nor the counts, so it relies on AllocServiceObject giving zeroed memory
// for an empty stack and a reference count of 0.
AssertionService *Create(void *mem) {
    auto *s = static_cast<AssertionService *>(
        framework::AllocServiceObject(sizeof(AssertionService), mem));
    if (s == nullptr) return nullptr;
    s->slots = &kSlots;
    s->mem = mem;
    framework::AddRefService(mem);
    s->assetCapacity = kInitialCapacity;
    // 31 records of 12 bytes take 372 of the 384 bytes, so the capacity set above stays within the
    // block.
    s->assets = static_cast<AssetRecord *>(
        MemOf(s)->BlkAlloc(mem, HEAP_INTERNAL, kInitialArrayBytes, MM_ZERO_FILL));
    if (s->assets == nullptr) {
        // As in Destroy, the object and its memory service are handed over together, after the
        // reference on mem was taken.
        framework::DiscardServiceObject(s, mem);
        return nullptr;
    }
    return s;
}

}  // namespace

}  // namespace sam

extern "C" uint32_t ORVAPI SAM_MessageProc(uint32_t message, uint32_t arg, uint32_t param) {
    (void)param;
    // The shared dispatcher gets this service's version and Create as its factory; param is not
    // passed on.
    return framework::AnswerServiceMessage(message, arg, sam::kVersion, sam::Create);
}
