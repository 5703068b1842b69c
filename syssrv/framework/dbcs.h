// Double-byte text routines: scanning byte strings of the active code page
// one character at a time, so that the trail byte of a double-byte
// character (which may equal a backslash, a colon, a dot or a semicolon) is
// never taken for a separator. The file manager's open, directory and path
// operations are their users; they are exported as well, for hosts and
// tests. The declarations live in the public header.
//
// State (process-wide): the answer of system metric 42 and whether it was
// asked yet. The metric is asked once, on first need.
#pragma once

#include <zvssn31.h>

#include <cstdint>

namespace framework {

// The character that follows `p` (never past the terminating zero): two
// bytes for a lead byte with a trail, else one. Callers test DbcsEnabled.
inline const char *NextChar(const char *p, bool dbcs) {
    if (*p == '\0') return p;
    if (dbcs && DbcsIsLeadByte(static_cast<uint8_t>(*p)) && p[1] != '\0') return p + 2;
    return p + 1;
}

// The length of the longest prefix of `text` of at most `limit` bytes that
// ends between two characters (never between a lead and its trail byte).
size_t CharBoundary(const char *text, size_t limit);

}  // namespace framework
