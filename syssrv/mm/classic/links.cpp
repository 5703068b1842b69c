// What the memory manager remembers beside its descriptors to spare itself
// list walks: each descriptor's predecessor in its list, each heap's list
// tails, and a bound on each free-list segment's largest free block. They
// are hints kept in the C runtime's memory, one LinkPage per descriptor
// page: every remembered link is confirmed before it is used, and where it
// cannot be (no LinkPage, or a list changed behind the manager's back) the
// list is walked as it always was.
#include "mm/mm.h"

#include <cstdlib>

namespace mm {

struct LinkPage {
    LinkPage *next;
    uint32_t page;  // the descriptor page these links belong to
    DescriptorLinks links[kDescriptorsPerPage];
};

// The link pages by their descriptor page's address: a two-level table
// indexed by the address's top ten bits and the next ten, so that finding a
// descriptor's links takes three reads whatever the number of pages.
// The page last looked up is remembered beside it: a heap's descriptors
// mostly lie on one or two pages, and the calls on one heap ask for the
// same few links again and again.
constexpr uint32_t kLinkFanout = 1024;
struct LinkTable {
    uint32_t lastPage;       // the descriptor page last found (0: none yet)
    LinkPage *lastLinks;     // its link page, never null while lastPage is set
    LinkPage **leaves[kLinkFanout];
};

namespace {

// Enters a link page into the table; false when the C runtime refuses the
// memory (the page's links are then not kept).
bool Enter(MemService *ms, LinkPage *links) {
    if (ms->linkTable == nullptr) {
        ms->linkTable = static_cast<LinkTable *>(std::calloc(1, sizeof(LinkTable)));
        if (ms->linkTable == nullptr) return false;
    }
    LinkPage **&leaf = ms->linkTable->leaves[links->page >> 22];
    if (leaf == nullptr) {
        leaf = static_cast<LinkPage **>(std::calloc(kLinkFanout, sizeof(LinkPage *)));
        if (leaf == nullptr) return false;
    }
    leaf[(links->page >> 12) % kLinkFanout] = links;
    return true;
}

SegmentDesc *Next(const SegmentDesc *d) { return reinterpret_cast<SegmentDesc *>(d->next); }

// A remembered predecessor holds while it still links to the descriptor
// (or, for none, while the descriptor heads the list).
bool PredecessorHolds(SegmentDesc *const *list, const SegmentDesc *d, const SegmentDesc *before) {
    if (before == nullptr) return *list == d;
    return before->base != 0 && before->next == Addr(d);
}

void SetPrevious(MemService *ms, SegmentDesc *d, SegmentDesc *before) {
    if (d == nullptr) return;
    if (DescriptorLinks *links = LinksOf(ms, d)) links->previous = before;
}

void SetTail(MemService *ms, SegmentHeader *root, bool smallBlock, SegmentDesc *tail) {
    if (DescriptorLinks *links = LinksOf(ms, DescriptorOf(root))) links->tails[smallBlock] = tail;
}

}  // namespace

void AddLinkPage(MemService *ms, const DescriptorPage *page) {
    auto *links = static_cast<LinkPage *>(std::calloc(1, sizeof(LinkPage)));
    if (links == nullptr) return;  // the lists are walked instead
    links->page = Addr(page);
    links->next = ms->linkPages;
    ms->linkPages = links;
    // Without the table entry the links are no use: they could not be
    // found in constant time.
    if (!Enter(ms, links)) {
        ms->linkPages = links->next;
        std::free(links);
    }
}

void ReleaseLinkPages(MemService *ms) {
    for (LinkPage *links = ms->linkPages; links != nullptr;) {
        LinkPage *next = links->next;
        std::free(links);
        links = next;
    }
    ms->linkPages = nullptr;
    if (ms->linkTable != nullptr)
        for (LinkPage **leaf : ms->linkTable->leaves) std::free(leaf);
    std::free(ms->linkTable);
    ms->linkTable = nullptr;
}

DescriptorLinks *LinksOf(const MemService *ms, const SegmentDesc *d) {
    LinkTable *table = ms->linkTable;
    if (table == nullptr) return nullptr;
    const uint32_t page = Addr(d) & ~(sizeof(DescriptorPage) - 1);
    const uint32_t offset = Addr(d) - page;
    if (offset < offsetof(DescriptorPage, descriptors)) return nullptr;
    LinkPage *links = table->lastLinks;
    if (page != table->lastPage) {
        LinkPage *const *leaf = table->leaves[page >> 22];
        if (leaf == nullptr) return nullptr;
        links = leaf[(page >> 12) % kLinkFanout];
        if (links == nullptr) return nullptr;
        // Only a page that has links is remembered: the table gains pages,
        // it never loses one while the instance lives.
        table->lastPage = page;
        table->lastLinks = links;
    }
    return &links->links[(offset - offsetof(DescriptorPage, descriptors)) / sizeof(SegmentDesc)];
}

void ForgetLinks(MemService *ms, const SegmentDesc *d) {
    if (DescriptorLinks *links = LinksOf(ms, d)) {
        *links = {};
        links->largestFree = kNoBound;
    }
}

void LinkFirst(MemService *ms, SegmentHeader *root, bool smallBlock, SegmentDesc *d) {
    SegmentDesc **list = SegmentListOf(root, smallBlock);
    SegmentDesc *head = *list;
    d->next = Addr(head);
    *list = d;
    SetPrevious(ms, d, nullptr);
    SetPrevious(ms, head, d);
    if (head == nullptr) SetTail(ms, root, smallBlock, d);
    TreePush(ms, root, smallBlock, d, true);
}

void LinkLast(MemService *ms, SegmentHeader *root, bool smallBlock, SegmentDesc *d) {
    SegmentDesc **list = SegmentListOf(root, smallBlock);
    SegmentDesc *last = nullptr;
    DescriptorLinks *rootLinks = LinksOf(ms, DescriptorOf(root));
    if (rootLinks != nullptr) {
        // The remembered tail must still end a list of this heap's kind and
        // be linked from its own remembered predecessor.
        SegmentDesc *tail = rootLinks->tails[smallBlock];
        DescriptorLinks *tailLinks = tail != nullptr ? LinksOf(ms, tail) : nullptr;
        if (tailLinks != nullptr && tail->base != 0 && tail->next == 0 &&
            AsSegment(tail->base)->heap == Addr(root) &&
            ((AsSegment(tail->base)->flags & SEG_SMALLBLOCK) != 0) == smallBlock &&
            PredecessorHolds(list, tail, tailLinks->previous))
            last = tail;
    }
    if (last == nullptr) {
        // The list is not what the manager made it: its tree is no guide.
        DropSearchTree(ms, root, smallBlock);
        last = *list;
        while (last->next != 0) last = Next(last);
    }
    last->next = Addr(d);
    d->next = 0;
    SetPrevious(ms, d, last);
    SetTail(ms, root, smallBlock, d);
    TreePush(ms, root, smallBlock, d, false);
}

void MoveFirst(MemService *ms, SegmentHeader *root, bool smallBlock, SegmentDesc *previous,
               SegmentDesc *d) {
    Unlink(ms, root, smallBlock, previous, d);
    LinkFirst(ms, root, smallBlock, d);
}

SegmentDesc *const kNotListed = reinterpret_cast<SegmentDesc *>(2);

SegmentDesc *PredecessorOf(MemService *ms, SegmentHeader *root, bool smallBlock,
                           SegmentDesc *d) {
    SegmentDesc **list = SegmentListOf(root, smallBlock);
    if (DescriptorLinks *links = LinksOf(ms, d))
        if (PredecessorHolds(list, d, links->previous)) return links->previous;
    DropSearchTree(ms, root, smallBlock);
    SegmentDesc *before = nullptr;
    SegmentDesc *at = *list;
    while (at != nullptr && at != d) {
        before = at;
        at = Next(at);
    }
    return at == nullptr ? kNotListed : before;
}

void Unlink(MemService *ms, SegmentHeader *root, bool smallBlock, SegmentDesc *before,
            SegmentDesc *d) {
    SegmentDesc **list = SegmentListOf(root, smallBlock);
    SegmentDesc *after = Next(d);
    if (before == nullptr)
        *list = after;
    else
        before->next = Addr(after);
    SetPrevious(ms, after, before);
    if (after == nullptr) SetTail(ms, root, smallBlock, before);
    TreeRemove(ms, root, smallBlock, d);
}

}  // namespace mm
