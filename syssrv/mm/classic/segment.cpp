// Segment descriptors and segments: the only code that asks the system for
// memory inside heaps (large blocks aside).
#include "mm/mm.h"


#include <cstdlib>

namespace mm {

// The bases of the instance's live segments, so that telling whether an
// address is one does not read every descriptor page: an open-addressed
// set, at most half full counting the places of removed bases. Once the C
// runtime refuses it memory it is given up for good (kLostSet) and the
// pages are read again.
struct SegmentSet {
    uint32_t bits;
    uint32_t count;  // bases and removed places
    uint32_t slots[1];  // 1 << bits of them; 0 free, 1 a removed base
};

namespace {

constexpr uint32_t kRemoved = 1;
SegmentSet *const kLostSet = reinterpret_cast<SegmentSet *>(1);

bool Usable(const SegmentSet *set) { return set != nullptr && set != kLostSet; }

uint32_t SetSlot(uint32_t base, uint32_t bits) { return (base * 0x9E3779B1u) >> (32 - bits); }

// The place that holds the base, or the free place where it would go.
uint32_t *Place(SegmentSet *set, uint32_t base) {
    const uint32_t mask = (1u << set->bits) - 1;
    for (uint32_t slot = SetSlot(base, set->bits);; slot = (slot + 1) & mask)
        if (set->slots[slot] == base || set->slots[slot] == 0) return &set->slots[slot];
}

void ForgetSegment(MemService *ms, uint32_t base) {
    SegmentSet *set = ms->liveSegments;
    if (!Usable(set) || base <= kRemoved) return;
    uint32_t *place = Place(set, base);
    if (*place == base) *place = kRemoved;
}

}  // namespace

void RememberSegment(MemService *ms, uint32_t base) {
    SegmentSet *set = ms->liveSegments;
    if (set == kLostSet) return;
    if (set == nullptr || (set->count + 1) * 2 > (1u << set->bits)) {
        // Grown (or only cleared of removed places) into a fresh table.
        uint32_t live = 0;
        if (set != nullptr)
            for (uint32_t i = 0; i < (1u << set->bits); ++i) live += set->slots[i] > kRemoved;
        uint32_t bits = set == nullptr ? 6 : set->bits;
        while ((live + 1) * 4 > (1u << bits)) ++bits;
        auto *grown = static_cast<SegmentSet *>(
            std::calloc(1, sizeof(SegmentSet) + sizeof(uint32_t) * ((1u << bits) - 1)));
        if (grown == nullptr) {
            std::free(set);
            ms->liveSegments = kLostSet;
            return;
        }
        grown->bits = bits;
        if (set != nullptr)
            for (uint32_t i = 0; i < (1u << set->bits); ++i)
                if (set->slots[i] > kRemoved) {
                    *Place(grown, set->slots[i]) = set->slots[i];
                    ++grown->count;
                }
        std::free(set);
        ms->liveSegments = set = grown;
    }
    uint32_t *place = Place(set, base);
    if (*place == 0) {
        *place = base;
        ++set->count;
    }
}

namespace {

// The region behind a segment: its size field says 65535 for 64 KB.
uint32_t RegionBytes(uint32_t storedSize) {
    return storedSize == kMaxSegmentStored ? 65536 : storedSize;
}

uint16_t *EmptyCountOf(SegmentHeader *root, bool smallBlock) {
    return smallBlock ? &root->emptySmallBlock : &root->emptyOrdinary;
}

}  // namespace

SegmentDesc *TakeDescriptor(MemService *ms) {
    SegmentDesc *taken = ms->freeDescriptors;
    if (taken == nullptr) {
        auto *page = static_cast<DescriptorPage *>(SystemRegion(sizeof(DescriptorPage)));
        if (page == nullptr) return nullptr;
        page->next = ms->descriptorPages;
        ms->descriptorPages = page;
        AddLinkPage(ms, page);
        // The first descriptor is handed out now; the rest wait in address
        // order.
        for (uint32_t i = 1; i < kDescriptorsPerPage; ++i) {
            page->descriptors[i].base = 0;
            page->descriptors[i].next =
                i + 1 < kDescriptorsPerPage ? Addr(&page->descriptors[i + 1]) : 0;
        }
        ms->freeDescriptors = &page->descriptors[1];
        taken = &page->descriptors[0];
    } else {
        ms->freeDescriptors = reinterpret_cast<SegmentDesc *>(taken->next);
    }
    taken->base = 0;
    taken->next = 0;
    taken->failedSize = kHintUnknown;
    taken->segmentSize = 0;
    ForgetLinks(ms, taken);
    return taken;
}

void ReturnDescriptor(MemService *ms, SegmentDesc *descriptor) {
    ForgetSegment(ms, descriptor->base);
    descriptor->base = 0;
    descriptor->next = Addr(ms->freeDescriptors);
    ms->freeDescriptors = descriptor;
}

void ReleaseDescriptorPages(MemService *ms) {
    DescriptorPage *page = ms->descriptorPages;
    while (page != nullptr) {
        DescriptorPage *next = page->next;
        ReleaseSystemRegion(page);
        page = next;
    }
    ms->descriptorPages = nullptr;
    ms->freeDescriptors = nullptr;
    ReleaseLinkPages(ms);
    if (Usable(ms->liveSegments)) std::free(ms->liveSegments);
    ms->liveSegments = nullptr;
}

uint32_t SegmentSizeFor(uint32_t request) {
    if (request > kMaxSegmentStored) return 0;
    uint32_t size = kMinSegment;
    while (request > size && size < 65536) size *= 2;
    return size == 65536 ? kMaxSegmentStored : size;
}

void ReleaseSegmentRegion(MemService *ms, SegmentHeader *segment, uint32_t keep) {
    GiveBackRegion(ms, segment, RegionBytes(segment->size), keep);
}

bool KnowsLiveSegments(const MemService *ms) { return Usable(ms->liveSegments); }

bool IsLiveSegment(const MemService *ms, uint32_t address) {
    if (address == 0) return false;
    if (SegmentSet *set = ms->liveSegments; Usable(set))
        return address > kRemoved && *Place(set, address) == address;
    for (const DescriptorPage *page = ms->descriptorPages; page != nullptr; page = page->next)
        for (const SegmentDesc &d : page->descriptors)
            if (d.base == address) return true;
    return false;
}

SegmentHeader *NoOverheadSegmentOf(SegmentHeader *heap, uint32_t address, uint32_t rounded) {
    for (auto *d = reinterpret_cast<SegmentDesc *>(heap->ordinarySegs); d != nullptr;
         d = reinterpret_cast<SegmentDesc *>(d->next)) {
        SegmentHeader *segment = AsSegment(d->base);
        if (address >= FirstBlock(segment) && address + rounded <= SegmentEnd(segment) &&
            address + rounded > address)
            return segment;
    }
    return nullptr;
}

SegmentHeader *NewSegment(MemService *ms, uint32_t request, SegmentHeader *heap,
                          bool smallBlock, bool atHead) {
    SegmentDesc *descriptor = TakeDescriptor(ms);
    if (descriptor == nullptr) return nullptr;
    const uint32_t size = SegmentSizeFor(request);
    // Of a kept region only the header must be as fresh pages hold it: the
    // block area is written below or left for the blocks to write.
    void *region = size ? ObtainRegion(ms, RegionBytes(size), kSegmentHeaderSize) : nullptr;
    if (region == nullptr) {
        ReturnDescriptor(ms, descriptor);
        return nullptr;
    }

    // The system hands out zeroed pages: every field not set here is 0.
    auto *segment = static_cast<SegmentHeader *>(region);
    segment->signature = heap ? SIG_SEGMENT : SIG_HEAP_ROOT;
    segment->descriptor = Addr(descriptor);
    segment->firstSearch = FirstBlock(segment);
    segment->size = static_cast<uint16_t>(size);
    descriptor->base = Addr(segment);
    RememberSegment(ms, descriptor->base);
    descriptor->segmentSize = static_cast<uint16_t>(size);
    descriptor->failedSize = kHintUnknown;

    SegmentHeader *root = heap;
    if (root == nullptr) {
        root = segment;
        segment->heap = Addr(segment);
        segment->flags = 0;
        segment->checkLevel = ms->defaultCheckLevel;
        LinkFirst(ms, segment, false, descriptor);
    } else {
        segment->heap = Addr(root);
        segment->flags = smallBlock
            ? static_cast<uint16_t>(SEG_SMALLBLOCK | (root->flags & (SEG_GRAN4 | SEG_MODEMARK)))
            : static_cast<uint16_t>(root->flags & 0xFF1F);
        segment->checkLevel = root->checkLevel;
        if (atHead || *SegmentListOf(root, smallBlock) == nullptr)
            LinkFirst(ms, root, smallBlock, descriptor);
        else
            LinkLast(ms, root, smallBlock, descriptor);
    }
    ++*EmptyCountOf(root, smallBlock);

    // The whole remainder is one free block.
    BlockHeader *block = HeaderAt(FirstBlock(segment));
    block->type = BLK_FREE;
    block->size = static_cast<uint16_t>(size - kSegmentOverhead);
    block->link = 0;
    if (segment->checkLevel >= 1) FillPattern(block + 1, block->size);
    if (DescriptorLinks *links = LinksOf(ms, descriptor)) links->largestFree = block->size;
    return segment;
}

SegmentHeader *AddSegment(MemService *ms, SegmentHeader *heap, uint32_t rounded,
                          bool smallBlock) {
    uint32_t request = rounded + kSegmentOverhead;
    if (request < heap->growthSize) request = heap->growthSize;
    // Small requests look first in the newest segment; big ones keep the
    // search through the older segments short.
    const bool atHead = smallBlock || rounded < 1024;
    return NewSegment(ms, request, heap, smallBlock, atHead);
}

SegmentDesc *FreeSegment(MemService *ms, SegmentHeader *segment, SegmentDesc *predecessor) {
    SegmentHeader *root = RootOf(segment);
    SegmentDesc *descriptor = DescriptorOf(segment);
    const bool smallBlock = (segment->flags & SEG_SMALLBLOCK) != 0;
    if (segment->usedBlocks != 0) {
        Report(ms, "Freeing Non-Empty Segment", nullptr, root);
        MarkCorrupt(segment);
        return reinterpret_cast<SegmentDesc *>(descriptor->next);
    }
    if (predecessor == kSearchPredecessor) {
        predecessor = PredecessorOf(ms, root, smallBlock, descriptor);
        if (predecessor == kNotListed) {
            Report(ms, "Invalid Heap Segment", nullptr, root);
            MarkCorrupt(segment);
            return reinterpret_cast<SegmentDesc *>(descriptor->next);
        }
    }
    SegmentDesc *next = reinterpret_cast<SegmentDesc *>(descriptor->next);
    Unlink(ms, root, smallBlock, predecessor, descriptor);
    --*EmptyCountOf(root, smallBlock);
    ReleaseSegmentRegion(ms, segment, root->reserved);
    ReturnDescriptor(ms, descriptor);
    return next;
}

}  // namespace mm
