/*
 * Turns the words of a command into numbers, heap handles, block addresses and service
 * identifiers, and formats such values back into text. The argument parsers share ParseNumber,
 * which only answers true or false; each caller words its own message and throws it through Bad.
 * No state is kept between calls, so their order does not matter.
 */
#include "args.h"

#include <cstdio>

#include "command.h"

namespace zvshost {

namespace {

// Gives -1 for a character that is no digit and also for a digit too large for the base: 'a' is 10
// in base 16 but -1 in base 10.
int DigitValue(char c, unsigned base) {
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    return value >= 0 && static_cast<unsigned>(value) < base ? value : -1;
}

[[noreturn]] void Bad(const std::string &message) { throw CommandError{Status::Usage, message}; }

}  // namespace

bool ParseNumber(const std::string &text, uint32_t &value) {
    unsigned base = 10;
    size_t start = 0;
    // A bare "0x" is too short for this test, stays in base 10 and is refused at the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        start = 2;
    }
    if (start >= text.size()) return false;
    uint64_t total = 0;
    for (size_t i = start; i < text.size(); ++i) {
        int digit = DigitValue(text[i], base);
        if (digit < 0) return false;
        total = total * base + static_cast<unsigned>(digit);
        // Checking after each digit keeps total within 32 bits before the next step, so the 64-bit
        // product cannot wrap however long the text is. The caller's value is written only on
        // success.
        if (total > UINT32_MAX) return false;
    }
    value = static_cast<uint32_t>(total);
    return true;
}

uint32_t NumberArg(const std::string &text, const char *what, uint32_t max) {
    uint32_t value = 0;
    if (!ParseNumber(text, value))
        Bad(std::string("bad ") + what + " \"" + text + "\": not a decimal or 0x hex number of 32 bits");
    if (value > max)
        Bad(std::string("bad ") + what + " \"" + text + "\": at most " + std::to_string(max));
    return value;
}

HeapHandle HeapArg(const std::string &text) {
    if (text == "general") return HEAP_GENERAL;
    if (text == "internal") return HEAP_INTERNAL;
    uint32_t value = 0;
    if (!ParseNumber(text, value))
        Bad("bad heap \"" + text + "\": 0, general, 1, internal or a handle");
    return value;
}

void *BlockArg(const std::string &text, const char *what) {
    uint32_t value = 0;
    if (!ParseNumber(text, value))
        Bad(std::string("bad ") + what + " \"" + text + "\": an address in decimal or 0x hex");
    return reinterpret_cast<void *>(static_cast<uintptr_t>(value));
}

uint32_t IdentifierArg(const std::string &text) {
    uint32_t value = 0;
    // Numbers win over names: "12" is the identifier 12, not the characters '1' and '2'.
    if (ParseNumber(text, value)) return value;
    if (text.empty() || text.size() > 4)
        Bad("bad service \"" + text + "\": a name of 1 to 4 characters (MEM, FILE) or a number");
    char bytes[4] = {' ', ' ', ' ', ' '};
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A blank inside a name is refused too, as blanks serve only as padding.
        if (c <= ' ' || c >= 0x7F)
            Bad("bad service \"" + text + "\": only printable characters");
        bytes[i] = static_cast<char>(c);
    }
    return ORV_ID(bytes[0], bytes[1], bytes[2], bytes[3]);
}

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(value));
    return text;
}

std::string Hex(const void *address) {
    return Hex(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)));
}

std::string IdentifierText(uint32_t identifier) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        // The lowest byte is the first character: 0x204D454D reads as "MEM " and is trimmed to
        // "MEM".
        unsigned char c = static_cast<unsigned char>(identifier >> (8 * i));
        if (c < ' ' || c >= 0x7F) return Hex(identifier);
        text += static_cast<char>(c);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // Four blanks trim to nothing, so that identifier is shown as 0x20202020.
    return text.empty() ? Hex(identifier) : text;
}

}  // namespace zvshost
