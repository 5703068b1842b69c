// Helpers of the library-manager tests: an instance made on a memory
// service of its own, a mirror of the object's fields, the fixture
// libraries, a memory service whose allocation slots record their calls
// and can be told to fail, and a handler scope that reports whether an
// exception landed in it.
#pragma once

#include <windows.h>

#include <zvssn31.h>

#include <gtest/gtest.h>

#include "support/handler_scope.h"

#include <csetjmp>
#include <cstdint>
#include <string>
#include <vector>

namespace dlibtest {

// The fixture libraries, built beside the test programs.
constexpr const char *kOrdinals = "dlib_ordinals.dll";       // ordinals 1-3, no names
constexpr const char *kOrdinalsNoOne = "dlib_ordinals_no1.dll";  // ordinals 2-3, no names
constexpr const char *kNamed = "dlib_named.dll";             // Alpha @5, Beta @6, Gamma @7
constexpr const char *kErrorMode = "dlib_errormode.dll";     // errorModeAtLoad
constexpr const char *kFailing = "dlib_failing.dll";         // DllMain answers FALSE
constexpr const char *kMissing = "dlib_no_such_library.dll";

// The mode the built-in loader runs under: no critical-error box, no
// open-file error box.
constexpr UINT kLoadErrorMode = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;
static_assert(kLoadErrorMode == 0x8001);

// Every fixture procedure takes nothing and answers a number.
using AnswerProc = int (*)(void);
inline int Call(void *procedure) { return reinterpret_cast<AnswerProc>(procedure)(); }

inline bool IsLoaded(const char *module) { return GetModuleHandleA(module) != nullptr; }

inline UINT CurrentErrorMode() {
    const UINT mode = SetErrorMode(0);
    SetErrorMode(mode);
    return mode;
}

// The address of an export of zvssn31.dll itself (not the import thunk).
inline uint32_t LibraryExport(const char *name) {
    return reinterpret_cast<uint32_t>(GetProcAddress(GetModuleHandleA("zvssn31.dll"), name));
}

// The folder of the test program, with a trailing backslash.
inline std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

// The service object's fields, as every caller of its layout sees them.
struct ServiceFields {
    const DlibServiceSlots *slots;
    void *mem;
    uint32_t referenceCount;
    LibEntry *table;
    uint16_t capacity;
    uint16_t searchStart;
    uint16_t generation;
    void *staticLibs;
    LoadLibProc loadProc;
    FreeLibProc freeProc;
    GetProcProc getProcProc;
};
static_assert(sizeof(ServiceFields) == 40);

inline const MemServiceSlots &MemSlotsOf(void *mem) {
    return **static_cast<const MemServiceSlots *const *>(mem);
}
inline const DlibServiceSlots &DlibSlotsOf(void *dlib) {
    return **static_cast<const DlibServiceSlots *const *>(dlib);
}
inline const ServiceFields &FieldsOf(void *dlib) {
    return *static_cast<const ServiceFields *>(dlib);
}

// A "MEM " instance and a "DLIB" instance made on it by message 2, each
// holding one reference that the destructor gives back.
class Instance {
  public:
    Instance() {
        mem_ = reinterpret_cast<void *>(MEM_MessageProc(MsgCreateInstance, 0, 0));
        if (mem_ == nullptr) return;
        MemSlotsOf(mem_).AddRef(mem_);
        dlib_ = reinterpret_cast<void *>(
            DLIBMessageProc(MsgCreateInstance, reinterpret_cast<uint32_t>(mem_), 0));
        if (dlib_ != nullptr) DlibSlotsOf(dlib_).AddRef(dlib_);
    }
    ~Instance() {
        if (dlib_ != nullptr) DlibSlotsOf(dlib_).Release(dlib_);
        if (mem_ != nullptr) MemSlotsOf(mem_).Release(mem_);
    }
    Instance(const Instance &) = delete;
    Instance &operator=(const Instance &) = delete;

    void *dlib() const { return dlib_; }
    void *mem() const { return mem_; }
    // The caller gives the instance's reference back itself from now on.
    void *TakeReference() {
        void *dlib = dlib_;
        dlib_ = nullptr;
        return dlib;
    }
    const DlibServiceSlots &slots() const { return DlibSlotsOf(dlib_); }
    const ServiceFields &fields() const { return FieldsOf(dlib_); }
    // The entry of a handle's index, whatever it holds.
    const LibEntry &EntryAt(uint32_t handle) const {
        return fields().table[(handle & 0xFFFF) - 1];
    }
    uint32_t InternalBlocks() const {
        return MemSlotsOf(mem_).HeapInfo(mem_, HEAP_INTERNAL, HEAPINFO_USED_BLOCKS, nullptr, 0);
    }
    // A new entry of a kind for which nothing is freed: the cheapest way to
    // take a place in the table.
    uint32_t EnterPlain(uint32_t module = 0x1000) const {
        return slots().EnterLib(dlib_, 0, module, 2, 1, 0);
    }
    // Whether the instance takes the handle as valid.
    bool Valid(uint32_t handle) const;

