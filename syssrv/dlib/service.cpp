// The "DLIB" service object: its slot table, reference count, creation and
// destruction, and its message procedure.
#include "dlib/dlib.h"

namespace dlib {

namespace {

// Wraps the library manager's functions in a reference-counted service object. DLIBMessageProc
// hands Create to the framework, which uses it to make instances; callers then work through kSlots
// until the last release runs Destroy. The short load and lookup slots call the instance's own Ex
// slots, so one path does the work.
DlibService *Self(void *self) { return static_cast<DlibService *>(self); }

uint32_t ORVAPI AddRefSlot(void *self) { return ++Self(self)->referenceCount; }

void Destroy(DlibService *d) {
    // Libraries go first, because a custom free procedure receives d and may still call its slots.
    // The memory service goes last, as both steps free their blocks through it.
    FreeAllLibraries(d);
    FreeAllStaticLibs(d);
    framework::DiscardServiceObject(d, d->mem);
}

uint32_t ORVAPI ReleaseSlot(void *self) {
    DlibService *d = Self(self);
    uint32_t answer;
    // The answer lies in a local variable, so it can still be returned once Destroy has given the
    // object back.
    if (framework::ReleaseReference(d->referenceCount, d, &answer)) Destroy(d);
    return answer;
}

uint32_t ORVAPI LoadLibSlot(void *self, const char *name, uint16_t flags) {
    // Passing 0 for builtInOnly lets an installed load procedure take the call.
    return Self(self)->slots->LoadLibEx(self, name, nullptr, nullptr, 0, flags);
}

uint32_t ORVAPI LoadLibExSlot(void *self, const char *name, void *loaderData, void **entry,
                              uint16_t builtInOnly, uint16_t flags) {
    return LoadLibEx(Self(self), name, loaderData, entry, builtInOnly, flags);
}

uint32_t ORVAPI LookupLibSlot(void *self, uint32_t module, int32_t kind, LibMatchProc match) {
    return LookupLib(Self(self), module, kind, match);
}

uint32_t ORVAPI EnterLibSlot(void *self, uint32_t existing, uint32_t module, uint32_t kind,
                             uint32_t ignored, uint16_t flags) {
    (void)ignored;
    return EnterLib(Self(self), existing, module, kind, flags);
}

uint32_t ORVAPI FreeLibSlot(void *self, uint32_t handle) {
    FreeLib(Self(self), handle);
    return 0;
}

void *ORVAPI GetProcSlot(void *self, uint32_t handle, uint16_t ordinal, uint16_t flags) {
    return Self(self)->slots->GetProcEx(self, handle, nullptr, ordinal, flags);
}

void *ORVAPI GetProcByNameSlot(void *self, uint32_t handle, const char *name, uint16_t flags) {
    // Ordinal 0 is a filler, but a name such as "#12" replaces it with 12 in GetProcEx.
    return Self(self)->slots->GetProcEx(self, handle, name, 0, flags);
}

void *ORVAPI GetProcExSlot(void *self, uint32_t handle, const char *name, uint16_t ordinal,
                           uint16_t flags) {
    return GetProcEx(Self(self), handle, name, ordinal, flags);
}

uint32_t ORVAPI SetLoadLibProcSlot(void *self, LoadLibProc proc) {
    Self(self)->loadProc = proc;
    return 0;
}

uint32_t ORVAPI SetFreeLibProcSlot(void *self, FreeLibProc proc) {
    // The procedure is read when a library is freed, so a new one also handles custom libraries
    // entered earlier.
    Self(self)->freeProc = proc;
    return 0;
}

uint32_t ORVAPI SetGetProcProcSlot(void *self, GetProcProc proc) {
    Self(self)->getProcProc = proc;
    return 0;
}

uint32_t ORVAPI DefineStaticLibSlot(void *self, const char *name, StaticLibResolver resolver) {
    DefineStaticLib(Self(self), name, resolver);
    return 0;
}

// Matched by position: the order must follow the fields of DlibServiceSlots.
constexpr DlibServiceSlots kSlots = {
    framework::ServiceQueryInterface,
    AddRefSlot,
    ReleaseSlot,
    LoadLibSlot,
    LoadLibExSlot,
    LookupLibSlot,
    EnterLibSlot,
    FreeLibSlot,
    GetProcSlot,
    GetProcByNameSlot,
    GetProcExSlot,
    SetLoadLibProcSlot,
    SetFreeLibProcSlot,
    SetGetProcProcSlot,
    DefineStaticLibSlot,
};

DlibService *Create(void *mem) {
    auto *d = static_cast<DlibService *>(framework::AllocServiceObject(sizeof(DlibService), mem));
    if (d == nullptr) return nullptr;
    // Every other field starts at zero with the zero-filled block.
    d->slots = &kSlots;
    d->mem = mem;
    // Taken after the allocation has succeeded, so a failed Create leaves no reference on mem
    // behind.
    framework::AddRefService(mem);
    return d;
}

}  // namespace

}  // namespace dlib

extern "C" uint32_t ORVAPI DLIBMessageProc(uint32_t message, uint32_t arg, uint32_t param) {
    (void)param;
    return framework::AnswerServiceMessage(message, arg, dlib::kVersion, dlib::Create);
}
