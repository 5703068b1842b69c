#include "allocators.h"

#include <mimalloc.h>
#include <windows.h>
#include <zvssn31.h>

#include <cstdlib>

// The placement profile: 0 classic, 1 fast. Defined here too while the
// library's header does not name it; a library without the profile answers
// 0 to it and the fast rows say so.
#ifndef MMPARAM_PROFILE
#define MMPARAM_PROFILE 10u
#endif

namespace zvsbench {

namespace {

constexpr uint32_t kProfileFast = 1;
constexpr const char kProfileValue[] = "HeapProfile";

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

// An instance made while the component root's HeapProfile value is
// "fast", as a host that changes no code gets one; the value the prefix
// had before is put back at once, so no other instance sees it.
void *NewInstanceWithFastProfileValue() {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tarvik\\Components", 0, nullptr, 0,
                        KEY_READ | KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    char before[64];
    DWORD type = 0, length = sizeof before;
    const bool had = RegQueryValueExA(key, kProfileValue, nullptr, &type,
                                      reinterpret_cast<BYTE *>(before), &length) == ERROR_SUCCESS;
    const char fast[] = "fast";
    RegSetValueExA(key, kProfileValue, 0, REG_SZ, reinterpret_cast<const BYTE *>(fast), sizeof fast);
    void *mem = NewInstance();
    if (had)
        RegSetValueExA(key, kProfileValue, 0, type, reinterpret_cast<const BYTE *>(before), length);
    else
        RegDeleteValueA(key, kProfileValue);
    RegCloseKey(key);
    return mem;
}

// One heap of the memory service; heap 0 is the instance's general heap,
// which lives as long as the instance. A heap with a reserve gets it on
// every heap of its instance, which is its own: the regions it keeps must
// not reach the heaps measured without one.
struct Setting {
    uint16_t reserve = 0;  // heap parameter 4
    uint16_t budget = 0;   // parameter 8, KB
    uint16_t age = 0;      // parameter 9, ms
    const char *label = nullptr;  // the replay's row, when not the kind and reserve
    bool fast = false;     // the instance's heaps are of the fast profile
    bool owned = false;    // the instance is the heap's own
};

class LibraryHeap : public Allocator {
  public:
    LibraryHeap(void *mem, const char *name, bool general, uint16_t creation,
                const Setting &setting = {})
        : mem_(mem), name_(name), general_(general), creation_(creation), setting_(setting) {
        if (setting_.reserve != 0)
            ORVMMHeapGetSetParam(mem_, MMPARAM_RESERVE, setting_.reserve,
                                 MMPARAM_ALL | MMPARAM_DEFAULT, 0);
        if (setting_.budget != 0)
            ORVMMHeapGetSetParam(mem_, MMPARAM_RESERVE_BUDGET, setting_.budget, MMPARAM_DEFAULT, 0);
        if (setting_.age != 0)
            ORVMMHeapGetSetParam(mem_, MMPARAM_RESERVE_AGE, setting_.age, MMPARAM_DEFAULT, 0);
        // A general heap of the fast profile got it from the registry value
        // before the instance made it; any other is made under the default.
        if (setting_.fast && !general_)
            ORVMMHeapGetSetParam(mem_, MMPARAM_PROFILE, kProfileFast, MMPARAM_DEFAULT, 0);
        available_ = !setting_.fast ||
                     ORVMMHeapGetSetParam(mem_, MMPARAM_PROFILE, 0,
                                          MMPARAM_READ | (general_ ? MMPARAM_HEAP : MMPARAM_DEFAULT),
                                          HEAP_GENERAL) == kProfileFast;
    }
    ~LibraryHeap() override {
        if (Owned()) MemServiceOf(mem_)->Release(mem_);
    }
    bool Available() const override { return available_; }
    bool Fast() const override { return setting_.fast; }
    const char *Name() const override { return name_; }
    uint16_t Reserve() const override { return setting_.reserve; }
    uint16_t Budget() const override { return setting_.budget; }
    std::string Label() const override {
        if (setting_.label != nullptr) return setting_.label;
        std::string label = name_;
        if (setting_.reserve != 0) label += ", reserve " + std::to_string(setting_.reserve);
        if (setting_.budget != 0) label += ", budget " + std::to_string(setting_.budget) + " KB";
        if (setting_.age != 0) label += ", age " + std::to_string(setting_.age) + " ms";
        return label;
    }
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
    bool Owned() const { return setting_.owned; }
    void *mem_;
    const char *name_;
    bool general_;
    uint16_t creation_;
    Setting setting_;
    bool available_ = true;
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

// mimalloc's default heap, as a program that links it in uses it.
class Mimalloc : public Allocator {
  public:
    const char *Name() const override { return "mimalloc"; }
    bool Begin() override { return true; }
    void End() override {}
    void *Alloc(uint32_t size) override { return mi_malloc(size); }
    void Free(void *block) override { mi_free(block); }
    void *Resize(void *block, uint32_t size) override { return mi_realloc(block, size); }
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
    uint16_t budget = kBudget;
    if (const char *text = std::getenv("ZVSBENCH_BUDGET"))
        if (std::atoi(text) > 0 && std::atoi(text) <= 65535)
            budget = static_cast<uint16_t>(std::atoi(text));
    std::vector<Allocator *> allocators;
    for (const Kind &k : kinds) allocators.push_back(new LibraryHeap(mem, k.name, k.general, k.creation));
    Setting fast;
    fast.fast = fast.owned = true;
    fast.label = "fast profile";
    if (void *own = NewInstance())
        allocators.push_back(new LibraryHeap(own, "fast", false, 0, fast));
    fast.label = "fast profile, general heap via HeapProfile";
    if (void *own = NewInstanceWithFastProfileValue())
        allocators.push_back(new LibraryHeap(own, "HeapProfile", true, 0, fast));
    allocators.push_back(new PlatformHeap);
    allocators.push_back(new CRuntime);
    allocators.push_back(new Mimalloc);
    // With the budget, the small-block heap is the README's setting for an
    // interpreter.
    const Setting reserved[] = {{kReserve}, {0, budget, kAge}};
    for (const Setting &setting : reserved)
        for (const Kind &k : kinds) {
            void *own = NewInstance();
            if (own == nullptr) break;
            Setting s = setting;
            s.owned = true;
            const bool interpreter = s.budget != 0 && k.creation == MM_CREATE_SMALLBLOCKS;
            if (interpreter) s.label = "interpreter setting";
            allocators.push_back(new LibraryHeap(own, interpreter ? "interpreter" : k.name,
                                                 k.general, k.creation, s));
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
