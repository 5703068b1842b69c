// The service table: one ServiceEntry per live service, in the C runtime's
// heap, addressed by the context's `table` and `capacity` fields.
//
// A free position is all zero. The table exists exactly while some position
// holds a service; it grows by kTableGrowth positions, keeping every entry
// at its index, and a new entry takes the lowest free position.
#include "framework/service.h"

#include <cstdlib>
#include <cstring>

namespace framework {

uint16_t liveServiceCount = 0;

namespace {

// The lowest free position, growing (or making) the table when none is
// free. Null when the C runtime cannot give the memory; the table is then
// as it was.
ServiceEntry *TakeFreePosition(ServiceContext *ctx) {
    if (ctx->table == nullptr) {
        ServiceEntry *table =
            static_cast<ServiceEntry *>(std::calloc(kTableGrowth, sizeof(ServiceEntry)));
        if (table == nullptr) return nullptr;
        ctx->table = table;
        ctx->capacity = kTableGrowth;
        return &table[0];
    }
    for (uint16_t i = 0; i < ctx->capacity; ++i)
        if (ctx->table[i].service == nullptr) return &ctx->table[i];

    // Full: the capacity is a 16-bit count and must not wrap.
    const uint16_t oldCapacity = ctx->capacity;
    if (oldCapacity > 0xFFFFu - kTableGrowth) return nullptr;
    const uint16_t newCapacity = static_cast<uint16_t>(oldCapacity + kTableGrowth);
    ServiceEntry *table =
        static_cast<ServiceEntry *>(std::calloc(newCapacity, sizeof(ServiceEntry)));
    if (table == nullptr) return nullptr;
    std::memcpy(table, ctx->table, oldCapacity * sizeof(ServiceEntry));
    std::free(ctx->table);
    ctx->table = table;
    ctx->capacity = newCapacity;
    return &table[oldCapacity];
}

// The library manager whose handles entries keep: the default one, which
// loads every module the framework locates.
void *EntryLibraryManager() {
    ServiceContext *ctx = CurrentContext();
    return ctx != nullptr ? ctx->dlib : nullptr;
}

// An entry that keeps a module's handle holds one reference on the library
// manager that gave it, so that the manager's end (the service manager's
// stop, a Term of "DLIB") cannot unload the module's code while the entry
// still names the module's service.
void HoldEntryLibraryManager(uint32_t library) {
    if (library == 0) return;
    if (void *dlib = EntryLibraryManager()) AddRefService(dlib);
}

void ReleaseEntryLibraryManager(void *dlib, uint32_t library) {
    if (library != 0 && dlib != nullptr) ReleaseService(dlib);
}

bool TableHoldsAService(const ServiceContext *ctx) {
    for (uint16_t i = 0; i < ctx->capacity; ++i)
        if (ctx->table[i].service != nullptr) return true;
    return false;
}

}  // namespace

bool FitsServiceName(const char *name) {
    return name != nullptr && strnlen(name, kMaxServiceName + 1) <= kMaxServiceName;
}

void **StandardContextWord(ServiceContext *ctx, uint32_t identifier) {
    switch (identifier) {
    case ORV_ID_SRV: return &ctx->manager;
    case ORV_ID_MEM: return &ctx->mem;
    case ORV_ID_SAM: return &ctx->sam;
    case ORV_ID_DLIB: return &ctx->dlib;
    case ORV_ID_FILE: return &ctx->file;
    case ORV_ID_CLS: return &ctx->cls;
    case ORV_ID_PLAT: return &ctx->plat;
    case ORV_ID_ESTR: return &ctx->estr;
    case ORV_ID_IPC: return &ctx->ipc;
    default: return nullptr;
    }
}

ServiceEntry *EnterByIdentifier(uint32_t identifier, uint32_t library, void *object) {
    ServiceContext *ctx = CurrentContext();
    if (ctx == nullptr) return nullptr;
    ServiceEntry *entry = TakeFreePosition(ctx);
    if (entry == nullptr) return nullptr;
    entry->service = object;
    entry->library = library;
    // The identifier's four characters in memory order, blanks kept.
    std::memcpy(entry->name, &identifier, sizeof identifier);
    entry->name[sizeof identifier] = '\0';
    entry->identifier = identifier;
    if (void **word = StandardContextWord(ctx, identifier)) *word = object;
    HoldEntryLibraryManager(library);
    return entry;
}

ServiceEntry *EnterByName(const char *name, uint32_t library, void *object) {
    ServiceContext *ctx = CurrentContext();
    if (ctx == nullptr || !FitsServiceName(name)) return nullptr;
    ServiceEntry *entry = TakeFreePosition(ctx);
    if (entry == nullptr) return nullptr;
    entry->service = object;
    entry->library = library;
    std::memcpy(entry->name, name, std::strlen(name) + 1);
    entry->identifier = 0;
    HoldEntryLibraryManager(library);
    return entry;
}

void ReplaceEntryLibrary(ServiceEntry *entry, uint32_t library) {
    // The new handle's hold is taken before the old one's goes, so that a
    // manager held by both lives on.
    const uint32_t old = entry->library;
    HoldEntryLibraryManager(library);
    entry->library = library;
    ReleaseEntryLibraryManager(EntryLibraryManager(), old);
}

ServiceEntry *FindByIdentifier(uint32_t identifier) {
    ServiceContext *ctx = CurrentContext();
    if (ctx == nullptr || ctx->table == nullptr || identifier == 0) return nullptr;
    for (uint16_t i = 0; i < ctx->capacity; ++i) {
        ServiceEntry *entry = &ctx->table[i];
        if (entry->service != nullptr && entry->identifier == identifier) return entry;
    }
    return nullptr;
}

ServiceEntry *FindByName(const char *name) {
    ServiceContext *ctx = CurrentContext();
    if (ctx == nullptr || ctx->table == nullptr || !FitsServiceName(name)) return nullptr;
    for (uint16_t i = 0; i < ctx->capacity; ++i) {
        ServiceEntry *entry = &ctx->table[i];
        if (entry->service != nullptr &&
            std::strncmp(entry->name, name, sizeof entry->name) == 0)
            return entry;
    }
    return nullptr;
}

ServiceEntry *FindByObject(const void *object) {
    ServiceContext *ctx = CurrentContext();
    if (ctx == nullptr || ctx->table == nullptr || object == nullptr) return nullptr;
    for (uint16_t i = 0; i < ctx->capacity; ++i)
        if (ctx->table[i].service == object) return &ctx->table[i];
    return nullptr;
}

void ClearEntry(ServiceEntry *entry) {
    ServiceContext *ctx = CurrentContext();
    if (ctx == nullptr || entry == nullptr) return;
    const uint32_t library = entry->library;
    std::memset(entry, 0, sizeof *entry);
    // The module goes first, then the hold on the manager that loaded it,
    // which may end the manager in turn.
    void *dlib = EntryLibraryManager();
    ReleaseEntryLibrary(library);
    ReleaseEntryLibraryManager(dlib, library);

    if (ctx->table != nullptr && !TableHoldsAService(ctx)) {
        std::free(ctx->table);
        ctx->table = nullptr;
        ctx->capacity = 0;
        ctx->reserved = 0;
    }
    // Never below 0: an entry whose object already had references when it
    // was entered was never counted in.
    if (liveServiceCount > 0 && --liveServiceCount == 0) LetGoOfContext();
}

void ClearDefaultWord(const void *object) {
    ServiceContext *ctx = CurrentContext();
    if (ctx == nullptr || object == nullptr) return;
    void **const words[] = {&ctx->mem,  &ctx->sam,       &ctx->dlib,
                            &ctx->file, &ctx->cls,       &ctx->clsSecond,
                            &ctx->plat, &ctx->estr,      &ctx->ipc};
    for (void **word : words) {
        if (*word == object) {
            *word = nullptr;
            return;
        }
    }
}

void ReleaseEntryLibrary(uint32_t library) {
    if (library == 0) return;  // a built-in service
    // The module that supplied the service goes back to the default
    // dynamic-library manager; with none entered there is no one to give
    // it to, and a handle that is not (or no longer) valid is ignored.
    ORVLMFreeLib(nullptr, library);
}

}  // namespace framework
