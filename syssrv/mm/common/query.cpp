// What a block pointer tells: its size, its heap, and whether an address
// belongs to a heap.
#include "mm/guard/guard.h"
#include "mm/mm.h"

namespace mm {

namespace {

constexpr const char kNoHeader[] = "Block has been corrupted or heap is NOOVERHEAD";

const BlockHeader *HeaderOf(const void *block) {
    return HeaderAt(Addr(block) - kBlockHeaderSize);
}

// Valid only once the ordinary header just before the payload has shown BLK_LARGE.
const LargeBlockHeader *LargeHeaderOf(const void *block) {
    return reinterpret_cast<const LargeBlockHeader *>(Addr(block) - kLargeHeaderSize);
}

// Both ends are excluded: for a start of 0x10000 and 0x1000 bytes, 0x10001 to 0x10FFF are inside,
// while 0x10000 and 0x11000 are not.
bool StrictlyInside(uint32_t address, uint32_t start, uint32_t bytes) {
    return address > start && address < start + bytes;
}

}  // namespace

// A free block still answers with its size. A result of 0 can mean a null pointer or an unknown
// header, and only the latter is reported.
uint32_t BlkSize(MemService *ms, void *block) {
    if (block == nullptr) return 0;
    const BlockHeader *header = HeaderOf(block);
    if (header->type == BLK_USED || header->type == BLK_FREE) return header->size;
    if (header->type == BLK_LARGE) return LargeHeaderOf(block)->size;
    Report(ms, kNoHeader, block, nullptr);
    return 0;
}

SegmentHeader *HeapFromBlk(MemService *ms, void *block) {
    if (block == nullptr) return nullptr;
    const BlockHeader *header = HeaderOf(block);
    if (IsWellFormedType(header->type)) {
        // A large block's link names the heap's root directly, so no step through RootOf is
        // needed.
        if (header->type == BLK_LARGE) return AsSegment(header->link);
        // Only a used block's link surely names its segment (a listed free
        // block links to the next free one).
        if (header->type == BLK_USED || IsLiveSegment(ms, header->link))
            return RootOf(AsSegment(header->link));
    }
    Report(ms, kNoHeader, block, nullptr);
    return nullptr;
}

bool IsFromHeap(MemService *ms, HeapHandle heap, const void *address) {
    SegmentHeader *root = ResolveHeap(ms, heap);
    if (root == nullptr) return false;
    const uint32_t at = Addr(address);
    bool inside = false;
    // The walk must stop at the first hit, since the next segment would overwrite the result.
    ForEachSegment(root, [&](SegmentHeader *, SegmentDesc *d) {
        inside = StrictlyInside(at, d->base, d->segmentSize);
        return !inside;
    });
    if (inside) return true;
    ForEachLarge(root, [&](LargeBlockHeader *large) {
        inside = StrictlyInside(at, Addr(LargeRegionOf(large)), LargeRegionBytes(large));
        return !inside;
    });
    return inside || (ms->guard != nullptr && GuardedBlockHolds(ms, root, at));
}

}  // namespace mm
