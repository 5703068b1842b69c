// The TLB path: the directory of the converter's data file, set by the
// host and read each time a locale state is built.
#include "cls/cls.h"

#include <cstring>

namespace cls {

namespace {

char tlbPath[kPathBuffer];

}  // namespace

const char *TlbPath() { return tlbPath; }

}  // namespace cls

extern "C" void ORVAPI ORVSrvMgrSetTLBPath(const char *path) {
    if (path == nullptr) return;
    const size_t length = std::strlen(path);
    // The last character, not the last byte: a double-byte character may
    // end in the backslash's byte value.
    const bool needsBackslash = length > 0 && *DbcsLastChar(path) != '\\';
    // A path that does not fit with its backslash and terminator is refused
    // whole: a shortened directory would name another one.
    if (length + (needsBackslash ? 1 : 0) + 1 > cls::kPathBuffer) return;
    char *tlbPath = cls::tlbPath;
    std::memmove(tlbPath, path, length);
    if (needsBackslash) tlbPath[length] = '\\';
    tlbPath[length + (needsBackslash ? 1 : 0)] = '\0';
}
