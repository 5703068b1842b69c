// The exported functions of the library manager: each picks the instance
// (the given one or the context's default "DLIB") and calls its slot.
// dtFreeLib is the release procedure of a handle saved as an asset.
#include "dlib/dlib.h"
#include "framework/forward.h"

namespace {

// Offers the library manager's slots as plain C functions. Each export names a slot by member
// pointer and passes its arguments through Forward, which binds the shared forwarding code to the
// context's dlib field. The 0 before the slot's own arguments is the failure answer, not an
// argument.
template <typename Fn, typename Failure, typename... Args>
auto Forward(void *instance, Fn DlibServiceSlots::*slot, Failure failure, Args... args) {
    return framework::Forward<&ServiceContext::dlib>(instance, slot, failure, args...);
}

}  // namespace

extern "C" {

uint32_t ORVAPI ORVLMLoadLib(void *dlibInstance, const char *name, uint16_t flags) {
    return Forward(dlibInstance, &DlibServiceSlots::LoadLib, 0, name, flags);
}

// A nonzero handle can come with a null entry: the built-in loader looks up ordinal 1 with
// NoRaise, and a miss does not undo the load.
uint32_t ORVAPI ORVLMLoadLibEx(void *dlibInstance, const char *name, void *loaderData, void **entry,
                               uint16_t builtInOnly, uint16_t flags) {
    return Forward(dlibInstance, &DlibServiceSlots::LoadLibEx, 0, name, loaderData, entry,
                   builtInOnly, flags);
}

// The answer cannot tell success from failure, since the built-in slot also returns 0 for a stale
// handle.
uint32_t ORVAPI ORVLMFreeLib(void *dlibInstance, uint32_t handle) {
    return Forward(dlibInstance, &DlibServiceSlots::FreeLib, 0, handle);
}

void *ORVAPI ORVLMGetProc(void *dlibInstance, uint32_t handle, uint16_t ordinal, uint16_t flags) {
    return Forward(dlibInstance, &DlibServiceSlots::GetProc, 0, handle, ordinal, flags);
}

void *ORVAPI ORVLMGetProcByName(void *dlibInstance, uint32_t handle, const char *name,
                                uint16_t flags) {
    return Forward(dlibInstance, &DlibServiceSlots::GetProcByName, 0, handle, name, flags);
}

void *ORVAPI ORVLMGetProcEx(void *dlibInstance, uint32_t handle, const char *name, uint16_t ordinal,
                            uint16_t flags) {
    return Forward(dlibInstance, &DlibServiceSlots::GetProcEx, 0, handle, name, ordinal, flags);
}

// A null proc brings the built-in loader back.
uint32_t ORVAPI ORVLMSetLoadLibProc(void *dlibInstance, LoadLibProc proc) {
    return Forward(dlibInstance, &DlibServiceSlots::SetLoadLibProc, 0, proc);
}

// With a null proc, custom libraries just lose their table entry when freed.
uint32_t ORVAPI ORVLMSetFreeLibProc(void *dlibInstance, FreeLibProc proc) {
    return Forward(dlibInstance, &DlibServiceSlots::SetFreeLibProc, 0, proc);
}

uint32_t ORVAPI ORVLMSetGetProcProc(void *dlibInstance, GetProcProc proc) {
    return Forward(dlibInstance, &DlibServiceSlots::SetGetProcProc, 0, proc);
}

// A null resolver removes the definition of that name.
uint32_t ORVAPI ORVLMDefineStaticLib(void *dlibInstance, const char *name,
                                     StaticLibResolver resolver) {
    return Forward(dlibInstance, &DlibServiceSlots::DefineStaticLib, 0, name, resolver);
}

// The handle must come from the default instance: each instance has its own table, and a release
// procedure is given nothing but the handle.
uint32_t ORVAPI dtFreeLib(uint32_t handle) { return ORVLMFreeLib(nullptr, handle); }

}  // extern "C"
