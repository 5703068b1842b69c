// The character-service commands: convert a text between the character
// sets (the ANSI code page, UTF-16, UTF-8, ASCII, the keyboard's code
// page), compare two texts, map case or kana. Texts come as command-line
// text (in the ANSI code page, converted into the set by the service) or
// as x:HEX bytes of the set's own encoding; results are shown in hex and,
// where the ANSI code page holds them, as text. The current set of the
// shared instance is put back after each command.
#include <cstdio>
#include <string>
#include <vector>

#include <zvssn31.h>

#include "args.h"
#include "command.h"
#include "services.h"

namespace zvshost {

namespace {

constexpr uint32_t kAnsiSet = 0;
constexpr uint32_t kWideSet = 1;
constexpr uint32_t kAsciiSet = 3;
constexpr size_t kShownBytes = 48;

struct SetName {
    const char *name;
    uint32_t set;
};
const SetName kSetNames[] = {
    {"ansi", 0}, {"utf16", 1}, {"utf8", 2}, {"ascii", 3}, {"keyboard", 4},
};

uint32_t SetArg(const std::string &text) {
    for (const SetName &s : kSetNames)
        if (text == s.name) return s.set;
    uint32_t set = 0;
    if (ParseNumber(text, set) && set < CLS_SET_COUNT) return set;
    throw CommandError{Status::Usage, "character set \"" + text +
                                          "\": ansi, utf16, utf8, ascii, keyboard or 0 to 15"};
}

const char *SetText(uint32_t set) {
    for (const SetName &s : kSetNames)
        if (s.set == set) return s.name;
    return "set";
}

uint32_t TerminatorOf(uint32_t set) { return set == kWideSet ? 2 : 1; }

// The shared instance, entered when no one has; its current set is put
// back when the command ends.
class Cls {
  public:
    explicit Cls(Session &session) {
        UseService(session, ORV_ID_CLS, "the character services");
        cls_ = ORVServiceGetPtr(ORV_ID_CLS);
        if (cls_ == nullptr)
            throw CommandError{Status::Failed, "the character services could not be entered"};
        slots_ = *static_cast<const ClsServiceSlots *const *>(cls_);
        saved_ = slots_->GetCharSet(cls_);
    }
    ~Cls() { slots_->SetCharSet(cls_, saved_); }
    Cls(const Cls &) = delete;
    Cls &operator=(const Cls &) = delete;
    void *get() const { return cls_; }
    const ClsServiceSlots &slots() const { return *slots_; }

    // A terminated text of `set` (two zero bytes after it: a whole
    // terminator for every set), converted by the service from `bytes`
    // of set `from`.
    std::string Converted(const std::string &bytes, uint32_t from, uint32_t to,
                          uint32_t &status) const {
        const std::string source = bytes + std::string(2, '\0');
        if (from == to) {
            status = 0;
            return source;
        }
        slots_->SetCharSet(cls_, from);
        // Every conversion fits 3 bytes per UTF-16 unit and a terminator.
        const uint32_t length = slots_->Length(cls_, source.data());
        std::vector<char> out((3 * length + 4 + 2) & ~1u, '\0');
        status = slots_->Convert(cls_, source.data(), out.data(), to);
        const uint32_t size = slots_->SizeIn(cls_, out.data(), to);
        const size_t kept = size >= TerminatorOf(to) && size <= out.size() ? size - TerminatorOf(to) : 0;
        return std::string(out.data(), kept) + std::string(2, '\0');
    }

