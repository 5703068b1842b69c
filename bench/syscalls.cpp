/*
 * Counts VirtualAlloc and VirtualFree calls by sending them through two functions that add to a
 * shared pair of counters and then make the real call.
 */
#include "syscalls.h"

#include <windows.h>

#ifdef ZVSBENCH_IMPORT_PATCH
#include "support/import_patch.h"
#endif

namespace zvsbench {

namespace {

// Plain counters without locking, so the figures are exact only while one thread makes the calls.
SystemCalls counted = {0, 0};

LPVOID WINAPI CountedVirtualAlloc(LPVOID address, SIZE_T bytes, DWORD type, DWORD protect) {
    ++counted.allocs;
    return VirtualAlloc(address, bytes, type, protect);
}

BOOL WINAPI CountedVirtualFree(LPVOID address, SIZE_T bytes, DWORD type) {
    ++counted.frees;
    return VirtualFree(address, bytes, type);
}

}  // namespace

bool CountSystemCalls() {
#ifdef ZVSBENCH_IMPORT_PATCH
    // Patched for the rest of the process: the patches are never undone.
    static auto *allocs = new zvstest::ImportPatch(
        "kernel32.dll", "VirtualAlloc", reinterpret_cast<void *>(&CountedVirtualAlloc));
    static auto *frees = new zvstest::ImportPatch(
        "kernel32.dll", "VirtualFree", reinterpret_cast<void *>(&CountedVirtualFree));
    // The patches are made on the first call, and later calls repeat its answer. If only one
    // succeeds, the result is false though that one stays in place.
    return allocs->ok() && frees->ok();
#else
    (void)&CountedVirtualAlloc;
    (void)&CountedVirtualFree;
    return false;
#endif
}

SystemCalls SystemCallsSoFar() { return counted; }

}  // namespace zvsbench
