// Every group of commands, and help. A later service adds its group here.
#include <cstdio>
#include <cstring>

#include "command.h"

namespace zvshost {

namespace {

// Holds functions rather than finished groups, so none is called before CommandGroupAt first needs
// them. The order here is also the search order of FindCommand, and the count below follows the
// array by itself.
CommandGroup (*const kGroups[])() = {
    HostCommands,
    FrameworkCommands,
    SrvMgrCommands,
    MemCommands,
    SamCommands,
    DlibCommands,
    FileCommands,
    PlatCommands,
    LocateCommands,
    EstrCommands,
    IpcCommands,
    ClsCommands,
};
const size_t kGroupCount = sizeof kGroups / sizeof kGroups[0];

const char kUsage[] =
    "usage: zvshost               a short tour of every service, started and stopped\n"
    "       zvshost CMD ARGS...   run one command\n"
    "       zvshost -             run commands from standard input, one a line\n"
    "\n"
    "Numbers are decimal or 0x hex. H is a heap: 0 or general, 1 or internal, or a\n"
    "handle. P is a block as alloc printed it. ID is a service: MEM, FILE, CLS, ...\n"
    "or its identifier. A line NAME=CMD ARGS keeps what the command gives (a\n"
    "handle, a block, a number) and $NAME stands for it on later lines; # starts a\n"
    "comment line. A memory command enters MEM first when nothing has entered it.\n"
    "The memory manager's reports come out as error lines.\n"
    "Exit status: 0 done, 1 the library refused or reported a fault, 2 an unknown\n"
    "command or a bad argument, 3 the program faulted inside a call.\n";

// The call, then its summary in a column of its own, wrapped at 79.
void PrintCommand(const Command &command) {
    const size_t kColumn = 30, kWidth = 79;
    std::string call = std::string("  ") + command.name + (*command.usage ? " " : "") + command.usage;
    std::string line = call;
    // At least one blank must separate call and summary: a call of 29 characters still shares its
    // line, one of 30 gets a line of its own.
    if (line.size() + 1 > kColumn) {
        std::printf("%s\n", line.c_str());
        line.clear();
    }
    std::string summary = command.summary;
    size_t at = 0;
    while (at < summary.size()) {
        // Pads the call on the first pass when it shares the line; otherwise it indents an empty
        // line to the summary column.
        line.resize(kColumn, ' ');
        size_t room = kWidth - kColumn;
        size_t take = summary.size() - at;
        if (take > room) {
            // The search may hit the blank just past the room, since 49 characters then still fit.
            // The result is a position in the whole summary, hence the subtraction of at. With no
            // blank after at, the word is cut at 49, which also keeps the loop moving forward.
            take = summary.rfind(' ', at + room);
            take = (take == std::string::npos || take <= at) ? room : take - at;
        }
        line += summary.substr(at, take);
        std::printf("%s\n", line.c_str());
        line.clear();
        at += take;
        while (at < summary.size() && summary[at] == ' ') ++at;
    }
}

}  // namespace

size_t CommandGroupCount() { return kGroupCount; }

// Calls every group function once, on first use, and keeps the results in static storage, so
// returned references stay valid. The index is not checked and must be below CommandGroupCount().
const CommandGroup &CommandGroupAt(size_t index) {
    static CommandGroup groups[kGroupCount];
    static bool made = false;
    if (!made) {
        for (size_t i = 0; i < kGroupCount; ++i) groups[i] = kGroups[i]();
        made = true;
    }
    return groups[index];
}

// Matches the whole name, case included. If two groups used the same name, the earlier group would
// win; an unknown name gives nullptr.
const Command *FindCommand(const std::string &name) {
    for (size_t g = 0; g < CommandGroupCount(); ++g) {
        const CommandGroup &group = CommandGroupAt(g);
        for (size_t i = 0; i < group.count; ++i)
            if (name == group.commands[i].name) return &group.commands[i];
    }
    return nullptr;
}

void PrintHelp(const Command *only) {
    if (only != nullptr) {
        PrintCommand(*only);
        return;
    }
    // Printed through "%s" so that a percent sign in the text would not be read as a format.
    std::printf("%s", kUsage);
    for (size_t g = 0; g < CommandGroupCount(); ++g) {
        const CommandGroup &group = CommandGroupAt(g);
        std::printf("\n%s:\n", group.title);
        for (size_t i = 0; i < group.count; ++i) PrintCommand(group.commands[i]);
    }
}

}  // namespace zvshost
