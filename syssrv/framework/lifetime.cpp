// The exported ORVService* operations: making services through their
// message procedures, entering them in the service table, counting their
// references and tearing them down.
//
// A table pointer is good only until the next entry is made, and a
// service's Release may run clean-up that changes the table, so an entry is
// looked up again after every call into a service object.
#include "framework/service.h"

namespace {

using namespace framework;

// The memory service that every other service is created through.
void *EnteredMemService() {
    ServiceEntry *entry = FindByIdentifier(ORV_ID_MEM);
    return entry != nullptr ? entry->service : nullptr;
}

struct CreateCall {
    MessageProc proc;
    void *mem;
    void *object;
};

void SendCreateInstance(void *context) {
    auto *call = static_cast<CreateCall *>(context);
    call->object = reinterpret_cast<void *>(
        call->proc(MsgCreateInstance, reinterpret_cast<uint32_t>(call->mem), 0));
}

// Message 2 of the procedure. A module loaded for it that makes no object
// is given back at once: no one would ever release it. The module of an
// object made goes to the caller's out library, or stays loaded for good.
void *CreateWith(MessageProc proc, void *mem, uint32_t supplier, uint32_t *library) {
    if (library != nullptr) *library = 0;
    if (proc == nullptr) return nullptr;
    CreateCall call = {proc, mem, nullptr};
    CallIntoModule(SendCreateInstance, &call, supplier);
    if (call.object == nullptr) {
        ReleaseEntryLibrary(supplier);
        return nullptr;
    }
    HandOutLibrary(proc, supplier, library);
    return call.object;
}

// A new object (count 0) that could not be entered: one reference and its
// release end it the way every service ends.
void DiscardNewObject(void *object, uint32_t library) {
    AddRefService(object);
    ReleaseService(object);
    ReleaseEntryLibrary(library);
}

// Gives an entry's object one more reference; the first one counts the
// service in.
void *TakeReference(ServiceEntry *entry) {
    void *object = entry->service;
    if (AddRefService(object) == 1) ++liveServiceCount;
    return object;
}

// The end of an entered object whose count reached 0.
void ForgetDestroyed(void *object) {
    ClearDefaultWord(object);
    if (ServiceEntry *entry = FindByObject(object)) ClearEntry(entry);
}

// Ends the object whatever its count. A release at count 0 gives nothing
// back and ends nothing (a new object starts there), so the object first
// gets one more reference, which the last release takes with it.
void ReleaseCompletely(void *object) {
    AddRefService(object);
    while (ReleaseService(object) != 0) {
    }
}

}  // namespace

