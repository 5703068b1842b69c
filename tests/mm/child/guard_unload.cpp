// A host that loads zvssn31.dll itself, makes a guarded block through it,
// frees the library with the block still alive, and then faults somewhere
// else. The fault must reach this program's own filter as it is: a fault
// handler left behind by the library would be called in freed code.
//
//   mm_guard_unload
//
// Prints "block 0x..." and "unloaded N", then, from its filter, "fault
// 0xCODE at 0xADDRESS", and ends with the exception's code.
#include <windows.h>

#include <zvssn31.h>

#include "report_and_end.h"

#include <cstdio>

namespace {

template <typename Proc>
Proc Export(HMODULE library, const char *name) {
    return reinterpret_cast<Proc>(reinterpret_cast<void *>(GetProcAddress(library, name)));
}

}  // namespace

int main() {
    SetUnhandledExceptionFilter(ReportAndEnd);
    HMODULE library = LoadLibraryA("zvssn31.dll");
    if (library == nullptr) return 1;
    auto init = Export<void *(ORVAPI *)(uint32_t)>(library, "ORVServiceInit");
    auto setParam = Export<uint32_t(ORVAPI *)(void *, uint32_t, uint32_t, uint32_t, HeapHandle)>(
        library, "ORVMMHeapGetSetParam");
    auto alloc = Export<void *(ORVAPI *)(void *, HeapHandle, uint32_t, uint32_t)>(library, "ORVMMBlkAlloc");
    if (init == nullptr || setParam == nullptr || alloc == nullptr || init(ORV_ID_MEM) == nullptr)
        return 1;
    setParam(nullptr, MMPARAM_GUARD, MM_GUARD_AFTER, MMPARAM_HEAP, HEAP_GENERAL);
    std::printf("block 0x%08x\n", reinterpret_cast<unsigned>(alloc(nullptr, HEAP_GENERAL, 24, 0)));
    FreeLibrary(library);
    std::printf("unloaded %d\n", GetModuleHandleA("zvssn31.dll") == nullptr);
    std::fflush(stdout);
    volatile uintptr_t nowhere = 16;  // nothing of the library's there
    *reinterpret_cast<volatile uint32_t *>(nowhere) = 1;
    std::printf("no fault\n");
    return 0;
}
