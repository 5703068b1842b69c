// The exported functions of the inter-process service. A null instance is
// the object entered in the service table under "IPC ", looked up at every
// call (not the context's cached default).
#include "framework/forward.h"
#include "ipc/ipc.h"

namespace {

template <typename Fn, typename Failure, typename... Args>
auto Forward(void *instance, Fn IpcServiceSlots::*slot, Failure failure, Args... args) {
    void *target = instance != nullptr ? instance : ORVServiceGetPtr(ORV_ID_IPC);
    return framework::CallSlot(target, slot, failure, args...);
}

}  // namespace

extern "C" {

int16_t ORVAPI ORVIPCSendKeys(void *ipc, const char *keys, void *module,
                              SendKeysCompletionProc completion, uint32_t argument) {
    return Forward(ipc, &IpcServiceSlots::SendKeys, SENDKEYS_NO_HOOK, keys, module, completion,
                   argument);
}

uint32_t ORVAPI ORVIPCSendKeysCancel(void *ipc) {
    return Forward(ipc, &IpcServiceSlots::SendKeysCancel, 0);
}

uint16_t ORVAPI ORVIPCShell(void *ipc, const char *commandLine, uint16_t windowStyle) {
    return Forward(ipc, &IpcServiceSlots::Shell, SHELL_ERR_OTHER, commandLine, windowStyle);
}

int16_t ORVAPI ORVIPCAppActivate(void *ipc, const char *title) {
    return Forward(ipc, &IpcServiceSlots::AppActivate, 0, title);
}

}  // extern "C"
