// The string-resource service: resource libraries found by file name (the
// system's search, a product's "Path" value, the component directories)
// and their string tables read in 8-bit or 16-bit form.
//
//   EstrService  12 bytes from AllocServiceObject: the slot table, the
//                memory service it was made through (one reference), the
//                reference count. Resource handles belong to the caller;
//                the service keeps no record of them.
#pragma once

#include "framework/service.h"

#include <cstddef>
#include <cstdint>

namespace estr {

constexpr uint32_t kVersion = 0x30000;
// A product's key, from the top of HKEY_LOCAL_MACHINE.
constexpr const char kProductRoot[] = "\\Software\\Tarvik\\";
constexpr const char kProductPathValue[] = "Path";
constexpr const char kDefaultExtension[] = "dll";
// Work buffer of the product key name ("\Software\Tarvik\" + key + zero).
constexpr size_t kKeyBuffer = 512;

struct EstrService {
    const EstrServiceSlots *slots;
    void *mem;
    uint32_t referenceCount;
};
static_assert(sizeof(EstrService) == 12);

// ---- open.cpp ---------------------------------------------------------------
void *ResourceOpen(const char *productKey, const char *fileName, uint32_t flags);
void ResourceClose(void *resource);

// ---- strings.cpp ------------------------------------------------------------
uint32_t GetString(void *resource, uint32_t number, char *buffer, uint32_t size, uint32_t flags);
uint32_t GetStringUni(void *resource, uint32_t number, uint16_t *buffer, uint32_t size,
                      uint32_t flags);

}  // namespace estr
