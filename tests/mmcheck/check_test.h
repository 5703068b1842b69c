// Helpers of the heap-checking tests, on top of the memory-manager test
// helpers: the report texts, the verdicts on a segment, a small heap laid
// out the same way for every fault, and a collector that answers every
// "HeapInfo" box a call shows.
#pragma once

#include "mm/mm_test.h"

#include "support/msgbox.h"

#include <atomic>
#include <string>
#include <vector>

namespace mmcheck {

using namespace mmtest;

constexpr char kOverwritten[] = "Memory block has been overwritten.";
constexpr char kNoPointBack[] = "Allocated block doesn't point back to segment.";
constexpr char kFreeWritten[] = "Free block has been written to.";
constexpr char kFirstSearchOut[] = "First Search points out of segment";
constexpr char kFirstSearchType[] = "Invalid type for first search";
constexpr char kRootSignature[] = "Invalid signature for root of heap";
constexpr char kSegmentSignature[] = "Invalid signature for segment of heap";
constexpr char kHeapCorruption[] = "Heap Corruption";

inline bool IsCorrupt(const SegmentHeader *segment) {
    return (segment->flags & SEG_CORRUPT) != 0;
}
inline uint16_t Hint(const SegmentHeader *segment) { return DescOf(segment)->failedSize; }

inline void SetLevel(const Instance &mm, HeapHandle heap, uint32_t level) {
    mm.Param(MMPARAM_CHECK_LEVEL, level, MMPARAM_HEAP, heap);
}

// Exactly these reports, in order: message, block, heap.
inline void ExpectReports(const std::vector<Reported> &expected,
                          const std::vector<Reported> &seen, const std::string &what) {
    ASSERT_EQ(expected.size(), seen.size()) << what << "\n" << Describe(seen);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].message, seen[i].message) << what << ", report " << i;
        EXPECT_EQ(expected[i].block, seen[i].block) << what << ", report " << i;
        EXPECT_EQ(expected[i].heap, seen[i].heap) << what << ", report " << i;
    }
}

// The heap kinds whose segments the checks verify.
struct HeapKind {
    const char *name;
    uint16_t creation;
    uint32_t request;  // served from the kind's own segment
};
inline const std::vector<HeapKind> &VerifiedKinds() {
    static const std::vector<HeapKind> kinds = {
        {"roving scan", 0, 100},
        {"4-byte roving scan", MM_CREATE_GRAN4, 100},
        {"free list", MM_CREATE_FREELIST, 100},
        {"ordered free list", MM_CREATE_ORDERED, 100},
        {"small-block segment", MM_CREATE_SMALLBLOCKS, 20},
        {"mode-marked", MM_CREATE_MODEMARK, 100},
    };
    return kinds;
}

inline uint32_t HeaderAfter(const void *block) {
    return Addr(block) + HeaderOf(block)->size;
}

// A heap of one kind at a check level, with three blocks of the kind's
// request in one segment, the middle one freed: used a, free b, used c,
// then the free rest.
struct ThreeBlocks {
    HeapHandle heap = 0;
    SegmentHeader *segment = nullptr;
    void *a = nullptr;
    void *b = nullptr;
    void *c = nullptr;
    uint32_t rest = 0;  // header of the free rest after c

    ThreeBlocks(const Instance &mm, const HeapKind &kind, uint32_t level) {
        heap = mm.CreateEx(kind.name, kind.creation, 4096, 0);
        SetLevel(mm, heap, level);
        a = mm.Alloc(heap, kind.request);
        b = mm.Alloc(heap, kind.request);
        c = mm.Alloc(heap, kind.request);
        if (a == nullptr || b == nullptr || c == nullptr) return;
        FillSeq(a, kind.request, 1);
        FillSeq(c, kind.request, 3);
        mm.Free(b);
        segment = SegmentOf(a);
        rest = HeaderAfter(c);
    }
    bool ok() const { return segment != nullptr && SegmentOf(c) == segment; }
};

// Answers every box captioned "HeapInfo" that appears until Finish() is
// called, one answerer after the other, and keeps what each box showed.
// The call that shows the boxes returns only when they are all gone, so
// once it has returned no further box of it can appear.
class HeapInfoBoxes {
  public:
    HeapInfoBoxes() { thread_ = CreateThread(nullptr, 0, &HeapInfoBoxes::Run, this, 0, nullptr); }
    ~HeapInfoBoxes() { Finish(); }
    HeapInfoBoxes(const HeapInfoBoxes &) = delete;
    HeapInfoBoxes &operator=(const HeapInfoBoxes &) = delete;

    const std::vector<zvstest::SeenMessageBox> &Finish() {
        done_ = true;
        if (thread_ != nullptr) {
            WaitForSingleObject(thread_, INFINITE);
            CloseHandle(thread_);
            thread_ = nullptr;
        }
        return seen_;
    }

  private:
    static DWORD WINAPI Run(void *param) {
        auto *self = static_cast<HeapInfoBoxes *>(param);
        for (;;) {
            // Read before waiting: a box that comes after Finish() began
            // cannot belong to the call.
            const bool last = self->done_;
            zvstest::MessageBoxAnswerer answerer("HeapInfo", IDOK, nullptr, 500);
            zvstest::SeenMessageBox seen = answerer.Wait();
            if (seen.found)
                self->seen_.push_back(seen);
            else if (last)
                return 0;
        }
    }
    HANDLE thread_ = nullptr;
    std::atomic<bool> done_{false};
    std::vector<zvstest::SeenMessageBox> seen_;
};

// The text of a statistics box.
struct Figures {
    uint32_t segments, usedBlocks, usedBytes, largestUsed, freeBlocks, freeBytes, largestFree;
};
inline std::string StatsText(const std::string &title, const Figures &f) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "%s\n\tHeap Segments:\t%u\n\tUsed Blocks:\t%u\n\tUsed Bytes:\t%u\n"
                  "\tLargest Used:\t%u\n\tFree Blocks:\t%u\n\tFree Bytes:\t%u\n"
                  "\tLargest Free:\t%u\n",
                  title.c_str(), f.segments, f.usedBlocks, f.usedBytes, f.largestUsed,
                  f.freeBlocks, f.freeBytes, f.largestFree);
    return text;
}

}  // namespace mmcheck
