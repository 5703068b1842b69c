// The service manager's parts: its object and slot table (manager.cpp),
// the export table of slot 29 (export_table.cpp), and the registry and
// module-path operations of slots 12-19, 30 and 31 (framework/, module
// location). The manager starts every service: it lives in the library's
// top, above them, with the entry points and the export table.
#pragma once

#include "framework/service.h"

namespace framework {

// Slot 29: the export of exactly that name among the thirty of the table,
// else 0, raising exception 1 first unless flags hold NoRaise.
void *ORVAPI GetExportProc(void *self, const char *name, uint32_t flags);

}  // namespace framework
