// The system's pages behind the fast profile: address space reserved in
// large pieces, pages committed as blocks need them and decommitted when
// they are given back. When the system refuses, everything the instance
// keeps goes back first and the request is tried once more: a heap that
// keeps memory never fails where one keeping nothing would be served.
#include "mm/fast/fast.h"

#include <windows.h>

namespace mm {

namespace {

uint32_t Reserve(uint32_t bytes) {
    return Addr(VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_READWRITE));
}

bool Commit(uint32_t address, uint32_t bytes) {
    return VirtualAlloc(reinterpret_cast<void *>(address), bytes, MEM_COMMIT, PAGE_READWRITE) !=
           nullptr;
}

// Something kept that can go back to the system, or idle arenas.
bool HoldsSpare(const MemService *ms) {
    const FastState *fast = ms->fast;
    return fast != nullptr && (fast->keptBytes != 0 || fast->newestKept != nullptr ||
                               fast->newestSpan != nullptr || fast->arenas != nullptr);
}

void GiveBackSpare(MemService *ms) {
    GiveBackAllKept(ms);
    ReleaseIdleArenas(ms);
    // The classic reserve is the instance's too.
    ReleaseReserve(ms);
}

}  // namespace

uint32_t OsReserve(MemService *ms, uint32_t bytes) {
    uint32_t address = Reserve(bytes);
    if (address == 0 && (HoldsSpare(ms) || ms->kept != nullptr)) {
        GiveBackSpare(ms);
        address = Reserve(bytes);
    }
    return address;
}

bool OsCommit(MemService *ms, uint32_t address, uint32_t bytes) {
    if (Commit(address, bytes)) return true;
    if (!HoldsSpare(ms) && ms->kept == nullptr) return false;
    GiveBackSpare(ms);
    return Commit(address, bytes);
}

void OsDecommit(uint32_t address, uint32_t bytes) {
    VirtualFree(reinterpret_cast<void *>(address), bytes, MEM_DECOMMIT);
}

void OsRelease(uint32_t address) { VirtualFree(reinterpret_cast<void *>(address), 0, MEM_RELEASE); }

}  // namespace mm
