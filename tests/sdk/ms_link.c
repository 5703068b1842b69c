/*
 * ms_link.c - built in Microsoft mode (clang --target=i686-pc-windows-msvc,
 * lld-link) against zvssn31.lib from the SDK, with no C runtime and no
 * Windows SDK: only zvssn31.h, clang's own <stdint.h> and the three kernel32
 * functions declared here. Exits 0 when the calls through the import
 * library reach the DLL and give the right answers, else the number of the
 * step that failed.
 */
#include <zvssn31.h>

__declspec(dllimport) void __stdcall ExitProcess(uint32_t code);
__declspec(dllimport) void *__stdcall GetStdHandle(uint32_t which);
__declspec(dllimport) int __stdcall WriteFile(void *file, const void *data,
                                              uint32_t length,
                                              uint32_t *written,
                                              void *overlapped);

#define STD_OUTPUT_HANDLE ((uint32_t)-11)

static void say(const char *text) {
    uint32_t length = 0, written = 0;
    while (text[length] != '\0')
        length++;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, 0);
}

static void stop(uint32_t step, const char *what) {
    say("ms_link: ");
    say(what);
    say("\n");
    ExitProcess(step);
}

void __stdcall start(void) {
    VersionRecord version = {0, 0};
    MEM_MessageProc(MsgGetVersion, (uint32_t)(uintptr_t)&version, 0);
    if (version.version != 0x30001u)
        stop(1, "MEM_MessageProc did not answer version 3.1");

    if (ORVServiceInit(ORV_ID_MEM) == 0)
        stop(2, "ORVServiceInit did not start the memory service");
    uint32_t usedBefore = ORVMMHeapInfo(0, HEAP_GENERAL, HEAPINFO_USED_BLOCKS, 0, 0);
    unsigned char *block = ORVMMBlkAlloc(0, HEAP_GENERAL, 100, MM_ZERO_FILL);
    if (block == 0 || ORVMMBlkSize(0, block) < 100)
        stop(3, "ORVMMBlkAlloc gave no block of 100 bytes");
    for (uint32_t i = 0; i < 100; i++) {
        if (block[i] != 0)
            stop(4, "ORVMMBlkAlloc's zero fill left a byte set");
        block[i] = (unsigned char)i;
    }
    block = ORVMMBlkResize(0, block, 5000, 0);
    if (block == 0 || block[99] != 99)
        stop(5, "ORVMMBlkResize lost the block's bytes");
    ORVMMBlkFree(0, block);
    if (ORVMMHeapInfo(0, HEAP_GENERAL, HEAPINFO_USED_BLOCKS, 0, 0) != usedBefore)
        stop(6, "ORVMMBlkFree left the block in the general heap");
    ORVServiceTerm(ORV_ID_MEM);
    if (ORVServiceGetPtr(ORV_ID_MEM) != 0)
        stop(7, "the memory service outlived its last reference");
    say("ms_link: zvssn31.lib reached zvssn31.dll\n");
    ExitProcess(0);
}
