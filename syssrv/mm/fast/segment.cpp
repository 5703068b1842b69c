// Segments of one size class: made in a slot of an arena, carved a page at
// a time as blocks are needed, queued while they have room, kept while
// empty, and retired (their pages decommitted) when the age or the budget
// says so.
#include "mm/fast/fast.h"

#include <windows.h>

namespace mm {

namespace {

uint32_t PageRounded(uint32_t bytes) { return (bytes + kPageBytes - 1) & ~(kPageBytes - 1); }

void LinkFirstOnList(SegmentHeader *root, FastPage *page) {
    SegmentDesc *descriptor = DescriptorOf(SegmentOf(page));
    SegmentDesc *head = reinterpret_cast<SegmentDesc *>(root->smallBlockSegs);
    descriptor->next = Addr(head);
    if (head != nullptr) PageOf(AsSegment(head->base))->previous = page;
    page->previous = nullptr;
    root->smallBlockSegs = Addr(descriptor);
}

void UnlinkFromList(SegmentHeader *root, FastPage *page) {
    SegmentDesc *descriptor = DescriptorOf(SegmentOf(page));
    auto *next = reinterpret_cast<SegmentDesc *>(descriptor->next);
    if (page->previous != nullptr)
        DescriptorOf(SegmentOf(page->previous))->next = descriptor->next;
    else
        root->smallBlockSegs = descriptor->next;
    if (next != nullptr) PageOf(AsSegment(next->base))->previous = page->previous;
}

}  // namespace

void Enqueue(SegmentHeader *root, FastPage *page) {
    FastPage **head = &FastHeapOf(root)->queue[page->sizeClass];
    page->prevQueued = nullptr;
    page->nextQueued = *head;
    if (*head != nullptr) (*head)->prevQueued = page;
    *head = page;
    page->queued = 1;
}

void Dequeue(SegmentHeader *root, FastPage *page) {
    if (!page->queued) return;
    if (page->prevQueued != nullptr)
        page->prevQueued->nextQueued = page->nextQueued;
    else
        FastHeapOf(root)->queue[page->sizeClass] = page->nextQueued;
    if (page->nextQueued != nullptr) page->nextQueued->prevQueued = page->prevQueued;
    page->nextQueued = page->prevQueued = nullptr;
    page->queued = 0;
}

bool CarveBlocks(MemService *ms, FastPage *page) {
    (void)ms;
    SegmentHeader *segment = SegmentOf(page);
    const uint32_t stride = page->stride;
    const uint32_t size = segment->size;
    if (size + stride > kFastSegmentMax) return false;
    // Blocks up to the end of the page the first new one starts in (at
    // least one): carving touches no page before a block needs it.
    const uint32_t from = kPageRecordBytes + size;  // from the slot's start
    uint32_t count = (PageRounded(from + 1) - from) / stride;
    if (count == 0) count = 1;
    const uint32_t room = (kFastSegmentMax - size) / stride;
    if (count > room) count = room;
    const uint32_t payload = stride - kBlockHeaderSize;
    const bool fill = segment->checkLevel >= 1;
    uint32_t at = Addr(segment) + size;
    const uint32_t first = at;
    for (uint32_t i = 0; i < count; ++i, at += stride) {
        BlockHeader *block = HeaderAt(at);
        block->type = BLK_FREE;
        block->size = static_cast<uint16_t>(payload);
        block->link = i + 1 < count ? at + stride : segment->firstSearch;
        if (fill) FillPattern(block + 1, payload);
    }
    segment->firstSearch = first;
    segment->size = static_cast<uint16_t>(size + count * stride);
    DescriptorOf(segment)->segmentSize = segment->size;
    return true;
}

FastPage *NewFastSegment(MemService *ms, SegmentHeader *root, uint16_t sizeClass) {
    SegmentDesc *descriptor = TakeDescriptor(ms);
    if (descriptor == nullptr) return nullptr;
    FastArena *arena = nullptr;
    const uint32_t slot = TakeSlot(ms, &arena);
    const uint32_t stride = ClassPayload(sizeClass) + kBlockHeaderSize;
    // The slot comes committed; its pages are touched only as blocks are
    // carved, so the working set grows with the blocks.
    if (slot == 0) {
        ReturnDescriptor(ms, descriptor);
        return nullptr;
    }
    // Fresh pages: every field not set here is 0.
    auto *page = reinterpret_cast<FastPage *>(slot);
    page->arena = arena;
    page->committedPages = kSlotBytes / kPageBytes;
    page->stride = stride;
    page->sizeClass = sizeClass;
    SegmentHeader *segment = SegmentOf(page);
    segment->signature = SIG_SEGMENT;
    segment->heap = Addr(root);
    segment->descriptor = Addr(descriptor);
    segment->size = static_cast<uint16_t>(kSegmentHeaderSize);
    segment->flags = static_cast<uint16_t>(SEG_SMALLBLOCK | kSegFast |
                                           (root->flags & (SEG_GRAN4 | SEG_MODEMARK)));
    segment->checkLevel = root->checkLevel;
    descriptor->base = Addr(segment);
    descriptor->segmentSize = segment->size;
    descriptor->failedSize = kHintUnknown;
    RememberSegment(ms, descriptor->base);
    LinkFirstOnList(root, page);
    ++root->emptySmallBlock;
    CarveBlocks(ms, page);  // the slot is committed: it cannot fail
    Enqueue(root, page);
    return page;
}

void KeepEmpty(MemService *ms, FastPage *page) {
    FastState *fast = ms->fast;
    page->olderKept = fast->newestKept;
    page->newerKept = nullptr;
    if (fast->newestKept != nullptr) fast->newestKept->newerKept = page;
    fast->newestKept = page;
    if (fast->oldestKept == nullptr) fast->oldestKept = page;
    page->keptAt = GetTickCount();
    page->kept = 1;
    fast->keptBytes += page->committed();
}

void Unkeep(MemService *ms, FastPage *page) {
    FastState *fast = ms->fast;
    (page->newerKept ? page->newerKept->olderKept : fast->newestKept) = page->olderKept;
    (page->olderKept ? page->olderKept->newerKept : fast->oldestKept) = page->newerKept;
    page->newerKept = page->olderKept = nullptr;
    page->kept = 0;
    fast->keptBytes -= page->committed();
}

void RetireSegment(MemService *ms, FastPage *page) {
    SegmentHeader *segment = SegmentOf(page);
    SegmentHeader *root = RootOf(segment);
    if (page->kept) Unkeep(ms, page);
    Dequeue(root, page);
    UnlinkFromList(root, page);
    if (segment->usedBlocks == 0 && root->emptySmallBlock > 0) --root->emptySmallBlock;
    ReturnDescriptor(ms, DescriptorOf(segment));
    ReturnSlot(ms, page->arena, Addr(page));
}

}  // namespace mm
