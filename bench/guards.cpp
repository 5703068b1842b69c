/*
 * Times the same workloads on one heap per guard mode and prints milliseconds, then ratios to the
 * unguarded heap. GuardedHeap puts a service heap behind the Allocator interface, so TimeWorkload
 * can drive it without knowing about guards. The constructor obtains a service instance, Begin
 * creates and configures a heap in it, and End destroys that heap; the instance stays until the
 * destructor releases it. Figures are kept per workload and mode because the ratio table needs the
 * unguarded column again after all timing is done.
 */
#include "guards.h"

#include <windows.h>
#include <zvssn31.h>

#include <cstdio>

namespace zvsbench {

namespace {

// The name is both the column heading and the heap's name. The interval in every is set for all
// modes, not just the sampling ones.
struct GuardMode {
    const char *name;
    uint32_t mode;
    uint32_t every;
};

// Every mode gets an instance of its own, so that one mode's quarantine and
// sampled pool never reach another's heaps.
const GuardMode kModes[] = {
    {"unguarded", MM_GUARD_OFF, 1000},
    {"1 in 1000", MM_GUARD_SAMPLE, 1000},
    {"1 in 100", MM_GUARD_SAMPLE, 100},
    {"every, after", MM_GUARD_AFTER, 1000},
    {"every, before", MM_GUARD_BEFORE, 1000},
};

class GuardedHeap : public Allocator {
  public:
    explicit GuardedHeap(const GuardMode &mode) : mode_(mode) {
        // The instance comes back as an integer; zero leaves mem_ null, which ok() reports and the
        // destructor skips. The reference taken here is the one the destructor gives back.
        mem_ = reinterpret_cast<void *>(MEM_MessageProc(MsgCreateInstance, 0, 0));
        if (mem_ != nullptr) Slots().AddRef(mem_);
    }
    ~GuardedHeap() override {
        if (mem_ != nullptr) Slots().Release(mem_);
    }
    bool ok() const { return mem_ != nullptr; }
    const char *Name() const override { return mode_.name; }
    bool Begin() override {
        heap_ = ORVMMHeapCreate(mem_, mode_.name, 0);
        if (heap_ == 0) return false;
        // Both parameters are set on the fresh heap before it hands out a block, so no block of a
        // run predates its guard mode.
        ORVMMHeapGetSetParam(mem_, MMPARAM_GUARD, mode_.mode, MMPARAM_HEAP, heap_);
        ORVMMHeapGetSetParam(mem_, MMPARAM_GUARD_SAMPLE, mode_.every, MMPARAM_HEAP, heap_);
        return true;
    }
    void End() override { ORVMMHeapDestroy(mem_, heap_); }
    void *Alloc(uint32_t size) override { return ORVMMBlkAlloc(mem_, heap_, size, 0); }
    void Free(void *block) override { ORVMMBlkFree(mem_, block); }
    void *Resize(void *block, uint32_t size) override {
        return ORVMMBlkResize(mem_, block, size, 0);
    }
    bool IsLibrary() const override { return true; }

  private:
    // The first word of an instance points to its table of functions, hence the two dereferences.
    const MemServiceSlots &Slots() const {
        return **static_cast<const MemServiceSlots *const *>(mem_);
    }
    GuardMode mode_;
    void *mem_ = nullptr;
    HeapHandle heap_ = 0;
};

constexpr int kNameWidth = 26;

}  // namespace

bool TimeGuardModes(const std::vector<Workload> &workloads, int runs) {
    constexpr size_t kCount = sizeof kModes / sizeof kModes[0];
    std::vector<GuardedHeap *> heaps;
    for (const GuardMode &mode : kModes) heaps.push_back(new GuardedHeap(mode));
    bool ok = true;
    std::vector<std::vector<double>> seconds(workloads.size(), std::vector<double>(kCount));

    std::printf("\n%-*s", kNameWidth, "guard modes, HeapCreate heap");
    for (GuardedHeap *h : heaps) std::printf(" %14s", h->Name());
    std::printf("\n");
    for (size_t w = 0; w < workloads.size(); ++w) {
        std::printf("%-*s", kNameWidth, workloads[w].name.c_str());
        std::fflush(stdout);
        for (size_t m = 0; m < kCount; ++m) {
            // An instance that could not be made counts as one failure at zero seconds, so its
            // cell is still filled and the function returns false.
            const Timing t = heaps[m]->ok() ? TimeWorkload(*heaps[m], workloads[w], runs)
                                            : Timing{0, 1};
            seconds[w][m] = t.seconds;
            std::printf(" %14.2f", t.seconds * 1000.0);
            std::fflush(stdout);
            if (t.failures != 0) {
                std::fprintf(stderr, "\nzvsbench: guard mode %s: %u operations got no block\n",
                             heaps[m]->Name(), t.failures);
                ok = false;
            }
        }
        std::printf("\n");
    }

    // Above 1: the guard mode took longer than the same heap unguarded.
    std::printf("\n%-*s", kNameWidth, "ratio to unguarded");
    // Starts at 1 because column 0 is the unguarded baseline. With 10 ms unguarded and 12 ms
    // guarded the cell below shows 1.20.
    for (size_t m = 1; m < kCount; ++m) std::printf(" %14s", heaps[m]->Name());
    std::printf("\n");
    for (size_t w = 0; w < workloads.size(); ++w) {
        std::printf("%-*s", kNameWidth, workloads[w].name.c_str());
        for (size_t m = 1; m < kCount; ++m) std::printf(" %14.2f", seconds[w][m] / seconds[w][0]);
        std::printf("\n");
    }
    for (GuardedHeap *h : heaps) delete h;
    return ok;
}

}  // namespace zvsbench
