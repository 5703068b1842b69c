// The system's memory: the only place the memory manager asks the system
// for pages or gives them back (descriptor pages, segments, large blocks).
#include "mm/mm.h"

#include <windows.h>

namespace mm {

void *ObtainRegion(uint32_t bytes) {
    return VirtualAlloc(nullptr, bytes, MEM_COMMIT, PAGE_READWRITE);
}

void ReleaseRegion(void *region) { VirtualFree(region, 0, MEM_RELEASE); }

}  // namespace mm
