// The names a key string may give in braces, searched in this order.
#include "ipc/ipc.h"

namespace ipc {

namespace {

struct KeyName {
    const char *name;
    uint8_t code;
};

constexpr KeyName kKeyNames[] = {
    {"BACKSPACE", 0x08}, {"BS", 0x08},     {"BKSP", 0x08},       {"BREAK", 0x03},
    {"CAPSLOCK", 0x14},  {"CLEAR", 0x0C},  {"DELETE", 0x2E},     {"DEL", 0x2E},
    {"DOWN", 0x28},      {"END", 0x23},    {"ENTER", 0x0D},      {"ESCAPE", 0x1B},
    {"ESC", 0x1B},       {"HELP", 0x2F},   {"HOME", 0x24},       {"INSERT", 0x2D},
    {"LEFT", 0x25},      {"NUMLOCK", 0x90}, {"PGDN", 0x22},      {"PGUP", 0x21},
    {"PRTSC", 0x2C},     {"RIGHT", 0x27},  {"SCROLLLOCK", 0x91}, {"TAB", 0x09},
    {"UP", 0x26},        {"F1", 0x70},     {"F2", 0x71},         {"F3", 0x72},
    {"F4", 0x73},        {"F5", 0x74},     {"F6", 0x75},         {"F7", 0x76},
    {"F8", 0x77},        {"F9", 0x78},     {"F10", 0x79},        {"F11", 0x7A},
    {"F12", 0x7B},       {"F13", 0x7C},    {"F14", 0x7D},        {"F15", 0x7E},
    {"F16", 0x7F},
};
static_assert(sizeof kKeyNames / sizeof kKeyNames[0] == 41);

// Only ASCII letters fold: the names are ASCII, and a byte of a
// double-byte character must never match one of them.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(const char *given, const char *name) {
    for (; *given != '\0' && *name != '\0'; ++given, ++name)
        if (Upper(*given) != *name) return false;
    return *given == *name;
}

}  // namespace

uint8_t LookupKeyName(const char *name) {
    for (const KeyName &key : kKeyNames)
        if (SameName(name, key.name)) return key.code;
    return 0;
}

}  // namespace ipc
