// Service objects in the memory service's internal heap, and the answers
// every standard service gives alike (slot 0, messages 0 and 1).
//
// An object's block is one word longer than the object: the hidden word in
// front holds the memory service that gave the block, so the object always
// goes back to that service, whatever the default memory service is by then.
#include "framework/service.h"

namespace framework {

namespace {

constexpr uint32_t kHiddenWord = sizeof(void *);

const MemServiceSlots *MemSlotsOf(void *mem) {
    return SlotsOf<MemServiceSlots>(mem);
}

}  // namespace

void *AllocServiceObject(uint16_t size, void *mem) {
    // The block length is a 16-bit count: a size that would wrap it would
    // give a block shorter than the object.
    if (mem == nullptr || size > 0xFFFFu - kHiddenWord) return nullptr;
    const uint16_t length = static_cast<uint16_t>(size + kHiddenWord);
    void *block = MemSlotsOf(mem)->BlkAlloc(mem, HEAP_INTERNAL, length, MM_ZERO_FILL);
    if (block == nullptr) return nullptr;
    *static_cast<void **>(block) = mem;
    return static_cast<char *>(block) + kHiddenWord;
}

void FreeServiceObject(void *object) {
    if (object == nullptr) return;
    void **hidden = reinterpret_cast<void **>(static_cast<char *>(object) - kHiddenWord);
    void *mem = *hidden;
    MemSlotsOf(mem)->BlkFree(mem, hidden);
}

bool ReleaseReference(uint32_t &count, const void *object, uint32_t *answer) {
    *answer = 0;
    if (count == 0) return false;
    if (--count != 0) {
        *answer = count;
        return false;
    }
    if (!ServiceMayBeDestroyed(object)) {
        count = 1;
        *answer = 1;
        return false;
    }
    ForgetServiceObject(object);
    return true;
}

void ForgetServiceObject(const void *object) {
    ClearDefaultWord(object);
    if (ServiceEntry *entry = FindByObject(object)) ClearEntry(entry);
}

void DiscardServiceObject(void *object, void *mem) {
    FreeServiceObject(object);
    ReleaseService(mem);
}

uint32_t ORVAPI ServiceQueryInterface(void *self, const void *iid, void **out) {
    (void)self;
    (void)iid;
    (void)out;
    return ORV_E_NOINTERFACE;
}

bool AnswerVersionMessage(uint32_t message, uint32_t arg, uint32_t version,
                          uint32_t *result) {
    switch (message) {
    case MsgQueryVersion:
        *result = arg > 2 ? 1 : 0;
        return true;
    case MsgGetVersion: {
        // Only the version word is the service's to write; a null record
        // gets nothing written rather than a fault.
        VersionRecord *record = reinterpret_cast<VersionRecord *>(arg);
        if (record != nullptr) record->version = version;
        *result = 0;
        return true;
    }
    default:
        return false;
    }
}

}  // namespace framework
