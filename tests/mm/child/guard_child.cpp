// The second process of the guard-page tests: it makes a guarded block in a
// heap of its own instance and then touches memory it must not, so that the
// fault lands outside the test program. It prints what it did and, from its
// own unhandled-exception filter, the exception that reached it (after the
// library's handler let it go on), then ends with the exception's code.
//
//   mm_guard_child overflow|underflow|use-after-free|elsewhere|after-end|
//                  sampled-pool|header-written|asked-in-report
//                  MODE SIZE OFFSET
//
// MODE is the guard mode (1 after, 2 before, 3 sampled); the access is a write at
// block + OFFSET (a read for use-after-free, after the block is freed).
// sampled-pool frees the block, fills the sampled pool of another heap and
// then reads it. header-written writes 4 bytes at block + OFFSET (into the
// header in front of it), walks the heap, frees a second block, the block
// and the heap, and prints what it saw. asked-in-report does the same write
// with an error procedure that asks BlkSize and HeapFromBlk about the block
// it is told of, then frees the block.
#include <windows.h>
#include <zvssn31.h>

#include "report_and_end.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void *Instance() {
    void *mem = reinterpret_cast<void *>(MEM_MessageProc(MsgCreateInstance, 0, 0));
    if (mem != nullptr) (*static_cast<const MemServiceSlots *const *>(mem))->AddRef(mem);
    return mem;
}

// The allocation the report must name: its return address lies inside this
// function, which the child prints as module offsets.
__attribute__((noinline)) void *AllocateHere(void *mem, HeapHandle heap, uint32_t size) {
    void *block = ORVMMBlkAlloc(mem, heap, size, 0);
    __asm__ volatile("" ::: "memory");  // no tail call: the frame stays
    return block;
}

__attribute__((noinline)) void FreeHere(void *mem, void *block) {
    ORVMMBlkFree(mem, block);
    __asm__ volatile("" ::: "memory");
}

void *reportingMem = nullptr;
int reports = 0;
uint32_t askedSize = 0;
HeapHandle askedHeap = 0;

// An error procedure that asks about the block it is told of: a freed
// block's report names its 8-byte header.
uint32_t ORVAPI AskAboutTheBlock(HeapHandle, void *header, const char *) {
    ++reports;
    void *block = static_cast<uint8_t *>(header) + 8;
    askedSize = ORVMMBlkSize(reportingMem, block);
    askedHeap = ORVMMHeapFromBlk(reportingMem, block);
    return 0;
}

uint32_t ORVAPI CountBlock(void *, uint32_t, uint32_t type, void *, uint32_t parameter) {
    auto *counts = reinterpret_cast<uint32_t *>(parameter);
    ++counts[0];
    if (type == BLK_LARGE) ++counts[1];
    return 1;
}

uint32_t Offset(const void *code) {
    return reinterpret_cast<uint32_t>(code) - reinterpret_cast<uint32_t>(GetModuleHandleA(nullptr));
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: mm_guard_child ACTION MODE SIZE OFFSET\n");
        return 2;
    }
    const char *action = argv[1];
    const uint32_t mode = std::strtoul(argv[2], nullptr, 0);
    const uint32_t size = std::strtoul(argv[3], nullptr, 0);
    const long offset = std::strtol(argv[4], nullptr, 0);
    SetUnhandledExceptionFilter(ReportAndEnd);

    void *mem = Instance();
    if (mem == nullptr) return 3;
    HeapHandle heap = ORVMMHeapCreate(mem, "child heap", 0);
    ORVMMHeapGetSetParam(mem, MMPARAM_GUARD, mode, MMPARAM_HEAP, heap);
    // Sampled: every allocation, so that this one is guarded.
    ORVMMHeapGetSetParam(mem, MMPARAM_GUARD_SAMPLE, 1, MMPARAM_HEAP, heap);
    auto *block = static_cast<volatile uint8_t *>(AllocateHere(mem, heap, size));
    if (block == nullptr) return 4;
    std::printf("block 0x%08x alloc-site 0x%x free-site 0x%x\n", reinterpret_cast<uint32_t>(block),
                Offset(reinterpret_cast<const void *>(&AllocateHere)),
                Offset(reinterpret_cast<const void *>(&FreeHere)));
    std::fflush(stdout);

    if (std::strcmp(action, "sampled-pool") == 0) {
        // The sampled pool of another heap fills past its bound: it makes
        // room among its own slots, and the freed block stays quarantined.
        HeapHandle sampled = ORVMMHeapCreate(mem, "sampled heap", 0);
        ORVMMHeapGetSetParam(mem, MMPARAM_GUARD, MM_GUARD_SAMPLE, MMPARAM_HEAP, sampled);
        ORVMMHeapGetSetParam(mem, MMPARAM_GUARD_SAMPLE, 1, MMPARAM_HEAP, sampled);
        FreeHere(mem, const_cast<uint8_t *>(block));
        for (int i = 0; i < 129; ++i) ORVMMBlkFree(mem, ORVMMBlkAlloc(mem, sampled, 24, 0));
        std::printf("read %u\n", static_cast<unsigned>(block[offset]));
    } else if (std::strcmp(action, "header-written") == 0 ||
               std::strcmp(action, "asked-in-report") == 0) {
        const bool ask = action[0] == 'a';
        if (ask) {
            reportingMem = mem;
            ORVMMSetErrorProc(mem, AskAboutTheBlock);
        }
        void *second = ORVMMBlkAlloc(mem, heap, 70000, 0);
        *reinterpret_cast<volatile uint32_t *>(block + offset) = 0x41414141;
        uint32_t counts[2] = {0, 0};
        ORVMMHeapWalk(mem, heap, CountBlock, reinterpret_cast<uint32_t>(counts));
        std::printf("walk %u blocks %u large\n", counts[0], counts[1]);
        std::printf("size %u\n", ORVMMBlkSize(mem, const_cast<uint8_t *>(block)));
        std::fflush(stdout);
        ORVMMBlkFree(mem, second);
        FreeHere(mem, const_cast<uint8_t *>(block));
        counts[0] = counts[1] = 0;
        ORVMMHeapWalk(mem, heap, CountBlock, reinterpret_cast<uint32_t>(counts));
        std::printf("after free walk %u blocks %u large\n", counts[0], counts[1]);
        if (ask)
            std::printf("reports %d asked size %u heap %s\n", reports, askedSize,
                        askedHeap == heap ? "right" : "wrong");
        ORVMMHeapDestroy(mem, heap);
        std::printf("destroyed\n");
        std::fflush(stdout);
        return 0;
    } else if (std::strcmp(action, "use-after-free") == 0) {
        FreeHere(mem, const_cast<uint8_t *>(block));
        std::printf("read %u\n", static_cast<unsigned>(block[offset]));
    } else if (std::strcmp(action, "elsewhere") == 0) {
        // A fault nowhere near a guarded block: not the library's affair.
        *reinterpret_cast<volatile uint32_t *>(static_cast<uintptr_t>(offset)) = 1;
    } else if (std::strcmp(action, "after-end") == 0) {
        // Once the instance has ended, its ranges are gone and so is the
        // handler: the fault at a former block is no report of ours.
        FreeHere(mem, const_cast<uint8_t *>(block));
        (*static_cast<const MemServiceSlots *const *>(mem))->Release(mem);
        block[offset] = 1;
    } else {
        block[offset] = 1;
    }
    std::printf("no fault\n");
    std::fflush(stdout);
    return 0;
}
