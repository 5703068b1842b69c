// Entering services on behalf of commands.
#pragma once

#include <cstdint>

#include "command.h"

namespace zvshost {

// ORVServiceInit(identifier), printed as "init MEM: object 0x...". Once the
// memory service is entered (it always is after any init), this host's
// error procedure is installed on it, so that the memory manager's reports
// come out as error lines instead of message boxes. `why`, when given, names
// the command it was entered for. Returns the object, or null when the
// library could not enter the service.
void *EnterService(uint32_t identifier, const char *why);

// The memory service for a MEM command: entered first when no one has
// entered it, so that `zvshost alloc 0 100` works on its own. Throws
// CommandError (Failed) when it cannot be entered. The commands pass null to
// the ORVMM functions, as a host does: the default instance.
void UseMem(Session &session);

// Another service for a command: the memory service first, then the
// service, entered when no one has entered it. Throws CommandError
// (Failed, "<what> could not be entered") when it cannot be.
void UseService(Session &session, uint32_t identifier, const char *what);

}  // namespace zvshost
