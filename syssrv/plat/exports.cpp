// The exported ORVPF* functions: each calls the slot of the given instance,
// or of the default "PLAT" instance when the instance is null, and returns
// the slot's result unchanged; with no instance to call, 0.
#include "framework/forward.h"
#include "plat/plat.h"

namespace {

template <typename Fn, typename... Args>
auto Forward(void *plat, Fn PlatServiceSlots::*slot, Args... args) {
    return framework::Forward<&ServiceContext::plat>(plat, slot, 0, args...);
}

}  // namespace

extern "C" {

uint32_t ORVAPI ORVPFGetDate(void *plat, DateRecord *date) {
    return Forward(plat, &PlatServiceSlots::GetDate, date);
}

int16_t ORVAPI ORVPFSetDate(void *plat, const DateRecord *date) {
    return Forward(plat, &PlatServiceSlots::SetDate, date);
}

uint32_t ORVAPI ORVPFGetTime(void *plat, TimeRecord *time) {
    return Forward(plat, &PlatServiceSlots::GetTime, time);
}

int16_t ORVAPI ORVPFSetTime(void *plat, const TimeRecord *time) {
    return Forward(plat, &PlatServiceSlots::SetTime, time);
}

int16_t ORVAPI ORVPFGetProfile(void *plat, uint16_t index, uint32_t *result, char *buffer) {
    return Forward(plat, &PlatServiceSlots::GetProfile, index, result, buffer);
}

int16_t ORVAPI ORVPFEnviron(void *plat, uint16_t index, const char *name, char **result) {
    return Forward(plat, &PlatServiceSlots::Environ, index, name, result);
}

uint32_t ORVAPI ORVPFMsgBox(void *plat, const char *text, uint16_t style, const char *title) {
    return Forward(plat, &PlatServiceSlots::MsgBox, text, style, title);
}

int16_t ORVAPI ORVPFIMEStatus(void *plat, uint32_t ignored) {
    return Forward(plat, &PlatServiceSlots::IMEStatus, ignored);
}

int16_t ORVAPI ORVPFIMESetMode(void *plat, uint16_t mode, uint16_t country) {
    return Forward(plat, &PlatServiceSlots::IMESetMode, mode, country);
}

}  // extern "C"
