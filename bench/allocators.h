// The allocators the benchmark compares, behind one small interface: this
// library's heaps through the exported ORVMM* functions, a private heap of
// the platform (HeapAlloc) and the C runtime (malloc).
#pragma once

#include <cstdint>
#include <vector>

namespace zvsbench {

class Allocator {
  public:
    virtual ~Allocator() = default;
    virtual const char *Name() const = 0;
    // A fresh heap before each timed run, and its end after it (untimed).
    virtual bool Begin() = 0;
    virtual void End() = 0;
    virtual void *Alloc(uint32_t size) = 0;
    virtual void Free(void *block) = 0;
    virtual void *Resize(void *block, uint32_t size) = 0;
    // True for this library's heaps: their ratios are printed.
    virtual bool IsLibrary() const = 0;
    // The reserve of released regions its heaps keep (heap parameter 4).
    virtual uint16_t Reserve() const { return 0; }
};

// The reserve the second set of the library's heaps is measured with.
constexpr uint16_t kReserve = 16;

// In the order of the table: the library's general heap, a small-block
// heap (0x8000), a free-list heap (0x20), an address-ordered heap (0x0800),
// then HeapAlloc on a private HeapCreate heap and malloc, then the four
// library heaps again with a reserve of kReserve. Empty when the memory
// service cannot be entered.
std::vector<Allocator *> MakeAllocators();
void FreeAllocators(std::vector<Allocator *> &allocators);

}  // namespace zvsbench
