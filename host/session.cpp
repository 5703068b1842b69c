// Running one line: splitting it into words, `NAME=` and `$NAME`, finding
// the command, checking the number of arguments, and turning every error
// into exactly one line on stderr.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "args.h"
#include "command.h"

namespace zvshost {

namespace {

// Runs a command line from text to status. RunLine skips blank and # lines and splits the rest;
// RunWords then peels off NAME=, finds the command, expands $ words, checks the argument count and
// calls it. Usage errors travel as CommandError to one of these two, which prints the message and
// folds the status into status_ through Worse. This pointer names the session only while its
// command runs.
Session *activeSession = nullptr;

// Accepts 1 to 32 ASCII characters: a1 passes, 1a and the empty name do not.
bool IsVariableName(const std::string &name) {
    if (name.empty() || name.size() > 32) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        bool digit = c >= '0' && c <= '9';
        if (!letter && !(digit && i > 0)) return false;
    }
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Words are separated by blanks; a word that starts with " runs to the next
// " and may hold blanks (a heap name). There are no escapes.
Args SplitWords(const std::string &line) {
    Args words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        // Without this exit, trailing blanks would add an empty word at the end.
        if (i >= line.size()) break;
        std::string word;
        if (line[i] == '"') {
            size_t close = line.find('"', i + 1);
            if (close == std::string::npos)
                throw CommandError{Status::Usage, "a quoted word has no closing \""};
            // For "a b" c the closing quote is at 4, so substr(1, 3) gives a b and i becomes 5. A
            // pair of quotes with nothing between them still yields an empty word.
            word = line.substr(i + 1, close - i - 1);
            i = close + 1;
            if (i < line.size() && !IsBlank(line[i]))
                throw CommandError{Status::Usage, "a closing \" must end its word"};
        } else {
            while (i < line.size() && !IsBlank(line[i])) word += line[i++];
        }
        words.push_back(word);
    }
    return words;
}

}  // namespace

Session *ActiveSession() { return activeSession; }

void Session::PrintError(const char *message) {
    // Whatever the command printed so far comes first, as it happened.
    std::fflush(stdout);
    std::string line = "zvshost: ";
    if (lineNumber_ != 0) line += "line " + std::to_string(lineNumber_) + ": ";
    if (!current_.empty()) line += current_ + ": ";
    line += message;
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

Status Session::Failed(const char *format, ...) {
    // After a library report the error line is already out, so only the status is returned.
    if (!reported_) {
        char message[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(message, sizeof message, format, args);
        va_end(args);
        PrintError(message);
    }
    return Status::Failed;
}

void Session::LibraryReport(uint32_t heap, uint32_t block, const char *message) {
    char line[512];
    std::snprintf(line, sizeof line, "the memory manager reports \"%.200s\" (block %s, heap %s)",
                  message != nullptr ? message : "", Hex(block).c_str(), Hex(heap).c_str());
    PrintError(line);
    // Silences a later Failed and makes RunWords fold in Status::Failed even if the command
    // returns Ok.
    reported_ = true;
}

std::string Session::ExpandWord(const std::string &word) const {
    if (word.empty() || word[0] != '$') return word;
    std::string name = word.substr(1);
    auto found = variables_.find(name);
    // A lone $ leaves an empty name, which is refused here like an undefined one.
    if (!IsVariableName(name) || found == variables_.end())
        throw CommandError{Status::Usage, "unknown variable " + word};
    return Hex(found->second);
}

Status Session::Reject(const char *message) {
    current_.clear();
    PrintError(message);
    status_ = Worse(status_, Status::Usage);
    return Status::Usage;
}

Status Session::RunLine(const std::string &line) {
    size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    if (first >= line.size() || line[first] == '#') return Status::Ok;
    // SplitWords can fail before RunWords clears this, and the error would then carry the previous
    // command's name.
    current_.clear();
    Args words;
    try {
        words = SplitWords(line);
    } catch (const CommandError &error) {
        PrintError(error.message.c_str());
        status_ = Worse(status_, error.status);
        return error.status;
    }
    return RunWords(words);
}

Status Session::RunWords(Args words) {
    current_.clear();
    reported_ = false;
    // Keeps a value given by an earlier command from being stored by this one.
    hasGiven_ = false;
    Status result = Status::Ok;
    std::string keepIn;
    try {
        if (words.empty()) throw CommandError{Status::Usage, "no command"};
        // NAME=command keeps the value the command gives.
        size_t equals = words[0].find('=');
        // For h=heap-create, keepIn becomes h and the first word heap-create. An empty name, as in
        // =x, is refused, so an empty keepIn later means that no value is to be kept.
        if (equals != std::string::npos) {
            keepIn = words[0].substr(0, equals);
            if (!IsVariableName(keepIn))
                throw CommandError{Status::Usage, "bad variable name \"" + keepIn +
                                                  "\": letters, digits and _, not first a digit"};
            words[0] = words[0].substr(equals + 1);
            if (words[0].empty()) throw CommandError{Status::Usage, "no command after " + keepIn + "="};
        }
        const Command *command = FindCommand(words[0]);
        if (command == nullptr)
            throw CommandError{Status::Usage,
                           "unknown command \"" + words[0] + "\" (zvshost help lists them)"};
        // From here on, error lines carry the command's name.
        current_ = command->name;
        if (!keepIn.empty() && !command->givesValue)
            throw CommandError{Status::Usage, "gives no value to keep in " + keepIn};
        Args args;
        // Each word expands to exactly one argument, so the count check below is unaffected; an
        // unknown variable is reported before a wrong count.
        for (size_t i = 1; i < words.size(); ++i) args.push_back(ExpandWord(words[i]));
        if (args.size() < command->minArgs || args.size() > command->maxArgs)
            throw CommandError{Status::Usage, std::string("usage: ") + command->name + " " + command->usage};

        activeSession = this;
        result = command->run(*this, args);
        activeSession = nullptr;
        if (reported_) result = Worse(result, Status::Failed);
        // A failed command leaves the variable's earlier value in place.
        if (result == Status::Ok && !keepIn.empty() && hasGiven_) variables_[keepIn] = given_;
    } catch (const CommandError &error) {
        activeSession = nullptr;
        PrintError(error.message.c_str());
        result = error.status;
    }
    std::fflush(stdout);
    status_ = Worse(status_, result);
    return result;
}

}  // namespace zvshost
