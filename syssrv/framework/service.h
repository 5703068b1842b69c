// The service model shared by every service of the library: the context
// record and its default-instance words, service-object allocation through
// the memory service, the slots every service has in common and the
// message procedures of the standard services.
#pragma once

#include <zvssn31.h>

#include <cstddef>
#include <cstdint>

static_assert(sizeof(void *) == 4, "zvssn31 is a 32-bit library");
static_assert(offsetof(ServiceContext, table) == 40);
static_assert(offsetof(ServiceContext, size) == 48);
static_assert(offsetof(ServiceContext, version) == 50);
static_assert(offsetof(ServiceContext, capacity) == 52);
static_assert(offsetof(ServiceEntry, name) == 8);
static_assert(offsetof(ServiceEntry, identifier) == 40);

namespace framework {

constexpr uint16_t kContextVersion = 2;

// The process-wide context, or null while no service is entered.
ServiceContext *CurrentContext();
// The context, made zeroed (size 56, the given version) when there is none.
ServiceContext *MakeContext(uint16_t version);
// Called when liveServiceCount falls back to 0: the next operation that
// needs a context starts from a zeroed record.
void LetGoOfContext();

// The default-instance rule: false while the service manager is entered in
// the context and the object is one of the cached defaults (words 1 to 9).
bool ServiceMayBeDestroyed(const void *object);

// Service objects live in the memory service's internal heap, zero-filled,
// with the memory service's address in a hidden word in front.
void *AllocServiceObject(uint16_t size, void *mem);
void FreeServiceObject(void *object);

// Slot 0 of every service: no service answers any interface query.
uint32_t ORVAPI ServiceQueryInterface(void *self, const void *iid, void **out);

// Messages 0 and 1, answered alike by every standard service.
bool AnswerVersionMessage(uint32_t message, uint32_t arg, uint32_t version,
                          uint32_t *result);

// The message procedure of one of the eight standard identifiers, or null
// (also for standard services this build does not contain yet).
MessageProc StandardMessageProc(uint32_t identifier);

}  // namespace framework
