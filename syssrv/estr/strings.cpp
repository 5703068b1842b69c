// Reading one entry of a resource library's string table, in the code
// page's 8-bit form or in 16-bit form. The platform's string loading cuts
// a longer text to the buffer and terminates it; it is never given a size
// below 1, for which it would write past the buffer or hand out a pointer
// into the resource instead of text.
#include "estr/estr.h"

#include <windows.h>

namespace estr {

namespace {

// The buffer size the caller gave: a signed 16-bit count.
int Room(uint32_t size) { return static_cast<int16_t>(size & 0xFFFF); }

uint32_t Counted(int count, uint32_t flags) {
    const uint32_t copied = static_cast<uint16_t>(count > 0 ? count : 0);
    if (copied == 0) framework::RaiseLookupUnlessNoRaise(flags);
    return copied;
}

}  // namespace

uint32_t GetString(void *resource, uint32_t number, char *buffer, uint32_t size, uint32_t flags) {
    int count = 0;
    // A null handle is no library: the program's own strings are not meant.
    if (resource != nullptr && buffer != nullptr && Room(size) > 0)
        count = LoadStringA(static_cast<HINSTANCE>(resource), number & 0xFFFF, buffer, Room(size));
    return Counted(count, flags);
}

uint32_t GetStringUni(void *resource, uint32_t number, uint16_t *buffer, uint32_t size,
                      uint32_t flags) {
    int count = 0;
    if (resource != nullptr && buffer != nullptr && Room(size) > 0)
        count = LoadStringW(static_cast<HINSTANCE>(resource), number & 0xFFFF,
                            reinterpret_cast<WCHAR *>(buffer), Room(size));
    return Counted(count, flags);
}

}  // namespace estr
