// Slot 29 of the service manager: the addresses of thirty exports by their
// names, for modules that hold only the manager object.
#include "library/manager.h"

#include <cstring>

namespace framework {

namespace {

struct ExportPair {
    void *address;
    const char *name;
};

#define ZVS_EXPORT(name) {reinterpret_cast<void *>(&name), #name}

// The order is part of the interface: the first equal name wins.
const ExportPair kExports[] = {
    ZVS_EXPORT(ORVSAMAssertion),     ZVS_EXPORT(ORVSAMException),
    ZVS_EXPORT(ORVSAMBlkAlloc),      ZVS_EXPORT(ORVSAMBlkFree),
    ZVS_EXPORT(ORVSAMBlkResize),     ZVS_EXPORT(ORVSAMHeapCreate),
    ZVS_EXPORT(ORVSAMHeapDestroy),   ZVS_EXPORT(ORVSAMSimpleAssertFailure),
    ZVS_EXPORT(ORVSAMHandlerBegin),  ZVS_EXPORT(ORVSAMHandlerEnd),
    ZVS_EXPORT(ORVSAMSaveBegin),     ZVS_EXPORT(ORVSAMSaveEnd),
    ZVS_EXPORT(ORVSAMSaveLong),      ZVS_EXPORT(ORVFMChangePath),
    ZVS_EXPORT(ORVFMMergePaths),     ZVS_EXPORT(ORVESTRResourceOpen),
    ZVS_EXPORT(ORVESTRResourceClose), ZVS_EXPORT(ORVESTRGetString),
    ZVS_EXPORT(ORVLMDefineStaticLib), ZVS_EXPORT(ORVServiceGetPtr),
    ZVS_EXPORT(ORVServiceInit),      ZVS_EXPORT(ORVServiceTerm),
    ZVS_EXPORT(ORVFMSeek),           ZVS_EXPORT(ORVFMWrite),
    ZVS_EXPORT(ORVFMRead),           ZVS_EXPORT(ORVMMBlkAlloc),
    ZVS_EXPORT(ORVMMBlkFree),        ZVS_EXPORT(ORVMMBlkResize),
    ZVS_EXPORT(ORVMMHeapCreate),     ZVS_EXPORT(ORVMMHeapDestroy),
};

#undef ZVS_EXPORT

static_assert(sizeof kExports / sizeof kExports[0] == 30);

}  // namespace

void *ORVAPI GetExportProc(void *, const char *name, uint32_t flags) {
    if (name != nullptr) {
        for (const ExportPair &pair : kExports)
            if (std::strcmp(pair.name, name) == 0) return pair.address;
    }
    RaiseLookupUnlessNoRaise(flags);
    return nullptr;
}

}  // namespace framework
