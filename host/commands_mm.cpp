// The memory service's commands. Each calls the exported ORVMM* function
// with a null instance (the default "MEM " instance, as a host does) and
// prints what it returned.
#include <cstdio>
#include <cstring>

#include <zvssn31.h>

#include "args.h"
#include "command.h"
#include "heap_map.h"
#include "heap_shape.h"
#include "services.h"

namespace zvshost {

namespace {

// The number under which a command gives an address to the session. It keeps 32 bits, the width of
// the handles and message parameters used here.
uint32_t Address(const void *pointer) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// "zero" for MM_ZERO_FILL, else the flags word as a number.
uint32_t AllocFlagsArg(const Args &args, size_t index) {
    // An index past the end means the optional argument was left out and gives no flags, so
    // callers can pass its position without checking the count.
    if (index >= args.size()) return 0;
    if (args[index] == "zero") return MM_ZERO_FILL;
    return NumberArg(args[index], "flags (zero or a number)");
}

// HeapInfo gives an empty name for a heap made without one.
std::string Shown(const std::string &name) { return name.empty() ? "(no name)" : name; }

// Figures fills this by position, so the order of the fields must match the order of its four
// calls.
struct HeapFigures {
    uint32_t used, total, level, blocks;
};

// One HeapInfo call for each figure. These items are plain numbers in the return value, so no
// buffer is passed.
HeapFigures Figures(HeapHandle heap) {
    return {ORVMMHeapInfo(nullptr, heap, HEAPINFO_USED_BYTES, nullptr, 0),
            ORVMMHeapInfo(nullptr, heap, HEAPINFO_TOTAL_BYTES, nullptr, 0),
            ORVMMHeapInfo(nullptr, heap, HEAPINFO_CHECK_LEVEL, nullptr, 0),
            ORVMMHeapInfo(nullptr, heap, HEAPINFO_USED_BLOCKS, nullptr, 0)};
}

// Walks the chain by handing each heap found back to HeapEnum, which answers with the one after
// it. The walk ends when the low 16 bits of the answer are 0.
Status Heaps(Session &session, const Args &) {
    UseMem(session);
    std::printf("heap        used bytes  total bytes  check level  used blocks  name\n");
    // A heap chain that loops back on itself would never end the walk.
    const unsigned kMostHeaps = 65536;
    unsigned count = 0;
    HeapEnumRec record = {};
    HeapHandle previous = HEAP_GENERAL;  // 0 or 1 asks for the head of the chain
    while ((ORVMMHeapEnum(nullptr, previous, &record) & 0xFFFF) != 0) {
        HeapFigures f = Figures(record.heap);
        std::printf("%s  %10u  %11u  %11u  %11u  %s\n", Hex(record.heap).c_str(), f.used, f.total,
                    f.level, f.blocks, Shown(HeapName(record.heap)).c_str());
        // Two signs of an endless walk. The count stops a loop among ordinary heaps at 65536. A
        // record holding HEAP_GENERAL or HEAP_INTERNAL would, as the next previous, ask for the
        // head of the chain again and start the walk over.
        if (++count == kMostHeaps || record.heap == HEAP_GENERAL || record.heap == HEAP_INTERNAL)
            return session.Failed("the heap chain does not end");
        previous = record.heap;
    }
    std::printf("%u heap%s\n", count, count == 1 ? "" : "s");
    return Status::Ok;
}

Status HeapInfo(Session &session, const Args &args) {
    HeapHandle heap = HeapArg(args[0]);
    bool oneItem = args.size() > 1;
    // Limited to 16 bits before the cast. The 0 used without an item is never passed on, because
    // that case goes to Figures.
    uint16_t item = oneItem ? static_cast<uint16_t>(NumberArg(args[1], "item", 0xFFFF)) : 0;
    UseMem(session);
    if (oneItem) {
        char name[64] = {};
        // The buffer is offered for every item, but its text is shown only for HEAPINFO_NAME.
        // Leaving out the last byte keeps the name terminated.
        uint32_t value = ORVMMHeapInfo(nullptr, heap, item, name, sizeof name - 1);
        if (item == HEAPINFO_NAME)
            std::printf("item 3: %u, name \"%s\"\n", value, name);
        else
            std::printf("item %u: %u\n", item, value);
        session.Give(value);
        return Status::Ok;
    }
    HeapFigures f = Figures(heap);
    std::printf("heap %s: name \"%s\", used bytes %u, total bytes %u, check level %u, used blocks %u\n",
                Hex(heap).c_str(), HeapName(heap).c_str(), f.used, f.total, f.level, f.blocks);
    // Without an item the command gives the used bytes, and with one it gives that item's value.
    session.Give(f.used);
    return Status::Ok;
}

Status HeapCreate(Session &session, const Args &args) {
    // A single "-" asks for a heap without a name, so a heap cannot be named "-" from here.
    const char *name = args[0] == "-" ? nullptr : args[0].c_str();
    // The presence of FLAGS chooses the call, not its value: flags of 0 still go to HeapCreateEx.
    bool extended = args.size() > 1;
    // The defaults matter only to HeapCreateEx. For example, "heap-create work 0 8192" passes
    // flags 0, an initial size of 8192 and a growth of 0.
    uint16_t flags = 0, initial = 4096, growth = 0;
    if (extended) {
        flags = static_cast<uint16_t>(NumberArg(args[1], "flags", 0xFFFF));
        if (args.size() > 2) initial = static_cast<uint16_t>(NumberArg(args[2], "initial size", 0xFFFF));
        if (args.size() > 3) growth = static_cast<uint16_t>(NumberArg(args[3], "growth size", 0xFFFF));
    }
    UseMem(session);
    HeapHandle heap = extended ? ORVMMHeapCreateEx(nullptr, name, flags, initial, growth)
                               : ORVMMHeapCreate(nullptr, name, 0);
    // A heap handle of 0 means failure, so it is never given to the session.
    if (heap == 0) return session.Failed("the library made no heap");
    std::printf("heap %s\n", Hex(heap).c_str());
    session.Give(heap);
    return Status::Ok;
}

Status HeapDestroy(Session &session, const Args &args) {
    HeapHandle heap = HeapArg(args[0]);
    UseMem(session);
    ORVMMHeapDestroy(nullptr, heap);
    std::printf("destroyed heap %s\n", Hex(heap).c_str());
    return Status::Ok;
}

// All arguments are read before UseMem, so the memory service is entered only after they have been
// accepted. The other commands here keep to the same order.
Status Alloc(Session &session, const Args &args) {
    HeapHandle heap = HeapArg(args[0]);
    uint32_t size = NumberArg(args[1], "size");
    uint32_t flags = AllocFlagsArg(args, 2);
    UseMem(session);
    void *block = ORVMMBlkAlloc(nullptr, heap, size, flags);
    // Null is reported as a failure and nothing is given, so a later command does not pick up a
    // null block from this one.
    if (block == nullptr) return session.Failed("the library returned no block");
    std::printf("block %s\n", Hex(block).c_str());
    session.Give(Address(block));
    return Status::Ok;
}

// The result of a resize: where the block is now.
Status ResizeOutcome(Session &session, void *old, void *now) {
    // Tested before the comparison below: if the old block were null too, the two would be equal
    // and the failure would print as a resize in place.
    if (now == nullptr)
        return session.Failed("the library returned no block; %s is unchanged", Hex(old).c_str());
    // Compares the addresses only. After a move the old block must not be read, and here it is
    // merely printed.
    if (now == old)
        std::printf("block %s (in place)\n", Hex(now).c_str());
    else
        std::printf("block %s (moved from %s)\n", Hex(now).c_str(), Hex(old).c_str());
    session.Give(Address(now));
    return Status::Ok;
}

Status Resize(Session &session, const Args &args) {
    void *block = BlockArg(args[0]);
    uint32_t size = NumberArg(args[1], "size");
    uint32_t flags = AllocFlagsArg(args, 2);
    UseMem(session);
    // The resize runs while the arguments are evaluated, and ResizeOutcome sees just the old and
    // the new address.
    return ResizeOutcome(session, block, ORVMMBlkResize(nullptr, block, size, flags));
}

// Here the user supplies the heap and the old size, which Resize does not ask for. The new size
// comes before the old one, both on the command line and in the library call.
Status ResizeEx(Session &session, const Args &args) {
    HeapHandle heap = HeapArg(args[0]);
    void *block = BlockArg(args[1]);
    uint32_t size = NumberArg(args[2], "new size");
    uint32_t oldSize = NumberArg(args[3], "old size");
    uint32_t flags = AllocFlagsArg(args, 4);
    UseMem(session);
    return ResizeOutcome(session, block, ORVMMBlkResizeEx(nullptr, heap, block, size, oldSize, flags));
}

Status Free(Session &session, const Args &args) {
    void *block = BlockArg(args[0]);
    UseMem(session);
    ORVMMBlkFree(nullptr, block);
    // Prints the address as a number. The block itself is gone and must not be touched.
    std::printf("freed %s\n", Hex(block).c_str());
    return Status::Ok;
}

// As in ResizeEx, the heap and the size come from the user and are passed on as given.
Status FreeEx(Session &session, const Args &args) {
    HeapHandle heap = HeapArg(args[0]);
    void *block = BlockArg(args[1]);
    uint32_t size = NumberArg(args[2], "size");
    UseMem(session);
    ORVMMBlkFreeEx(nullptr, heap, block, size);
    std::printf("freed %s\n", Hex(block).c_str());
    return Status::Ok;
}

Status Size(Session &session, const Args &args) {
    void *block = BlockArg(args[0]);
    UseMem(session);
    uint32_t size = ORVMMBlkSize(nullptr, block);
    std::printf("size %u\n", size);
    // The size is printed before this test, so a failing command still shows the 0 it was answered
    // with.
    if (size == 0) return session.Failed("%s has no block header", Hex(block).c_str());
    session.Give(size);
    return Status::Ok;
}

Status HeapOf(Session &session, const Args &args) {
    void *block = BlockArg(args[0]);
    UseMem(session);
    // Takes the block alone. A heap of 0 means that none could be told from it.
    HeapHandle heap = ORVMMHeapFromBlk(nullptr, block);
    if (heap == 0) return session.Failed("%s has no block header", Hex(block).c_str());
    std::printf("heap %s\n", Hex(heap).c_str());
    session.Give(heap);
    return Status::Ok;
}

Status IsFrom(Session &session, const Args &args) {
    HeapHandle heap = HeapArg(args[0]);
    // Only compared with the heap's regions by the library, never read.
    void *address = BlockArg(args[1], "address");
    UseMem(session);
    // The answer is in the low 16 bits, and the rest is dropped before it is tested or given.
    uint32_t inside = ORVMMIsFromHeap(nullptr, heap, address) & 0xFFFF;
    std::printf("%u (%s %s in heap %s)\n", inside, Hex(address).c_str(), inside ? "lies" : "does not lie",
                Hex(heap).c_str());
    // An address outside the heap is an answer too: the command gives 0 and still ends in Ok.
    session.Give(inside);
    return Status::Ok;
}

// Running totals of one walk. Walk zeroes them, PrintBlock adds to them for each block, and Walk
// prints them at the end.
struct WalkTally {
    unsigned used, free, large, other;
    uint32_t usedBytes, largeBytes, freeBytes;
};

// Called by HeapWalk for each block. It prints one line and adds the block to the count and bytes
// of its kind.
uint32_t ORVAPI PrintBlock(void *segment, uint32_t size, uint32_t type, void *block, uint32_t parameter) {
    // The parameter is the address of Walk's tally, sent through the library as a 32-bit number
    // and turned back here. Both ends must agree on this type.
    WalkTally &tally = *reinterpret_cast<WalkTally *>(static_cast<uintptr_t>(parameter));
    // Just large enough for the longest text below: "type 0xffffffff" has 15 characters, and the
    // terminator makes 16.
    char kind[16];
    if (type == BLK_USED) {
        std::strcpy(kind, "used");
        ++tally.used;
        tally.usedBytes += size;
    } else if (type == BLK_FREE) {
        std::strcpy(kind, "free");
        ++tally.free;
        tally.freeBytes += size;
    } else if (type == BLK_LARGE) {
        std::strcpy(kind, "large");
        ++tally.large;
        tally.largeBytes += size;
    } else {
        // Another well-formed type (0xBC to 0xBE) that the walk reports too.
        std::snprintf(kind, sizeof kind, "type 0x%02x", static_cast<unsigned>(type));
        // Other types are counted without their bytes, so the three byte totals need not add up to
        // all that was listed.
        ++tally.other;
    }
    std::printf("  block %s  %-9s %8u  segment %s\n", Hex(block).c_str(), kind, size, Hex(segment).c_str());
    return 1;
}

Status Walk(Session &session, const Args &args) {
    HeapHandle heap = HeapArg(args[0]);
    UseMem(session);
    WalkTally tally = {};
    // The tally is a local variable, which works because the walk has finished by the time this
    // call returns. The address fits the parameter only with 32-bit pointers.
    ORVMMHeapWalk(nullptr, heap, PrintBlock, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&tally)));
    std::printf("%u used (%u bytes), %u large (%u bytes), %u free (%u bytes)", tally.used,
                tally.usedBytes, tally.large, tally.largeBytes, tally.free, tally.freeBytes);
    // Shown only when such blocks were met, so the usual summary names just the three common
    // kinds.
    if (tally.other != 0) std::printf(", %u of other types", tally.other);
    std::printf("\n");
    return Status::Ok;
}

