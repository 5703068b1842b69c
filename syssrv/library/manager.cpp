// The service manager: one object that starts the eight standard services
// in order and stops them again, the memory service last, and whose slot
// table gathers the framework's operations for modules that hold only it.
//
// Each start takes one reference on every standard service and one on the
// second character-services instance; each stop gives exactly those back.
// While the context's manager word is set, the default instances cannot be
// destroyed by their own Release; the word is cleared the moment the last
// start is undone, so the terms that follow destroy them.
#include "library/manager.h"
#include "framework/module_paths.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace framework {

namespace {

// The start order; stops and undos walk it backwards.
constexpr uint32_t kStartOrder[] = {ORV_ID_MEM,  ORV_ID_SAM,  ORV_ID_FILE, ORV_ID_DLIB,
                                    ORV_ID_CLS,  ORV_ID_PLAT, ORV_ID_ESTR, ORV_ID_IPC};
constexpr size_t kServiceCount = sizeof kStartOrder / sizeof kStartOrder[0];

// The character set of the second character-services instance.
constexpr uint32_t kSecondCharSet = 1;

ServiceManager *Manager(void *self) { return static_cast<ServiceManager *>(self); }

// The service the last failed start stopped at and its error, for
// ORVSrvMgrInit's report (the undo that follows may change the thread's
// last error).
uint32_t failedService = 0;
uint32_t failedError = 0;

// One line on the debugger output naming what failed; the thread's last
// error holds its Win32 error.
void ReportFailedStart() {
    const StartFailure &failure = LastStartFailure();
    char id[5];
    std::memcpy(id, &failedService, 4);
    id[4] = '\0';
    char line[256];
    wsprintfA(line, "zvssn31: ORVSrvMgrInit failed: service \"%s\" did not start: %s (error %u)\n",
              id, failure.reason[0] != '\0' ? failure.reason : "its instance could not be made",
              failedError);
    OutputDebugStringA(line);
    SetLastError(failedError);
}

// Once no start is left, the manager no longer keeps the defaults alive, so
// the terms that follow can destroy them (called before each undo step).
void ClearWordIfUnstarted(ServiceManager *manager) {
    ServiceContext *ctx = CurrentContext();
    if (manager->referenceCount == 0 && ctx != nullptr && ctx->manager == manager) ctx->manager = nullptr;
}

// Gives back the references this start took on the first `started`
// services of the start order, newest first.
uint32_t UndoStart(ServiceManager *manager, size_t started) {
    while (started > 0) {
        ClearWordIfUnstarted(manager);
        ORVServiceTerm(kStartOrder[--started]);
    }
    ClearWordIfUnstarted(manager);
    return manager->referenceCount;
}

// The second character-services instance: one more reference on the one
// kept, or a clone of the default on character set 1. False when there is
// none to be had.
bool TakeSecondCharacterInstance(ServiceContext *ctx) {
    if (ctx->clsSecond != nullptr) {
        AddRefService(ctx->clsSecond);
        return true;
    }
    if (ctx->cls == nullptr) return false;
    void *second = SlotsOf<ClsServiceSlots>(ctx->cls)->Clone(ctx->cls);
    ctx->clsSecond = second;
    if (second == nullptr) return false;
    SlotsOf<ClsServiceSlots>(second)->SetCharSet(second, kSecondCharSet);
    return true;
}

uint32_t ORVAPI Start(void *self) {
    ServiceManager *manager = Manager(self);
    ServiceContext *ctx = CurrentContext();
    if (ctx == nullptr) return 0;
    for (size_t i = 0; i < kServiceCount; ++i) {
        ClearStartFailure();
        SetLastError(0);
        void *service = ORVServiceInit(kStartOrder[i]);
        if (i == 0) manager->mem = service;
        if (service == nullptr) {
            const uint32_t error = GetLastError();
            failedService = kStartOrder[i];
            // A service that said nothing failed for want of memory.
            failedError = LastStartFailure().reason[0] != '\0' ? LastStartFailure().error
                          : error != 0                           ? error
                                                                 : ERROR_NOT_ENOUGH_MEMORY;
            return UndoStart(manager, i);
        }
    }
    manager->osKind = ORVServiceQueryOS(nullptr);
    if (!TakeSecondCharacterInstance(ctx)) {
        failedService = ORV_ID_CLS;
        failedError = ERROR_NOT_ENOUGH_MEMORY;
        NoteStartFailure("its second instance could not be made", failedError);
        return UndoStart(manager, kServiceCount);
    }
    return ++manager->referenceCount;
}

uint32_t ORVAPI Stop(void *self) {
    ServiceManager *manager = Manager(self);
    // A stop without a start to undo would give back references no start
    // took.
    if (manager->referenceCount == 0) return 0;
    --manager->referenceCount;
    ClearWordIfUnstarted(manager);
    const bool last = manager->referenceCount == 0;
    // Until the module paths are back, the memory service must outlive the
    // services that give their memory back to it, also when a host has
    // given back references of it that it never took: those are the ones
    // the services hold. The default-instance rule kept it alive so far.
    if (last) KeepForLastStop(manager->mem);
    ServiceContext *ctx = CurrentContext();
    if (ctx != nullptr && ctx->clsSecond != nullptr) {
        if (ReleaseService(ctx->clsSecond) == 0) ctx->clsSecond = nullptr;
    }
    for (size_t i = kServiceCount; i-- > 1;) ORVServiceTerm(kStartOrder[i]);
    if (last) {
        FreeModulePaths(manager);
        KeepForLastStop(nullptr);
    }
    ORVServiceTerm(ORV_ID_MEM);
    if (manager->referenceCount != 0) return manager->referenceCount;
    std::free(manager);
    return 0;
}

// ---- slots that forward to the exported operations ---------------------------

ServiceContext *ORVAPI GetContext(void *) { return CurrentContext(); }
void *ORVAPI Init(void *, uint32_t identifier) { return ORVServiceInit(identifier); }
void *ORVAPI InitByName(void *, const char *name, const char *modulePath, uint32_t ignored) {
    return ORVServiceInitByName(name, modulePath, ignored);
}
void *ORVAPI CreateInstance(void *, uint32_t identifier, void *mem, uint32_t *library) {
    return ORVServiceCreateInstance(identifier, mem, library);
}
void *ORVAPI CreateByName(void *, const char *name, const char *modulePath, void *mem,
                          uint32_t *library) {
    return ORVServiceCreateByName(name, modulePath, mem, library);
}
void ORVAPI Term(void *, uint32_t identifier) { ORVServiceTerm(identifier); }
void ORVAPI TermByPtr(void *, void *service) { ORVServiceTermByPtr(service); }
uint32_t ORVAPI Delete(void *, uint32_t identifier) { return ORVServiceDelete(identifier); }
uint32_t ORVAPI DeleteByPtr(void *, void *service) { return ORVServiceDeleteByPtr(service); }
MessageProc ORVAPI GetMsgProc(void *, uint32_t identifier, uint32_t *library) {
    return ORVServiceGetMsgProc(identifier, library);
}
MessageProc ORVAPI GetMsgProcByName(void *, const char *name, const char *modulePath,
                                    uint32_t *library) {
    return ORVServiceGetMsgProcByName(name, modulePath, library);
}
MessageProc ORVAPI MsgProcFromLibEntry(void *, LibraryEntry entry, const char *name) {
    return ORVServiceMsgProcFromLibEntry(entry, name);
}
MessageProc ORVAPI ORXGetMsgProc(void *, const char *specification, uint32_t *library) {
    return ORVORXGetMsgProc(specification, library);
}
void *ORVAPI Override(void *, uint32_t identifier, void *replacement, uint32_t library) {
    return ORVServiceOverride(identifier, replacement, library);
}
void *ORVAPI GetPtr(void *, uint32_t identifier) { return ORVServiceGetPtr(identifier); }
uint32_t ORVAPI QueryOS(void *, uint32_t *version) { return ORVServiceQueryOS(version); }
uint32_t ORVAPI ServiceAddRef(void *, uint32_t identifier) { return ORVServiceAddRef(identifier); }
uint32_t ORVAPI ServiceRelease(void *, uint32_t identifier) {
    return ORVServiceRelease(identifier);
}

const ServiceManagerSlots kManagerSlots = {
    ServiceQueryInterface,
    Start,
    Stop,
    GetContext,
    Init,
    InitByName,
    CreateInstance,
    CreateByName,
    Term,
    TermByPtr,
    Delete,
    DeleteByPtr,
    ORVSrvMgrRegQueryString,
    ORVSrvMgrRegSetString,
    ORVSrvMgrWriteModuleValue,
    ORVSrvMgrReadModuleValue,
    ORVSrvMgrRegEnumOpen,
    ORVSrvMgrEnumModuleValues,
    ORVSrvMgrRegEnumNext,
    ORVSrvMgrRegEnumClose,
    GetMsgProc,
    GetMsgProcByName,
    MsgProcFromLibEntry,
    ORXGetMsgProc,
    Override,
    GetPtr,
    QueryOS,
    ServiceAddRef,
    ServiceRelease,
    GetExportProc,
    ORVSrvMgrSetModulePath,
    ORVSrvMgrGetModulePath,
};

}  // namespace

}  // namespace framework

