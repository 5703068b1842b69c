// Segment descriptors and segments: the only code that asks the system for
// memory inside heaps (large blocks aside).
#include "mm/mm.h"


namespace mm {

namespace {

// The region behind a segment: its size field says 65535 for 64 KB.
uint32_t RegionBytes(uint32_t storedSize) {
    // The size field has 16 bits and cannot hold 65536, so the system calls need the real figure
    // restored here.
    return storedSize == kMaxSegmentStored ? 65536 : storedSize;
}

// Empty segments are counted separately for the two lists. A pointer is returned so that
// NewSegment can raise the count and FreeSegment lower it.
uint16_t *EmptyCountOf(SegmentHeader *root, bool smallBlock) {
    return smallBlock ? &root->emptySmallBlock : &root->emptyOrdinary;
}

}  // namespace

// Pops a descriptor from the free list, or gets a new page of them when the list is empty. Either
// way the descriptor comes back reset and belongs to no segment until its base is set.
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
            // A base of 0 marks a descriptor as unused, which IsLiveSegment relies on since it
            // looks at whole pages.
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
    // A recycled descriptor may still have side links from the segment it served before.
    ForgetLinks(ms, taken);
    return taken;
}

// Clearing the base makes the segment's address unknown to IsLiveSegment at once, and also tells a
// running WalkBlocks that the segment is gone. The next field now chains free descriptors, so
// callers must read it beforehand.
void ReturnDescriptor(MemService *ms, SegmentDesc *descriptor) {
    descriptor->base = 0;
    descriptor->next = Addr(ms->freeDescriptors);
    ms->freeDescriptors = descriptor;
}

// Every descriptor vanishes with its page, so the segments have to be released first. Each next
// pointer is read before its page goes.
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
}

// Doubles the minimum size until the request fits, and gives 0 for a request above 65535. When
// 32768 is too small for a request of 40000, the size becomes 65536 and is returned as 65535, the
// largest value the field holds.
uint32_t SegmentSizeFor(uint32_t request) {
    if (request > kMaxSegmentStored) return 0;
    uint32_t size = kMinSegment;
    while (request > size && size < 65536) size *= 2;
    return size == 65536 ? kMaxSegmentStored : size;
}

// The size is read from the segment's own header, so this must run while the region is still
// mapped. A nonzero keep allows that many released regions of this size to be held for reuse.
void ReleaseSegmentRegion(MemService *ms, SegmentHeader *segment, uint32_t keep) {
    GiveBackRegion(ms, segment, RegionBytes(segment->size), keep);
}

// Compares the address with the descriptors and never reads through it, so a doubtful link can be
// tested before it is followed.
bool IsLiveSegment(const MemService *ms, uint32_t address) {
    if (address == 0) return false;
    for (const DescriptorPage *page = ms->descriptorPages; page != nullptr; page = page->next)
        for (const SegmentDesc &d : page->descriptors)
            if (d.base == address) return true;
    return false;
}

// Finds the ordinary segment that holds the whole span from address to address + rounded. The last
// comparison rejects an empty span and one that wraps past 32 bits, such as 0xFFFFFFF0 plus 0x20,
// which ends at 0x10.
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

