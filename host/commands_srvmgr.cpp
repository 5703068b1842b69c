// The service manager's commands: start and stop every standard service at
// once, as an embedding program does, look up an export by name through
// the manager's table, and show the platform kind.
#include <cstdio>

#include <zvssn31.h>

#include "args.h"
#include "command.h"
#include "services.h"

namespace zvshost {

namespace {

// Any kind outside the three known constants reads as "unknown", so the caller can print the
// result without a null check.
const char *OsKindText(uint32_t kind) {
    switch (kind) {
    case ORV_OS_NT:
        return "the Windows NT family";
    case ORV_OS_WIN95:
        return "the Windows 95 family";
    case ORV_OS_WIN32S:
        return "32-bit programs on 16-bit Windows";
    default:
        return "unknown";
    }
}

// Each run adds a start that one shutdown takes back. A null manager ends the command before
// UseMem and before referenceCount is read.
Status Startup(Session &session, const Args &) {
    ServiceManager *manager = ORVSrvMgrInit();
    if (manager == nullptr)
        return session.Failed("the standard services could not all be started (ORVSrvMgrInit)");
    // The memory manager's reports come out as this host's error lines.
    UseMem(session);
    std::printf("startup: manager %s, started %u time%s; MEM SAM FILE DLIB CLS PLAT ESTR IPC "
                "and a second CLS instance\n",
                Hex(manager).c_str(), manager->referenceCount,
                manager->referenceCount == 1 ? "" : "s");
    // The cast keeps the low 32 bits of the pointer, which is the whole address only in a 32-bit
    // build.
    session.Give(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(manager)));
    return Status::Ok;
}

// The manager a startup left in the context, or null.
ServiceManager *StartedManager() {
    // Both a missing context and a context with a null manager come out as null, so callers need
    // just one test.
    const ServiceContext *context = ORVServiceGetContext();
    return context != nullptr ? static_cast<ServiceManager *>(context->manager) : nullptr;
}

Status NotStarted(Session &session) {
    return session.Failed("the services were not started with startup");
}

// The check comes first so that ORVSrvMgrTerm runs only when the context holds a manager. The
// count it returns picks the message: 0 means all stopped, 1 prints "still started 1 time".
Status Shutdown(Session &session, const Args &) {
    if (StartedManager() == nullptr) return NotStarted(session);
    const uint32_t left = ORVSrvMgrTerm();
    if (left == 0)
        std::printf("shutdown: every standard service stopped, the memory service last\n");
    else
        std::printf("shutdown: still started %u time%s\n", left, left == 1 ? "" : "s");
    return Status::Ok;
}

Status Export(Session &session, const Args &args) {
    ServiceManager *manager = StartedManager();
    if (manager == nullptr) return NotStarted(session);
    // NoRaise makes an unknown name come back as null, which the next test turns into a failed
    // command. args[0] exists because the table row asks for exactly one argument.
    void *address = manager->slots->GetExportProc(manager, args[0].c_str(), NoRaise);
    if (address == nullptr)
        return session.Failed("%s is not one of the thirty exports the manager hands out",
                              args[0].c_str());
    std::printf("export %s: %s\n", args[0].c_str(), Hex(address).c_str());
    session.Give(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)));
    return Status::Ok;
}

// Enters no service and needs no startup first.
Status Os(Session &session, const Args &) {
    uint32_t version = 0;
    const uint32_t kind = ORVServiceQueryOS(&version);
    // The major version is in the low 16 bits and the minor in the high 16: 0x00010005 prints as
    // 5.1.
    std::printf("platform %u (%s), version %u.%u\n", kind, OsKindText(kind), version & 0xFFFF,
                version >> 16);
    session.Give(kind);
    return Status::Ok;
}

// The two numbers are the fewest and most arguments; the flag is true for the commands that call
// Give.
const Command kSrvMgrCommands[] = {
    {"startup", "", "start every standard service (ORVSrvMgrInit); gives the manager", 0, 0,
     true, Startup},
    {"shutdown", "", "undo one startup, the memory service last (ORVSrvMgrTerm)", 0, 0, false,
     Shutdown},
    {"export", "NAME", "an export's address through the manager's table (GetExportProc)", 1, 1,
     true, Export},
    {"os", "", "the platform kind and version (ORVServiceQueryOS)", 0, 0, true, Os},
};

}  // namespace

CommandGroup SrvMgrCommands() {
    return {"service manager", kSrvMgrCommands, sizeof kSrvMgrCommands / sizeof kSrvMgrCommands[0]};
}

}  // namespace zvshost
