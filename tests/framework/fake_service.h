// Service objects made by the tests: the first word is a slot table whose
// AddRef and Release keep a plain count, so a test sees exactly what the
// framework did to an object's references.
#pragma once

#include <zvssn31.h>

#include <cstdint>
#include <cstring>

namespace fwtest {

struct FakeService {
    const ServiceSlots *slots;
    uint32_t count;
    uint32_t addRefs;
    uint32_t releases;
    uint32_t deaths;  // Releases that brought the count to 0
};

inline uint32_t ORVAPI FakeQueryInterface(void *, const void *, void **) {
    return ORV_E_NOINTERFACE;
}
inline uint32_t ORVAPI FakeAddRef(void *self) {
    FakeService *fake = static_cast<FakeService *>(self);
    ++fake->addRefs;
    return ++fake->count;
}
inline uint32_t ORVAPI FakeRelease(void *self) {
    FakeService *fake = static_cast<FakeService *>(self);
    ++fake->releases;
    if (fake->count == 0) return 0;
    if (--fake->count == 0) ++fake->deaths;
    return fake->count;
}
inline const ServiceSlots kFakeSlots = {FakeQueryInterface, FakeAddRef, FakeRelease};

// A fake with the given count, as if others already held it.
inline FakeService MakeFake(uint32_t count = 0) {
    return FakeService{&kFakeSlots, count, 0, 0, 0};
}

// A non-standard identifier from a letter and a two-digit number, e.g.
// T, 7 -> "T07 " (name "T07").
inline uint32_t NumberedId(char letter, unsigned number) {
    return ORV_ID(letter, '0' + number / 10 % 10, '0' + number % 10, ' ');
}

// An identifier no module will ever supply: such a service cannot be made.
constexpr uint32_t kNoSuchService = ORV_ID('Q', 'Z', 'X', '9');

// The entry whose service field is the object, or null.
inline const ServiceEntry *EntryOf(const void *object) {
    const ServiceContext *ctx = ORVServiceGetContext();
    if (ctx == nullptr || ctx->table == nullptr || object == nullptr) return nullptr;
    for (uint16_t i = 0; i < ctx->capacity; ++i)
        if (ctx->table[i].service == object) return &ctx->table[i];
    return nullptr;
}

// Positions of the table that hold a service.
inline unsigned EnteredCount() {
    const ServiceContext *ctx = ORVServiceGetContext();
    if (ctx == nullptr || ctx->table == nullptr) return 0;
    unsigned n = 0;
    for (uint16_t i = 0; i < ctx->capacity; ++i)
        if (ctx->table[i].service != nullptr) ++n;
    return n;
}

// The service manager is not built yet: a test that needs it started puts
// an object in the context's manager word, which is all the framework
// looks at.
inline void SimulateManager(void *manager) { ORVServiceGetContext()->manager = manager; }

}  // namespace fwtest
