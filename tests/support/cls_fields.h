// Mirrors of the character services' instance and locale state, as their
// layout gives them. `Handle` is what a test knows a converter's handle as:
// the stand-in's record in the unit tests, an opaque pointer end to end.
#pragma once

#include <zvssn31.h>

#include <cstdint>

namespace zvstest {

template <typename Handle>
struct ClsPairFields {
    uint32_t identifier;
    Handle *handle;
};

template <typename Handle>
struct ClsStateFields {
    int32_t referenceCount;
    uint32_t dbcsFlag;
    ClsPairFields<Handle> pairs[CLS_SET_COUNT];
    const char *narrowDefault;
    const uint16_t *wideDefault;
    uint32_t convOption;
};
static_assert(sizeof(ClsStateFields<void>) == 148);

template <typename Handle>
struct ClsInstanceFields {
    const ClsServiceSlots *slots;
    void *mem;
    uint32_t referenceCount;
    uint32_t charSet;
    uint32_t reserved;
    ClsStateFields<Handle> *state;
    uint32_t lastStatus;
};
static_assert(sizeof(ClsInstanceFields<void>) == 28);

}  // namespace zvstest
