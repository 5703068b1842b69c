// Strict parsing of command arguments. Every parser throws CommandError
// (Usage) with a message that names the argument, so a command either has
// all its values or runs nothing.
#pragma once

#include <cstdint>
#include <string>

#include <zvssn31.h>

namespace zvshost {

// Decimal digits, or 0x/0X and hex digits; nothing before, after or between
// (no sign, no blanks), and the value must fit in 32 bits.
bool ParseNumber(const std::string &text, uint32_t &value);

// A number of at most `max`; `what` names it in the error ("size").
uint32_t NumberArg(const std::string &text, const char *what, uint32_t max = UINT32_MAX);

// A heap: 0 or general, 1 or internal, or a handle (a number).
HeapHandle HeapArg(const std::string &text);

// A block address as printed by alloc or resize. It is handed to the library
// as it is; the host never reads memory through it.
void *BlockArg(const std::string &text, const char *what = "block");

// A service: a name of one to four characters padded with blanks (MEM,
// FILE, CLS) or its identifier as a number.
uint32_t IdentifierArg(const std::string &text);

// "0x0012abcd".
std::string Hex(uint32_t value);
std::string Hex(const void *address);

// An identifier as text ("MEM", "CLS"), or its number when its bytes are not
// all printable.
std::string IdentifierText(uint32_t identifier);

}  // namespace zvshost