  private:
    void *mem_ = nullptr;
    void *dlib_ = nullptr;
};

// The default services of the context, entered for the test's life: the
// exceptions of the library manager go to the default "SAM ".
class DefaultServices {
  public:
    DefaultServices() {
        sam_ = ORVServiceInit(ORV_ID_SAM);
        dlib_ = ORVServiceInit(ORV_ID_DLIB);
    }
    ~DefaultServices() {
        if (dlib_ != nullptr) ORVServiceTerm(ORV_ID_DLIB);
        if (sam_ != nullptr) ORVServiceTerm(ORV_ID_SAM);
    }
    DefaultServices(const DefaultServices &) = delete;
    DefaultServices &operator=(const DefaultServices &) = delete;
    bool ok() const { return sam_ != nullptr && dlib_ != nullptr; }
    void *dlib() const { return dlib_; }
    void *sam() const { return sam_; }
    const ServiceFields &fields() const { return FieldsOf(dlib_); }

  private:
    void *sam_ = nullptr;
    void *dlib_ = nullptr;
};

using zvstest::Outcome;
using zvstest::RunInFrame;

// One allocation call as the memory service saw it.
struct MemCall {
    bool resize;
    HeapHandle heap;  // BlkAlloc's heap (0 for a resize)
    void *block;      // BlkResize's block (null for an allocation)
    uint32_t size;
    uint32_t flags;
};

// Puts a copy of a memory instance's slot table in front of it whose
// BlkAlloc and BlkResize record their calls and can be told to fail; the
// original table comes back with the destructor.
class MemRecorder {
  public:
    explicit MemRecorder(void *mem) : mem_(mem) {
        original_ = *static_cast<const MemServiceSlots **>(mem);
        patched_ = *original_;
        patched_.BlkAlloc = &Alloc;
        patched_.BlkResize = &Resize;
        active = this;
        *static_cast<const MemServiceSlots **>(mem) = &patched_;
    }
    ~MemRecorder() {
        *static_cast<const MemServiceSlots **>(mem_) = original_;
        active = nullptr;
    }
    MemRecorder(const MemRecorder &) = delete;
    MemRecorder &operator=(const MemRecorder &) = delete;

    std::vector<MemCall> calls;
    bool refuseAlloc = false;
    bool refuseResize = false;

  private:
    static void *ORVAPI Alloc(void *self, HeapHandle heap, uint32_t size, uint32_t flags) {
        active->calls.push_back({false, heap, nullptr, size, flags});
        if (active->refuseAlloc) return nullptr;
        return active->original_->BlkAlloc(self, heap, size, flags);
    }
    static void *ORVAPI Resize(void *self, void *block, uint32_t size, uint32_t flags) {
        active->calls.push_back({true, 0, block, size, flags});
        if (active->refuseResize) return nullptr;
        return active->original_->BlkResize(self, block, size, flags);
    }
    static inline MemRecorder *active = nullptr;
    void *mem_;
    const MemServiceSlots *original_;
    MemServiceSlots patched_;
};

// A resolver of static libraries that logs its calls and answers an
// address made from what it was asked.
struct ResolverCall {
    int resolver;      // 1 or 2: which resolver was called
    std::string name;  // "" for none
    bool hasName;
    uint32_t ordinal;
};
inline std::vector<ResolverCall> resolverCalls;
// Addresses the resolvers answer: never called, only compared.
inline void *ResolvedAddress(int resolver, uint32_t ordinal) {
    return reinterpret_cast<void *>(0x50000000u + resolver * 0x10000u + ordinal);
}
inline void *ORVAPI ResolverOne(const char *name, uint32_t ordinal) {
    resolverCalls.push_back({1, name ? name : "", name != nullptr, ordinal});
    return ResolvedAddress(1, name ? 0xFFFF : ordinal);
}
inline void *ORVAPI ResolverTwo(const char *name, uint32_t ordinal) {
    resolverCalls.push_back({2, name ? name : "", name != nullptr, ordinal});
    return ResolvedAddress(2, name ? 0xFFFF : ordinal);
}
// Knows nothing: every lookup fails.
inline void *ORVAPI EmptyResolver(const char *, uint32_t) { return nullptr; }

inline bool Instance::Valid(uint32_t handle) const {
    // EnterLib takes one more reference on a valid handle and refuses any
    // other; the reference is given back at once.
    if (slots().EnterLib(dlib_, handle, 0, 0, 0, 0) != handle || handle == 0) return false;
    slots().FreeLib(dlib_, handle);
    return true;
}

}  // namespace dlibtest
