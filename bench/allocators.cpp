/*
 * Puts three kinds of allocator behind the Allocator interface and builds the list that the
 * benchmark walks. Library heaps without a reserve share the instance ORVServiceInit returns,
 * while each one with a reserve owns an instance from NewInstance. Alloc, Resize and Free belong
 * between Begin and End, because Begin creates the heap where one has to be created.
 * MakeAllocators enters the memory service and FreeAllocators leaves it, so a list that is not
 * empty has to go back to FreeAllocators.
 */
#include "allocators.h"

#include <windows.h>
#include <zvssn31.h>

#include <cstdlib>

namespace zvsbench {

namespace {

const MemServiceSlots *MemServiceOf(void *mem) {
    // The first word of an instance points to its table of slots, so one read through mem finds
    // it; mem must not be null.
    return *static_cast<const MemServiceSlots *const *>(mem);
}

// An instance of its own, holding one reference.
void *NewInstance() {
    void *mem = reinterpret_cast<void *>(MEM_MessageProc(MsgCreateInstance, 0, 0));
    // This is the reference that ~LibraryHeap gives back.
    if (mem != nullptr) MemServiceOf(mem)->AddRef(mem);
    return mem;
}

// One heap of the memory service; heap 0 is the instance's general heap,
// which lives as long as the instance. A heap with a reserve gets it on
// every heap of its instance, which is its own: the regions it keeps must
// not reach the heaps measured without one.
class LibraryHeap : public Allocator {
  public:
    LibraryHeap(void *mem, const char *name, bool general, uint16_t creation,
                uint16_t reserve = 0)
        : mem_(mem), name_(name), general_(general), creation_(creation), reserve_(reserve) {
        if (reserve_ != 0)
            ORVMMHeapGetSetParam(mem_, MMPARAM_RESERVE, reserve_, MMPARAM_ALL | MMPARAM_DEFAULT, 0);
    }
    ~LibraryHeap() override {
        // A heap without a reserve only borrows the shared instance, which ORVServiceTerm gives
        // up, so it must not release it.
        if (reserve_ != 0) MemServiceOf(mem_)->Release(mem_);
    }
    const char *Name() const override { return name_; }
    uint16_t Reserve() const override { return reserve_; }
    bool Begin() override {
        heap_ = general_ ? HEAP_GENERAL : ORVMMHeapCreateEx(mem_, name_, creation_, 4096, 0);
        // Handle 0 is right for the general heap but means failure after a create, so general_ is
        // tested first.
        return general_ || heap_ != 0;
    }
    void End() override {
        // The general heap stays, so whatever state one timed run leaves in it is met by the next.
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
    uint16_t reserve_;
    HeapHandle heap_ = 0;
};

class PlatformHeap : public Allocator {
  public:
    const char *Name() const override { return "HeapAlloc"; }
    bool Begin() override {
        // A maximum size of 0 lets the heap grow, and flags of 0 leave its locking on.
        heap_ = HeapCreate(0, 0, 0);
        return heap_ != nullptr;
    }
    void End() override { HeapDestroy(heap_); }
    void *Alloc(uint32_t size) override { return HeapAlloc(heap_, 0, size); }
    void Free(void *block) override { HeapFree(heap_, 0, block); }
    void *Resize(void *block, uint32_t size) override {
        // On failure the old block stays valid, as with realloc, so the caller can still use and
        // free it.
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
    struct Kind { const char *name; bool general; uint16_t creation; };
    const Kind kinds[] = {
        {"general", true, 0},
        {"small-block", false, MM_CREATE_SMALLBLOCKS},
        {"free-list", false, MM_CREATE_FREELIST},
        {"ordered", false, MM_CREATE_ORDERED},
    };
    std::vector<Allocator *> allocators;
    for (const Kind &k : kinds) allocators.push_back(new LibraryHeap(mem, k.name, k.general, k.creation));
    allocators.push_back(new PlatformHeap);
    allocators.push_back(new CRuntime);
    for (const Kind &k : kinds) {
        void *own = NewInstance();
        // The list then ends early, and the entries already in it remain usable.
        if (own == nullptr) break;
        allocators.push_back(new LibraryHeap(own, k.name, k.general, k.creation, kReserve));
    }
    return allocators;
}

void FreeAllocators(std::vector<Allocator *> &allocators) {
    // The heaps go before the service is left, since those with a reserve still call Release on
    // their instances.
    for (Allocator *a : allocators) delete a;
    allocators.clear();
    ORVServiceTerm(ORV_ID_MEM);
}

}  // namespace zvsbench
