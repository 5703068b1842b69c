// The exported functions of the library manager: each picks the instance
// (the given one or the context's default "DLIB") and calls its slot.
// dtFreeLib is the release procedure of a handle saved as an asset.
#include "dlib/dlib.h"

namespace {

const DlibServiceSlots *SlotsOf(void *instance) {
    return framework::SlotsOf<DlibServiceSlots>(instance);
}

}  // namespace

#define ZVS_DLIB_FORWARD(...)                                 \
    void *instance = dlib::InstanceOrDefault(dlibInstance);   \
    if (instance == nullptr) return 0;                        \
    return SlotsOf(instance)->__VA_ARGS__

extern "C" {

uint32_t ORVAPI ORVLMLoadLib(void *dlibInstance, const char *name, uint16_t flags) {
    ZVS_DLIB_FORWARD(LoadLib(instance, name, flags));
}

uint32_t ORVAPI ORVLMLoadLibEx(void *dlibInstance, const char *name, void *loaderData,
                               void **entry, uint16_t builtInOnly, uint16_t flags) {
    ZVS_DLIB_FORWARD(LoadLibEx(instance, name, loaderData, entry, builtInOnly, flags));
}

uint32_t ORVAPI ORVLMFreeLib(void *dlibInstance, uint32_t handle) {
    ZVS_DLIB_FORWARD(FreeLib(instance, handle));
}

void *ORVAPI ORVLMGetProc(void *dlibInstance, uint32_t handle, uint16_t ordinal, uint16_t flags) {
    ZVS_DLIB_FORWARD(GetProc(instance, handle, ordinal, flags));
}

void *ORVAPI ORVLMGetProcByName(void *dlibInstance, uint32_t handle, const char *name,
                                uint16_t flags) {
    ZVS_DLIB_FORWARD(GetProcByName(instance, handle, name, flags));
}

void *ORVAPI ORVLMGetProcEx(void *dlibInstance, uint32_t handle, const char *name,
                            uint16_t ordinal, uint16_t flags) {
    ZVS_DLIB_FORWARD(GetProcEx(instance, handle, name, ordinal, flags));
}

uint32_t ORVAPI ORVLMSetLoadLibProc(void *dlibInstance, LoadLibProc proc) {
    ZVS_DLIB_FORWARD(SetLoadLibProc(instance, proc));
}

uint32_t ORVAPI ORVLMSetFreeLibProc(void *dlibInstance, FreeLibProc proc) {
    ZVS_DLIB_FORWARD(SetFreeLibProc(instance, proc));
}

uint32_t ORVAPI ORVLMSetGetProcProc(void *dlibInstance, GetProcProc proc) {
    ZVS_DLIB_FORWARD(SetGetProcProc(instance, proc));
}

uint32_t ORVAPI ORVLMDefineStaticLib(void *dlibInstance, const char *name,
                                     StaticLibResolver resolver) {
    ZVS_DLIB_FORWARD(DefineStaticLib(instance, name, resolver));
}

uint32_t ORVAPI dtFreeLib(uint32_t handle) { return ORVLMFreeLib(nullptr, handle); }

}  // extern "C"
