// A heap's shape as seen from outside the memory service: its segments with
// their blocks in address order, and its large blocks, gathered through
// HeapWalk, HeapInfo and the segment headers the walk names.
//
//   HeapShape ..... the heap: handle, name, figures, segments, large blocks
//   ShapeSegment .. one segment: address, size, flags, blocks by offset
//   ShapeBlock .... one block the walk reported, with its kind
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <zvssn31.h>

namespace zvshost {

enum class BlockKind {
    Used,     // a segment block of any type but free (0xBA, or 0xBB-0xBE)
    Free,     // a segment block of type 0xBF
    Large,    // a block with a region of its own
    Guarded,  // a large block against a guard page (page_guard.h)
};

struct ShapeBlock {
    uint32_t address;  // the caller's pointer, as the walk gives it
    uint32_t offset;   // segment blocks: the header's offset in the segment
    uint32_t bytes;    // segment blocks: header and payload; large: payload
    uint32_t type;     // the walk's type
    BlockKind kind;
    unsigned guard;    // GuardSide bits; non-zero only for Guarded
};

struct ShapeSegment {
    uint32_t address;
    uint32_t bytes;    // 65536 for a segment whose header says 65535
    uint16_t flags;    // SEG_*
    std::vector<ShapeBlock> blocks;  // by offset; they tile the segment when
                                     // the walk saw every block of it
};

struct HeapShape {
    HeapHandle heap = 0;       // the root segment (0 and 1 resolved)
    std::string name;          // empty for a heap without one
    uint32_t usedBytes = 0;    // HeapInfo items 1, 2 and 5
    uint32_t totalBytes = 0;
    uint32_t usedBlocks = 0;
    std::vector<ShapeSegment> segments;  // in walk order: ordinary, small-block
    std::vector<ShapeBlock> large;       // newest first, as the walk gives them
    bool cut = false;          // the walk was stopped at kMostWalkedBlocks
};

// More blocks than this are not gathered: the shape says it was cut.
constexpr uint32_t kMostWalkedBlocks = 1000000;

// The heap's name through HeapInfo item 3 ("" for a heap without one).
std::string HeapName(HeapHandle heap);

// Fills the shape; false when the library refuses the handle (no such heap).
bool GatherHeapShape(HeapHandle heap, HeapShape &shape);

}  // namespace zvshost
