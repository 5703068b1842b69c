// The second process of the guard-page tests: it makes a guarded block in a
// heap of its own instance and then touches memory it must not, so that the
// fault lands outside the test program. It prints what it did and, from its
// own unhandled-exception filter, the exception that reached it (after the
// library's handler let it go on), then ends with the exception's code.
//
//   mm_guard_child overflow|underflow|use-after-free|elsewhere|after-end
//                  MODE SIZE OFFSET
//
// MODE is the guard mode (1 after, 2 before, 3 sampled); the access is a write at
// block + OFFSET (a read for use-after-free, after the block is freed).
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

    if (std::strcmp(action, "use-after-free") == 0) {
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
