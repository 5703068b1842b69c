// Working memory of one call. Texts up to a few kilobytes use the stack;
// longer ones the library's one cached heap buffer, kept between calls so
// that converting long texts again and again does not allocate each time;
// a nested or concurrent user of a long buffer gets a heap block of its own.
#include "converter.h"

namespace csn {
namespace {

constexpr uint32_t kMaxCachedBytes = 4u << 20;

uint8_t *cachedBuffer = nullptr;
uint32_t cachedBytes = 0;
LONG cachedInUse = 0;

}  // namespace

Scratch::Scratch(uint32_t bytes) : data_(stack_) {
    if (bytes <= kStackBytes) return;
    data_ = nullptr;
    if (bytes <= kMaxCachedBytes && InterlockedExchange(&cachedInUse, 1) == 0) {
        if (cachedBytes < bytes) {
            HeapFree(GetProcessHeap(), 0, cachedBuffer);
            // Grown in steps, so that slowly growing texts do not reallocate
            // every time.
            const uint32_t grown = bytes + bytes / 2 < kMaxCachedBytes ? bytes + bytes / 2
                                                                       : kMaxCachedBytes;
            cachedBuffer = static_cast<uint8_t *>(HeapAlloc(GetProcessHeap(), 0, grown));
            cachedBytes = cachedBuffer != nullptr ? grown : 0;
        }
        if (cachedBuffer != nullptr) {
            data_ = cachedBuffer;
            cached_ = true;
            return;
        }
        InterlockedExchange(&cachedInUse, 0);
    }
    data_ = static_cast<uint8_t *>(HeapAlloc(GetProcessHeap(), 0, bytes));
    owned_ = data_ != nullptr;
}

void Scratch::Release() {
    HeapFree(GetProcessHeap(), 0, cachedBuffer);
    cachedBuffer = nullptr;
    cachedBytes = 0;
}

Scratch::~Scratch() {
    if (cached_) InterlockedExchange(&cachedInUse, 0);
    if (owned_) HeapFree(GetProcessHeap(), 0, data_);
}

}  // namespace csn