  private:
    void *cls_ = nullptr;
    const ClsServiceSlots *slots_ = nullptr;
    uint32_t saved_ = 0;
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The argument as a terminated text of `set`.
std::string TextArg(const Cls &cls, const std::string &arg, uint32_t set, const char *what) {
    if (arg.rfind("x:", 0) == 0) {
        std::string bytes;
        for (size_t i = 2; i + 1 < arg.size(); i += 2) {
            const int high = HexDigit(arg[i]), low = HexDigit(arg[i + 1]);
            if (high < 0 || low < 0) break;
            bytes.push_back(static_cast<char>(high * 16 + low));
        }
        if ((arg.size() - 2) % 2 != 0 || bytes.size() * 2 != arg.size() - 2 ||
            bytes.size() % (set == kWideSet ? 2 : 1) != 0)
            throw CommandError{Status::Usage, std::string(what) + " \"" + arg +
                                                  "\": x: and whole bytes (whole units for utf16)"};
        return bytes + std::string(2, '\0');
    }
    uint32_t status = 0;
    return cls.Converted(arg, kAnsiSet, set, status);
}

// The bytes of a terminated text of `set`, before its terminator.
std::string Bytes(const Cls &cls, const std::string &text, uint32_t set) {
    const uint32_t size = cls.slots().SizeIn(cls.get(), text.data(), set);
    return text.substr(0, size >= TerminatorOf(set) ? size - TerminatorOf(set) : 0);
}

void ShowText(const Cls &cls, const char *label, const std::string &bytes, uint32_t set) {
    std::printf("%s %s, %u bytes:", label, SetText(set), static_cast<unsigned>(bytes.size()));
    if (set == kWideSet) {
        for (size_t i = 0; i + 1 < bytes.size() && i < kShownBytes; i += 2)
            std::printf(" %02X%02X", static_cast<uint8_t>(bytes[i + 1]),
                        static_cast<uint8_t>(bytes[i]));
    } else {
        for (size_t i = 0; i < bytes.size() && i < kShownBytes; ++i)
            std::printf(" %02X", static_cast<uint8_t>(bytes[i]));
    }
    std::printf("%s\n", bytes.size() > kShownBytes ? " ..." : "");
    // As text, when the ANSI code page holds every character of it and none
    // is a control character.
    uint32_t status = 0;
    const std::string shown =
        set == kAnsiSet || set == kAsciiSet ? bytes + std::string(2, '\0')
                                            : cls.Converted(bytes, set, kAnsiSet, status);
    bool printable = status == 0;
    for (size_t i = 0; shown[i] != '\0'; ++i)
        printable = printable && static_cast<uint8_t>(shown[i]) >= 0x20 && shown[i] != 0x7F;
    if (printable) std::printf("  text \"%s\"\n", shown.c_str());
}

const char *StatusText(uint32_t status) {
    switch (status) {
    case 0: return "";
    case 1: return " (characters the target lacks were replaced)";
    case 3: return " (invalid input was replaced)";
    default: return nullptr;
    }
}

Status ConvertText(Session &session, const Args &args) {
    const uint32_t from = SetArg(args[0]);
    const uint32_t to = SetArg(args[1]);
    Cls cls(session);
    const std::string source = TextArg(cls, args[2], from, "text");
    uint32_t status = 0;
    const std::string result = cls.Converted(Bytes(cls, source, from), from, to, status);
    if (StatusText(status) == nullptr)
        return session.Failed("the converter answered status %u", status);
    ShowText(cls, "from", Bytes(cls, source, from), from);
    std::printf("status %u%s\n", status, StatusText(status));
    const std::string bytes = Bytes(cls, result, to);
    ShowText(cls, "to", bytes, to);
    session.Give(static_cast<uint32_t>(bytes.size()));
    return Status::Ok;
}

Status CompareTexts(Session &session, const Args &args) {
    const uint32_t set = args.size() > 2 ? SetArg(args[2]) : kAnsiSet;
    Cls cls(session);
    const std::string a = TextArg(cls, args[0], set, "text 1");
    const std::string b = TextArg(cls, args[1], set, "text 2");
    const ClsServiceSlots &s = cls.slots();
    s.SetCharSet(cls.get(), set);
    const int32_t byCodePoint = s.Compare(cls.get(), a.data(), b.data());
    const int32_t linguistic = s.CompareOpt(cls.get(), a.data(), b.data(), 0);
    const int32_t ignoringCase = s.CompareOpt1(cls.get(), a.data(), b.data());
    std::printf("compare in %s: by code point %d, linguistic %d, ignoring case %d\n",
                SetText(set), byCodePoint, linguistic, ignoringCase);
    session.Give(static_cast<uint32_t>(linguistic));
    return Status::Ok;
}

struct MapName {
    const char *name;
    void *(ORVAPI *ClsServiceSlots::*slot)(void *, void *);
};
const MapName kMaps[] = {
    {"upper", &ClsServiceSlots::MapUpper},
    {"lower", &ClsServiceSlots::MapLower},
    {"hiragana", &ClsServiceSlots::MapHiragana},
    {"katakana", &ClsServiceSlots::MapKatakana},
};

Status MapText(Session &session, const Args &args) {
    const MapName *map = nullptr;
    for (const MapName &m : kMaps)
        if (args[0] == m.name) map = &m;
    if (map == nullptr)
        throw CommandError{Status::Usage,
                           "mapping \"" + args[0] + "\": upper, lower, hiragana or katakana"};
    const uint32_t set = args.size() > 2 ? SetArg(args[2]) : kAnsiSet;
    Cls cls(session);
    std::string text = TextArg(cls, args[1], set, "text");
    cls.slots().SetCharSet(cls.get(), set);
    (cls.slots().*(map->slot))(cls.get(), text.data());
    const std::string bytes = Bytes(cls, text, set);
    ShowText(cls, map->name, bytes, set);
    session.Give(static_cast<uint32_t>(bytes.size()));
    return Status::Ok;
}

const Command kClsCommands[] = {
    {"cls-convert", "FROM TO TEXT|x:HEX",
     "convert a text between character sets (ansi, utf16, utf8, ascii, keyboard, or 0-15); "
     "shows it in hex and as text; gives the converted size in bytes",
     3, 3, true, ConvertText},
    {"cls-compare", "TEXT1 TEXT2 [SET]",
     "compare two texts (ansi unless SET): by code point, linguistically, ignoring case", 2, 3,
     true, CompareTexts},
    {"cls-case", "MODE TEXT|x:HEX [SET]",
     "map a text (ansi unless SET): MODE upper, lower, hiragana or katakana", 2, 3, true,
     MapText},
};

}  // namespace

CommandGroup ClsCommands() {
    return {"character services (CLS)", kClsCommands, sizeof kClsCommands / sizeof kClsCommands[0]};
}

}  // namespace zvshost