extern "C" {

ServiceManager *ORVAPI ORVSrvMgrInit(void) {
    using namespace framework;
    failedService = 0;
    ServiceContext *ctx = MakeContext(kContextVersion);
    if (ctx == nullptr) return nullptr;
    ServiceManager *manager = static_cast<ServiceManager *>(ctx->manager);
    const bool made = manager == nullptr;
    if (made) {
        manager = static_cast<ServiceManager *>(std::calloc(1, sizeof(ServiceManager)));
        if (manager == nullptr) return nullptr;
        manager->slots = &kManagerSlots;
        ctx->manager = manager;
    }
    const uint32_t before = manager->referenceCount;
    if (manager->slots->AddRef(manager) > before) return manager;
    if (failedService != 0) ReportFailedStart();
    // The start undid itself. A later start that failed leaves the earlier
    // ones as they were and answers null too: the caller must not stop a
    // start that did not happen.
    if (!made) return nullptr;
    // The context may have been let go with the last entry: the word lives
    // in the record either way.
    ClearWordIfUnstarted(manager);
    std::free(manager);
    return nullptr;
}

uint32_t ORVAPI ORVSrvMgrTerm(void) {
    ServiceContext *ctx = framework::CurrentContext();
    if (ctx == nullptr || ctx->manager == nullptr) return 0;
    ServiceManager *manager = static_cast<ServiceManager *>(ctx->manager);
    return manager->slots->Release(manager);
}

}  // extern "C"
