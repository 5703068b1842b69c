// Module location's commands: read and write a string value under the
// component root, and show where the module of a service was found.
#include <windows.h>

#include <cstdio>

#include <zvssn31.h>

#include "args.h"
#include "command.h"
#include "services.h"

namespace zvshost {

namespace {

// "-" stands for the component root itself.
const char *KeyArg(const std::string &text) { return text == "-" ? "" : text.c_str(); }

Status RegGet(Session &session, const Args &args) {
    // Room for 259 characters and the terminator, which is the limit named in the failure text.
    char text[260];
    // The default is an empty text, so a value that cannot be read also comes back with length 0.
    const uint32_t length =
        ORVServiceGetRegistryString(KeyArg(args[0]), args[1].c_str(), "", text, sizeof text);
    if (length == 0)
        return session.Failed("no text in value \"%s\" of \"%s\" (no such key or value, an empty "
                              "value, or longer than 259 characters)",
                              args[1].c_str(), args[0].c_str());
    std::printf("%s \"%s\": \"%s\" (%u characters)\n", args[0].c_str(), args[1].c_str(), text,
                length);
    session.Give(length);
    return Status::Ok;
}

// Without a text the value is deleted.
Status RegSet(Session &session, const Args &args) {
    // Null asks for deletion. An empty third argument is still a text: it is passed on as "" and
    // reported as written.
    const char *text = args.size() > 2 ? args[2].c_str() : nullptr;
    if (ORVSrvMgrRegSetString(nullptr, KeyArg(args[0]), args[1].c_str(), text) == 0)
        return session.Failed("value \"%s\" of \"%s\" could not be %s", args[1].c_str(),
                              args[0].c_str(), text != nullptr ? "written" : "deleted");
    if (text != nullptr)
        std::printf("%s \"%s\" = \"%s\"\n", args[0].c_str(), args[1].c_str(), text);
    else
        std::printf("%s \"%s\" deleted\n", args[0].c_str(), args[1].c_str());
    return Status::Ok;
}

// Names the module whose memory holds the address, or "?" when no module does.
std::string FileOfCode(const void *address) {
    HMODULE module = nullptr;
    char path[MAX_PATH] = {};
    // The lookup takes no reference on the module, so there is none to give back here.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &module))
        return "?";
    // The string is built from the returned length and needs no terminator in the buffer. A failed
    // call returns 0 and gives an empty name.
    return std::string(path, GetModuleFileNameA(module, path, sizeof path));
}

// An identifier alone is located as ORVServiceInit would; a name with a
// module path as ORVServiceInitByName would. The module is given back.
Status Which(Session &session, const Args &args) {
    // The library manager is needed at the end, where the module's handle is given back to it.
    UseService(session, ORV_ID_DLIB, "the library manager");
    // Stays 0 unless the lookup stores a handle. The report below takes 0 to mean a procedure
    // built in.
    uint32_t library = 0;
    MessageProc proc;
    std::string what;
    if (args.size() == 1) {
        const uint32_t identifier = IdentifierArg(args[0]);
        what = IdentifierText(identifier);
        proc = ORVServiceGetMsgProc(identifier, &library);
    } else {
        what = args[0];
        proc = ORVServiceGetMsgProcByName(args[0].c_str(), args[1].c_str(), &library);
    }
    if (proc == nullptr)
        return session.Failed("no module gives %s a message procedure", what.c_str());
    // Zeroed, so a procedure that leaves the record alone shows as version 0.0.
    VersionRecord version = {0, 0};
    // Message parameters are 32 bits wide, so the record's address travels as a number. This
    // requires a build with 32-bit pointers. The high half of the answer is the major number:
    // 0x0003001F prints as 3.31.
    proc(MsgGetVersion, reinterpret_cast<uint32_t>(&version), 0);
    // Must come before the handle is given back, since the procedure's module may be unloaded
    // after that and the address would then belong to nothing.
    const std::string file = FileOfCode(reinterpret_cast<const void *>(proc));
    if (library == 0)
        std::printf("which %s: built into %s, version %u.%u\n", what.c_str(), file.c_str(),
                    version.version >> 16, version.version & 0xFFFF);
    else
        std::printf("which %s: module %s (library %s), version %u.%u\n", what.c_str(),
                    file.c_str(), Hex(library).c_str(), version.version >> 16,
                    version.version & 0xFFFF);
    // Gives back what the lookup took. From here on neither proc nor its module may be used.
    ORVLMFreeLib(nullptr, library);
    return Status::Ok;
}

// For which, the number of arguments selects the lookup: one is an identifier, two are a name and
// a module path.
const Command kLocateCommands[] = {
    {"reg-get", "KEY VALUE",
     "read a string value under HKLM\\Software\\Tarvik\\Components\\ (KEY - is the root itself, "
     "\\KEY from the top of HKLM); gives its length",
     2, 2, true, RegGet},
    {"reg-set", "KEY VALUE [TEXT]",
     "write a string value under the component root, or delete it when no text is given", 2, 3,
     false, RegSet},
    {"which", "ID | NAME PATH",
     "where the message procedure of a service comes from: the library, or the module found "
     "through the registry (ID) or the module path (NAME PATH)",
     1, 2, false, Which},
};

}  // namespace

CommandGroup LocateCommands() {
    return {"module location", kLocateCommands, sizeof kLocateCommands / sizeof kLocateCommands[0]};
}

}  // namespace zvshost
