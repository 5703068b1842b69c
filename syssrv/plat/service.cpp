// The "PLAT" service object: its slot table, reference count, creation and
// destruction, and its message procedure.
#include "plat/plat.h"

namespace plat {

namespace {

uint32_t ORVAPI AddRefSlot(void *self) { return ++Self(self)->referenceCount; }

uint32_t ORVAPI ReleaseSlot(void *self) {
    PlatService *p = Self(self);
    uint32_t answer;
    if (framework::ReleaseReference(p->referenceCount, p, &answer)) {
        FreeInputMethod(p);
        framework::DiscardServiceObject(p, p->mem);
    }
    return answer;
}

constexpr PlatServiceSlots kSlots = {
    framework::ServiceQueryInterface,
    AddRefSlot,
    ReleaseSlot,
    GetDate,
    SetDate,
    GetTime,
    SetTime,
    GetProfile,
    Environ,
    MsgBox,
    IMEStatus,
    IMESetMode,
    GetTicks,
};

PlatService *Create(void *mem) {
    auto *p = static_cast<PlatService *>(framework::AllocServiceObject(sizeof(PlatService), mem));
    if (p == nullptr) return nullptr;
    // Every other field starts at zero with the zero-filled block: no
    // input-method library yet, no procedure looked up.
    p->slots = &kSlots;
    p->mem = mem;
    framework::AddRefService(mem);
    return p;
}

}  // namespace

}  // namespace plat

extern "C" uint32_t ORVAPI PLATMessageProc(uint32_t message, uint32_t arg, uint32_t param) {
    (void)param;
    return framework::AnswerServiceMessage(message, arg, plat::kVersion, plat::Create);
}
