// The library table: handles and their validation, taking and freeing
// entries, growing the table, looking libraries up and entering them.
#include "dlib/dlib.h"

#include <cstring>

namespace dlib {

namespace {

uint32_t MakeHandle(uint16_t generation, uint16_t index) {
    return (static_cast<uint32_t>(generation) << 16) | static_cast<uint32_t>(index + 1);
}

// kTableGrowth more entries, zeroed; false when the table would pass its
// 16-bit byte size or the memory service refuses. The old table stays as
// it was then.
bool Grow(DlibService *d) {
    const uint32_t newCapacity = static_cast<uint32_t>(d->capacity) + kTableGrowth;
    if (newCapacity > kMaxEntries) return false;
    const uint32_t bytes = newCapacity * sizeof(LibEntry);
    void *grown = d->table == nullptr
                      ? MemOf(d)->BlkAlloc(d->mem, HEAP_INTERNAL, bytes, 0)
                      : MemOf(d)->BlkResize(d->mem, d->table, bytes, 0);
    if (grown == nullptr) return false;
    LibEntry *table = static_cast<LibEntry *>(grown);
    std::memset(&table[d->capacity], 0, (newCapacity - d->capacity) * sizeof(LibEntry));
    d->table = table;
    d->capacity = static_cast<uint16_t>(newCapacity);
    return true;
}

// The first free entry from the search start, growing the table when none
// is free; the entry gets reference count 1. False when there is none.
bool TakeFreeEntry(DlibService *d, uint16_t *index) {
    for (;;) {
        for (uint16_t i = d->searchStart; i < d->capacity; ++i) {
            if (d->table[i].referenceCount == 0) {
                d->table[i].referenceCount = 1;
                d->searchStart = static_cast<uint16_t>(i + 1);
                *index = i;
                return true;
            }
        }
        if (!Grow(d)) return false;
    }
}

}  // namespace

LibEntry *EntryOfHandle(DlibService *d, uint32_t handle) {
    const uint32_t low = handle & 0xFFFF;
    if (low == 0 || (low & kInvalidIndexBits) != 0 || low > d->capacity) return nullptr;
    LibEntry *entry = &d->table[low - 1];
    return entry->handle == handle ? entry : nullptr;
}

uint32_t LookupLib(DlibService *d, uint32_t module, int32_t kind, LibMatchProc match) {
    // Read through d each time: a match procedure may load or free.
    for (uint16_t i = 0; i < d->capacity; ++i) {
        const LibEntry entry = d->table[i];
        if (entry.referenceCount == 0 || entry.module == 0) continue;
        if (kind >= 0 && entry.kind != static_cast<uint32_t>(kind)) continue;
        const bool matches = match != nullptr
                                 ? (match(module, entry.module, entry.kind) & 0xFFFF) != 0
                                 : entry.module == module;
        if (matches) return entry.handle;
    }
    return 0;
}

uint32_t EnterLib(DlibService *d, uint32_t existing, uint32_t module, uint32_t kind,
                  uint16_t flags) {
    uint32_t handle;
    if (existing != 0) {
        LibEntry *entry = EntryOfHandle(d, existing);
        if (entry == nullptr) return 0;
        ++entry->referenceCount;
        handle = existing;
    } else {
        uint16_t index;
        if (!TakeFreeEntry(d, &index)) return 0;
        LibEntry *entry = &d->table[index];
        entry->module = module;
        entry->kind = kind;
        ++d->generation;
        handle = MakeHandle(d->generation, index);
        entry->handle = handle;
    }
    // Only the type: other bits would make the record a variable to write.
    if (flags & kAssetTypeMask)
        ORVSAMAssetSave(nullptr, handle, reinterpret_cast<uint32_t>(&dtFreeLib),
                        static_cast<uint16_t>(flags & kAssetTypeMask));
    return handle;
}

void FreeEntry(DlibService *d, uint16_t index) {
    std::memset(&d->table[index], 0, sizeof(LibEntry));
    if (index < d->searchStart) d->searchStart = index;
}

}  // namespace dlib
