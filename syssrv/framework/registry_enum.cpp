// The service manager's enumeration slots 16, 18 and 19: the values of a
// key under the component root, one RegEnumEntry at a time. The record
// comes from the manager's memory service (heap 1) and goes back to it.
#include "framework/registry.h"
#include "framework/service.h"

#include <windows.h>

namespace {

using namespace framework;

void *ManagerMem(void *self) {
    return self != nullptr ? static_cast<ServiceManager *>(self)->mem : nullptr;
}

}  // namespace

extern "C" {

RegEnum *ORVAPI ORVSrvMgrRegEnumOpen(void *self, const char *key) {
    void *mem = ManagerMem(self);
    if (mem == nullptr) return nullptr;
    char keyName[kKeyNameBuffer];
    if (!RootedKeyName(key, keyName, sizeof keyName)) return nullptr;
    const MemServiceSlots *memSlots = SlotsOf<MemServiceSlots>(mem);
    auto *enumeration =
        static_cast<RegEnum *>(memSlots->BlkAlloc(mem, HEAP_INTERNAL, sizeof(RegEnum), MM_ZERO_FILL));
    if (enumeration == nullptr) return nullptr;
    HKEY handle;
    DWORD count = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_READ, nullptr, &handle, nullptr) == ERROR_SUCCESS) {
        if (RegQueryInfoKeyA(handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                             nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
            count > 0) {
            enumeration->key = handle;
            enumeration->index = 0;
            enumeration->count = count;
            return enumeration;
        }
        RegCloseKey(handle);
    }
    memSlots->BlkFree(mem, enumeration);
    return nullptr;
}

uint32_t ORVAPI ORVSrvMgrRegEnumNext(void *self, RegEnum *enumeration, RegEnumEntry *entry) {
    (void)self;
    if (entry == nullptr) return 0;
    entry->name[0] = '\0';
    entry->data[0] = '\0';
    if (enumeration == nullptr || enumeration->index == enumeration->count) return 0;
    DWORD nameSize = sizeof entry->name;
    DWORD dataSize = sizeof entry->data;
    const LONG status =
        RegEnumValueA(static_cast<HKEY>(enumeration->key), enumeration->index, entry->name,
                      &nameSize, nullptr, nullptr, reinterpret_cast<BYTE *>(entry->data), &dataSize);
    ++enumeration->index;
    // The value is counted as taken either way; one whose name or data did
    // not fit the entry leaves both empty rather than cut or unterminated.
    if (status != ERROR_SUCCESS || (dataSize == sizeof entry->data &&
                                    entry->data[sizeof entry->data - 1] != '\0')) {
        entry->name[0] = '\0';
        entry->data[0] = '\0';
    } else {
        entry->name[sizeof entry->name - 1] = '\0';
        entry->data[dataSize < sizeof entry->data ? dataSize : sizeof entry->data - 1] = '\0';
    }
    return 1;
}

void ORVAPI ORVSrvMgrRegEnumClose(void *self, RegEnum *enumeration) {
    if (enumeration == nullptr) return;
    RegCloseKey(static_cast<HKEY>(enumeration->key));
    if (void *mem = ManagerMem(self)) SlotsOf<MemServiceSlots>(mem)->BlkFree(mem, enumeration);
}

}  // extern "C"
