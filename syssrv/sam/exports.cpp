// The exported functions of the assertion service: each picks the instance
// (the given one or the context's default "SAM ") and calls its slot.
#include "framework/forward.h"
#include "sam/sam.h"

namespace {

// Turns flat C calls into calls through a member of the slot table, so a caller needs no knowledge
// of its layout. The wrappers, apart from the last, hand their arguments on unchanged and supply 0
// as the answer when no instance is found, which looks the same as a slot's own 0. The asset stack
// belongs to one instance, so the calls that open, fill and close a scope must reach the same one.
template <typename Fn, typename Failure, typename... Args>
auto Forward(void *instance, Fn AssertionServiceSlots::*slot, Failure failure, Args... args) {
    return framework::Forward<&ServiceContext::sam>(instance, slot, failure, args...);
}

}  // namespace

extern "C" {

HeapHandle ORVAPI ORVSAMHeapCreate(void *samInstance, const char *name, uint16_t flags) {
    return Forward(samInstance, &AssertionServiceSlots::HeapCreate, 0, name, flags);
}

HeapHandle ORVAPI ORVSAMHeapCreateEx(void *samInstance, const char *name, uint16_t flags,
                                     uint16_t initialSize, uint16_t growthSize) {
    return Forward(samInstance, &AssertionServiceSlots::HeapCreateEx, 0, name, flags, initialSize,
                   growthSize);
}

uint32_t ORVAPI ORVSAMHeapDestroy(void *samInstance, HeapHandle heap) {
    return Forward(samInstance, &AssertionServiceSlots::HeapDestroy, 0, heap);
}

void *ORVAPI ORVSAMBlkAlloc(void *samInstance, HeapHandle heap, uint32_t size, uint32_t flags) {
    return Forward(samInstance, &AssertionServiceSlots::BlkAlloc, 0, heap, size, flags);
}

uint32_t ORVAPI ORVSAMBlkSize(void *samInstance, void *block) {
    return Forward(samInstance, &AssertionServiceSlots::BlkSize, 0, block);
}

void *ORVAPI ORVSAMBlkResize(void *samInstance, void *block, uint32_t newSize, uint32_t flags) {
    return Forward(samInstance, &AssertionServiceSlots::BlkResize, 0, block, newSize, flags);
}

uint32_t ORVAPI ORVSAMBlkFree(void *samInstance, void *block) {
    return Forward(samInstance, &AssertionServiceSlots::BlkFree, 0, block);
}

uint32_t ORVAPI ORVSAMHeapInfo(void *samInstance, HeapHandle heap, uint16_t item, char *buffer,
                               uint32_t bufferLength) {
    return Forward(samInstance, &AssertionServiceSlots::HeapInfo, 0, heap, item, buffer,
                   bufferLength);
}

HeapHandle ORVAPI ORVSAMHeapFromBlk(void *samInstance, void *block) {
    return Forward(samInstance, &AssertionServiceSlots::HeapFromBlk, 0, block);
}

// Nothing is recorded when flags has no type bits. For a resource, proc is either the small code
// for a block or a heap, or the address of a procedure called with value.
uint32_t ORVAPI ORVSAMAssetSave(void *samInstance, uint32_t value, uint32_t proc, uint16_t flags) {
    return Forward(samInstance, &AssertionServiceSlots::AssetSave, 0, value, proc, flags);
}

uint32_t ORVAPI ORVSAMSaveBegin(void *samInstance, uint32_t value) {
    return Forward(samInstance, &AssertionServiceSlots::SaveBegin, 0, value);
}

// Closing a scope pops records down to the nearest marker; those of type ASSET_TYPE_ALWAYS are
// undone, the others just dropped.
uint32_t ORVAPI ORVSAMSaveEnd(void *samInstance, uint32_t ignored) {
    return Forward(samInstance, &AssertionServiceSlots::SaveEnd, 0, ignored);
}

// Unwinding reads savedBase and next from the current frame, so a frame must stay alive until its
// HandlerEnd.
uint32_t ORVAPI ORVSAMHandlerBegin(void *samInstance, HandlerFrame *frame) {
    return Forward(samInstance, &AssertionServiceSlots::HandlerBegin, 0, frame);
}

// Needed after a caught exception too, because exception unwinding leaves the handler's marker on
// the stack.
uint32_t ORVAPI ORVSAMHandlerEnd(void *samInstance) {
    return Forward(samInstance, &AssertionServiceSlots::HandlerEnd, 0);
}

uint32_t ORVAPI ORVSAMException(void *samInstance, uint32_t code) {
    return Forward(samInstance, &AssertionServiceSlots::Exception, 0, code);
}

// A byte record is undone by writing through its stored address, which must stay valid until then.
uint32_t ORVAPI ORVSAMSaveByte(void *samInstance, void *address, uint16_t flags) {
    return Forward(samInstance, &AssertionServiceSlots::SaveByte, 0, address, flags);
}

uint32_t ORVAPI ORVSAMSaveWord(void *samInstance, void *address, uint16_t flags) {
    return Forward(samInstance, &AssertionServiceSlots::SaveWord, 0, address, flags);
}

uint32_t ORVAPI ORVSAMSaveLong(void *samInstance, void *address, uint16_t flags) {
    return Forward(samInstance, &AssertionServiceSlots::SaveLong, 0, address, flags);
}

uint32_t ORVAPI ORVSAMAssertion(void *samInstance, uint32_t a, uint32_t b, uint32_t c) {
    return Forward(samInstance, &AssertionServiceSlots::Assertion, 0, a, b, c);
}

uint32_t ORVAPI ORVSAMHandleTraps(void *samInstance, uint16_t flags) {
    return Forward(samInstance, &AssertionServiceSlots::HandleTraps, 0, flags);
}

// Depth counts from the top: with three records, 0 reads index 2 and 2 reads index 0, while 3
// returns 0 and leaves proc and type unwritten.
uint32_t ORVAPI ORVSAMGetAsset(void *samInstance, uint32_t depth, uint32_t *proc, uint32_t *type) {
    return Forward(samInstance, &AssertionServiceSlots::GetAsset, 0, depth, proc, type);
}

// Looks up no instance, so the asset stack stays as it is.
uint32_t ORVAPI ORVSAMAssetRemoved(void *samInstance, uint32_t value) {
    (void)samInstance;
    (void)value;
    return 0;
}

}  // extern "C"
