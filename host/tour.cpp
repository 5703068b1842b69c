// The tour zvshost runs with no argument: the memory service's life from
// entering it to leaving it, each step a command line of its own, so that
// what it shows can be typed again.
#include <cstdio>

#include "command.h"

namespace zvshost {

namespace {

// Plays a fixed script of command lines through one Session, echoing each line before it runs and
// putting a paragraph of explanation before some of them. The steps share the session's variables,
// so a line that uses $h or $a depends on the earlier step that assigned it. The script also
// brackets the services: startup comes near the front and shutdown near the end. A step that fails
// does not stop the tour; its status is gathered in the session, and RunTour returns the total.
struct Step {
    // Null drops only the paragraph and the blank line before it; the echoed command and its
    // output still appear.
    const char *say;   // printed before the line; null to run it quietly
    // Goes through Session::RunLine, so the same splitting applies: quotes keep "cmd.exe /c exit"
    // as one argument, and the doubled backslashes of the C literals reach the command as single
    // ones.
    const char *line;
};

// The order matters. mem-version comes before startup to show an answer with no instance. b is
// assigned three times, by the allocation and by both resizes, so that walk and free follow the
// block to its latest address; dropping b= from the resize to 3000 would leave free $b with the
// old one. a, b and c are freed before heap-destroy $h, and no later step uses those names.
// Likewise l is loaded, queried and then freed. The two sam-alloc blocks must exist before raise
// 7, because the heap-info 0 steps around it show their release.
const Step kTour[] = {
    {"The memory service's message procedure answers its version before any\n"
     "instance exists.",
     "mem-version"},
    {"An embedding program starts the library with one call, ORVSrvMgrInit: the\n"
     "service manager enters the eight standard services in a fixed order, the\n"
     "memory service first, since every other one allocates through it.",
     "startup"},
    {nullptr, "services"},
    {nullptr, "os"},
    {"Each memory-service instance owns two heaps: its own \"MM Internal Heap\"\n"
     "and the \"General Heap\" that heap argument 0 stands for.",
     "heaps"},
    {"Make a heap of our own: a 4096-byte root segment that grows by 4096 bytes.",
     "h=heap-create tour"},
    {"Allocate 9 bytes in it. Sizes are rounded up to a multiple of 8; the block\n"
     "finds its heap through the segment named in its 8-byte header.",
     "a=alloc $h 9"},
    {nullptr, "size $a"},
    {nullptr, "heap-of $a"},
    {"Allocate 100 bytes filled with zeros, and 70,000 bytes: more than 65,440\n"
     "bytes is a large block with a region of its own, its size not rounded.",
     "b=alloc $h 100 zero"},
    {nullptr, "c=alloc $h 70000"},
    {nullptr, "size $c"},
    {"Walk the heap: the large block first, then the root segment's blocks in\n"
     "address order, with the free rest of the segment at the end.",
     "walk $h"},
    {"Shrink the 100-byte block to 40 bytes: it stays, and a free block is cut\n"
     "off behind it. Growing it to 3000 bytes does not fit there: it moves.",
     "b=resize $b 40"},
    {nullptr, "b=resize $b 3000"},
    {nullptr, "walk $h"},
    {"The heap's figures now.", "heap-info $h"},
    {"Free the blocks, destroy the heap and list the heaps again.", "free $a"},
    {nullptr, "free $b"},
    {nullptr, "free $c"},
    {nullptr, "heap-destroy $h"},
    {nullptr, "heaps"},
    {"The assertion service records what a caller acquires, so that an\n"
     "exception gives it back. Two blocks recorded as type 2 (undone only on an\n"
     "exception), then an exception with no handler frame.",
     "x=sam-alloc 0 200 2"},
    {nullptr, "y=sam-alloc 0 300 2"},
    {nullptr, "assets"},
    {nullptr, "heap-info 0"},
    {nullptr, "raise 7"},
    {"The exception freed both blocks: the general heap is back where it was.",
     "heap-info 0"},
    {"Inside a handler scope the exception lands in the caller's frame instead.",
     "guarded-raise 5"},
    {"The file manager takes DOS-style paths apart and completes them, safe for\n"
     "double-byte text.",
     "split C:\\work\\notes.txt"},
    {nullptr, "abspath work\\..\\notes.txt"},
    {"The library manager loads libraries under handles of its own and finds\n"
     "their procedures by name or ordinal.",
     "l=load-lib kernel32.dll"},
    {nullptr, "get-proc $l GetTickCount"},
    {nullptr, "free-lib $l"},
    {"The platform service reads the local date and the international settings\n"
     "of the user's profile: the country code and the date separator.",
     "date"},
    {nullptr, "intl 7"},
    {nullptr, "intl 11"},
    {"Message texts live in resource libraries. zvshost_text.dll ships beside\n"
     "zvshost; the string-resource service finds it by name (\".dll\" is added)\n"
     "and reads its string table in 8-bit and in 16-bit form.",
     "estr-get zvshost_text 1"},
    {nullptr, "estr-get-uni zvshost_text 2"},
    {"The character services convert through zvscsn10.dll, the converter that\n"
     "lies beside zvssn31.dll. A Japanese text (\"nihongo\", given in UTF-8 as\n"
     "hex) into UTF-16, and into the ANSI code page (a single-byte one replaces\n"
     "what it lacks).",
     "cls-convert utf8 utf16 x:E697A5E69CACE8AA9E"},
    {nullptr, "cls-convert utf8 ansi x:E697A5E69CACE8AA9E"},
    {"Katakana mapped to hiragana, and two texts compared three ways.",
     "cls-case hiragana x:E382ABE382BFE382ABE3838A utf8"},
    {nullptr, "cls-compare apple Banana"},
    {"Where a service's message procedure comes from: this library for the\n"
     "standard ones, a module named in the registry for any other.",
     "which ESTR"},
    {"The keystroke service also starts programs: a command line with a show\n"
     "command, waited for until it is ready for input.",
     "start \"cmd.exe /c exit\""},
    {"Modules that hold only the manager reach thirty of the exports through\n"
     "its table.",
     "export ORVMMBlkAlloc"},
    {"ORVSrvMgrTerm undoes the start: the services in reverse order, the memory\n"
     "service last, since the others give their memory back to it. With the\n"
     "last entry the service context is let go.",
     "shutdown"},
    {nullptr, "services"},
};

}  // namespace

// Works in the caller's session, so the tour overwrites any variables named h, a, b, c, x, y or l
// there.
Status RunTour(Session &session) {
    std::printf("A short tour of zvssn31.dll's services, started and stopped as an\n"
                "embedding program does. Each step is a zvshost command (zvshost help\n"
                "lists them all).\n");
    for (const Step &step : kTour) {
        if (step.say != nullptr) std::printf("\n%s\n", step.say);
        // Printed before the run so that the output stands below its command. PrintError flushes
        // stdout first, which keeps this echo ahead of an error line on stderr as well.
        std::printf("> %s\n", step.line);
        // The returned status can be dropped, because RunLine has already reported an error and
        // folded it into the session. If h=heap-create fails in a fresh session, for example, h
        // stays undefined and each later line with $h reports an unknown variable, yet the tour
        // goes on.
        session.RunLine(step.line);
    }
    std::printf("\nThe tour is over.\n");
    // Covers everything the session has run, including lines run before the tour.
    return session.status();
}

}  // namespace zvshost