// Creates a segment with one free block and links it into its heap; a null heap makes the segment
// the root of a new one. The descriptor is taken first, and goes back to the free list if no
// region can be had.
SegmentHeader *NewSegment(MemService *ms, uint32_t request, SegmentHeader *heap,
                          bool smallBlock, bool atHead) {
    SegmentDesc *descriptor = TakeDescriptor(ms);
    if (descriptor == nullptr) return nullptr;
    const uint32_t size = SegmentSizeFor(request);
    void *region = size ? ObtainRegion(ms, RegionBytes(size)) : nullptr;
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
    // From here on the descriptor is live: IsLiveSegment will recognise this address.
    descriptor->base = Addr(segment);
    descriptor->segmentSize = static_cast<uint16_t>(size);
    descriptor->failedSize = kHintUnknown;

    SegmentHeader *root = heap;
    // A root refers to itself as its heap, so RootOf works alike for the first segment and for
    // later ones. Its check level comes from the service, while later segments copy theirs from
    // the root.
    if (root == nullptr) {
        root = segment;
        segment->heap = Addr(segment);
        segment->flags = 0;
        segment->checkLevel = ms->defaultCheckLevel;
        LinkFirst(ms, segment, false, descriptor);
    } else {
        segment->heap = Addr(root);
        // A small-block segment takes over only two of the root's flags, while an ordinary one
        // inherits all but the bits that the mask clears.
        segment->flags = smallBlock
            ? static_cast<uint16_t>(SEG_SMALLBLOCK | (root->flags & (SEG_GRAN4 | SEG_MODEMARK)))
            : static_cast<uint16_t>(root->flags & 0xFF1F);
        segment->checkLevel = root->checkLevel;
        // An empty list has no last element to append to, so the first segment is linked at the
        // front whatever atHead says.
        if (atHead || *SegmentListOf(root, smallBlock) == nullptr)
            LinkFirst(ms, root, smallBlock, descriptor);
        else
            LinkLast(ms, root, smallBlock, descriptor);
    }
    // The segment starts without used blocks, so it counts as empty. FreeSegment takes this count
    // back.
    ++*EmptyCountOf(root, smallBlock);

    // The whole remainder is one free block.
    BlockHeader *block = HeaderAt(FirstBlock(segment));
    block->type = BLK_FREE;
    block->size = static_cast<uint16_t>(size - kSegmentOverhead);
    block->link = 0;
    if (segment->checkLevel >= 1) FillPattern(block + 1, block->size);
    // The side links may be absent, and then no largest free size is recorded.
    if (DescriptorLinks *links = LinksOf(ms, descriptor)) links->largestFree = block->size;
    return segment;
}

// Extends a heap by a segment that holds the request plus the segment's own overhead, but asks for
// no less than the heap's growth size.
SegmentHeader *AddSegment(MemService *ms, SegmentHeader *heap, uint32_t rounded,
                          bool smallBlock) {
    uint32_t request = rounded + kSegmentOverhead;
    if (request < heap->growthSize) request = heap->growthSize;
    // Small requests look first in the newest segment; big ones keep the
    // search through the older segments short.
    const bool atHead = smallBlock || rounded < 1024;
    return NewSegment(ms, request, heap, smallBlock, atHead);
}

// Unlinks an empty segment and releases its region. It returns the descriptor that followed, so a
// loop over the segments can go on, and does so even when the segment is refused and marked
// corrupt.
SegmentDesc *FreeSegment(MemService *ms, SegmentHeader *segment, SegmentDesc *predecessor) {
    SegmentHeader *root = RootOf(segment);
    SegmentDesc *descriptor = DescriptorOf(segment);
    const bool smallBlock = (segment->flags & SEG_SMALLBLOCK) != 0;
    if (segment->usedBlocks != 0) {
        Report(ms, "Freeing Non-Empty Segment", nullptr, root);
        MarkCorrupt(segment);
        return reinterpret_cast<SegmentDesc *>(descriptor->next);
    }
    // A caller that doesn't know the predecessor passes this marker and pays for a search. If the
    // search finds the segment on no list, it stays where it is.
    if (predecessor == kSearchPredecessor) {
        predecessor = PredecessorOf(ms, root, smallBlock, descriptor);
        if (predecessor == kNotListed) {
            Report(ms, "Invalid Heap Segment", nullptr, root);
            MarkCorrupt(segment);
            return reinterpret_cast<SegmentDesc *>(descriptor->next);
        }
    }
    // Has to be read before ReturnDescriptor, which reuses the field for the free list.
    SegmentDesc *next = reinterpret_cast<SegmentDesc *>(descriptor->next);
    Unlink(ms, root, smallBlock, predecessor, descriptor);
    --*EmptyCountOf(root, smallBlock);
    // The segment's header is gone after this call, and if the segment is the root, so is the
    // root. That is why the flags were read and the empty count lowered earlier.
    ReleaseSegmentRegion(ms, segment, root->reserved);
    ReturnDescriptor(ms, descriptor);
    return next;
}

}  // namespace mm
