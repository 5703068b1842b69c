// Small operations on the block and segment layout shared by the
// allocator, the free path and the checks.
#include "mm/mm.h"

#include <cstring>

namespace mm {

uint16_t RoundSize(uint32_t size, uint16_t flags) {
    const uint32_t granularity = Granularity(flags);
    // The size fields are 16 bits wide, so the rounding is too.
    uint16_t rounded = static_cast<uint16_t>((size + granularity - 1) & ~(granularity - 1));
    if (rounded < 8) rounded = 8;
    return rounded;
}

void MarkCorrupt(SegmentHeader *segment) {
    segment->flags |= SEG_CORRUPT;
    DescriptorOf(segment)->failedSize = kHintClosed;
}

void FillPattern(void *payload, uint32_t bytes) { std::memset(payload, kFillByte, bytes); }

bool BlockFitsSegment(const SegmentHeader *segment, uint32_t header) {
    if (header < FirstBlock(segment) || header + kBlockHeaderSize > SegmentEnd(segment))
        return false;
    return NextHeader(HeaderAt(header)) <= SegmentEnd(segment);
}

uint32_t FirstHeaderFrom(const SegmentHeader *segment, uint32_t from) {
    uint32_t at = FirstBlock(segment);
    while (at < from && at < SegmentEnd(segment)) {
        const BlockHeader *block = HeaderAt(at);
        if (!IsWellFormedType(block->type) || !BlockFitsSegment(segment, at)) return at;
        at = NextHeader(block);
    }
    return at;
}

}  // namespace mm