Status Compact(Session &session, const Args &args) {
    HeapHandle heap = HeapArg(args[0]);
    UseMem(session);
    ORVMMHeapCompact(nullptr, heap);
    std::printf("compacted heap %s (blocks stay where they are)\n", Hex(heap).c_str());
    return Status::Ok;
}

// The word is what the user types, the number is what the library takes, and the last text is what
// messages show.
struct ParamName { const char *word; uint32_t number; const char *shown; };
const ParamName kParams[] = {
    {"check", MMPARAM_CHECK_LEVEL, "check level"},
    {"small", MMPARAM_SMALL_BLOCK, "small-block size"},
    {"dedicated", MMPARAM_DEDICATED, "dedicated-segment threshold"},
    {"reserve", MMPARAM_RESERVE, "reserve of released regions"},
};

// Works in three steps: find the parameter, find the target, then write if a value was given and
// read back what the library now holds.
Status Param(Session &session, const Args &args) {
    uint32_t number = 0;
    std::string shown;
    for (const ParamName &p : kParams)
        if (args[0] == p.word) { number = p.number; shown = p.shown; }
    // An empty text means that no word matched, so the argument is taken as a number.
    if (shown.empty()) {
        number = NumberArg(args[0], "parameter (check, small, dedicated, reserve or a number)");
        // A name for numbers not in the table. The loop after it replaces this when the number is
        // a known one, so typing the number of "small" also prints "small-block size".
        shown = "parameter " + std::to_string(number);
        for (const ParamName &p : kParams)
            if (number == p.number) shown = p.shown;
    }
    // One heap is the usual target. For "all" and "default" the flags change and the heap stays 0.
    uint32_t flags = MMPARAM_HEAP;
    HeapHandle heap = 0;
    std::string target;
    if (args[1] == "all") {
        flags = MMPARAM_ALL;
        target = "every heap";
    } else if (args[1] == "default") {
        flags = MMPARAM_DEFAULT;
        target = "the default";
    } else {
        heap = HeapArg(args[1]);
        target = "heap " + Hex(heap);
    }
    bool write = args.size() > 2;
    // Refused before the memory service is entered. A read has to come from one place, and "all"
    // names none.
    if (flags == MMPARAM_ALL && !write)
        throw CommandError{Status::Usage, "all takes a value: the library reads one heap or the default"};
    uint32_t value = write ? NumberArg(args[2], "value") : 0;
    UseMem(session);
    if (write) {
        ORVMMHeapGetSetParam(nullptr, number, value, flags, heap);
        // There is no single value to read back for every heap, so this case ends here and gives
        // nothing to the session.
        if (flags == MMPARAM_ALL) {
            std::printf("%s of every heap: set to %u\n", shown.c_str(), value);
            return Status::Ok;
        }
    }
    // Reads from the same target as the write, since the target flags are kept and MMPARAM_READ is
    // added. After writing 70000, reading 4464 counts as kept, because 70000 & 0xFFFF is 4464.
    uint32_t now = ORVMMHeapGetSetParam(nullptr, number, 0, flags | MMPARAM_READ, heap);
    // Printed before the comparison, so the value in force is visible even when the write is then
    // reported as failed.
    std::printf("%s of %s: %u\n", shown.c_str(), target.c_str(), now);
    // Values are kept as 16-bit numbers; anything else read back was refused.
    if (write && now != (value & 0xFFFF))
        return session.Failed("the library kept %u instead of %u", now, value);
    session.Give(now);
    return Status::Ok;
}

