// The host's own commands.
#include "command.h"

namespace zvshost {

namespace {

// Without an argument only stays null, and PrintHelp then shows the general text. An unknown name
// is thrown as a usage error before anything is printed.
Status Help(Session &, const Args &args) {
    const Command *only = nullptr;
    if (!args.empty()) {
        only = FindCommand(args[0]);
        if (only == nullptr)
            throw CommandError{Status::Usage, "unknown command \"" + args[0] + "\""};
    }
    PrintHelp(only);
    return Status::Ok;
}

const Command kHostCommands[] = {
    {"help", "[CMD]", "this text, or one command's", 0, 1, false, Help},
};

}  // namespace

CommandGroup HostCommands() {
    return {"zvshost", kHostCommands, sizeof kHostCommands / sizeof kHostCommands[0]};
}

}  // namespace zvshost
