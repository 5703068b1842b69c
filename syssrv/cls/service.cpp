// The "CLS " instance: made with its locale state by message 2, cloned onto
// the same state, and destroyed with the state by the last instance on it.
#include "cls/cls.h"

namespace cls {

namespace {

// Manages the lifetime of instances and the locale state they share. CreateInstance builds a state
// and puts a first instance on it, Clone adds another, and the final Release of the last instance
// frees the state. Two counts are kept apart: references to an instance, and instances on a state.
const MemServiceSlots *MemSlots(void *mem) { return framework::SlotsOf<MemServiceSlots>(mem); }

// A null answer leaves the state's count untouched, so the caller still decides what happens to
// the state. The new instance starts with no references.
ClsInstance *NewInstance(void *mem, LocaleState *state) {
    auto *c = static_cast<ClsInstance *>(framework::AllocServiceObject(sizeof(ClsInstance), mem));
    if (c == nullptr) return nullptr;
    c->slots = &kSlots;
    c->mem = mem;
    c->referenceCount = 0;
    c->charSet = kFirstCharSet;
    c->reserved = 0;
    c->lastStatus = 0;
    c->state = state;
    ++state->referenceCount;
    framework::AddRefService(mem);
    return c;
}

}  // namespace

void *CreateInstance(void *mem) {
    auto *state = static_cast<LocaleState *>(
        MemSlots(mem)->BlkAlloc(mem, HEAP_INTERNAL, sizeof(LocaleState), 0));
    if (state == nullptr) return nullptr;
    if (!InitLocaleState(state)) {
        MemSlots(mem)->BlkFree(mem, state);
        return nullptr;
    }
    ClsInstance *c = NewInstance(mem, state);
    if (c == nullptr) {
        // The state is complete but no instance counts on it, so it is taken apart here.
        FreeLocaleState(state);
        MemSlots(mem)->BlkFree(mem, state);
    }
    return c;
}

uint32_t ORVAPI AddRef(void *self) { return ++Self(self)->referenceCount; }

uint32_t ORVAPI Release(void *self) {
    ClsInstance *c = Self(self);
    uint32_t answer;
    if (!framework::ReleaseReference(c->referenceCount, c, &answer)) return answer;
    if (LocaleState *state = c->state) {
        // With two instances on a state, the first to go takes the count from 2 to 1 and leaves
        // the state alone.
        if (--state->referenceCount <= 0) {
            FreeLocaleState(state);
            MemSlots(c->mem)->BlkFree(c->mem, state);
            c->state = nullptr;
        }
    }
    framework::DiscardServiceObject(c, c->mem);
    return 0;
}

// Option and keyboard changes made through either instance affect both, while the current set is
// copied and then independent. Unlike CreateInstance, it returns the instance with one reference.
void *ORVAPI Clone(void *self) {
    ClsInstance *source = Self(self);
    ClsInstance *c = NewInstance(source->mem, source->state);
    if (c == nullptr) return nullptr;
    c->slots->SetCharSet(c, source->slots->GetCharSet(source));
    c->slots->AddRef(c);
    return c;
}

}  // namespace cls

extern "C" uint32_t ORVAPI CLS_MessageProc(uint32_t message, uint32_t arg, uint32_t param) {
    (void)param;
    return framework::AnswerServiceMessage(message, arg, cls::kVersion, cls::CreateInstance);
}