Status Woof(Session &session, const Args &args) {
    if (args[0] == "off") {
        // A period makes no sense without a procedure, so anything after "off" is a usage error.
        if (args.size() > 1) throw CommandError{Status::Usage, "usage: woof off"};
        UseMem(session);
        // A null procedure removes the one installed, and target and period are then passed as 0.
        uint32_t answer = ORVMMSetWoofProc(nullptr, nullptr, 0, 0) & 0xFFFF;
        std::printf("woof: no procedure (answer %u)\n", answer);
        session.Give(answer);
        return Status::Ok;
    }
    uint32_t target = NumberArg(args[0], "target (a number or off)");
    // A period of 0 stands for none, and the message then leaves out the repeating part. "woof 5
    // 3" reports that number 5 is refused and every 3 after it, which makes 8, 11 and so on.
    uint32_t period = args.size() > 1 ? NumberArg(args[1], "period") : 0;
    UseMem(session);
    // MM_WOOF_COUNTING goes where a procedure would be passed and selects the built-in one.
    uint32_t answer = ORVMMSetWoofProc(nullptr, MM_WOOF_COUNTING, target, period) & 0xFFFF;
    std::printf("woof: counting procedure, refuses allocation or growth number %u", target);
    if (period != 0) std::printf(" and every %u after it", period);
    std::printf(" (answer %u)\n", answer);
    session.Give(answer);
    return Status::Ok;
}

