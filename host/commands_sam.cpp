// The assertion service's commands: blocks recorded on the asset stack, the
// stack as it stands, save scopes, and exceptions with and without a
// handler frame. Each calls the exported ORVSAM* function with a null
// instance (the default "SAM " instance).
#include <csetjmp>
#include <cstdio>

#include <zvssn31.h>

#include "args.h"
#include "command.h"
#include "services.h"

namespace zvshost {

namespace {

uint32_t Address(const void *pointer) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

void UseSam(Session &session) { UseService(session, ORV_ID_SAM, "the assertion service"); }

// Records are listed from the newest; a depth past the stack writes
// nothing, which the sentinel type shows.
Status Assets(Session &session, const Args &) {
    UseSam(session);
    const uint32_t kPastTheStack = 0xFFFFFFFF;
    std::printf("depth  type  proc        value\n");
    unsigned depth = 0;
    for (;; ++depth) {
        uint32_t proc = 0, type = kPastTheStack;
        const uint32_t value = ORVSAMGetAsset(nullptr, depth, &proc, &type);
        if (type == kPastTheStack) break;
        std::printf("%5u  %4u  %s  %s\n", depth, type, Hex(proc).c_str(), Hex(value).c_str());
    }
    std::printf("%u records\n", depth);
    session.Give(depth);
    return Status::Ok;
}

Status SamAlloc(Session &session, const Args &args) {
    HeapHandle heap = HeapArg(args[0]);
    uint32_t size = NumberArg(args[1], "size");
    uint32_t type = NumberArg(args[2], "record type (0 to 15)", 15);
    UseSam(session);
    // NoRaise: a failure is a plain answer here, not a jump.
    void *block = ORVSAMBlkAlloc(nullptr, heap, size, type | NoRaise);
    if (block == nullptr) return session.Failed("the library returned no block");
    std::printf("block %s, recorded as type %u\n", Hex(block).c_str(), type);
    session.Give(Address(block));
    return Status::Ok;
}

Status SaveBegin(Session &session, const Args &args) {
    uint32_t value = args.empty() ? 0 : NumberArg(args[0], "value");
    UseSam(session);
    ORVSAMSaveBegin(nullptr, value);
    std::printf("save scope opened with value %s\n", Hex(value).c_str());
    return Status::Ok;
}

Status SaveEnd(Session &session, const Args &) {
    UseSam(session);
    const uint32_t value = ORVSAMSaveEnd(nullptr, 0);
    std::printf("scope closed; its marker held %s\n", Hex(value).c_str());
    session.Give(value);
    return Status::Ok;
}

// With no handler frame the exception undoes every record and returns.
Status Raise(Session &session, const Args &args) {
    uint32_t code = NumberArg(args[0], "code");
    UseSam(session);
    ORVSAMException(nullptr, code);
    std::printf("exception %u: no handler frame; every record was undone\n", code);
    return Status::Ok;
}

// Opens a handler scope, raises inside it and reports where it landed. The
// jump comes back into this very function, so it skips only the library's
// own frames.
Status GuardedRaise(Session &session, const Args &args) {
    const uint32_t code = NumberArg(args[0], "code");
    UseSam(session);
    HandlerFrame frame;
    ORVSAMHandlerBegin(nullptr, &frame);
    if (setjmp(ORV_FRAME_JUMP_BUFFER(&frame)) == 0) {
        ORVSAMException(nullptr, code);
        ORVSAMHandlerEnd(nullptr);
        return session.Failed("the exception returned instead of landing in the frame");
    }
    const uint32_t landed = frame.code;
    ORVSAMHandlerEnd(nullptr);
    std::printf("exception %u landed in the handler frame; the scope's records were undone\n",
                landed);
    session.Give(landed);
    return Status::Ok;
}

const Command kSamCommands[] = {
    {"assets", "", "the asset stack, newest record first (GetAsset); gives the count", 0, 0, true,
     Assets},
    {"sam-alloc", "H SIZE TYPE", "allocate a block recorded on the asset stack; gives the block",
     3, 3, true, SamAlloc},
    {"save-begin", "[VALUE]", "open a save scope (SaveBegin)", 0, 1, false, SaveBegin},
    {"save-end", "", "close the innermost scope, undoing its type-1 records (SaveEnd)", 0, 0, true,
     SaveEnd},
    {"raise", "CODE", "raise an exception with no handler frame: undoes every record", 1, 1,
     false, Raise},
    {"guarded-raise", "CODE", "raise inside a handler scope of its own; gives the code it got",
     1, 1, true, GuardedRaise},
};

}  // namespace

CommandGroup SamCommands() {
    return {"assertion service (SAM)", kSamCommands, sizeof kSamCommands / sizeof kSamCommands[0]};
}

}  // namespace zvshost
