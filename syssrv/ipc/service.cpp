// The "IPC " service object: its slot table, reference count, creation
// and destruction, and its message procedure.
#include "ipc/ipc.h"

namespace ipc {

namespace {

// Exposes the service's operations through a slot table whose functions take the object as an
// untyped first argument. IPC_MessageProc gives the framework the version and Create, which builds
// the object around its memory service. The keystroke and Shell slots ignore the object, so
// service objects share one queue; AppActivate receives it.
IpcService *Self(void *self) { return static_cast<IpcService *>(self); }

uint32_t ORVAPI AddRefSlot(void *self) { return ++Self(self)->referenceCount; }

uint32_t ORVAPI ReleaseSlot(void *self) {
    IpcService *ipc = Self(self);
    uint32_t answer;
    if (framework::ReleaseReference(ipc->referenceCount, ipc, &answer)) {
        // The keys queued through the last instance end with it.
        if (--keystrokes.services == 0) EndKeystrokes();
        framework::DiscardServiceObject(ipc, ipc->mem);
    }
    return answer;
}

int16_t ORVAPI SendKeysSlot(void *, const char *keys, void *module,
                            SendKeysCompletionProc completion, uint32_t argument) {
    return SendKeys(keys, module, completion, argument);
}

uint32_t ORVAPI SendKeysCancelSlot(void *) {
    SendKeysCancel();
    return 0;
}

uint16_t ORVAPI ShellSlot(void *, const char *commandLine, uint16_t windowStyle) {
    return Shell(commandLine, windowStyle);
}

int16_t ORVAPI AppActivateSlot(void *self, const char *title) {
    return AppActivate(Self(self), title);
}

// Filled by position, so the order must match the fields of IpcServiceSlots.
constexpr IpcServiceSlots kSlots = {
    framework::ServiceQueryInterface,
    AddRefSlot,
    ReleaseSlot,
    SendKeysSlot,
    SendKeysCancelSlot,
    ShellSlot,
    AppActivateSlot,
};

IpcService *Create(void *mem) {
    auto *ipc = static_cast<IpcService *>(framework::AllocServiceObject(sizeof(IpcService), mem));
    if (ipc == nullptr) return nullptr;
    ipc->slots = &kSlots;
    ipc->mem = mem;
    framework::AddRefService(mem);
    ++keystrokes.services;
    return ipc;
}

}  // namespace

}  // namespace ipc

extern "C" uint32_t ORVAPI IPC_MessageProc(uint32_t message, uint32_t arg, uint32_t param) {
    (void)param;
    return framework::AnswerServiceMessage(message, arg, ipc::kVersion, ipc::Create);
}