// Asks the message procedure itself; no instance is needed for this.
Status Version(Session &session, const Args &) {
    // Starts at zero, so if the procedure stored nothing the version would print as 0.0.
    VersionRecord record = {0, 0};
    MEM_MessageProc(MsgGetVersion, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&record)), 0);
    std::printf("memory service version %u.%u (%s)\n", record.version >> 16, record.version & 0xFFFF,
                Hex(record.version).c_str());
    // Gives the whole 32-bit word, not the two halves as printed: version 3.1 is given as
    // 0x00030001.
    session.Give(record.version);
    return Status::Ok;
}

const Command kMemCommands[] = {
    {"mem-version", "", "the version MEM_MessageProc answers; gives it", 0, 0, true, Version},
    {"heaps", "", "list the heaps (HeapEnum) with their figures (HeapInfo 1-5)", 0, 0, false, Heaps},
    {"heap-info", "H [ITEM]", "one heap's figures, or HeapInfo item ITEM; gives the value",
     1, 2, true, HeapInfo},
    {"heap-create", "NAME [FLAGS [INIT [GROWTH]]]",
     "make a heap (HeapCreate; HeapCreateEx with FLAGS); NAME - for none; gives the heap",
     1, 4, true, HeapCreate},
    {"heap-destroy", "H", "destroy a heap and everything in it (HeapDestroy)", 1, 1, false, HeapDestroy},
    {"alloc", "H SIZE [zero|FLAGS]", "allocate a block (BlkAlloc); gives the block", 2, 3, true, Alloc},
    {"resize", "P SIZE [zero|FLAGS]", "resize a block in place or by moving it (BlkResize); gives it",
     2, 3, true, Resize},
    {"resize-ex", "H P NEW OLD [zero|FLAGS]", "resize a block of a NOOVERHEAD heap (BlkResizeEx)",
     4, 5, true, ResizeEx},
    {"free", "P", "free a block (BlkFree)", 1, 1, false, Free},
    {"free-ex", "H P SIZE", "free a block of a NOOVERHEAD heap (BlkFreeEx)", 3, 3, false, FreeEx},
    {"size", "P", "a block's payload size (BlkSize); gives it", 1, 1, true, Size},
    {"heap-of", "P", "the heap a block belongs to (HeapFromBlk); gives it", 1, 1, true, HeapOf},
    {"is-from", "H ADDRESS", "whether an address lies in a heap (IsFromHeap); gives 1 or 0",
     2, 2, true, IsFrom},
    {"walk", "H", "every block of a heap, large blocks first (HeapWalk)", 1, 1, false, Walk},
    {"heap-map", "H FILE.svg",
     "draw a heap as an SVG picture: a row per segment to scale, blocks coloured by kind", 2, 2, false,
     HeapMapCommand},
    {"compact", "H", "compact a heap (HeapCompact; moves nothing)", 1, 1, false, Compact},
    {"param", "check|small|dedicated|reserve H|all|default [VALUE]",
     "read or write a heap parameter (HeapGetSetParam); gives it", 2, 3, true, Param},
    {"woof", "TARGET [PERIOD] | off",
     "install the built-in counting Woof procedure, or remove it (SetWoofProc)", 1, 2, true, Woof},
};

}  // namespace

// The row count is computed from the table, so adding a command means adding its function and one
// row.
CommandGroup MemCommands() {
    return {"memory service (MEM)", kMemCommands, sizeof kMemCommands / sizeof kMemCommands[0]};
}

}  // namespace zvshost
