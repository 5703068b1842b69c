// The string-resource commands: open a resource library, read one string
// in 8-bit or 16-bit form, and close it again. NoRaise throughout, so that
// a failure is an answer here rather than an exception.
#include <windows.h>

#include <cstdio>

#include <zvssn31.h>

#include "args.h"
#include "command.h"
#include "services.h"

namespace zvshost {

namespace {

// The resource library of LIB (and PRODUCT, when given), for one command.
class Resource {
  public:
    // UseService throws when the service cannot be entered. The constructor then ends before the
    // open, and the destructor does not run for this half-made object. PRODUCT is the third
    // argument, and null is passed when it is not given.
    Resource(Session &session, const Args &args) {
        UseService(session, ORV_ID_ESTR, "the string-resource service");
        const char *product = args.size() > 2 ? args[2].c_str() : nullptr;
        handle_ = ORVESTRResourceOpen(nullptr, product, args[0].c_str(), NoRaise);
    }
    // Runs on each way out of a command once construction has succeeded, so the early returns in
    // GetString and GetStringUni need no close of their own.
    ~Resource() { ORVESTRResourceClose(nullptr, handle_); }
    void *get() const { return handle_; }

  private:
    void *handle_ = nullptr;
};

// Counted in characters: bytes for the 8-bit buffer, 16-bit units for the other one.
constexpr uint32_t kTextSize = 1024;

Status GetString(Session &session, const Args &args) {
    // Read before the resource library is opened, and limited to 16 bits.
    const uint32_t number = NumberArg(args[1], "string number", 0xFFFF);
    Resource resource(session, args);
    if (resource.get() == nullptr)
        return session.Failed("resource library \"%s\" was found nowhere", args[0].c_str());
    char text[kTextSize];
    const uint32_t count = ORVESTRGetString(nullptr, resource.get(), number, text, kTextSize, NoRaise);
    // A count of 0 cannot tell a missing string from an empty one, so both end in the same
    // failure.
    if (count == 0)
        return session.Failed("no string %u in \"%s\" (missing or empty)", number, args[0].c_str());
    std::printf("string %u of %s: \"%s\" (%u characters)\n", number, args[0].c_str(), text, count);
    session.Give(count);
    return Status::Ok;
}

// Printed as UTF-8 and as its 16-bit code units.
Status GetStringUni(Session &session, const Args &args) {
    const uint32_t number = NumberArg(args[1], "string number", 0xFFFF);
    Resource resource(session, args);
    if (resource.get() == nullptr)
        return session.Failed("resource library \"%s\" was found nowhere", args[0].c_str());
    uint16_t text[kTextSize];
    const uint32_t count =
        ORVESTRGetStringUni(nullptr, resource.get(), 0, number, text, kTextSize, NoRaise);
    if (count == 0)
        return session.Failed("no string %u in \"%s\" (missing or empty)", number, args[0].c_str());
    // Three bytes for each unit are enough: one unit takes at most 3 bytes in UTF-8, and a
    // surrogate pair takes 4 for its two units. For 1024 units that makes 3072 bytes.
    char utf8[kTextSize * 3];
    // With an explicit count the conversion writes no terminator, so one byte is held back for the
    // line below.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const WCHAR *>(text),
                                          static_cast<int>(count), utf8, sizeof utf8 - 1, nullptr,
                                          nullptr);
    // The conversion answers 0 on failure, which leaves an empty text here.
    utf8[bytes > 0 ? bytes : 0] = '\0';
    std::printf("string %u of %s (16-bit): \"%s\" (%u units:", number, args[0].c_str(), utf8, count);
    // At most 16 units are shown. A string of 20 prints the first 16, then the dots.
    for (uint32_t i = 0; i < count && i < 16; ++i) std::printf(" %04X", text[i]);
    std::printf("%s)\n", count > 16 ? " ..." : "");
    session.Give(count);
    return Status::Ok;
}

const Command kEstrCommands[] = {
    {"estr-get", "LIB NUMBER [PRODUCT]",
     "read string NUMBER of resource library LIB (.dll added when it has no extension; found as "
     "given, in PRODUCT's Path value, in the component directories); gives its length",
     2, 3, true, GetString},
    {"estr-get-uni", "LIB NUMBER [PRODUCT]", "the same string in 16-bit form", 2, 3, true,
     GetStringUni},
};

}  // namespace

// The number of rows comes from the array itself, so a new command needs only a new row.
CommandGroup EstrCommands() {
    return {"string resources (ESTR)", kEstrCommands, sizeof kEstrCommands / sizeof kEstrCommands[0]};
}

}  // namespace zvshost
