// Size classes: 4-byte steps up to 256 bytes (8-byte heaps use every other
// one), so that a small request pays for no more than its rounding; above
// that four classes a doubling, so that a block wastes at most a quarter.
#include "mm/fast/fast.h"

namespace mm {

namespace {

constexpr uint32_t kStepLimit = 256;
constexpr uint16_t kLastStepClass = kStepLimit / 4;  // 64

}  // namespace

uint16_t SizeClassAbove256(uint32_t size) {
    const uint32_t k = 31 - static_cast<uint32_t>(__builtin_clz(size - 1));  // 2^k < size <= 2^(k+1)
    const uint32_t quarter = 1u << (k - 2);
    const uint32_t j = (size - (1u << k) + quarter - 1) / quarter;          // 1..4
    return static_cast<uint16_t>(kLastStepClass + 4 * (k - 8) + j);
}

uint32_t ClassPayload(uint16_t sizeClass) {
    if (sizeClass <= kLastStepClass) return sizeClass * 4u;
    const uint32_t i = sizeClass - kLastStepClass - 1u;
    const uint32_t k = 8 + i / 4;
    const uint32_t payload = (1u << k) + (i % 4 + 1) * (1u << (k - 2));
    return payload > MM_MAX_SMALL ? MM_MAX_SMALL : payload;
}

}  // namespace mm
