#include "allocators.h"

#include <windows.h>
#include <zvssn31.h>

#include <cstdlib>

namespace zvsbench {

namespace {

// One heap of the memory service; heap 0 is the instance's general heap,
// which lives as long as the instance.
class LibraryHeap : public Allocator {
  public:
    LibraryHeap(void *mem, const char *name, bool general, uint16_t creation)
        : mem_(mem), name_(name), general_(general), creation_(creation) {}
    const char *Name() const override { return name_; }
    bool Begin() override {
        heap_ = general_ ? HEAP_GENERAL : ORVMMHeapCreateEx(mem_, name_, creation_, 4096, 0);
        return general_ || heap_ != 0;
    }
    void End() override {
        if (!general_) ORVMMHeapDestroy(mem_, heap_);
    }
    void *Alloc(uint32_t size) override { return ORVMMBlkAlloc(mem_, heap_, size, 0); }
    void Free(void *block) override { ORVMMBlkFree(mem_, block); }
    void *Resize(void *block, uint32_t size) override {
        return ORVMMBlkResize(mem_, block, size, 0);
    }
    bool IsLibrary() const override { return true; }

  private:
    void *mem_;
    const char *name_;
    bool general_;
    uint16_t creation_;
    HeapHandle heap_ = 0;
};

class PlatformHeap : public Allocator {
  public:
    const char *Name() const override { return "HeapAlloc"; }
    bool Begin() override {
        heap_ = HeapCreate(0, 0, 0);
        return heap_ != nullptr;
    }
    void End() override { HeapDestroy(heap_); }
    void *Alloc(uint32_t size) override { return HeapAlloc(heap_, 0, size); }
    void Free(void *block) override { HeapFree(heap_, 0, block); }
    void *Resize(void *block, uint32_t size) override {
        return HeapReAlloc(heap_, 0, block, size);
    }
    bool IsLibrary() const override { return false; }

  private:
    HANDLE heap_ = nullptr;
};

class CRuntime : public Allocator {
  public:
    const char *Name() const override { return "malloc"; }
    bool Begin() override { return true; }
    void End() override {}
    void *Alloc(uint32_t size) override { return std::malloc(size); }
    void Free(void *block) override { std::free(block); }
    void *Resize(void *block, uint32_t size) override { return std::realloc(block, size); }
    bool IsLibrary() const override { return false; }
};

}  // namespace

std::vector<Allocator *> MakeAllocators() {
    void *mem = ORVServiceInit(ORV_ID_MEM);
    if (mem == nullptr) return {};
    return {
        new LibraryHeap(mem, "general", true, 0),
        new LibraryHeap(mem, "small-block", false, MM_CREATE_SMALLBLOCKS),
        new LibraryHeap(mem, "free-list", false, MM_CREATE_FREELIST),
        new LibraryHeap(mem, "ordered", false, MM_CREATE_ORDERED),
        new PlatformHeap,
        new CRuntime,
    };
}

void FreeAllocators(std::vector<Allocator *> &allocators) {
    for (Allocator *a : allocators) delete a;
    allocators.clear();
    ORVServiceTerm(ORV_ID_MEM);
}

}  // namespace zvsbench
