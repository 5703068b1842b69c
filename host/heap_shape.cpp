#include "heap_shape.h"

#include <algorithm>
#include <map>

#include "page_guard.h"

namespace zvshost {

namespace {

struct WalkedBlock {
    uint32_t segment, size, type, block;
};

struct WalkRecord {
    std::vector<WalkedBlock> blocks;
    bool cut = false;
};

uint32_t ORVAPI KeepBlock(void *segment, uint32_t size, uint32_t type, void *block, uint32_t parameter) {
    WalkRecord &record = *reinterpret_cast<WalkRecord *>(static_cast<uintptr_t>(parameter));
    if (record.blocks.size() == kMostWalkedBlocks) {
        record.cut = true;
        return 0;
    }
    record.blocks.push_back({static_cast<uint32_t>(reinterpret_cast<uintptr_t>(segment)), size, type,
                             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block))});
    return 1;
}

const SegmentHeader &HeaderAt(uint32_t segment) {
    return *reinterpret_cast<const SegmentHeader *>(static_cast<uintptr_t>(segment));
}

ShapeSegment SegmentAt(uint32_t address) {
    const SegmentHeader &header = HeaderAt(address);
    // Sizes are 16-bit fields: a 64 KB segment records 65535.
    uint32_t bytes = header.size == 0xFFFF ? 0x10000 : header.size;
    return {address, bytes, header.flags, {}};
}

ShapeBlock LargeBlock(const WalkedBlock &walked) {
    unsigned guard = GuardSides(reinterpret_cast<const void *>(static_cast<uintptr_t>(walked.block)),
                                walked.size);
    return {walked.block, 0, walked.size, walked.type,
            guard != kNotGuarded ? BlockKind::Guarded : BlockKind::Large, guard};
}

}  // namespace

std::string HeapName(HeapHandle heap) {
    // Item 3 copies as strncpy does and may leave the name unterminated:
    // the last byte of the buffer stays 0.
    char name[64] = {};
    ORVMMHeapInfo(nullptr, heap, HEAPINFO_NAME, name, sizeof name - 1);
    return name;
}

bool GatherHeapShape(HeapHandle heap, HeapShape &shape) {
    // Every live heap holds at least its root segment; the library answers
    // 0 for a handle it does not know.
    shape.totalBytes = ORVMMHeapInfo(nullptr, heap, HEAPINFO_TOTAL_BYTES, nullptr, 0);
    if (shape.totalBytes == 0) return false;
    shape.usedBytes = ORVMMHeapInfo(nullptr, heap, HEAPINFO_USED_BYTES, nullptr, 0);
    shape.usedBlocks = ORVMMHeapInfo(nullptr, heap, HEAPINFO_USED_BLOCKS, nullptr, 0);
    shape.name = HeapName(heap);

    WalkRecord record;
    ORVMMHeapWalk(nullptr, heap, KeepBlock, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&record)));
    shape.cut = record.cut;

    std::map<uint32_t, size_t> segmentIndex;
    for (const WalkedBlock &walked : record.blocks) {
        auto found = segmentIndex.find(walked.segment);
        if (found == segmentIndex.end()) {
            found = segmentIndex.emplace(walked.segment, shape.segments.size()).first;
            shape.segments.push_back(SegmentAt(walked.segment));
        }
        ShapeSegment &segment = shape.segments[found->second];
        // A large block is named with the heap's root as its segment but lies
        // in a region of its own.
        uint32_t header = walked.block - 8;
        if (header < segment.address || header >= segment.address + segment.bytes) {
            shape.large.push_back(LargeBlock(walked));
            continue;
        }
        BlockKind kind = walked.type == BLK_FREE ? BlockKind::Free : BlockKind::Used;
        segment.blocks.push_back({walked.block, header - segment.address, walked.size + 8, walked.type, kind,
                                  kNotGuarded});
    }
    // A heap's root names the heap; any segment names it in its header.
    shape.heap = shape.segments.empty() ? heap : HeaderAt(shape.segments.front().address).heap;
    // A NOOVERHEAD heap's walk follows free lists, which need not run in
    // address order.
    for (ShapeSegment &segment : shape.segments)
        std::sort(segment.blocks.begin(), segment.blocks.end(),
                  [](const ShapeBlock &a, const ShapeBlock &b) { return a.offset < b.offset; });
    return true;
}

}  // namespace zvshost
