// The "ESTR" service object: its slot table, reference count, creation and
// destruction, and its message procedure.
#include "estr/estr.h"

namespace estr {

namespace {

EstrService *Self(void *self) { return static_cast<EstrService *>(self); }

// Create starts the count at 0, so the first call here answers 1.
uint32_t ORVAPI AddRefSlot(void *self) { return ++Self(self)->referenceCount; }

// The result is returned from a local because the object may already be discarded by then; nothing
// may read through e after the discard.
uint32_t ORVAPI ReleaseSlot(void *self) {
    EstrService *e = Self(self);
    uint32_t answer;
    // Nothing of its own to clean up: the object and its memory reference.
    if (framework::ReleaseReference(e->referenceCount, e, &answer))
        framework::DiscardServiceObject(e, e->mem);
    return answer;
}

void *ORVAPI ResourceOpenSlot(void *self, const char *productKey, const char *fileName,
                              uint32_t flags) {
    (void)self;
    return ResourceOpen(productKey, fileName, flags);
}

// ResourceClose reports nothing, so the answer is 0 for a null resource as well.
uint32_t ORVAPI ResourceCloseSlot(void *self, void *resource) {
    (void)self;
    ResourceClose(resource);
    return 0;
}

uint32_t ORVAPI GetStringSlot(void *self, void *resource, uint32_t number, char *buffer,
                              uint32_t size, uint32_t flags) {
    (void)self;
    return GetString(resource, number, buffer, size, flags);
}

// The unused argument keeps its place in the slot's signature; the string number is the one after
// it.
uint32_t ORVAPI GetStringUniSlot(void *self, void *resource, uint32_t ignored, uint32_t number,
                                 uint16_t *buffer, uint32_t size, uint32_t flags) {
    (void)self;
    (void)ignored;
    return GetStringUni(resource, number, buffer, size, flags);
}

// The entries are matched to the slot fields by position, so their order must follow
// EstrServiceSlots. All instances made by Create share this table.
constexpr EstrServiceSlots kSlots = {
    framework::ServiceQueryInterface,
    AddRefSlot,
    ReleaseSlot,
    ResourceOpenSlot,
    ResourceCloseSlot,
    GetStringSlot,
    GetStringUniSlot,
};

// The reference on the memory service is taken only once the object exists, so a failed allocation
// has nothing to give back. ReleaseSlot returns it when the object is discarded.
EstrService *Create(void *mem) {
    auto *e = static_cast<EstrService *>(framework::AllocServiceObject(sizeof(EstrService), mem));
    if (e == nullptr) return nullptr;
    e->slots = &kSlots;
    e->mem = mem;
    e->referenceCount = 0;
    framework::AddRefService(mem);
    return e;
}

}  // namespace

}  // namespace estr

extern "C" uint32_t ORVAPI ESTRMessageProc(uint32_t message, uint32_t arg, uint32_t param) {
    (void)param;
    return framework::AnswerServiceMessage(message, arg, estr::kVersion, estr::Create);
}