extern "C" {

void *ORVAPI ORVServiceCreateInstance(uint32_t identifier, void *mem, uint32_t *library) {
    uint32_t supplier = 0;
    MessageProc proc = ServiceGetMsgProc(identifier, &supplier);
    return CreateWith(proc, mem, supplier, library);
}

void *ORVAPI ORVServiceCreateByName(const char *name, const char *modulePath, void *mem,
                                    uint32_t *library) {
    uint32_t supplier = 0;
    MessageProc proc = ServiceGetMsgProcByName(name, modulePath, &supplier);
    return CreateWith(proc, mem, supplier, library);
}

void *ORVAPI ORVServiceInit(uint32_t identifier) {
    MakeContext(kContextVersion);
    // The memory service comes first: every other service is made through it.
    if (identifier != ORV_ID_MEM && FindByIdentifier(ORV_ID_MEM) == nullptr &&
        ORVServiceInit(ORV_ID_MEM) == nullptr)
        return nullptr;

    ServiceEntry *entry = FindByIdentifier(identifier);
    if (entry == nullptr) {
        void *allocator = identifier == ORV_ID_MEM ? nullptr : EnteredMemService();
        uint32_t library = 0;
        void *object = ORVServiceCreateInstance(identifier, allocator, &library);
        if (object == nullptr) return nullptr;
        entry = EnterByIdentifier(identifier, library, object);
        if (entry == nullptr) {
            DiscardNewObject(object, library);
            return nullptr;
        }
    }
    return TakeReference(entry);
}

void *ORVAPI ORVServiceInitByName(const char *name, const char *modulePath, uint32_t ignored) {
    (void)ignored;
    // A name that does not fit an entry's name field is refused outright.
    if (!FitsServiceName(name)) return nullptr;
    MakeContext(kContextVersion);
    if (FindByIdentifier(ORV_ID_MEM) == nullptr && ORVServiceInit(ORV_ID_MEM) == nullptr)
        return nullptr;

    ServiceEntry *entry = FindByName(name);
    if (entry == nullptr) {
        uint32_t library = 0;
        void *object = ORVServiceCreateByName(name, modulePath, EnteredMemService(), &library);
        if (object == nullptr) return nullptr;
        entry = EnterByName(name, library, object);
        if (entry == nullptr) {
            DiscardNewObject(object, library);
            return nullptr;
        }
    }
    return TakeReference(entry);
}

void ORVAPI ORVServiceTermByPtr(void *service) {
    ServiceContext *ctx = CurrentContext();
    if (ctx == nullptr || service == nullptr || service == ctx->manager) return;
    if (FindByObject(service) == nullptr) return;
    if (ReleaseService(service) != 0) return;  // others still hold it
    ForgetDestroyed(service);
}

void ORVAPI ORVServiceTerm(uint32_t identifier) {
    if (ServiceEntry *entry = FindByIdentifier(identifier)) ORVServiceTermByPtr(entry->service);
}

uint32_t ORVAPI ORVServiceDelete(uint32_t identifier) {
    if (CurrentContext() == nullptr) return 0;
    ServiceEntry *entry = FindByIdentifier(identifier);
    if (entry == nullptr) return 0;
    void *object = entry->service;
    if (!ServiceMayBeDestroyed(object)) return 0;
    ReleaseCompletely(object);
    ClearDefaultWord(object);
    entry = FindByIdentifier(identifier);
    if (entry != nullptr && entry->service == object) ClearEntry(entry);
    return 1;
}

uint32_t ORVAPI ORVServiceDeleteByPtr(void *service) {
    ServiceContext *ctx = CurrentContext();
    if (service == nullptr || ctx == nullptr || service == ctx->manager) return 0;
    const bool entered = FindByObject(service) != nullptr;
    if (!ServiceMayBeDestroyed(service)) return 0;
    ReleaseCompletely(service);
    ClearDefaultWord(service);
    if (entered) {
        if (ServiceEntry *entry = FindByObject(service)) ClearEntry(entry);
    }
    return 1;
}

void *ORVAPI ORVServiceOverride(uint32_t identifier, void *replacement, uint32_t library) {
    // The manager is never replaced; nor is a service by nothing.
    if (identifier == ORV_ID_SRV || replacement == nullptr) return nullptr;
    MakeContext(kContextVersion);

    void *old = nullptr;
    if (ServiceEntry *entry = FindByIdentifier(identifier)) {
        old = entry->service;
        // The replacement takes over old's references and the table's own:
        // old's count + 1, measured without changing old's count.
        const uint32_t measure = AddRefService(old);
        ReleaseService(old);
        uint32_t count = AddRefService(replacement);
        while (count > measure) count = ReleaseService(replacement);
        while (count < measure) count = AddRefService(replacement);
    }

    ServiceEntry *entry = FindByIdentifier(identifier);
    if (entry == nullptr) {
        entry = EnterByIdentifier(identifier, library, replacement);
        if (entry == nullptr) return nullptr;
        ++liveServiceCount;
    }
    // Old's library is not released: old and its module are the caller's now.
    entry->service = replacement;
    ReplaceEntryLibrary(entry, library);
    if (void **word = StandardContextWord(CurrentContext(), identifier)) *word = replacement;
    return old;
}

void *ORVAPI ORVServiceGetPtr(uint32_t identifier) {
    ServiceEntry *entry = FindByIdentifier(identifier);
    return entry != nullptr ? entry->service : nullptr;
}

uint32_t ORVAPI ORVServiceAddRef(uint32_t identifier) {
    ServiceEntry *entry = FindByIdentifier(identifier);
    return entry != nullptr ? AddRefService(entry->service) : 0;
}

uint32_t ORVAPI ORVServiceRelease(uint32_t identifier) {
    ServiceEntry *entry = FindByIdentifier(identifier);
    if (entry == nullptr) return 0;
    void *object = entry->service;
    const uint32_t count = ReleaseService(object);
    // The object is gone: its entry must not keep naming it.
    if (count == 0) ForgetDestroyed(object);
    return count;
}

}  // extern "C"
