// The assertion service: the asset stack of undo records, save and handler
// scopes, exceptions that jump to the caller's frame, and memory operations
// whose results are recorded on the stack.
//
// Map of the structures:
//   AssertionService  32 bytes from AllocServiceObject. Owns the asset
//                     stack (a block of its memory service, 12 bytes a
//                     record) and points at the current HandlerFrame.
//   AssetRecord       (public header) one undo record or scope marker.
//   HandlerFrame      (public header) the caller's; frames are chained from
//                     the service through `next`.
//
// Invariants:
//   - assetCount <= assetCapacity, and the array holds at least
//     assetCapacity records (384 bytes for the first 31, then exactly
//     12 * assetCapacity bytes once it has grown);
//   - frameBase is the assetCount at which the current handler scope began:
//     the current frame's marker sits at index frameBase (a frame is linked
//     only when its marker could be recorded);
//   - the array never exceeds MM_MAX_SMALL bytes (5,439 records).
//
// A raise long-jumps over every frame between ORVSAMException and the
// caller's setjmp. Code that can reach Exception keeps no object with a
// destructor alive across the call: everything here is plain C-style code.
#pragma once

#include "framework/service.h"

#include <cstddef>
#include <cstdint>

static_assert(offsetof(AssetRecord, value) == 4);
static_assert(offsetof(AssetRecord, proc) == 8);
static_assert(offsetof(HandlerFrame, code) == 4);
static_assert(offsetof(HandlerFrame, savedBase) == 8);
static_assert(offsetof(HandlerFrame, jumpBuffer) == 10);

namespace sam {

constexpr uint32_t kVersion = 0x30000;
constexpr uint16_t kInitialCapacity = 31;
constexpr uint32_t kInitialArrayBytes = 384;
constexpr uint16_t kGrowth = 32;
constexpr uint32_t kRecordBytes = sizeof(AssetRecord);
constexpr uint32_t kMarkerSave = 0;
constexpr uint32_t kMarkerHandler = 1;
constexpr uint32_t kTypeMask = 0x0F;
constexpr uint32_t kKindMask = 0xE0;

struct AssertionService {
    const AssertionServiceSlots *slots;
    HandlerFrame *frame;     // current handler frame, null when none
    AssetRecord *assets;     // the stack's array, a block of mem
    void *mem;               // the memory service it was made with (one reference)
    uint16_t assetCount;
    uint16_t frameBase;
    uint16_t assetCapacity;
    uint32_t referenceCount;
    uint16_t trapFlags;      // kept for callers; nothing here reads them
};
static_assert(sizeof(AssertionService) == 32);
static_assert(offsetof(AssertionService, assetCount) == 16);
static_assert(offsetof(AssertionService, referenceCount) == 24);
static_assert(offsetof(AssertionService, trapFlags) == 28);

inline const MemServiceSlots *MemOf(const AssertionService *s) {
    return framework::SlotsOf<MemServiceSlots>(s->mem);
}

// ---- assets.cpp: the stack --------------------------------------------------

void AssetSave(AssertionService *s, uint32_t value, uint32_t proc, uint16_t flags);
// Mode 0 ends a scope, mode 1 is the exception walk.
enum class UnwindMode { scopeEnd = 0, exception = 1 };
uint32_t Unwind(AssertionService *s, UnwindMode mode);
void AssetUpdate(AssertionService *s, uint32_t oldValue, uint32_t newValue, uint32_t proc);
uint32_t GetAsset(const AssertionService *s, uint32_t depth, uint32_t *proc, uint32_t *type);

// ---- scopes.cpp: scopes and exceptions --------------------------------------

void HandlerBegin(AssertionService *s, HandlerFrame *frame);
// Does not return when a handler frame is current.
void Exception(AssertionService *s, uint32_t code);

// ---- memory.cpp: memory operations that record their results -----------------

HeapHandle HeapCreate(AssertionService *s, const char *name, uint16_t flags);
HeapHandle HeapCreateEx(AssertionService *s, const char *name, uint16_t flags,
                        uint16_t initialSize, uint16_t growthSize);
void HeapDestroy(AssertionService *s, HeapHandle heap);
void *BlkAlloc(AssertionService *s, HeapHandle heap, uint32_t size, uint32_t flags);
void *BlkResize(AssertionService *s, void *block, uint32_t size, uint32_t flags);
void BlkFree(AssertionService *s, void *block);

}  // namespace sam
