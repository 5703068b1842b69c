// The library manager's commands: load a library, look a procedure up and
// free the library. Each calls the exported ORVLM* function with a null
// instance (the default "DLIB" instance) and NoRaise, so that a failure is
// an answer here rather than an exception.
#include <cstdio>

#include <zvssn31.h>

#include "args.h"
#include "command.h"
#include "services.h"

namespace zvshost {

namespace {

void UseDlib(Session &session) { UseService(session, ORV_ID_DLIB, "the library manager"); }

uint32_t HandleArg(const std::string &text) { return NumberArg(text, "handle"); }

// The same file loaded again gives the same handle, one reference more.
Status LoadLib(Session &session, const Args &args) {
    const std::string &name = args[0];
    UseDlib(session);
    void *entry = nullptr;
    const uint32_t handle = ORVLMLoadLibEx(nullptr, name.c_str(), nullptr, &entry, 0, NoRaise);
    if (handle == 0) return session.Failed("\"%s\" could not be loaded", name.c_str());
    std::printf("library %s: handle %s, ordinal-1 entry %s\n", name.c_str(), Hex(handle).c_str(),
                Hex(entry).c_str());
    session.Give(handle);
    return Status::Ok;
}

// A number is an ordinal; any other word a name, "#N" included, which the
// library itself reads as ordinal N.
Status GetProc(Session &session, const Args &args) {
    const uint32_t handle = HandleArg(args[0]);
    const std::string &what = args[1];
    uint32_t ordinal = 0;
    const bool byOrdinal = ParseNumber(what, ordinal);
    if (byOrdinal && ordinal > 0xFFFF)
        throw CommandError{Status::Usage, "bad ordinal \"" + what + "\": at most 65535"};
    UseDlib(session);
    void *procedure =
        byOrdinal ? ORVLMGetProc(nullptr, handle, static_cast<uint16_t>(ordinal), NoRaise)
                  : ORVLMGetProcByName(nullptr, handle, what.c_str(), NoRaise);
    if (procedure == nullptr)
        return session.Failed("no procedure %s%s in library %s (or the handle is not valid)",
                              byOrdinal ? "with ordinal " : "", what.c_str(), Hex(handle).c_str());
    std::printf("procedure %s%s of %s: %s\n", byOrdinal ? "#" : "", what.c_str(),
                Hex(handle).c_str(), Hex(procedure).c_str());
    session.Give(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(procedure)));
    return Status::Ok;
}

// An invalid handle is ignored by the library: there is nothing to report.
Status FreeLib(Session &session, const Args &args) {
    const uint32_t handle = HandleArg(args[0]);
    UseDlib(session);
    ORVLMFreeLib(nullptr, handle);
    std::printf("freed library handle %s\n", Hex(handle).c_str());
    return Status::Ok;
}

const Command kDlibCommands[] = {
    {"load-lib", "NAME", "load a library, or take one more reference (LoadLibEx); gives the handle",
     1, 1, true, LoadLib},
    {"get-proc", "HANDLE NAME|ORDINAL",
     "look a procedure up by name, #N or ordinal (GetProcByName, GetProc); gives its address", 2,
     2, true, GetProc},
    {"free-lib", "HANDLE", "give one reference on a library back (FreeLib)", 1, 1, false, FreeLib},
};

}  // namespace

CommandGroup DlibCommands() {
    return {"library manager (DLIB)", kDlibCommands, sizeof kDlibCommands / sizeof kDlibCommands[0]};
}

}  // namespace zvshost
