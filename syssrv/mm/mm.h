// The memory manager's types and internal operations.
//
// Where the code lives:
//
//   mm/          the service object, its exports and the heap parameters
//   mm/common/   what every way of placing blocks shares: the block and
//                segment layout, heaps and their chain, the queries on a
//                block pointer, walks and figures, the check levels, the
//                error routine and the Woof veto
//   mm/classic/  the default placement: segments of up to 64 KB, the roving
//                next fit and the free lists, resizing, the segment index
//                and the remembered links, the system's pages and the
//                reserve of released regions
//   mm/fast/     the fast profile: size classes (classes.cpp), the paths a
//                call takes (alloc.cpp, free.cpp, resize.cpp), segments of
//                one class (segment.cpp) in slots of arenas (arena.cpp),
//                large blocks in spans (large.cpp), what is kept and given
//                back (purge.cpp), a heap's profile (heap.cpp), over the
//                system's pages (os.cpp); its map is in fast/fast.h
//   mm/guard/    guard pages, the quarantine and the sampled pool, the fault
//                report and the leak report
//   mm/trace/    the recorder that writes an instance's calls to the file
//                the HeapTrace value names
//   mm/trace/    recording every allocation, resize and free of an
//                instance's heaps to a trace file (HeapTrace)
//
// Map of the structures (all records of the public header are in memory
// exactly as declared there):
//
//   MemService        one per "MEM " instance, calloc'ed. Owns the heap chain
//                     (internalHeap -> generalHeap -> others in creation
//                     order, linked through SegmentHeader::nextHeap), the
//                     pool of SegmentDesc and the defaults given to new heaps.
//   DescriptorPage    4096 bytes from VirtualAlloc: a link word and 341
//                     SegmentDesc. Free descriptors are chained through
//                     SegmentDesc::next from MemService::freeDescriptors.
//   SegmentDesc       outside the segment it describes, so that skipping a
//                     segment by its failedSize hint touches no segment
//                     memory. A heap's root keeps two lists of them.
//   SegmentHeader     first 56 bytes of a 1 KB..64 KB VirtualAlloc region.
//                     The root segment's address is the heap handle; the
//                     root-only fields describe the heap.
//   BlockHeader       8 bytes in front of every block; blocks tile a
//                     segment from offset 56 to its end without gaps.
//   LargeBlockHeader  20 bytes, 4 bytes into the own region of a block of
//                     more than 65,440 bytes (so that the block is 8-
//                     aligned), chained from the root.
//
// Invariants the code relies on:
//   - the check level, granularity and mode bits of every segment equal
//     those of its heap's root;
//   - a segment's usedBlocks counts its blocks of type BLK_USED, and the
//     root's two empty counts count the segments of each list whose
//     usedBlocks is 0;
//   - in a free-list segment (SEG_FREELIST or SEG_SMALLBLOCK) firstSearch
//     heads the list of its free blocks (descending addresses with
//     SEG_ORDERED); in a roving-scan segment it is where the next scan
//     starts (0 = offset 56);
//   - a segment marked SEG_CORRUPT is never allocated from, freed into or
//     verified again, and its hint stays 0.
#pragma once

#include "framework/report_output.h"
#include "framework/service.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

static_assert(offsetof(SegmentHeader, emptyOrdinary) == 36);
static_assert(offsetof(SegmentHeader, usedBlocks) == 40);
static_assert(offsetof(SegmentHeader, size) == 44);
static_assert(offsetof(SegmentHeader, flags) == 46);
static_assert(offsetof(SegmentHeader, checkLevel) == 48);
static_assert(offsetof(SegmentHeader, smallBlockSize) == 54);
static_assert(offsetof(LargeBlockHeader, type) == 12);
static_assert(offsetof(LargeBlockHeader, heap) == 16);
static_assert(offsetof(SegmentDesc, failedSize) == 8);

