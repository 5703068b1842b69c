// Resizing in the fast profile: a block whose new size keeps its class
// stays, and so does one shrunk to no less than half of it; a large block
// grows and shrinks within its span's reservation; anything else moves.
#include "mm/fast/fast.h"

#include <cstring>

namespace mm {

namespace {

void *Moved(MemService *ms, void *block, void *moved, uint32_t bytes) {
    std::memcpy(moved, block, bytes);
    BlkFree(ms, block);
    return moved;
}

}  // namespace

void *FastResize(MemService *ms, void *block, BlockHeader *header, SegmentHeader *root,
                 uint32_t newSize, uint32_t flags) {
    // The age is looked at by the allocations below: a resize the Woof
    // procedure refuses must leave the instance as it was.
    const bool zero = (flags & MM_ZERO_FILL) != 0;
    if (header->type == BLK_LARGE) {
        auto *large = reinterpret_cast<LargeBlockHeader *>(Addr(block) - kLargeHeaderSize);
        const uint32_t old = large->size;
        if (newSize > MM_MAX_SMALL) {
            if (void *same = FastResizeLargeInPlace(ms, large, newSize, zero)) return same;
            void *moved = FastAllocLarge(ms, root, newSize, zero);
            if (moved == nullptr) return nullptr;
            return Moved(ms, block, moved, old < newSize ? old : newSize);
        }
        if (!WoofAllows(ms, WOOF_GROW, Addr(root), RoundSize(newSize, root->flags), old))
            return nullptr;
        void *moved = FastAllocSmall(ms, root, newSize, zero);
        if (moved == nullptr) return nullptr;
        return Moved(ms, block, moved, newSize);
    }

    const uint32_t old = header->size;
    if (newSize > MM_MAX_SMALL) {
        void *moved = FastAllocLarge(ms, root, newSize, zero);
        if (moved == nullptr) return nullptr;
        return Moved(ms, block, moved, old);
    }
    const uint32_t size = ServedBySmallBlocks(root, newSize) ? root->smallBlockSize : newSize;
    const uint32_t payload = ClassPayload(SizeClassOf(size, root->flags));
    if (payload == old) return block;
    if (payload < old) {
        if (payload >= old / 2) return block;
        // A shrink that finds no room keeps the block where it is.
        void *moved = FastAllocSmall(ms, root, size, false);
        return moved != nullptr ? Moved(ms, block, moved, payload) : block;
    }
    if (!WoofAllows(ms, WOOF_GROW, Addr(root), RoundSize(size, root->flags), old)) return nullptr;
    void *moved = FastAllocSmall(ms, root, size, zero);
    if (moved == nullptr) return nullptr;
    return Moved(ms, block, moved, old);
}

}  // namespace mm
