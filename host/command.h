// What zvshost is made of: commands grouped by service, a session that runs
// them one line at a time, and the errors that end a line.
//
//   Command ....... one entry of a group: name, arguments, help, handler
//   CommandGroup .. the commands of one service (commands_<service>.cpp)
//   Session ....... variables kept between lines, the status so far, the
//                   line being run; prints the one-line errors
//   CommandError .. thrown by argument parsing and service entry; the
//                   session turns it into one line on stderr
//
// Adding a command is adding one entry to its group's table; adding a
// service's commands is one more group function, declared below and listed
// in command_table.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zvshost {

// The exit status of a command, a script and the program: the worst wins.
enum class Status : int {
    Ok = 0,       // done
    Failed = 1,   // the library refused, returned nothing or reported a fault
    Usage = 2,    // unknown command, bad or missing argument
    Fault = 3,    // the program faulted inside a call (see fault_guard.cpp)
};

inline Status Worse(Status a, Status b) { return static_cast<int>(a) > static_cast<int>(b) ? a : b; }

// Thrown while a command runs, never through the library: a bad argument
// (Usage) or a service that could not be entered (Failed).
struct CommandError {
    Status status;
    std::string message;
};

class Session;
using Args = std::vector<std::string>;  // the words after the command name

struct Command {
    const char *name;
    const char *usage;    // the arguments as help shows them
    const char *summary;  // one line of help
    uint8_t minArgs;
    uint8_t maxArgs;
    bool givesValue;      // `NAME=command` may keep what it gives
    Status (*run)(Session &session, const Args &args);
};

struct CommandGroup {
    const char *title;
    const Command *commands;
    size_t count;
};

// The groups: one function per service, in commands_<service>.cpp.
CommandGroup HostCommands();
CommandGroup FrameworkCommands();
CommandGroup SrvMgrCommands();
CommandGroup MemCommands();
CommandGroup SamCommands();
CommandGroup DlibCommands();
CommandGroup FileCommands();
CommandGroup PlatCommands();
CommandGroup LocateCommands();
CommandGroup EstrCommands();
CommandGroup IpcCommands();
CommandGroup ClsCommands();

// The groups, in the order help lists them (command_table.cpp).
size_t CommandGroupCount();
const CommandGroup &CommandGroupAt(size_t index);
const Command *FindCommand(const std::string &name);

class Session {
  public:
    // Runs one line: blank lines and lines starting with # do nothing.
    Status RunLine(const std::string &line);
    // Runs one command given as words; the first may be `NAME=command`.
    Status RunWords(Args words);

    // For handlers: the value a `NAME=` line keeps.
    void Give(uint32_t value) { given_ = value; hasGiven_ = true; }
    // For handlers: prints "zvshost: CMD: message" on stderr and returns
    // Failed; when the library has already reported the fault during this
    // command, that report is the error line and this one is left out.
    Status Failed(const char *format, ...) __attribute__((format(printf, 2, 3)));

    // Called by the memory manager's error procedure that this host
    // installs: one line on stderr; the command then ends as Failed.
    void LibraryReport(uint32_t heap, uint32_t block, const char *message);

    // A line refused before it could be run: one error line, status Usage.
    Status Reject(const char *message);

    // The line number shown in errors (the - mode), 0 for none.
    void SetLineNumber(unsigned number) { lineNumber_ = number; }
    const char *CurrentCommand() const { return current_.c_str(); }

    Status status() const { return status_; }

  private:
    void PrintError(const char *message);
    std::string ExpandWord(const std::string &word) const;

    std::map<std::string, uint32_t> variables_;
    Status status_ = Status::Ok;
    std::string current_;
    unsigned lineNumber_ = 0;
    bool reported_ = false;
    bool hasGiven_ = false;
    uint32_t given_ = 0;
};

// The session whose command is running, for the library's callbacks.
Session *ActiveSession();

// The short tour run when zvshost gets no argument (tour.cpp).
Status RunTour(Session &session);

// Prints the usage text and every command (command_table.cpp).
void PrintHelp(const Command *only);

}  // namespace zvshost