namespace mm {

constexpr uint32_t kSegmentHeaderSize = sizeof(SegmentHeader);     // 56
constexpr uint32_t kBlockHeaderSize = sizeof(BlockHeader);         // 8
constexpr uint32_t kLargeHeaderSize = sizeof(LargeBlockHeader);    // 20
constexpr uint32_t kSegmentOverhead = kSegmentHeaderSize + kBlockHeaderSize;  // 64
// A large block's header starts this far into its region: the system's
// regions are page-aligned, so the caller's pointer (region + 24) is
// 8-aligned as HeapAlloc's and malloc's are.
constexpr uint32_t kLargeLead = 4;
constexpr uint32_t kLargeRegionExtra = kLargeLead + kLargeHeaderSize;  // 24
constexpr uint16_t kHintUnknown = 0xFFFF;
constexpr uint16_t kHintClosed = 0;
constexpr uint8_t kFillByte = 0xFB;
constexpr uint32_t kFillWord = 0xFBFBFBFBu;
constexpr uint32_t kMinSegment = 1024;
constexpr uint32_t kMaxSegmentStored = 65535;  // a 64 KB segment's size field
constexpr uint32_t kDescriptorsPerPage = 341;
constexpr uint16_t kDefaultCheckLevel = 0;
constexpr uint16_t kDefaultDedicatedThreshold = 32768;
constexpr uint16_t kDefaultSmallBlockSize = 32;
constexpr uint16_t kDefaultGrowth = 4096;
constexpr uint32_t kMaxCheckLevel = 4;
constexpr uint32_t kReportLine = 1122;  // every report names this line
constexpr const char *kReportSource = "syssrv/mm";
// A segment (and a root) of a heap placed by the fast profile (fast/fast.h).
constexpr uint16_t kSegFast = SEG_FAST;
constexpr uint16_t kProfileClassic = 0;
constexpr uint16_t kProfileFast = 1;

struct DescriptorPage {
    DescriptorPage *next;
    SegmentDesc descriptors[kDescriptorsPerPage];
};
static_assert(sizeof(DescriptorPage) == 4096);

struct MemService {
    const MemServiceSlots *slots;
    SegmentHeader *generalHeap;   // heap argument 0
    SegmentHeader *internalHeap;  // heap argument 1; head of the heap chain
    uint32_t clientCount;
    uint32_t mode;                // 1 for an instance created with 666
    uint16_t defaultCheckLevel;
    uint16_t defaultDedicatedThreshold;
    uint16_t defaultSmallBlockSize;
    MemErrorProc errorProc;       // null, MM_ERRORPROC_ASSERT or a procedure
    WoofProc woofProc;            // null or a procedure (never the value 1)
    SegmentDesc *freeDescriptors;
    DescriptorPage *descriptorPages;
    // Beyond the fields every instance has had: the reserve of released
    // regions (classic/system.cpp) and the reserve given to new heaps.
    struct KeptRegion *kept;       // the newest kept region
    uint16_t defaultReserve;
    uint32_t reserveBudget;        // KB the instance keeps at most (0: no budget)
    uint32_t reserveAge;           // ms a region is kept unused at most (0: no limit)
    struct KeptRegion *keptOldest;
    struct ReserveBin *reserveBins;  // the kept regions by size
    uint32_t keptBytes;
    uint32_t ageCountdown;         // calls until the age limit is checked again
    SegmentHeader *lastResolved;   // common/heap.cpp: the live heap a handle last named
    struct LinkPage *linkPages;   // classic/links.cpp: the remembered links
    struct LinkTable *linkTable;  // classic/links.cpp: a descriptor page's links
                                  // by its address
    struct SegmentSet *liveSegments;  // classic/segment.cpp: the live segments' bases
    struct GuardState *guard;     // guard.h: null until a guard or leak setting
    // ReportOutput as it was when the instance was made: where the default
    // error routine and the check-level-4 statistics go.
    framework::ReportOutput reportOutput;
    struct TraceRecorder *trace;  // trace/recorder.h: null unless HeapTrace names a file
    struct FastState *fast;       // fast/fast.h: null until a fast heap is made
    uint16_t defaultProfile;      // kProfileClassic or kProfileFast, for new heaps
};
static_assert(offsetof(MemService, slots) == 0);

// ---- small helpers on the layout ------------------------------------------

inline SegmentHeader *AsSegment(uint32_t address) {
    return reinterpret_cast<SegmentHeader *>(address);
}
inline uint32_t Addr(const void *p) { return reinterpret_cast<uint32_t>(p); }
inline BlockHeader *HeaderAt(uint32_t address) {
    return reinterpret_cast<BlockHeader *>(address);
}
inline SegmentHeader *RootOf(const SegmentHeader *segment) {
    return AsSegment(segment->heap);
}
inline SegmentDesc *DescriptorOf(const SegmentHeader *segment) {
    return reinterpret_cast<SegmentDesc *>(segment->descriptor);
}
inline uint32_t SegmentEnd(const SegmentHeader *segment) {
    return Addr(segment) + segment->size;
}
inline uint32_t FirstBlock(const SegmentHeader *segment) {
    return Addr(segment) + kSegmentHeaderSize;
}
inline uint32_t NextHeader(const BlockHeader *header) {
    return Addr(header) + kBlockHeaderSize + header->size;
}
inline bool IsFreeListSegment(const SegmentHeader *segment) {
    return (segment->flags & (SEG_FREELIST | SEG_SMALLBLOCK)) != 0;
}
inline bool IsWellFormedType(uint16_t type) { return type >= BLK_USED && type <= BLK_FREE; }
inline uint32_t Granularity(uint16_t flags) { return (flags & SEG_GRAN4) ? 4 : 8; }
// A free-list link or a freed header may only name a header inside the
// block area.
inline bool InsideBlockArea(const SegmentHeader *segment, uint32_t header) {
    return header >= FirstBlock(segment) && header + kBlockHeaderSize <= SegmentEnd(segment);
}
// More links than a segment can hold blocks means its free list loops.
inline uint32_t FreeListStepLimit(const SegmentHeader *segment) {
    return segment->size / kBlockHeaderSize + 1;
}
// One of a heap's two descriptor lists.
inline SegmentDesc **SegmentListOf(SegmentHeader *root, bool smallBlock) {
    return reinterpret_cast<SegmentDesc **>(smallBlock ? &root->smallBlockSegs
                                                       : &root->ordinarySegs);
}

// ---- classic/system.cpp: the system's memory ------------------------------

// A committed read-write region of zeroed pages straight from the system,
// or null when it refuses; and its release.
void *SystemRegion(uint32_t bytes);
void ReleaseSystemRegion(void *region);
// A region for a segment or a large block: the newest kept one of the same
// page-rounded size from the instance's reserve, its first `zeroBytes`
// cleared as fresh pages are, or else one from the system (all zeros).
void *ObtainRegion(MemService *ms, uint32_t bytes, uint32_t zeroBytes = UINT32_MAX);
// A segment's or large block's region given back: kept in the reserve while
// it holds fewer than `keep` regions of that size or the instance has a
// byte budget (which then gives back the oldest kept regions first), else
// released.
void GiveBackRegion(MemService *ms, void *region, uint32_t bytes, uint32_t keep);
// Gives back the kept regions that have lain unused for the instance's age
// limit (set) or more; and, TrimReserve, also those over a lowered budget.
void AgeReserve(MemService *ms);
void TrimReserve(MemService *ms);
// While regions are kept, the age limit is checked on every region the
// instance obtains or gives back and on every kAgeCheckCalls-th
// allocation, resize or free: the clock is not read on every call.
constexpr uint32_t kAgeCheckCalls = 32;
inline void CheckReserveAge(MemService *ms) {
    if (ms->reserveAge != 0 && ms->kept != nullptr && --ms->ageCountdown == 0) AgeReserve(ms);
}
// Releases every kept region (the instance's end).
void ReleaseReserve(MemService *ms);

// ---- common/layout.cpp: small operations on the layout --------------------

// Rounds a request up to the granularity with a minimum of 8, in 16-bit
// arithmetic as the 16-bit size fields require. Inline: every allocation
// and most frees round.
inline uint16_t RoundSize(uint32_t size, uint16_t flags) {
    const uint32_t granularity = Granularity(flags);
    uint16_t rounded = static_cast<uint16_t>((size + granularity - 1) & ~(granularity - 1));
    if (rounded < 8) rounded = 8;
    return rounded;
}

// Marks a segment corrupt for good: nothing is allocated from it, freed
// into it or verified in it any more.
void MarkCorrupt(SegmentHeader *segment);

// Fills a free payload with the check-level-1 pattern.
void FillPattern(void *payload, uint32_t bytes);

// True when a header at this address and the payload its size claims lie
// wholly inside the segment's block area. Walks stop at a block that does
// not, so that a broken size never leads them past the segment's end.
// Inline: the roving scan asks it of every header it passes.
inline bool BlockFitsSegment(const SegmentHeader *segment, uint32_t header) {
    if (header < FirstBlock(segment) || header + kBlockHeaderSize > SegmentEnd(segment))
        return false;
    return NextHeader(HeaderAt(header)) <= SegmentEnd(segment);
}

// ---- the walkers: every loop over segments, blocks and free lists ---------

// Visits every segment of a heap, the ordinary list first, in list order,
// until the visitor answers false. The next descriptor is read before the
// visit, so a visit may give its own segment back; should a visit give back
// the next one too (a fast heap keeping its budget), the walk ends there
// rather than follow a descriptor gone back to the pool.
template <typename Visit>
void ForEachSegment(SegmentHeader *root, Visit visit) {
    for (uint32_t list : {root->ordinarySegs, root->smallBlockSegs}) {
        for (auto *d = reinterpret_cast<SegmentDesc *>(list); d != nullptr;) {
            if (d->base == 0) return;
            auto *next = reinterpret_cast<SegmentDesc *>(d->next);
            if (!visit(AsSegment(d->base), d)) return;
            d = next;
        }
    }
}

// The first header at or after `from` among those that tile the segment, or
// the first ill-formed one before it.
uint32_t FirstHeaderFrom(const SegmentHeader *segment, uint32_t from);

// Visits the blocks that tile a segment, from its first block in address
// order, until the visitor answers false. It ends at the first ill-formed
// header (a type outside 0xBA-0xBF, or a size that runs past the segment's
// end) and returns it; null when it got to the end or was stopped. A visit
// that changes its block's header (a free that merges it, say) does not
// lead the walk astray: it goes on at the first block after the old one.
// A visit that gives the segment back must answer false.
template <typename Visit>
BlockHeader *ForEachBlock(const SegmentHeader *segment, Visit visit) {
    for (uint32_t at = FirstBlock(segment); at < SegmentEnd(segment);) {
        BlockHeader *block = HeaderAt(at);
        if (!IsWellFormedType(block->type) || !BlockFitsSegment(segment, at)) return block;
        const BlockHeader seen = *block;
        const uint32_t next = NextHeader(block);
        if (!visit(block)) return nullptr;
        const bool same = block->type == seen.type && block->size == seen.size &&
                          block->link == seen.link;
        at = same ? next : FirstHeaderFrom(segment, next);
    }
    return nullptr;
}

// Visits the blocks of a free-list segment's free list from its head, each
// with the block listed before it (null for the head), until the visitor
// answers false. Every link is checked here: one that names no header of
// the block area, or one more than the segment can hold blocks (a loop),
// ends the walk and is returned; 0 when the list ended or the walk was
// stopped. The next link is read before the visit.
template <typename Visit>
uint32_t ForEachFree(const SegmentHeader *segment, Visit visit) {
    BlockHeader *predecessor = nullptr;
    uint32_t at = segment->firstSearch;
    for (uint32_t steps = FreeListStepLimit(segment); at != 0; --steps) {
        if (steps == 0 || !InsideBlockArea(segment, at)) return at;
        BlockHeader *block = HeaderAt(at);
        const uint32_t next = block->link;
        if (!visit(block, predecessor)) return 0;
        predecessor = block;
        at = next;
    }
    return 0;
}

// The region a large block lives in and its size.
inline void *LargeRegionOf(const LargeBlockHeader *large) {
    return reinterpret_cast<void *>(Addr(large) - kLargeLead);
}
inline uint32_t LargeRegionBytes(const LargeBlockHeader *large) {
    return large->size + kLargeRegionExtra;
}

// Visits a heap's large blocks, newest first, until the visitor answers
// false; the next one is read before the visit.
template <typename Visit>
void ForEachLarge(const SegmentHeader *root, Visit visit) {
    for (auto *large = reinterpret_cast<LargeBlockHeader *>(root->largeBlocks);
         large != nullptr;) {
        auto *next = reinterpret_cast<LargeBlockHeader *>(large->next);
        if (!visit(large)) return;
        large = next;
    }
}

// True when requests of this size are served from the heap's small-block
// segments. A small-block size above the largest in-segment request would
// make the rounding wrap, so such a setting serves nothing.
inline bool ServedBySmallBlocks(const SegmentHeader *heap, uint32_t size) {
    return heap->smallBlockSize != 0 && heap->smallBlockSize <= MM_MAX_SMALL &&
           size <= heap->smallBlockSize;
}

// ---- classic/links.cpp: remembered links beside the descriptors -----------

constexpr uint32_t kNoBound = 0xFFFFFFFFu;

struct DescriptorLinks {
    SegmentDesc *previous;   // the descriptor before it in its list (null: the head)
    SegmentDesc *tails[2];   // a root's descriptor: the last of its ordinary and small-block lists
    uint32_t largestFree;    // a free-list segment: no free block is larger (kNoBound: unknown)
    // classic/index.cpp: this descriptor's node in the search index of its
    // list, a tree in list order over the descriptors' search keys.
    DescriptorLinks *up, *left, *right;
    SegmentDesc *descriptor; // the descriptor these links are beside
    uint32_t key;            // at least SearchKey of the descriptor
    uint32_t maxKey;         // the largest key of the node's subtree
    // A root's descriptor: the trees of its two lists, and whether a list
    // is walked without its tree (a descriptor without links, or a list
    // found changed behind the manager's back).
    DescriptorLinks *trees[2];
    bool unindexed[2];
    bool built[2];           // the tree is kept: the list is long
    uint32_t listed[2];      // the descriptors of each list
};

void AddLinkPage(MemService *ms, const DescriptorPage *page);
void ReleaseLinkPages(MemService *ms);
// Null when the descriptor's page has no links (the C runtime refused them).
DescriptorLinks *LinksOf(const MemService *ms, const SegmentDesc *d);
void ForgetLinks(MemService *ms, const SegmentDesc *d);
// The list operations that keep the links: a descriptor put first or last
// in one of a heap's lists, moved from behind `previous` to the front, or
// unlinked from behind `before`.
void LinkFirst(MemService *ms, SegmentHeader *root, bool smallBlock, SegmentDesc *d);
void LinkLast(MemService *ms, SegmentHeader *root, bool smallBlock, SegmentDesc *d);
void MoveFirst(MemService *ms, SegmentHeader *root, bool smallBlock, SegmentDesc *previous,
               SegmentDesc *d);
void Unlink(MemService *ms, SegmentHeader *root, bool smallBlock, SegmentDesc *before,
            SegmentDesc *d);
// The descriptor before d in its list (null when d is first), or
// kNotListed when the list does not hold it.
extern SegmentDesc *const kNotListed;
SegmentDesc *PredecessorOf(MemService *ms, SegmentHeader *root, bool smallBlock, SegmentDesc *d);
// Raises a free-list segment's bound to a free block of this size. Small-
// block segments need none: all their blocks have the one size they serve.
inline bool KeepsFreeBound(const SegmentHeader *segment) {
    return (segment->flags & SEG_SMALLBLOCK) == 0;
}
inline void RaiseFreeBound(MemService *ms, const SegmentHeader *segment, uint32_t size) {
    if (!KeepsFreeBound(segment)) return;
    if (DescriptorLinks *links = LinksOf(ms, DescriptorOf(segment)))
        if (links->largestFree != kNoBound && links->largestFree < size) links->largestFree = size;
}

// ---- classic/index.cpp: the search index of a heap's lists ----------------
//
// The allocation walk tries, in list order, exactly the segments whose
// descriptor passes "hint above the room, size at least the room". A long
// list keeps a tree in list order whose nodes carry an upper bound of that
// key and their subtree's largest, so the walk goes from one such segment
// to the next in logarithmic time, whatever the list's length. A key only
// has to be raised at once (a free, a shrink); a lowered hint is put into
// the tree when the walk meets it.

// The key the walk tests: a request of `room` bytes is tried in the
// segment exactly when room < SearchKey.
inline uint32_t SearchKey(const SegmentDesc *d) {
    const uint32_t bySize = static_cast<uint32_t>(d->segmentSize) + 1;
    return d->failedSize < bySize ? d->failedSize : bySize;
}
// The tree of one of a heap's lists, or null when that list is walked as
// it is: it is short (a tree is kept from kTreeFrom descriptors on, until
// the list falls below kTreeUntil), its descriptors lack links, or the list
// is not the tree's.
constexpr uint32_t kTreeFrom = 1024;
constexpr uint32_t kTreeUntil = 512;
DescriptorLinks *SearchTree(MemService *ms, SegmentHeader *root, bool smallBlock);
// The next descriptor after d in its list whose key is above `room`, null
// at the end. The keys are upper bounds: the caller tests the descriptor
// itself.
SegmentDesc *NextAbove(MemService *ms, SegmentDesc *d, uint32_t room);
// True when d is a node of a tree.
bool InSearchTree(MemService *ms, const SegmentDesc *d);
// The descriptor the list holds before d, as remembered and confirmed by
// its link to d; null when that does not hold (or d is first).
SegmentDesc *ListedBefore(MemService *ms, const SegmentDesc *d);
// True when the tree's last descriptor still ends its list.
bool TreeEndsList(DescriptorLinks *tree, bool smallBlock);
// Puts the descriptor's present key into the tree (after its hint changed).
void RefreshSearchKey(MemService *ms, SegmentDesc *d);
// Gives up a list's tree: it is walked as it is from now on.
void DropSearchTree(MemService *ms, SegmentHeader *root, bool smallBlock);
// The tree operations behind classic/links.cpp's list operations.
void TreePush(MemService *ms, SegmentHeader *root, bool smallBlock, SegmentDesc *d, bool front);
void TreeRemove(MemService *ms, SegmentHeader *root, bool smallBlock, SegmentDesc *d);

// ---- classic/segment.cpp: descriptors and segments ------------------------

SegmentDesc *TakeDescriptor(MemService *ms);
void ReturnDescriptor(MemService *ms, SegmentDesc *descriptor);
void ReleaseDescriptorPages(MemService *ms);
// The segment size for a request (1024 doubling up to 65536, stored as
// 65535), or 0 when the request is above 65535.
uint32_t SegmentSizeFor(uint32_t request);
// Gives a segment's region back: to the system, or into the instance's
// reserve while it holds fewer than `keep` regions of its size.
void ReleaseSegmentRegion(MemService *ms, SegmentHeader *segment, uint32_t keep);
// True when the address is the base of a segment of this instance. Used only
// on the unusual paths where a header's link cannot be trusted.
bool IsLiveSegment(const MemService *ms, uint32_t address);
// True while IsLiveSegment answers without reading the descriptor pages.
bool KnowsLiveSegments(const MemService *ms);
// The ordinary segment of a NOOVERHEAD heap whose block area holds
// `rounded` bytes at the address, or null.
SegmentHeader *NoOverheadSegmentOf(SegmentHeader *heap, uint32_t address, uint32_t rounded);
// A null heap makes a new root segment.
SegmentHeader *NewSegment(MemService *ms, uint32_t size, SegmentHeader *heap,
                          bool smallBlock, bool atHead);
// Grows a heap by one segment able to hold a block of the rounded size.
SegmentHeader *AddSegment(MemService *ms, SegmentHeader *heap, uint32_t rounded,
                          bool smallBlock);
// Predecessor: the descriptor before the segment's in its list, null when it
// is the first, or kSearchPredecessor to have it searched. Returns the
// descriptor that followed the segment's.
inline SegmentDesc *const kSearchPredecessor = reinterpret_cast<SegmentDesc *>(1);
SegmentDesc *FreeSegment(MemService *ms, SegmentHeader *segment, SegmentDesc *predecessor);

// The live-segment set learns a segment made outside NewSegment.
void RememberSegment(MemService *ms, uint32_t base);

// ---- fast/: the fast profile, as the rest of the manager reaches it -------

inline bool IsFastHeap(const SegmentHeader *heap) { return (heap->flags & kSegFast) != 0; }
void *FastAlloc(MemService *ms, SegmentHeader *root, uint32_t size, bool zero);
void *FastAllocSmall(MemService *ms, SegmentHeader *root, uint32_t size, bool zero);
void *FastAllocLarge(MemService *ms, SegmentHeader *root, uint32_t size, bool zero);
// A used block (type BLK_USED) whose link names a fast segment.
void FastFree(MemService *ms, BlockHeader *header, SegmentHeader *heapArgument);
// A large block of a fast heap, off its heap's list.
void KeepFastLarge(MemService *ms, LargeBlockHeader *large);
// BlkResize of a used or large block of a fast heap.
void *FastResize(MemService *ms, void *block, BlockHeader *header, SegmentHeader *root,
                 uint32_t newSize, uint32_t flags);
bool HoldsNoBlock(SegmentHeader *root);
// A heap that holds no block changes its profile; false when it cannot.
bool MakeHeapFast(MemService *ms, SegmentHeader *root);
bool MakeHeapClassic(MemService *ms, SegmentHeader *root);
// HeapDestroy's last step for a fast heap.
void ReleaseFastHeap(MemService *ms, SegmentHeader *root, uint32_t keep);
// Everything the instance keeps unused goes back to the system; and the
// oldest of it while more than the budget is kept.
void FastCompact(MemService *ms);
void KeepWithinBudget(MemService *ms);
void ReleaseFastState(MemService *ms);
// The registry value HeapProfile as the instance's default profile.
void ReadProfileDefault(MemService *ms);

// ---- common/heap.cpp: heaps -----------------------------------------------

// 0 -> the general heap, 1 -> the internal heap; any other handle -> that
// heap while it is a live heap of the instance. Null when the heap is gone.
SegmentHeader *ResolveHeap(MemService *ms, HeapHandle heap);
// ResolveHeap with the two heaps every instance has, and the heap a handle
// last named, answered without a call: the allocation and free paths ask
// on every call.
inline SegmentHeader *ResolveHeapArgument(MemService *ms, HeapHandle heap) {
    if (heap == HEAP_GENERAL) return ms->generalHeap;
    if (heap == HEAP_INTERNAL) return ms->internalHeap;
    if (heap == Addr(ms->lastResolved)) return ms->lastResolved;
    return ResolveHeap(ms, heap);
}
SegmentHeader *HeapCreateEx(MemService *ms, const char *name, uint16_t flags,
                            uint16_t initialSize, uint16_t growth);
// Refused, with a report, for the internal heap while it holds blocks other
// than heap names, unless the instance itself ends.
void HeapDestroy(MemService *ms, HeapHandle heap, bool instanceEnds = false);

// ---- classic/alloc.cpp: allocation ----------------------------------------

// BlkAlloc: the end of this header, inline.
void *AllocLarge(MemService *ms, SegmentHeader *heap, uint32_t size, bool zero = true);
// Writes a large block's header kLargeLead bytes into its region, puts it
// first on the heap's list, and verifies the root at level 2; the caller's
// pointer.
void *PlaceLargeBlock(MemService *ms, SegmentHeader *heap, LargeBlockHeader *block,
                      uint32_t size);
void *AllocSmall(MemService *ms, SegmentHeader *heap, uint32_t size, bool zero);
// A block of the heap without asking the Woof procedure: large or small.
inline void *AllocBlock(MemService *ms, SegmentHeader *heap, uint32_t size, bool zero) {
    return size > MM_MAX_SMALL ? AllocLarge(ms, heap, size, zero)
                               : AllocSmall(ms, heap, size, zero);
}
void *AllocInSegment(MemService *ms, SegmentHeader *segment, uint32_t rounded, bool zero);
// Takes `take` bytes from a free block on a free list (all of it when less
// than 8 would remain); returns the bytes taken.
uint32_t SplitFree(MemService *ms, SegmentHeader *segment, uint32_t take, BlockHeader *block,
                   BlockHeader *predecessor, bool markUsed);

// ---- classic/free.cpp: freeing --------------------------------------------

// header: the block's header (a NOOVERHEAD block's first byte); heap and
// size are given for NOOVERHEAD heaps; segment when the caller knows it.
// tailOfUsedBlock: the header is the cut-off tail of a block that stays
// used, so the segment's used count does not change.
void FreeBlock(MemService *ms, BlockHeader *header, SegmentHeader *heap, uint32_t size,
               SegmentHeader *segment, bool tailOfUsedBlock = false);
// FreeBlock once the block's segment is known: the checks of the header
// against its segment, then the free itself.
void FreeInSegment(MemService *ms, BlockHeader *header, SegmentHeader *heap,
                   SegmentHeader *segment, bool tailOfUsedBlock);
void InsertFree(MemService *ms, SegmentHeader *segment, BlockHeader *block);
// BlkFree: the end of this header, inline.
void BlkFreeEx(MemService *ms, HeapHandle heap, void *block, uint32_t size);

// ---- classic/resize.cpp: resizing -----------------------------------------

void *BlkResize(MemService *ms, void *block, uint32_t newSize, uint32_t flags);
void *BlkResizeEx(MemService *ms, HeapHandle heap, void *block, uint32_t newSize,
                  uint32_t oldSize, uint32_t flags);

// ---- common/query.cpp: what a block pointer tells -------------------------

uint32_t BlkSize(MemService *ms, void *block);
SegmentHeader *HeapFromBlk(MemService *ms, void *block);
bool IsFromHeap(MemService *ms, HeapHandle heap, const void *address);

// ---- common/walk.cpp: walking, enumeration, figures -----------------------

void HeapWalk(MemService *ms, HeapHandle heap, HeapWalkProc proc, uint32_t parameter);
bool HeapEnum(MemService *ms, HeapHandle previous, HeapEnumRec *record);
uint32_t HeapInfo(MemService *ms, HeapHandle heap, uint16_t item, char *buffer,
                  uint32_t bufferLength);
uint32_t UsedBytes(MemService *ms, SegmentHeader *heap, uint32_t *count);
uint32_t TotalBytes(SegmentHeader *heap);

// ---- common/check.cpp: the checks of levels 2 to 4 ------------------------

// Verifies a segment (level 2 and up; free payloads too at level 3 and up).
void CheckSegment(MemService *ms, SegmentHeader *segment);
// Reports the first ill-formed header of a segment and marks it corrupt.
void DumpSegment(MemService *ms, SegmentHeader *segment);
// Refills every free payload of a heap with the pattern (raising to level 3).
void FillFree(MemService *ms, SegmentHeader *heap);
// Shows the statistics of a heap about to be destroyed (level 4 and up).
void DestructionReport(MemService *ms, SegmentHeader *heap);
// Marks a used block of a segment free as the check level asks: its
// payload filled from level 1, the segment verified from level 2. False
// when the verification found the segment corrupt: nothing more of it is
// touched.
inline bool MarkFreeChecked(MemService *ms, SegmentHeader *segment, BlockHeader *header) {
    header->type = BLK_FREE;
    if (segment->checkLevel >= 1) FillPattern(header + 1, header->size);
    if (segment->checkLevel >= 2) {
        CheckSegment(ms, segment);
        if (segment->flags & SEG_CORRUPT) return false;
    }
    return true;
}

// ---- common/report.cpp: the error routine ---------------------------------

void Report(MemService *ms, const char *message, const void *block, const SegmentHeader *heap);

// ---- common/woof.cpp: the allocation veto ---------------------------------

// True when no Woof procedure is installed or it allows the operation.
bool WoofAllows(MemService *ms, uint32_t operation, uint32_t first, uint32_t second,
                uint32_t third);
uint32_t SetWoofProc(MemService *ms, WoofProc proc, uint32_t first, uint32_t second);

// ---- params.cpp: heap parameters ------------------------------------------

uint32_t HeapGetSetParam(MemService *ms, uint32_t parameter, uint32_t value, uint32_t flags,
                         HeapHandle heap);

// ---- service.cpp: the "MEM " service object -------------------------------

MemService *CreateMemService(uint32_t mode);
void DestroyMemService(MemService *ms);

// ---- the entries every call takes, inline --------------------------------
//
// The slots reach the free lists through these without a call of their
// own: the heap argument resolved, the reserve's age checked, the Woof
// procedure asked only when there is one, then straight to the placement.

inline void *BlkAlloc(MemService *ms, HeapHandle heap, uint32_t size, uint32_t flags) {
    SegmentHeader *root = ResolveHeapArgument(ms, heap);
    if (root == nullptr) return nullptr;
    CheckReserveAge(ms);
    if (ms->woofProc != nullptr && !WoofAllows(ms, WOOF_ALLOC, Addr(root), size, 0))
        return nullptr;
    if (IsFastHeap(root)) return FastAlloc(ms, root, size, (flags & MM_ZERO_FILL) != 0);
    return AllocBlock(ms, root, size, (flags & MM_ZERO_FILL) != 0);
}

inline void BlkFree(MemService *ms, void *block) {
    if (block == nullptr) return;
    CheckReserveAge(ms);
    BlockHeader *header = HeaderAt(Addr(block) - kBlockHeaderSize);
    // A used block names its segment: straight to it, classic or fast.
    if (header->type == BLK_USED) {
        SegmentHeader *segment = AsSegment(header->link);
        if (IsFastHeap(segment))
            FastFree(ms, header, nullptr);
        else
            FreeInSegment(ms, header, nullptr, segment, false);
    } else
        FreeBlock(ms, header, nullptr, 0, nullptr);
}

}  // namespace mm
