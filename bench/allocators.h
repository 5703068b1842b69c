// The allocators the benchmark compares, behind one small interface: this
// library's heaps through the exported ORVMM* functions, a private heap of
// the platform (HeapAlloc), the C runtime (malloc) and mimalloc, the
// allocator people reach for when the platform's is too slow (linked in
// from bench/third_party).
#pragma once

#include <cstdint>
#include <string>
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
    // The reserve of released regions its heaps keep (heap parameter 4),
    // and its instance's reserve budget in KB (parameter 8).
    virtual uint16_t Reserve() const { return 0; }
    virtual uint16_t Budget() const { return 0; }
    // The row label of the trace replay: the heap kind and its reserve.
    virtual std::string Label() const { return Name(); }
    // False when the library cannot make this kind of heap (a placement
    // profile it does not have): its figures are printed as kMissing.
    virtual bool Available() const { return true; }
    // True for the heaps of the fast placement profile.
    virtual bool Fast() const { return false; }
};

// What a table prints for an allocator that is not available.
constexpr const char kMissing[] = "n/a (profile not available)";
constexpr const char kMissingCell[] = "n/a";

// The reserve the second set of the library's heaps is measured with.
constexpr uint16_t kReserve = 16;
// The reserve budget (KB) and age limit (ms) of the third set, and of the
// setting the README recommends for an interpreter.
constexpr uint16_t kBudget = 8192;
constexpr uint16_t kAge = 1000;

// In the order of the table: the library's general heap, a small-block
// heap (0x8000), a free-list heap (0x20), an address-ordered heap (0x0800),
// a heap of the fast profile (heap parameter 10 = 1 as its instance's
// default) and the general heap of an instance made while the registry
// value HeapProfile is "fast"; then HeapAlloc on a private HeapCreate heap,
// malloc and mimalloc; then the four classic library heaps again with a
// reserve of kReserve, and again with a budget of kBudget and an age limit
// of kAge (the small-block heap among them is the interpreter setting).
// Empty when the memory service cannot be entered. ZVSBENCH_BUDGET (KB)
// replaces kBudget, to try other budgets.
std::vector<Allocator *> MakeAllocators();
void FreeAllocators(std::vector<Allocator *> &allocators);

}  // namespace zvsbench
