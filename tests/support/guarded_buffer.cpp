/*
 * Sets the buffer against the end of its writable pages, with one inaccessible page behind it.
 */
#include "support/guarded_buffer.h"

#include <windows.h>

#include <cstring>

namespace zvstest {

GuardedBuffer::GuardedBuffer(size_t size) : size_(size) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    // Rounds up: with 4096-byte pages, size 5000 takes 2 data pages and data_ starts at 8192 -
    // 5000 = 3192.
    const size_t dataPages = (size + page - 1) / page;
    regionSize_ = (dataPages + 1) * page;
    region_ = VirtualAlloc(nullptr, regionSize_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    char *base = static_cast<char *>(region_);
    DWORD old;
    VirtualProtect(base + dataPages * page, page, PAGE_NOACCESS, &old);
    data_ = base + dataPages * page - size;
    std::memset(data_, 0x5A, size);
}

GuardedBuffer::~GuardedBuffer() { VirtualFree(region_, 0, MEM_RELEASE); }

}  // namespace zvstest
