// The service manager's parts: its object and slot table (manager.cpp),
// the export table of slot 29 (export_table.cpp), and the registry and
// module-path operations of slots 12-19, 30 and 31 (module location).
#pragma once

#include "framework/service.h"

namespace framework {

// Slot 29: the export of exactly that name among the thirty of the table,
// else 0, raising exception 1 first unless flags hold NoRaise.
void *ORVAPI GetExportProc(void *self, const char *name, uint32_t flags);


}  // namespace framework
// TEMPORARY until module location lands: the registry and module-path slots.
struct ModulePathNode {
    ModulePathNode *next;
    uint32_t identifier;
    char path[1];
};
namespace framework {
uint32_t ORVAPI ManagerRegQueryString(void *, const char *, const char *, const char *, char *,
                                      uint32_t);
uint32_t ORVAPI ManagerRegSetString(void *, const char *, const char *, const char *);
uint32_t ORVAPI ManagerWriteModuleValue(void *, uint32_t, const char *, const char *);
uint32_t ORVAPI ManagerReadModuleValue(void *, uint32_t, const char *, const char *, char *,
                                       uint32_t);
RegEnum *ORVAPI ManagerRegEnumOpen(void *, const char *);
RegEnum *ORVAPI ManagerEnumModuleValues(void *, uint32_t);
uint32_t ORVAPI ManagerRegEnumNext(void *, RegEnum *, RegEnumEntry *);
void ORVAPI ManagerRegEnumClose(void *, RegEnum *);
void ORVAPI ManagerSetModulePath(void *, uint32_t, const char *);
uint32_t ORVAPI ManagerGetModulePath(void *, uint32_t, char *, uint32_t);
}  // namespace framework
