// The service framework's commands: enter, leave and destroy services and
// list the service table.
#include <cstdio>
#include <string>

#include <zvssn31.h>

#include "args.h"
#include "command.h"
#include "services.h"

namespace zvshost {

namespace {

// The error procedure that EnterService and UseMem install in the memory manager. A report goes to
// the active session when there is one, and otherwise straight to stderr.
uint32_t ORVAPI PrintReport(HeapHandle heap, void *block, const char *message) {
    uint32_t blockAddress = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block));
    if (Session *session = ActiveSession()) {
        session->LibraryReport(heap, blockAddress, message);
    } else {
        // Flushed first, so that output already printed appears ahead of the report when both
        // streams share a console.
        std::fflush(stdout);
        // The precision cuts the message off after 200 characters, and a null message prints as an
        // empty one.
        std::fprintf(stderr, "zvshost: the memory manager reports \"%.200s\" (block %s, heap %s)\n",
                     message != nullptr ? message : "", Hex(blockAddress).c_str(),
                     Hex(heap).c_str());
    }
    return 0;
}

Status Init(Session &session, const Args &args) {
    uint32_t identifier = IdentifierArg(args[0]);
    // With no reason passed, EnterService leaves out the "(entered for ...)" part of its line.
    void *object = EnterService(identifier, nullptr);
    if (object == nullptr)
        return session.Failed("%s could not be entered (no message procedure for it, or it made no object)",
                              IdentifierText(identifier).c_str());
    session.Give(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object)));
    return Status::Ok;
}

Status Term(Session &, const Args &args) {
    uint32_t identifier = IdentifierArg(args[0]);
    ORVServiceTerm(identifier);
    // The table is asked again after the release, and that decides what is printed. If init was
    // used twice, the first term still finds the object and the second does not. Both outcomes end
    // in Ok.
    void *still = ORVServiceGetPtr(identifier);
    if (still != nullptr)
        std::printf("term %s: still entered, object %s\n", IdentifierText(identifier).c_str(),
                    Hex(still).c_str());
    else
        std::printf("term %s: not entered\n", IdentifierText(identifier).c_str());
    return Status::Ok;
}

Status Delete(Session &session, const Args &args) {
    uint32_t identifier = IdentifierArg(args[0]);
    // Only the low 16 bits carry the answer, so an answer of 0x10000 would count as not destroyed.
    if ((ORVServiceDelete(identifier) & 0xFFFF) == 0)
        return session.Failed("%s was not destroyed (not entered, or a default instance while the "
                              "service manager runs)", IdentifierText(identifier).c_str());
    std::printf("delete %s: destroyed\n", IdentifierText(identifier).c_str());
    return Status::Ok;
}

// The context is the library's own record, read here and never written.
Status Services(Session &, const Args &) {
    const ServiceContext *context = ORVServiceGetContext();
    // Without a context there is nothing to list, which is a valid answer and not a failure.
    if (context == nullptr) {
        std::printf("no service context: no service is entered\n");
        return Status::Ok;
    }
    unsigned entries = 0;
    if (context->table != nullptr) {
        std::printf("position  service  identifier  object      library\n");
        // Goes over the whole capacity and skips empty slots, since entries may have gaps between
        // them. The position printed is the slot's index, not a running number.
        for (unsigned i = 0; i < context->capacity; ++i) {
            const ServiceEntry &entry = context->table[i];
            if (entry.service == nullptr) continue;
            // One byte longer than the field, because a name that fills the field has no
            // terminator there. The copy stops at the first zero or at the end of the field.
            char name[sizeof entry.name + 1] = {};
            for (size_t k = 0; k < sizeof entry.name && entry.name[k] != '\0'; ++k) name[k] = entry.name[k];
            std::printf("%8u  %-7s  %s  %s  %s\n", i, name, Hex(entry.identifier).c_str(),
                        Hex(entry.service).c_str(), Hex(entry.library).c_str());
            ++entries;
        }
    }
    std::printf("%u service%s entered, table capacity %u\n", entries, entries == 1 ? "" : "s",
                static_cast<unsigned>(context->capacity));
    return Status::Ok;
}

const Command kFrameworkCommands[] = {
    {"init", "ID", "enter a service, one more reference (ORVServiceInit); gives the object",
     1, 1, true, Init},
    {"term", "ID", "give back a reference taken by init (ORVServiceTerm)", 1, 1, false, Term},
    {"delete", "ID", "destroy a service whatever its references (ORVServiceDelete)", 1, 1, false, Delete},
    {"services", "", "list the service table (ORVServiceGetContext)", 0, 0, false, Services},
};

}  // namespace

// Returns null without printing anything, so the caller has to report the failure. A reason, when
// given, is the command that needed the service.
void *EnterService(uint32_t identifier, const char *why) {
    void *object = ORVServiceInit(identifier);
    if (object != nullptr)
        std::printf("init %s: object %s%s%s%s\n", IdentifierText(identifier).c_str(),
                    Hex(object).c_str(), why ? " (entered for " : "", why ? why : "", why ? ")" : "");
    // Done whichever service was asked for, and also after a failure. The table is checked first,
    // so the procedure is set only when a memory instance exists.
    if (ORVServiceGetPtr(ORV_ID_MEM) != nullptr) ORVMMSetErrorProc(nullptr, PrintReport);
    return object;
}

// Enters the memory service only when it is not there yet, so repeated commands do not pile up
// references.
void UseMem(Session &session) {
    if (ORVServiceGetPtr(ORV_ID_MEM) == nullptr) {
        if (EnterService(ORV_ID_MEM, session.CurrentCommand()) == nullptr)
            throw CommandError{Status::Failed, "the memory service could not be entered"};
        // EnterService has already installed the error procedure on this path.
        return;
    }
    // Also for an instance entered without this host's error procedure.
    ORVMMSetErrorProc(nullptr, PrintReport);
}

// Makes sure of the memory service first, then of the one asked for, which is entered only if the
// table lacks it. Failure is thrown, so callers carry on without a test. The text in what becomes
// the start of the error message.
void UseService(Session &session, uint32_t identifier, const char *what) {
    UseMem(session);
    if (ORVServiceGetPtr(identifier) == nullptr &&
        EnterService(identifier, session.CurrentCommand()) == nullptr)
        throw CommandError{Status::Failed, std::string(what) + " could not be entered"};
}

CommandGroup FrameworkCommands() {
    return {"services", kFrameworkCommands, sizeof kFrameworkCommands / sizeof kFrameworkCommands[0]};
}

}  // namespace zvshost
