// The exported functions of the string-resource service: each picks the
// instance (the given one or the context's default "ESTR") and calls its
// slot.
#include "estr/estr.h"
#include "framework/forward.h"

namespace {

template <typename Fn, typename... Args>
auto Forward(void *instance, Fn EstrServiceSlots::*slot, Args... args) {
    return framework::Forward<&ServiceContext::estr>(instance, slot, 0, args...);
}

}  // namespace

extern "C" {

void *ORVAPI ORVESTRResourceOpen(void *estr, const char *productKey, const char *fileName,
                                 uint32_t flags) {
    return Forward(estr, &EstrServiceSlots::ResourceOpen, productKey, fileName, flags);
}

uint32_t ORVAPI ORVESTRResourceClose(void *estr, void *resource) {
    return Forward(estr, &EstrServiceSlots::ResourceClose, resource);
}

uint32_t ORVAPI ORVESTRGetString(void *estr, void *resource, uint32_t number, char *buffer,
                                 uint32_t size, uint32_t flags) {
    return Forward(estr, &EstrServiceSlots::GetString, resource, number, buffer, size, flags);
}

uint32_t ORVAPI ORVESTRGetStringUni(void *estr, void *resource, uint32_t ignored,
                                    uint32_t number, uint16_t *buffer, uint32_t size,
                                    uint32_t flags) {
    return Forward(estr, &EstrServiceSlots::GetStringUni, resource, ignored, number, buffer, size,
                   flags);
}

}  // extern "C"
