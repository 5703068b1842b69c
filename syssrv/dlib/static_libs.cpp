// Static libraries: tables of procedures inside modules that are already
// loaded, defined under a name (by convention beginning with "%") and
// reached through a resolver procedure. Records live in the internal heap.
#include "dlib/dlib.h"

#include <cstring>

namespace dlib {

namespace {

constexpr uint32_t kRecordOverhead = 12;  // resolver, next, the NUL and padding

char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameNameIgnoringCase(const char *a, const char *b) {
    for (; *a != '\0' && FoldCase(*a) == FoldCase(*b); ++a, ++b) {
    }
    return FoldCase(*a) == FoldCase(*b);
}

}  // namespace

StaticLibRec *FindStaticLib(DlibService *d, const char *name) {
    if (name == nullptr) return nullptr;
    for (StaticLibRec *record = d->staticLibs; record != nullptr; record = record->next)
        if (SameNameIgnoringCase(record->name, name)) return record;
    return nullptr;
}

void DefineStaticLib(DlibService *d, const char *name, StaticLibResolver resolver) {
    if (name == nullptr) return;
    if (resolver == nullptr) {
        for (StaticLibRec **link = &d->staticLibs; *link != nullptr; link = &(*link)->next) {
            if (SameNameIgnoringCase((*link)->name, name)) {
                StaticLibRec *gone = *link;
                *link = gone->next;
                MemOf(d)->BlkFree(d->mem, gone);
                return;
            }
        }
        return;  // not defined: nothing to remove
    }
    if (StaticLibRec *record = FindStaticLib(d, name)) {
        // Handles already given for it keep the resolver they were made with.
        record->resolver = resolver;
        return;
    }
    const size_t length = std::strlen(name);
    auto *record = static_cast<StaticLibRec *>(
        MemOf(d)->BlkAlloc(d->mem, HEAP_INTERNAL, static_cast<uint32_t>(length) + kRecordOverhead, 0));
    if (record == nullptr) return;  // no memory: the definition is not made
    record->resolver = resolver;
    record->next = d->staticLibs;
    std::memcpy(record->name, name, length + 1);
    d->staticLibs = record;
}

void FreeAllStaticLibs(DlibService *d) {
    while (d->staticLibs != nullptr) {
        StaticLibRec *gone = d->staticLibs;
        d->staticLibs = gone->next;
        MemOf(d)->BlkFree(d->mem, gone);
    }
}

}  // namespace dlib
