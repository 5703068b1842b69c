// The call table over the service framework: the manager, single services
// by identifier and by name, created instances, overrides, module location,
// the manager's registry and module-path slots, the message procedures and
// the module-level entry points.
#include "chaos.h"

#include <cstdio>
#include <cstring>

namespace chaos {

namespace {

Model &model = host.model;
Services &services = host.model.services;
Rng &rng() { return host.rng; }

ServiceManager *RunningManager() {
    const ServiceContext *ctx = ORVServiceGetContext();
    return ctx != nullptr ? static_cast<ServiceManager *>(ctx->manager) : nullptr;
}

void *DefaultMem() {
    const ServiceContext *ctx = ORVServiceGetContext();
    return ctx != nullptr ? ctx->mem : nullptr;
}

// A service object of the host's own: a plain count, nothing else.
struct OwnService {
    const ServiceSlots *slots;
    uint32_t count;
};
uint32_t ORVAPI OwnQueryInterface(void *, const void *, void **) { return ORV_E_NOINTERFACE; }
uint32_t ORVAPI OwnAddRef(void *self) { return ++static_cast<OwnService *>(self)->count; }
uint32_t ORVAPI OwnRelease(void *self) {
    OwnService *own = static_cast<OwnService *>(self);
    return own->count > 0 ? --own->count : 0;
}
const ServiceSlots kOwnSlots = {OwnQueryInterface, OwnAddRef, OwnRelease};
constexpr uint32_t kOverrideId = ORV_ID('C', 'H', 'Y', ' ');

// A LibraryEntry of the host's: it gives the host's own procedure.
uint32_t ORVAPI OwnProc(uint32_t message, uint32_t arg, uint32_t) {
    return message == MsgQueryVersion ? (arg > 2 ? 1 : 0) : ORV_MSG_UNKNOWN;
}
uint32_t ORVAPI OwnEntry(EntryRecord *record, const char *) {
    record->proc = OwnProc;
    return 0;
}

// A reference count measured without changing it.
uint32_t CountOf(void *object) {
    const ServiceSlots *slots = static_cast<const ServiceSlots *>(*static_cast<void **>(object));
    const uint32_t measure = slots->AddRef(object);
    slots->Release(object);
    return measure - 1;
}

uint32_t InternalBlocks(void *mem) {
    return mem != nullptr ? ORVMMHeapInfo(mem, HEAP_INTERNAL, HEAPINFO_USED_BLOCKS, nullptr, 0) : 0;
}

// The character services load their converter through "DLIB", whose
// library table is made in the internal heap at its first load and stays
// with it: one instance made and ended first lets the table be there
// before the blocks are counted.
void SettleLibraryTable(MessageProc proc, void *mem) {
    if (proc != CLS_MessageProc || mem == nullptr) return;
    void *object = reinterpret_cast<void *>(proc(MsgCreateInstance, reinterpret_cast<uint32_t>(mem), 0));
    if (object == nullptr) return;
    const ServiceSlots *slots = *static_cast<ServiceSlots const **>(object);
    slots->AddRef(object);
    slots->Release(object);
}

// The enumerations live in the manager's memory: closed before its last
// stop, as their owner must.
void CloseEnumerations() {
    ServiceManager *manager = RunningManager();
    for (RegEnum *e : model.enums) ORVSrvMgrRegEnumClose(manager, e);
    model.enums.clear();
}

// Any init but that of "MEM " enters "MEM " first when it is not: that
// reference is the caller's too, given back with ORVServiceTerm("MEM ").
template <typename Init>
void *CountingImplicitMem(Init init) {
    const bool entered = ORVServiceGetPtr(ORV_ID_MEM) != nullptr;
    void *object = init();
    if (!entered && ORVServiceGetPtr(ORV_ID_MEM) != nullptr) ++services.inits[0];
    return object;
}

void *Init(uint32_t identifier) {
    if (identifier == ORV_ID_MEM) return ORVServiceInit(identifier);
    return CountingImplicitMem([=] { return ORVServiceInit(identifier); });
}

void *InitByName(const char *name, const char *path, uint32_t ignored) {
    return CountingImplicitMem([=] { return ORVServiceInitByName(name, path, ignored); });
}

// ---- the manager ------------------------------------------------------------------

void SrvMgrInit() {
    ServiceManager *manager = ORVSrvMgrInit();
    if (manager == nullptr) return;  // refused: an allocation failed
    ++services.starts;
    if (!services.stray)
        Expect(manager->referenceCount == services.starts, "the manager's count is not its starts");
}

void SrvMgrTerm() {
    if (services.starts == 1) CloseEnumerations();
    const uint32_t expected = services.starts > 0 ? services.starts - 1 : 0;
    const uint32_t answer = ORVSrvMgrTerm();
    Expect(answer == expected, "ORVSrvMgrTerm answered another count than its starts less one");
    services.starts = expected;
    Observe();
    CheckAfterStop();
}

// ---- single services ------------------------------------------------------------------

void ServiceInit() {
    const int kind = rng().Below(10);
    if (kind < 7) {
        const int index = rng().Below(8);
        if (Init(kStandardIds[index]) != nullptr) ++services.inits[index];
        return;
    }
    if (kind < 9) {
        void *object = Init(kModuleId);
        if (object != nullptr) ++services.moduleInits;
        return;
    }
    static const uint32_t kNothing[] = {ORV_ID_SRV, ORV_ID('Q', 'Z', 'X', '9'), 0,
                                        ORV_ID(' ', 'A', 'B', ' '), ORV_ID('A', ' ', 'B', ' ')};
    Expect(Init(rng().Pick(kNothing)) == nullptr, "ORVServiceInit made a service no one supplies");
    Observe();
}

void ServiceTerm() {
    const int kind = rng().Below(10);
    if (kind < 7) {
        const int index = rng().Below(8);
        const uint32_t id = kStandardIds[index];
        if (services.inits[index] == 0) {
            // A term the host may not make: only "MEM " is drawn, as the
            // stray term a careless host makes.
            if (index != 0 || services.starts == 0 || !rng().Chance(10)) return;
            services.stray = true;
        } else {
            --services.inits[index];
        }
        if (rng().Chance(50)) {
            ORVServiceTerm(id);
        } else {
            ORVServiceTermByPtr(ORVServiceGetPtr(id));
        }
    } else if (kind < 9) {
        if (services.moduleInits == 0) return;
        --services.moduleInits;
        ORVServiceTerm(kModuleId);
    } else {
        // Nothing entered under these: nothing happens.
        ORVServiceTerm(ORV_ID('Q', 'Q', 'Q', ' '));
        ORVServiceTermByPtr(nullptr);
        OwnService own = {&kOwnSlots, 3};
        ORVServiceTermByPtr(&own);
        Expect(own.count == 3, "ORVServiceTermByPtr released an object in no entry");
    }
    Observe();
    CheckAfterStop();
}

void ServiceInitByName() {
    static void *byName = nullptr;
    switch (rng().Below(6)) {
    case 0:
    case 1:
    case 2: {
        void *object = InitByName(kByName, host.modulePath.c_str(), rng().Word());
        if (object == nullptr) return;
        if (services.byNameInits > 0) Expect(object == byName, "a second init by name made another object");
        byName = object;
        ++services.byNameInits;
        return;
    }
    case 3:
        if (services.byNameInits == 0) return;
        --services.byNameInits;
        ORVServiceTermByPtr(byName);
        Observe();
        CheckAfterStop();
        return;
    case 4: {
        // An entry made by identifier found by its name: one more reference.
        const int index = rng().Below(8);
        char name[5];
        std::memcpy(name, &kStandardIds[index], 4);
        name[4] = '\0';
        void *entered = ORVServiceGetPtr(kStandardIds[index]);
        if (entered == nullptr) return;
        void *object = InitByName(name, DrawPath(0, true), 0);
        Expect(object == entered, "ORVServiceInitByName did not find the entry made by identifier");
        if (object != nullptr) ++services.inits[index];
        return;
    }
    default: {
        // Names that fit no entry, or name nothing loadable.
        char name[40];
        std::memset(name, 'n', sizeof name);
        name[rng().Pick({0u, 1u, 31u, 32u, 39u})] = '\0';
        Expect(InitByName(name, DrawPath(1, true), 0) == nullptr,
               "ORVServiceInitByName made a service from no module");
        std::memset(name, 'n', 32);
        name[32] = '\0';
        Expect(InitByName(name, host.modulePath.c_str(), 0) == nullptr,
               "ORVServiceInitByName took a 32-character name");
        Observe();
        return;
    }
    }
}

// A module whose entry or message 2 raises: the exception lands in the
// step's scope, and the module must not stay loaded for it. Drawn with
// "MEM " entered, so that no reference of the host is taken on the way.
void ModuleThatRaises() {
    if (ORVServiceGetPtr(ORV_ID_MEM) == nullptr) return;
    const char *name = rng().Chance(50) ? "raise" : "raise2";
    uint32_t library = 0xFFFFFFFF;
    void *object = nullptr;
    switch (rng().Below(3)) {
    case 0: object = ORVServiceInitByName(name, host.modulePath.c_str(), 0); break;
    case 1: object = ORVServiceCreateByName(name, host.modulePath.c_str(), DefaultMem(), &library); break;
    default:
        if (ORVServiceGetMsgProcByName(name, host.modulePath.c_str(), &library) != nullptr) AddLib(library, true);
        return;
    }
    Expect(object == nullptr, "a module that raised made a service");
    Expect(library == 0 || library == 0xFFFFFFFF, "a module that raised left a library");
}

void ServiceDelete() {
    const int index = rng().Below(9);
    const uint32_t id = index < 8 ? kStandardIds[index] : kModuleId;
    void *object = ORVServiceGetPtr(id);
    // The memory service is deleted only when nothing else lives on it.
    if (index == 0) {
        const ServiceContext *ctx = ORVServiceGetContext();
        uint32_t entries = 0;
        for (uint16_t i = 0; ctx != nullptr && ctx->table != nullptr && i < ctx->capacity; ++i)
            entries += ctx->table[i].service != nullptr ? 1 : 0;
        if (entries > 1) return;
    }
    // Nor "DLIB" while the character services or a module's entry hold it
    // (the converter library and the modules were loaded through it).
    if (index == 3 && (ModuleThingsHeld() || ORVServiceGetPtr(ORV_ID_CLS) != nullptr)) return;
    const bool byPtr = rng().Chance(50);
    const uint32_t answer = byPtr ? ORVServiceDeleteByPtr(object) : ORVServiceDelete(id);
    const bool mayGo = object != nullptr && (services.starts == 0 || index == 8);
    Expect((answer & 0xFFFF) == (mayGo ? 1u : 0u), "ORVServiceDelete answered against the default rule");
    if (mayGo) {
        if (index < 8) services.inits[index] = 0;
        else services.moduleInits = 0;
    }
    Observe();
    CheckAfterStop();
}

// Makes an instance that is entered nowhere, uses it and ends it; its block
// and its reference on the memory service must go back with it.
void CreateInstanceAndEnd() {
    void *mem = DefaultMem();
    const int index = rng().Below(10);
    const bool module = index >= 8;
    const uint32_t id = module ? kModuleId : kStandardIds[index];
    if (id == ORV_ID_MEM) return;  // made below through its message procedure
    if (id == ORV_ID_CLS) SettleLibraryTable(CLS_MessageProc, mem);
    const uint32_t blocksBefore = InternalBlocks(mem);
    const uint32_t memCount = mem != nullptr ? CountOf(mem) : 0;
    uint32_t library = 0xFFFFFFFF;
    const bool withLibrary = !module || rng().Chance(80);
    void *object = nullptr;
    if (module && rng().Chance(40))
        object = ORVServiceCreateByName(kModuleName, host.modulePath.c_str(), mem,
                                        withLibrary ? &library : nullptr);
    else
        object = ORVServiceCreateInstance(id, mem, withLibrary ? &library : nullptr);
    if (withLibrary && object == nullptr) Expect(library == 0, "a failed create left a library");
    if (!withLibrary && module) services.moduleKeptForGood = true;
    if (object == nullptr) return;
    if (module && withLibrary) Expect(library != 0, "a module's service came with no library");
    if (!module && withLibrary) Expect(library == 0, "a built-in service came with a library");

    if (rng().Chance(50)) {
        ServiceSlots const *slots = *static_cast<ServiceSlots const **>(object);
        Expect(slots->AddRef(object) == 1, "a created object does not start at count 0");
        if (rng().Chance(50)) {
            Expect(slots->Release(object) == 0, "the last release did not answer 0");
        } else {
            Expect((ORVServiceDeleteByPtr(object) & 0xFFFF) == 1, "ORVServiceDeleteByPtr refused an object of no entry");
        }
    } else {
        Expect((ORVServiceDeleteByPtr(object) & 0xFFFF) == 1, "ORVServiceDeleteByPtr refused an object at count 0");
    }
    if (mem != nullptr && DefaultMem() == mem) {
        char what[120];
        std::snprintf(what, sizeof what, "an ended %.4s instance left %d blocks in the internal heap",
                      reinterpret_cast<const char *>(&id), static_cast<int>(InternalBlocks(mem) - blocksBefore));
        Expect(InternalBlocks(mem) == blocksBefore, what);
        std::snprintf(what, sizeof what, "an ended %.4s instance left the memory service's count at %u, not %u",
                      reinterpret_cast<const char *>(&id), CountOf(mem), memCount);
        Expect(CountOf(mem) == memCount, what);
    }
    if (module && withLibrary) ORVLMFreeLib(nullptr, library);
    CheckAfterStop();
}

// Message 2 of a standard procedure: an object at count 0 that one
// reference and its release end.
void MessageProcs() {
    static const MessageProc kProcs[] = {MEM_MessageProc,  SAM_MessageProc, FILEMessageProc,
                                         DLIBMessageProc,  CLS_MessageProc, PLATMessageProc,
                                         ESTRMessageProc,  IPC_MessageProc};
    static const uint32_t kVersions[] = {0x30001, 0x30000, 0x30001, 0x30000,
                                         0x30001, 0x30000, 0x30000, 0x30000};
    const int index = rng().Below(8);
    MessageProc proc = kProcs[index];
    Expect(proc(MsgQueryVersion, 2, 0) == 0 && proc(MsgQueryVersion, 3, 0) == 1,
           "message 0 answered wrongly");
    VersionRecord record = {0x1234, 0};
    Expect(proc(MsgGetVersion, reinterpret_cast<uint32_t>(&record), rng().Word()) == 0 &&
               record.version == kVersions[index] && record.reserved == 0x1234,
           "message 1 wrote another version");
    static const uint32_t kOther[] = {3, 7, 10, 11, 12, 0xFFFFFFFF};
    const uint32_t other = rng().Pick(kOther);
    if (other != MsgModuleLoaded)
        Expect(proc(other, 0, 0) == ORV_MSG_UNKNOWN, "an unknown message was answered");
    void *mem = DefaultMem();
    const uint32_t arg = index == 0 ? rng().Pick({0u, 666u, 5u}) : reinterpret_cast<uint32_t>(mem);
    if (index != 0 && mem == nullptr) {
        Expect(proc(MsgCreateInstance, 0, 0) == 0, "message 2 made an object on no memory service");
        return;
    }
    SettleLibraryTable(proc, mem);
    const uint32_t blocksBefore = InternalBlocks(mem);
    void *object = reinterpret_cast<void *>(proc(MsgCreateInstance, arg, 0));
    if (object == nullptr) return;
    const ServiceSlots *slots = *static_cast<ServiceSlots const **>(object);
    Expect(slots->QueryInterface(object, nullptr, nullptr) == ORV_E_NOINTERFACE, "slot 0 answered");
    Expect(slots->AddRef(object) == 1, "a new object did not start at count 0");
    Expect(slots->Release(object) == 0, "its last release did not answer 0");
    if (index != 0 && DefaultMem() == mem && InternalBlocks(mem) != blocksBefore) {
        char what[120];
        std::snprintf(what, sizeof what, "an ended %.4s object of message 2 left %d blocks in the internal heap",
                      reinterpret_cast<const char *>(&kStandardIds[index]),
                      static_cast<int>(InternalBlocks(mem) - blocksBefore));
        Found(what);
    }
}

void Override() {
    OwnService first = {&kOwnSlots, rng().Below(3)};
    OwnService second = {&kOwnSlots, rng().Below(5)};
    Expect(ORVServiceOverride(ORV_ID_SRV, &first, 0) == nullptr, "the manager was overridden");
    Expect(ORVServiceOverride(kOverrideId, nullptr, 0) == nullptr, "a service was overridden by nothing");
    if (ORVServiceOverride(kOverrideId, &first, 0) != nullptr) Found("an override of nothing answered an object");
    if (ORVServiceGetPtr(kOverrideId) != &first) return;  // the table could not grow
    const uint32_t measure = first.count + 1;
    if (rng().Chance(60)) {
        Expect(ORVServiceOverride(kOverrideId, &second, 0) == &first, "the override did not answer the old object");
        Expect(second.count == measure, "the replacement did not take the old count and the table's");
    }
    // Terms until the entry goes; an own object at 0 is simply forgotten.
    for (int i = 0; i < 8 && ORVServiceGetPtr(kOverrideId) != nullptr; ++i) ORVServiceTerm(kOverrideId);
    Expect(ORVServiceGetPtr(kOverrideId) == nullptr, "the overriding entry stayed");
    Observe();
    CheckAfterStop();
}

void AddRefRelease() {
    const int index = rng().Below(8);
    const uint32_t id = kStandardIds[index];
    if (!HostHolds(id)) {
        if (ORVServiceGetPtr(id) == nullptr)
            Expect(ORVServiceAddRef(id) == 0 && ORVServiceRelease(id) == 0,
                   "a reference was counted on a service not entered");
        if (index == 0 && services.starts > 0 && rng().Chance(5)) {
            ORVServiceRelease(ORV_ID_MEM);  // the stray release of a careless host
            services.stray = true;
        }
        return;
    }
    const uint32_t count = ORVServiceAddRef(id);
    Expect(count >= 2, "a held service's count was below 2 after an AddRef");
    Expect(ORVServiceRelease(id) == count - 1, "Release did not give back the AddRef");
}

void Lookups() {
    const ServiceContext *ctx = ORVServiceGetContext();
    if (ctx != nullptr)
        Expect(ctx->size == 56 && ctx->version == 2 && ctx->reserved == 0, "the context record is malformed");
    uint32_t version = 0;
    Expect(ORVServiceQueryOS(rng().Chance(50) ? &version : nullptr) == ORV_OS_NT,
           "ORVServiceQueryOS did not answer the NT family");
    Guarded buffer;
    const uint32_t length = rng().Pick({0u, 1u, 2u, 8u, 260u, 600u});
    char *out = buffer.Prepare(length);
    const uint32_t answer = ORVServiceGetRegistryString(DrawKeyName(0, false), DrawText(1, false),
                                                        DrawText(2, false), out, length);
    Expect(buffer.Intact(), "ORVServiceGetRegistryString wrote past the buffer");
    Expect(length == 0 || answer < length, "ORVServiceGetRegistryString answered more than fits");
}

void GetMsgProcs() {
    const bool withLibrary = rng().Chance(70);
    uint32_t library = 0xFFFFFFFF;
    uint32_t *out = withLibrary ? &library : nullptr;
    MessageProc proc = nullptr;
    switch (rng().Below(5)) {
    case 0: {
        const int index = rng().Below(8);
        proc = ORVServiceGetMsgProc(kStandardIds[index], out);
        Expect(proc != nullptr && (!withLibrary || library == 0), "a standard procedure was not given alone");
        return;
    }
    case 1: proc = ORVServiceGetMsgProc(kModuleId, out); break;
    case 2: proc = ORVServiceGetMsgProcByName(kModuleName, host.modulePath.c_str(), out); break;
    case 3:
        proc = ORVServiceGetMsgProcByName(DrawText(0, true), DrawPath(1, true), out);
        if (proc == nullptr) return;
        break;
    default:
        Expect(ORVServiceMsgProcFromLibEntry(nullptr, "x") == nullptr, "a null entry gave a procedure");
        Expect(ORVServiceMsgProcFromLibEntry(OwnEntry, DrawText(0, true)) == OwnProc,
               "the entry's procedure was not answered");
        return;
    }
    if (proc == nullptr) {
        if (withLibrary) Expect(library == 0, "a failed lookup left a library");
        return;
    }
    Expect(proc(MsgQueryVersion, 3, 0) == 1, "the module's procedure does not answer");
    if (!withLibrary) {
        services.moduleKeptForGood = true;
        return;
    }
    AddLib(library, true);
}

// Extensions: by registered name, refused, by path, at the path limit.
void OrxGetMsgProc() {
    const bool withLibrary = rng().Chance(70);
    uint32_t library = 0xFFFFFFFF;
    char *spec = TextBuffer(0);
    switch (rng().Below(6)) {
    case 0: std::strcpy(spec, "*chx"); break;
    case 1: std::strcpy(spec, "*nothing"); break;
    case 2: std::strcpy(spec, "!chx"); break;
    case 3: std::strcpy(spec, host.modulePath.c_str()); break;
    case 4: spec = const_cast<char *>(DrawPath(0, true)); break;
    default: spec = nullptr; break;
    }
    MessageProc proc = ORVORXGetMsgProc(spec, withLibrary ? &library : nullptr);
    if (proc == nullptr) {
        if (withLibrary) Expect(library == 0, "a failed extension left a library");
        return;
    }
    Expect(spec != nullptr && spec[0] != '!', "a refused specification gave a procedure");
    Expect(proc(MsgQueryVersion, 3, 0) == 1, "the extension's procedure does not answer");
    if (withLibrary) AddLib(library, true);
    else services.moduleKeptForGood = true;
}

// ---- the manager's slots --------------------------------------------------------------

void RegistrySlots() {
    ServiceManager *manager = RunningManager();
    Guarded buffer;
    const uint32_t length = rng().Pick({0u, 1u, 5u, 260u, 600u});
    char *out = buffer.Prepare(length);
    switch (rng().Below(6)) {
    case 0:
        ORVSrvMgrRegQueryString(rng().Chance(50) ? manager : nullptr, DrawKeyName(0, false),
                                DrawText(1, false), DrawText(2, false), out, length);
        break;
    case 1: {
        // Writes stay under the host's own key.
        const char *key = rng().Chance(80) ? "ChaosHost" : DrawKeyName(0, false);
        if (key[0] == '\0') key = "ChaosHost";
        Expect(ORVSrvMgrRegSetString(nullptr, key, rng().Pick({"one", "two", ""}),
                                     rng().Chance(20) ? nullptr : DrawText(2, false)) <= 1,
               "RegSetString answered more than 1");
        break;
    }
    case 2: {
        const uint32_t kind = rng().Below(4);
        const char *path = rng().Chance(60) ? host.modulePath.c_str() : DrawPath(0, true);
        const uint32_t answer = ORVSrvMgrWriteModuleValue(manager, kind, rng().Pick({"CHX", "chx", "CHZ"}), path);
        if (kind != ORV_MODULE_EXTENSION && kind != ORV_MODULE_SERVICE)
            Expect(answer == 0, "WriteModuleValue took another kind");
        break;
    }
    case 3: {
        const uint32_t kind = rng().Below(4);
        const uint32_t answer = ORVSrvMgrReadModuleValue(manager, kind, rng().Pick({"CHX", "chx", "none"}),
                                                         DrawText(1, false), out, length);
        if (kind != ORV_MODULE_EXTENSION && kind != ORV_MODULE_SERVICE)
            Expect(answer == 0, "ReadModuleValue took another kind");
        break;
    }
    case 4: {
        if (manager == nullptr) return;
        RegEnum *e = rng().Chance(50) ? ORVSrvMgrRegEnumOpen(manager, DrawKeyName(0, false))
                                      : ORVSrvMgrEnumModuleValues(manager, rng().Below(4));
        if (e != nullptr) model.enums.push_back(e);
        break;
    }
    default: {
        if (manager == nullptr) return;
        RegEnumEntry entry;
        if (model.enums.empty() || rng().Chance(20)) {
            Expect(ORVSrvMgrRegEnumNext(manager, nullptr, rng().Chance(50) ? &entry : nullptr) == 0,
                   "RegEnumNext took a null enumeration");
            ORVSrvMgrRegEnumClose(manager, nullptr);
            break;
        }
        const size_t which = rng().Below(model.enums.size());
        if (rng().Chance(70)) {
            ORVSrvMgrRegEnumNext(manager, model.enums[which], &entry);
            Expect(std::memchr(entry.name, 0, sizeof entry.name) && std::memchr(entry.data, 0, sizeof entry.data),
                   "RegEnumNext left an entry unterminated");
        } else {
            ORVSrvMgrRegEnumClose(manager, model.enums[which]);
            model.enums.erase(model.enums.begin() + which);
        }
        break;
    }
    }
    Expect(buffer.Intact(), "a registry slot wrote past the buffer");
}

void ModulePaths() {
    ServiceManager *manager = RunningManager();
    static const uint32_t kIds[] = {kModuleId, ORV_ID_FILE, ORV_ID('Q', 'Q', 'Q', ' '), 0};
    uint32_t id = rng().Pick(kIds);
    if (manager != nullptr && manager->modulePaths != nullptr && rng().Chance(15)) {
        // A node replaced by its own text: the text must survive it.
        // (A refused allocation leaves the node removed: no path then.)
        const ModulePathNode *node = manager->modulePaths;
        const uint32_t nodeId = node->identifier;
        char before[kTextBuffer], after[kTextBuffer];
        std::strncpy(before, node->path, sizeof before - 1);
        before[sizeof before - 1] = '\0';
        ORVSrvMgrSetModulePath(manager, nodeId, node->path);
        if (ORVSrvMgrGetModulePath(manager, nodeId, after, sizeof after) != 0)
            Expect(std::strcmp(before, after) == 0, "a module path replaced by its own text changed");
        return;
    }
    if (rng().Chance(55)) {
        const char *path = nullptr;
        switch (rng().Below(3)) {
        case 0: path = nullptr; break;
        case 1: path = DrawPath(0, false); break;
        default: path = host.modulePath.c_str(); break;
        }
        // The standard identifiers never look at module paths: only the
        // host's module and names of nothing get them.
        if (id == ORV_ID_FILE && path != nullptr) path = host.modulePath.c_str();
        ORVSrvMgrSetModulePath(rng().Chance(90) ? manager : nullptr, id, path);
        return;
    }
    Guarded buffer;
    const uint32_t length = rng().Pick({0u, 1u, 8u, 259u, 260u});
    char *out = buffer.Prepare(length);
    const uint32_t answer = ORVSrvMgrGetModulePath(rng().Chance(90) ? manager : nullptr, id,
                                                   rng().Chance(5) ? nullptr : out, length);
    Expect(buffer.Intact(), "GetModulePath wrote past the buffer");
    Expect(length == 0 || answer < length, "GetModulePath answered more than fits");
}

void EntryPoints() {
    HMODULE library = GetModuleHandleA("zvssn31.dll");
    using GetClassObject = HRESULT(WINAPI *)(REFCLSID, REFIID, LPVOID *);
    using CanUnloadNow = HRESULT(WINAPI *)();
    using Main = BOOL(WINAPI *)(HINSTANCE, DWORD, LPVOID);
    auto procedure = [&](const char *name) {
        return reinterpret_cast<void *>(GetProcAddress(library, name));
    };
    auto getClassObject = reinterpret_cast<GetClassObject>(procedure("DllGetClassObject"));
    auto canUnload = reinterpret_cast<CanUnloadNow>(procedure("DllCanUnloadNow"));
    auto dllMain = reinterpret_cast<Main>(procedure("DllMain"));
    void *out = &out;
    const CLSID none = {};
    Expect(getClassObject != nullptr && getClassObject(none, none, &out) == 0 && out == &out,
           "DllGetClassObject did more than answer 0");
    Expect(canUnload != nullptr && canUnload() == 0, "DllCanUnloadNow did not answer 0");
    // Thread notifications only: the handle given is the library's own.
    Expect(dllMain != nullptr && dllMain(library, rng().Pick({2ul, 3ul}), nullptr) == TRUE,
           "DllMain did not answer 1");
}

void TlbPath() {
    // The converter's data lies beside the programs: the setting is drawn
    // among that folder and paths the library must refuse.
    switch (rng().Below(4)) {
    case 0: ORVSrvMgrSetTLBPath(nullptr); break;
    case 1: ORVSrvMgrSetTLBPath(DrawText(0, false)[0] == 'w' ? TextBuffer(0) : host.folder.c_str()); break;
    default: ORVSrvMgrSetTLBPath(host.folder.c_str()); break;
    }
}

void Dbcs() {
    const uint16_t enabled = DbcsEnabled();
    Expect(enabled == DbcsEnabled(), "DbcsEnabled changed its answer");
    const uint8_t byte = static_cast<uint8_t>(rng().Word());
    const bool lead = (DbcsIsLeadByte(byte) & 0xFFFF) != 0;
    Expect(enabled != 0 || !lead, "a lead byte with double-byte sets off");
    const char *text = DrawText(0, false);
    const size_t length = std::strlen(text);
    const uint8_t find = static_cast<uint8_t>(rng().Chance(50) ? text[0] : rng().Word());
    for (char *at : {DbcsStrChr(text, find), DbcsStrRChr(text, find)})
        Expect(at == nullptr || (at >= text && at <= text + length), "a character found outside the text");
    const char *last = DbcsLastChar(text);
    Expect(last >= text && last <= text + length, "the last character lies outside the text");
}

}  // namespace

std::vector<CallEntry> FrameworkCalls() {
    return {
        {"ORVSrvMgrInit", 14, SrvMgrInit},
        {"ORVSrvMgrTerm", 12, SrvMgrTerm},
        {"ORVServiceInit", 14, ServiceInit},
        {"ORVServiceTerm", 12, ServiceTerm},
        {"ORVServiceInitByName", 5, ServiceInitByName},
        {"ORVServiceDelete", 3, ServiceDelete},
        {"a module that raises", 1, ModuleThatRaises},
        {"ORVServiceCreateInstance", 5, CreateInstanceAndEnd},
        {"message procedures", 3, MessageProcs},
        {"ORVServiceOverride", 2, Override},
        {"ORVServiceAddRef/Release", 4, AddRefRelease},
        {"ORVServiceGetContext/QueryOS/GetRegistryString", 3, Lookups},
        {"ORVServiceGetMsgProc", 4, GetMsgProcs},
        {"ORVORXGetMsgProc", 3, OrxGetMsgProc},
        {"ORVSrvMgr registry slots", 5, RegistrySlots},
        {"ORVSrvMgrSet/GetModulePath", 5, ModulePaths},
        {"Dll entry points", 1, EntryPoints},
        {"ORVSrvMgrSetTLBPath", 1, TlbPath},
        {"Dbcs routines", 2, Dbcs},
    };
}

}  // namespace chaos
