// Helpers of the library-manager tests: an instance made on a recording
// memory service (support/recording_mem.h), a mirror of the object's
// fields, the fixture libraries, and a handler scope that reports whether
// an exception landed in it.
#pragma once

#include <windows.h>

#include <zvssn31.h>

#include <gtest/gtest.h>

#include "support/handler_scope.h"
#include "support/recording_mem.h"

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

// A "DLIB" instance made by message 2 on a recording memory service,
// holding one reference that the destructor gives back.
class Instance {
  public:
    Instance() : made_(DLIBMessageProc) {}
    Instance(const Instance &) = delete;
    Instance &operator=(const Instance &) = delete;

    void *dlib() const { return made_.get(); }
    void *mem() const { return made_.mem(); }
    // What the instance asked of its memory service.
    zvstest::RecordingMem &recording() { return made_.recording(); }
    // The caller gives the instance's reference back itself from now on.
    void *TakeReference() { return made_.TakeReference(); }
    const DlibServiceSlots &slots() const { return DlibSlotsOf(dlib()); }
    const ServiceFields &fields() const { return FieldsOf(dlib()); }
    // The entry of a handle's index, whatever it holds.
    const LibEntry &EntryAt(uint32_t handle) const {
        return fields().table[(handle & 0xFFFF) - 1];
    }
    uint32_t InternalBlocks() const {
        return MemSlotsOf(mem()).HeapInfo(mem(), HEAP_INTERNAL, HEAPINFO_USED_BLOCKS, nullptr, 0);
    }
    // A new entry of a kind for which nothing is freed: the cheapest way to
    // take a place in the table.
    uint32_t EnterPlain(uint32_t module = 0x1000) const {
        return slots().EnterLib(dlib(), 0, module, 2, 1, 0);
    }
    // Whether the instance takes the handle as valid.
    bool Valid(uint32_t handle) const;

  private:
    zvstest::ServiceOnRecordingMem made_;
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
    if (slots().EnterLib(dlib(), handle, 0, 0, 0, 0) != handle || handle == 0) return false;
    slots().FreeLib(dlib(), handle);
    return true;
}

}  // namespace dlibtest
