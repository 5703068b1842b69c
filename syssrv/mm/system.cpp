// The system's memory: the only place the memory manager asks the system
// for pages or gives them back (descriptor pages, segments, large blocks),
// and the reserve of released regions kept for reuse.
//
// A kept region holds its own links in its first bytes: the regions of one
// page-rounded size are chained newest first, and the head of each size
// chains the sizes. Nothing else of a kept region is ours any more.
#include "mm/mm.h"

#include <windows.h>

#include <cstring>

namespace mm {

struct KeptRegion {
    KeptRegion *next;      // the next kept region of this size
    KeptRegion *nextSize;  // heads only: the head of the next size
    uint32_t bytes;        // page-rounded size
    uint32_t count;        // heads only: the regions of this size
};

namespace {

constexpr uint32_t kPage = 4096;

uint32_t PageRounded(uint32_t bytes) { return (bytes + kPage - 1) & ~(kPage - 1); }

// The processor's string store clears whole pages faster than a general
// memset; `bytes` is a multiple of the page.
void ZeroPages(void *region, uint32_t bytes) {
    uint32_t words = bytes / 4;
    void *at = region;
    __asm__ volatile("rep stosl" : "+D"(at), "+c"(words) : "a"(0u) : "memory");
}

// The link that holds the head of a size's regions (null at the end).
KeptRegion **HeadOf(MemService *ms, uint32_t bytes) {
    KeptRegion **link = &ms->kept;
    while (*link != nullptr && (*link)->bytes != bytes) link = &(*link)->nextSize;
    return link;
}

}  // namespace

void *SystemRegion(uint32_t bytes) {
    return VirtualAlloc(nullptr, bytes, MEM_COMMIT, PAGE_READWRITE);
}

void ReleaseSystemRegion(void *region) { VirtualFree(region, 0, MEM_RELEASE); }

void *ObtainRegion(MemService *ms, uint32_t bytes) {
    if (bytes == 0 || bytes > UINT32_MAX - kPage) return nullptr;
    const uint32_t rounded = PageRounded(bytes);
    if (ms->kept != nullptr) {
        KeptRegion **link = HeadOf(ms, rounded);
        if (KeptRegion *head = *link) {
            KeptRegion *next = head->next;
            if (next != nullptr) {
                next->nextSize = head->nextSize;
                next->count = head->count - 1;
                *link = next;
            } else {
                *link = head->nextSize;
            }
            // What fresh pages hold.
            ZeroPages(head, rounded);
            return head;
        }
    }
    return SystemRegion(bytes);
}

void GiveBackRegion(MemService *ms, void *region, uint32_t bytes, uint32_t keep) {
    if (keep != 0) {
        const uint32_t rounded = PageRounded(bytes);
        KeptRegion **link = HeadOf(ms, rounded);
        KeptRegion *head = *link;
        const uint32_t count = head != nullptr ? head->count : 0;
        if (count < keep) {
            auto *kept = static_cast<KeptRegion *>(region);
            kept->next = head;
            kept->nextSize = head != nullptr ? head->nextSize : nullptr;
            kept->bytes = rounded;
            kept->count = count + 1;
            *link = kept;
            return;
        }
    }
    ReleaseSystemRegion(region);
}

void ReleaseReserve(MemService *ms) {
    for (KeptRegion *size = ms->kept; size != nullptr;) {
        KeptRegion *nextSize = size->nextSize;
        for (KeptRegion *region = size; region != nullptr;) {
            KeptRegion *next = region->next;
            ReleaseSystemRegion(region);
            region = next;
        }
        size = nextSize;
    }
    ms->kept = nullptr;
}

}  // namespace mm
