// zvshost: the demo host. It loads zvssn31.dll through its import library,
// as an application that embeds the script runtime does, and calls only
// the DLL's exported functions.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>

#include "command.h"
#include "fault_guard.h"

namespace {

using zvshost::Session;
using zvshost::Status;

// The - mode: one command a line, all in this process, so heaps, blocks
// and variables made on one line can be used on the next.
Status RunScript(Session &session, std::FILE *input) {
    char buffer[1024];
    unsigned number = 0;
    while (std::fgets(buffer, sizeof buffer, input) != nullptr) {
        session.SetLineNumber(++number);
        size_t length = std::strlen(buffer);
        bool whole = length > 0 && buffer[length - 1] == '\n';
        if (!whole && !std::feof(input)) {
            int c;
            while ((c = std::fgetc(input)) != EOF && c != '\n') {
            }
            session.Reject("line too long (at most 1022 characters)");
            continue;
        }
        session.RunLine(buffer);
    }
    return session.status();
}

}  // namespace

int main(int argc, char **argv) {
    // Plain \n on every stream, so output reads the same on Windows and Wine.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    zvshost::InstallFaultGuard();

    Session session;
    Status status;
    if (argc < 2)
        status = zvshost::RunTour(session);
    else if (argc == 2 && std::strcmp(argv[1], "-") == 0)
        status = RunScript(session, stdin);
    else
        status = session.RunWords(zvshost::Args(argv + 1, argv + argc));
    std::fflush(stdout);
    return static_cast<int>(status);
}
