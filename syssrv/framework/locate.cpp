// Where a service's message procedure comes from: the library itself for
// the standard identifiers, a separate module for every other identifier,
// for every name and for every extension. A module is loaded through the
// default library manager (never raising), looked for as given, beside
// this library and in the component directories, and asked for its
// procedure through its export number 1. A module that yields none is
// given back at once.
#include "framework/module_paths.h"
#include "framework/platform.h"

#include <cstring>

namespace framework {

namespace {

struct LoadAttempt {
    const char *name;  // the loader data and the entry's name
    void *entry;       // the module's export number 1
    uint32_t library;
};

bool TryLoad(const char *path, void *context) {
    auto *attempt = static_cast<LoadAttempt *>(context);
    attempt->library = ORVLMLoadLibEx(nullptr, path, const_cast<char *>(attempt->name),
                                      &attempt->entry, 0, NoRaise);
    return attempt->library != 0;
}

// Loads `modulePath` as given, else completed beside this library, else in
// each component directory. The path that worked (`modulePath` itself or
// `scratch`), or null when none did.
const char *LoadModule(const char *modulePath, LoadAttempt &attempt,
                       char (&scratch)[kPathBuffer]) {
    if (TryLoad(modulePath, &attempt)) return modulePath;
    if (BesideThisLibrary(modulePath, scratch) && TryLoad(scratch, &attempt)) return scratch;
    if (SearchComponentDirectories(modulePath, scratch, TryLoad, &attempt)) return scratch;
    return nullptr;
}

struct EntryCall {
    const LoadAttempt *attempt;
    MessageProc proc;
};

void AskEntry(void *context) {
    auto *call = static_cast<EntryCall *>(context);
    call->proc = ORVServiceMsgProcFromLibEntry(
        reinterpret_cast<LibraryEntry>(call->attempt->entry), call->attempt->name);
}

// The procedure of a loaded module's entry; without one the module goes
// back and the answer is null.
MessageProc ProcOfLoaded(LoadAttempt &attempt) {
    EntryCall call = {&attempt, nullptr};
    if (attempt.entry != nullptr) CallIntoModule(AskEntry, &call, attempt.library);
    if (call.proc == nullptr) {
        ORVLMFreeLib(nullptr, attempt.library);
        attempt.library = 0;
    }
    return call.proc;
}

ServiceManager *RunningManager() {
    ServiceContext *ctx = CurrentContext();
    return ctx != nullptr ? static_cast<ServiceManager *>(ctx->manager) : nullptr;
}

}  // namespace

MessageProc ServiceGetMsgProc(uint32_t identifier, uint32_t *library) {
    if (library != nullptr) *library = 0;
    if (IsStandardIdentifier(identifier)) return StandardMessageProc(identifier);

    char name[sizeof identifier + 1] = {};
    std::memcpy(name, &identifier, sizeof identifier);
    if (char *blank = static_cast<char *>(std::memchr(name, ' ', sizeof identifier))) *blank = '\0';
    // An identifier that begins with a blank (or a zero) names nothing; its
    // empty name would read the keys' default values.
    if (name[0] == '\0') return nullptr;

    char path[kPathBuffer];
    if (ServiceManager *manager = RunningManager()) {
        if (manager->slots->GetModulePath(manager, identifier, path, sizeof path - 1) != 0) {
            if (MessageProc proc = ServiceGetMsgProcByName(name, path, library)) return proc;
        }
    }
    if (ORVServiceGetRegistryString(kServiceModulesKey, name, "", path, sizeof path - 1) == 0)
        return nullptr;
    return ServiceGetMsgProcByName(name, path, library);
}

MessageProc ServiceGetMsgProcByName(const char *name, const char *modulePath,
                                    uint32_t *library) {
    if (library != nullptr) *library = 0;
    if (name == nullptr || name[0] == '\0' || modulePath == nullptr || modulePath[0] == '\0')
        return nullptr;
    LoadAttempt attempt = {name, nullptr, 0};
    char scratch[kPathBuffer];
    if (LoadModule(modulePath, attempt, scratch) == nullptr) return nullptr;
    MessageProc proc = ProcOfLoaded(attempt);
    if (proc != nullptr) HandOutLibrary(proc, attempt.library, library);
    return proc;
}

void HandOutLibrary(MessageProc proc, uint32_t handle, uint32_t *library) {
    if (library != nullptr) {
        *library = handle;
        return;
    }
    // Without an out library no one will give the handle back: the module
    // stays loaded for good, also past the end of the library manager
    // that loaded it, since the procedure may be called at any time.
    if (handle != 0) KeepCodeLoaded(reinterpret_cast<const void *>(proc));
}

}  // namespace framework

using namespace framework;

extern "C" {

MessageProc ORVAPI ORVServiceGetMsgProc(uint32_t identifier, uint32_t *library) {
    return ServiceGetMsgProc(identifier, library);
}

MessageProc ORVAPI ORVServiceGetMsgProcByName(const char *name, const char *modulePath,
                                              uint32_t *library) {
    return ServiceGetMsgProcByName(name, modulePath, library);
}

MessageProc ORVAPI ORVServiceMsgProcFromLibEntry(LibraryEntry entry, const char *name) {
    if (entry == nullptr) return nullptr;
    EntryRecord record = {};
    entry(&record, name);
    return record.proc;
}

MessageProc ORVAPI ORVORXGetMsgProc(const char *specification, uint32_t *library) {
    if (library != nullptr) *library = 0;
    if (specification == nullptr) return nullptr;

    char given[kPathBuffer];
    const char *name = nullptr;
    if (specification[0] == '*') {
        ServiceManager *manager = RunningManager();
        if (manager == nullptr ||
            manager->slots->RegQueryString(manager, kExtensionModulesKey, specification + 1, "",
                                           given, sizeof given) == 0)
            return nullptr;
        name = specification;
    } else if (specification[0] == '!') {
        return nullptr;
    } else {
        // A path cut to the buffer would name another file: refused.
        if (strnlen(specification, sizeof given) >= sizeof given) return nullptr;
        std::strcpy(given, specification);
    }
    // No path configured (an empty value, or the default) means no module.
    if (given[0] == '\0') return nullptr;

    LoadAttempt attempt = {name, nullptr, 0};
    char scratch[kPathBuffer];
    const char *loadedFrom = LoadModule(given, attempt, scratch);
    if (loadedFrom == nullptr) return nullptr;
    MessageProc proc = ProcOfLoaded(attempt);
    if (proc == nullptr) return nullptr;
    HandOutLibrary(proc, attempt.library, library);
    proc(MsgModuleLoaded, reinterpret_cast<uint32_t>(loadedFrom), 0);
    return proc;
}

}  // extern "C"
