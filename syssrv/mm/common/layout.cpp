// Small operations on the block and segment layout shared by the
// allocator, the free path and the checks.
#include "mm/mm.h"

#include <cstring>

namespace mm {

void MarkCorrupt(SegmentHeader *segment) {
    segment->flags |= SEG_CORRUPT;
    DescriptorOf(segment)->failedSize = kHintClosed;
}

void FillPattern(void *payload, uint32_t bytes) { std::memset(payload, kFillByte, bytes); }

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
