// The exported functions of the assertion service: each picks the instance
// (the given one or the context's default "SAM ") and calls its slot.
#include "sam/sam.h"

namespace {

const AssertionServiceSlots *SlotsOf(void *instance) {
    return framework::SlotsOf<AssertionServiceSlots>(instance);
}

}  // namespace

#define ZVS_SAM_FORWARD(...)                                  \
    void *instance = sam::InstanceOrDefault(samInstance);     \
    if (instance == nullptr) return 0;                        \
    return SlotsOf(instance)->__VA_ARGS__

extern "C" {

HeapHandle ORVAPI ORVSAMHeapCreate(void *samInstance, const char *name, uint16_t flags) {
    ZVS_SAM_FORWARD(HeapCreate(instance, name, flags));
}

HeapHandle ORVAPI ORVSAMHeapCreateEx(void *samInstance, const char *name, uint16_t flags,
                                     uint16_t initialSize, uint16_t growthSize) {
    ZVS_SAM_FORWARD(HeapCreateEx(instance, name, flags, initialSize, growthSize));
}

uint32_t ORVAPI ORVSAMHeapDestroy(void *samInstance, HeapHandle heap) {
    ZVS_SAM_FORWARD(HeapDestroy(instance, heap));
}

void *ORVAPI ORVSAMBlkAlloc(void *samInstance, HeapHandle heap, uint32_t size, uint32_t flags) {
    ZVS_SAM_FORWARD(BlkAlloc(instance, heap, size, flags));
}

uint32_t ORVAPI ORVSAMBlkSize(void *samInstance, void *block) {
    ZVS_SAM_FORWARD(BlkSize(instance, block));
}

void *ORVAPI ORVSAMBlkResize(void *samInstance, void *block, uint32_t newSize, uint32_t flags) {
    ZVS_SAM_FORWARD(BlkResize(instance, block, newSize, flags));
}

uint32_t ORVAPI ORVSAMBlkFree(void *samInstance, void *block) {
    ZVS_SAM_FORWARD(BlkFree(instance, block));
}

uint32_t ORVAPI ORVSAMHeapInfo(void *samInstance, HeapHandle heap, uint16_t item, char *buffer,
                               uint32_t bufferLength) {
    ZVS_SAM_FORWARD(HeapInfo(instance, heap, item, buffer, bufferLength));
}

HeapHandle ORVAPI ORVSAMHeapFromBlk(void *samInstance, void *block) {
    ZVS_SAM_FORWARD(HeapFromBlk(instance, block));
}

uint32_t ORVAPI ORVSAMAssetSave(void *samInstance, uint32_t value, uint32_t proc,
                                uint16_t flags) {
    ZVS_SAM_FORWARD(AssetSave(instance, value, proc, flags));
}

uint32_t ORVAPI ORVSAMSaveBegin(void *samInstance, uint32_t value) {
    ZVS_SAM_FORWARD(SaveBegin(instance, value));
}

uint32_t ORVAPI ORVSAMSaveEnd(void *samInstance, uint32_t ignored) {
    ZVS_SAM_FORWARD(SaveEnd(instance, ignored));
}

uint32_t ORVAPI ORVSAMHandlerBegin(void *samInstance, HandlerFrame *frame) {
    ZVS_SAM_FORWARD(HandlerBegin(instance, frame));
}

uint32_t ORVAPI ORVSAMHandlerEnd(void *samInstance) { ZVS_SAM_FORWARD(HandlerEnd(instance)); }

uint32_t ORVAPI ORVSAMException(void *samInstance, uint32_t code) {
    ZVS_SAM_FORWARD(Exception(instance, code));
}

uint32_t ORVAPI ORVSAMSaveByte(void *samInstance, void *address, uint16_t flags) {
    ZVS_SAM_FORWARD(SaveByte(instance, address, flags));
}

uint32_t ORVAPI ORVSAMSaveWord(void *samInstance, void *address, uint16_t flags) {
    ZVS_SAM_FORWARD(SaveWord(instance, address, flags));
}

uint32_t ORVAPI ORVSAMSaveLong(void *samInstance, void *address, uint16_t flags) {
    ZVS_SAM_FORWARD(SaveLong(instance, address, flags));
}

uint32_t ORVAPI ORVSAMAssertion(void *samInstance, uint32_t a, uint32_t b, uint32_t c) {
    ZVS_SAM_FORWARD(Assertion(instance, a, b, c));
}

uint32_t ORVAPI ORVSAMHandleTraps(void *samInstance, uint16_t flags) {
    ZVS_SAM_FORWARD(HandleTraps(instance, flags));
}

uint32_t ORVAPI ORVSAMGetAsset(void *samInstance, uint32_t depth, uint32_t *proc,
                               uint32_t *type) {
    ZVS_SAM_FORWARD(GetAsset(instance, depth, proc, type));
}

uint32_t ORVAPI ORVSAMAssetRemoved(void *samInstance, uint32_t value) {
    (void)samInstance;
    (void)value;
    return 0;
}

}  // extern "C"
