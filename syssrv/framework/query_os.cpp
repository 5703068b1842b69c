// The platform query every service and the manager use.
#include "framework/service.h"

#include <windows.h>

extern "C" uint32_t ORVAPI ORVServiceQueryOS(uint32_t *version) {
    // Major version in the lowest byte, minor in the next, the platform in
    // the top two bits.
    const DWORD word = GetVersion();
    const uint32_t major = word & 0xFF;
    const uint32_t minor = (word >> 8) & 0xFF;
    const uint32_t platform = word >> 30;
    if ((platform & 2) == 0) {
        if (version != nullptr) *version = (minor << 16) | major;
        return ORV_OS_NT;
    }
    if (platform == 3) {
        if (version != nullptr) *version = (minor << 16) | major;
        return ORV_OS_WIN95;
    }
    if (version != nullptr) *version = 0x20001;
    return ORV_OS_WIN32S;
}
