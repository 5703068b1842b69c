// The model: a shadow record of every live block (where it is, the size
// asked for, the tag its content pattern is made from), a seeded stream of
// operations, and after every batch a comparison of the heap with the
// shadow through the interface (contents, HeapWalk, HeapInfo, IsFromHeap,
// HeapFromBlk, BlkSize) and through the segment layout (tiling, used and
// empty counts).
#include "mmstress/model.h"

#include "mm/guard_test.h"
#include "mm/mm_test.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

namespace mmstress {

namespace {

using namespace mmtest;

constexpr uint32_t kDefaultSeed = 0x20310C0Bu;
constexpr uint32_t kBatch = 250;          // operations between two checks
constexpr uint32_t kMaxBigBlocks = 10;    // live blocks above 32768 bytes
constexpr uint32_t kSmallBlockSize = 32;  // the instance's default
constexpr uint32_t kSplitSlack = 16;      // a block may keep this much more

// What a crash leaves on the console: the run and the step it died in.
struct CrashContext {
    const char *kind = "";
    uint32_t seed = 0;
    uint32_t stream = 0;
    uint32_t step = 0;
};
// Global because the exception filter receives nothing but the exception pointers. Run fills it
// before it installs the filter and updates step before every operation, so two models must not
// run at the same time.
CrashContext crash;

// Reads only the global crash record, since the heap and the model may be unusable by then. The
// flush gets the line out before the process ends, and EXCEPTION_CONTINUE_SEARCH leaves the crash
// to the normal handling.
LONG WINAPI PrintStepOnCrash(EXCEPTION_POINTERS *info) {
    std::fprintf(stderr, "stress %s crashed (exception %08lx) at step %u, seed 0x%08x stream %u\n",
                 crash.kind, info->ExceptionRecord->ExceptionCode, crash.step, crash.seed,
                 crash.stream);
    std::fflush(stderr);
    return EXCEPTION_CONTINUE_SEARCH;
}

// splitmix64: small, fast and the same everywhere.
class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint32_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
    }
    // Below(0) returns 0 without drawing, so it does not advance the stream. Any change in the
    // number or order of draws changes every later operation of a run, and an old seed then no
    // longer repeats its failure.
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : Next() % n; }
    // Both ends are included: Between(0, 64) picks from 65 values.
    uint32_t Between(uint32_t low, uint32_t high) { return low + Below(high - low + 1); }
    bool OneIn(uint32_t n) { return Below(n) == 0; }

  private:
    uint64_t state_;
};

// Byte i of a block with this tag: a byte of a word that depends on the
// tag and on i / 4, so a block moved or shifted by any amount is caught.
inline uint32_t PatternWord(uint32_t tag, uint32_t index) {
    uint32_t x = tag * 0x9E3779B1u ^ index * 0x85EBCA77u;
    x ^= x >> 15;
    return x * 0x2C1B3C6Du;
}
// Takes the bytes of a word from the lowest up, which is how a little-endian machine lays out the
// word that WritePattern copies whole. Byte 6, for example, is word 1 shifted right by 16.
inline uint8_t PatternByte(uint32_t tag, uint32_t i) {
    return static_cast<uint8_t>(PatternWord(tag, i / 4) >> (8 * (i % 4)));
}

// Fills [from, to) and leaves the rest alone. Positions count from the start of the block and not
// from the first byte written, so a grown tail continues the old pattern. From 5 to 14 it writes
// bytes 5 to 7 singly, one word at 8, then bytes 12 and 13.
void WritePattern(uint8_t *p, uint32_t from, uint32_t to, uint32_t tag) {
    uint32_t i = from;
    for (; i < to && i % 4 != 0; ++i) p[i] = PatternByte(tag, i);
    for (; i + 4 <= to; i += 4) {
        const uint32_t word = PatternWord(tag, i / 4);
        std::memcpy(p + i, &word, 4);
    }
    for (; i < to; ++i) p[i] = PatternByte(tag, i);
}

// The first byte in [0, size) that is not the pattern, or size.
uint32_t FirstWrongByte(const uint8_t *p, uint32_t size, uint32_t tag) {
    // Compares word by word. A word that differs ends the first loop with i still at its start,
    // and the byte loop then finds the exact position. A block of size 0 returns 0, which equals
    // its size and so counts as intact.
    uint32_t i = 0;
    for (; i + 4 <= size; i += 4) {
        const uint32_t word = PatternWord(tag, i / 4);
        if (std::memcmp(p + i, &word, 4) != 0) break;
    }
    for (; i < size; ++i)
        if (p[i] != PatternByte(tag, i)) return i;
    return size;
}

// One live block in the shadow. The size stays unrounded because a NOOVERHEAD heap must be told it
// again on free and resize, and because the pattern covers exactly these bytes.
struct Block {
    uint8_t *p;
    uint32_t size;  // as the caller asked
    uint32_t tag;
};

// A half-open address range [start, end) that includes the header in front of a block, so that a
// block running into its neighbour's header counts as an overlap too.
struct Interval {
    uint32_t start, end;
    const char *what;
};

// What an operation the Woof procedure refused must leave unchanged.
struct HeapState {
    uint32_t usedBytes, totalBytes, usedBlocks;
    std::vector<Walked> walk;
    bool operator==(const HeapState &o) const {
        return usedBytes == o.usedBytes && totalBytes == o.totalBytes &&
               usedBlocks == o.usedBlocks && walk == o.walk;
    }
};

// The report log is shared by the whole process. Run empties it at the start, and from then on any
// entry is a failure.
uint32_t ErrorCount() { return static_cast<uint32_t>(ReportLog().size()); }

class Model {
  public:
    // The seed fills the upper half of the generator's state and the multiplied stream number the
    // lower half, so tests that share a seed but differ in stream run different operations.
    Model(const HeapKind &kind, const RunOptions &options)
        : kind_(kind), options_(options),
          random_(static_cast<uint64_t>(options.seed) << 32 ^ options.stream * 0x9E3779B9u) {}

    std::string Run();

  private:
    // One operation each; false once something went wrong.
    bool Allocate();
    bool Free();
    bool Resize();
    bool CheckAll();
    bool CheckBlocks(std::vector<Interval> &intervals);
    bool CheckWalkAndFigures(std::vector<Interval> &intervals);
    bool CheckSegments(const std::map<uint32_t, uint32_t> &usedIn,
                       const std::map<uint32_t, uint32_t> &tiled);

    uint32_t PickSize();
    uint32_t Rounded(uint32_t size) const;
    uint32_t ServedSize(uint32_t size) const {
        return smallBlocks_ && size <= kSmallBlockSize ? kSmallBlockSize : size;
    }
    bool IsBig(uint32_t size) const { return size > 32768; }
    // A guarded block's size is the one asked for (8 for 0), as a large
    // block's is; guard modes 1 and 2 guard every block of a heap with
    // headers.
    bool Guarded(const Block &b, std::string *wrong) const;
    bool AskWoof();
    HeapState State() const;
    SegmentHeader *SegmentHolding(uint32_t address) const;
    bool Fail(const std::string &what);

    const HeapKind &kind_;
    RunOptions options_;
    Random random_;
    Instance mm_;
    HeapHandle heap_ = 0;
    HeapHandle general_ = 0;
    bool noOverhead_ = false;
    bool smallBlocks_ = false;
    bool everyBlockGuarded_ = false;
    uint32_t granularity_ = 8;
    uint16_t rootFlags_ = 0;
    bool fast_ = false;  // the heap is placed by the fast profile
    std::vector<Block> live_;
    // Equals the number of entries in live_ for which IsBig holds. Allocate, Free and Resize each
    // keep it in step, and PickSize and Resize rely on it for the cap.
    uint32_t bigBlocks_ = 0;
    uint32_t nextTag_ = 1;
    uint32_t step_ = 0;
    // Mirrors the count inside the heap's own procedure, so it may advance only when the heap
    // really asks.
    uint32_t woofAsks_ = 0;
    uint32_t refused_ = 0;
    uint32_t peakLive_ = 0;
    uint32_t peakSegments_ = 0;
    uint32_t checks_ = 0;
    std::string operation_;  // the current operation, for the failure message
    std::string failure_;
};

bool Model::Fail(const std::string &what) {
    if (!failure_.empty()) return false;
    std::ostringstream text;
    text << kind_.name << (fast_ ? " (fast profile)" : "") << ": seed 0x" << std::hex << options_.seed << std::dec << " (set "
         << "ZVS_STRESS_SEED to repeat), stream " << options_.stream << ", step " << step_
         << " (" << operation_ << "): " << what;
    if (ErrorCount() != 0) text << "\nreports so far:\n" << Describe(ReportLog());
    failure_ = text.str();
    return false;
}

// Rounds up to the granularity, which must be a power of two for the mask, with a minimum of 8. At
// granularity 8, 13 becomes 16; at granularity 4, 9 becomes 12, and 3 becomes 4 and then 8.
uint32_t Model::Rounded(uint32_t size) const {
    uint32_t r = (size + granularity_ - 1) & ~(granularity_ - 1);
    return r < 8 ? 8 : r;
}

// Mostly small blocks; now and then one around the 65,440-byte limit, one
// for a dedicated segment or a large block, at most a few of those alive.
uint32_t Model::PickSize() {
    // A draw in thousandths: 55% of the sizes are at most 64 bytes and 5% lie in 4097 to 32768.
    // Once the cap on big blocks is reached, every draw from 900 up falls into that last range.
    const uint32_t r = random_.Below(1000);
    if (r < 550) return random_.Between(0, 64);
    if (r < 800) return random_.Between(65, 512);
    if (r < 900) return random_.Between(513, 4096);
    if (r < 950 || bigBlocks_ >= kMaxBigBlocks) return random_.Between(4097, 32768);
    if (r < 970) return random_.Between(32769, 65430);
    if (r < 985) return random_.Between(65430, noOverhead_ ? MM_MAX_SMALL : 65450);
    // Large blocks cannot come from a NOOVERHEAD heap.
    return noOverhead_ ? random_.Between(32769, MM_MAX_SMALL) : random_.Between(65441, 200000);
}

// The built-in counting procedure installed with (N, N): the Nth, 2Nth, ...
// question is refused.
bool Model::AskWoof() {
    // Returns before counting, and so also before the remainder below could divide by zero.
    if (options_.refuseEvery == 0) return false;
    const uint32_t n = ++woofAsks_;
    const uint32_t target = options_.refuseEvery, period = options_.refuseEvery;
    // Keeps the unsigned subtraction below from wrapping. With refuseEvery 3, questions 1 and 2
    // pass, 3 is the target, and 6 is refused because (6 - 3) % 3 is 0.
    if (n < target) return false;
    return n == target || (n - target) % period == 0;
}

HeapState Model::State() const {
    return {mm_.Info(heap_, HEAPINFO_USED_BYTES), mm_.Info(heap_, HEAPINFO_TOTAL_BYTES),
            mm_.Info(heap_, HEAPINFO_USED_BLOCKS), Walk(mm_, heap_)};
}

// Looks through the ordinary segments and then the small-block ones. Both bounds are strict, since
// a block can start neither at the segment header nor at the end. The check needs it for
// NOOVERHEAD heaps, whose walk shows no used blocks.
SegmentHeader *Model::SegmentHolding(uint32_t address) const {
    for (bool small : {false, true})
        for (SegmentHeader *s : SegmentList(Root(heap_), small))
            if (address > Addr(s) && address < Addr(s) + s->size) return s;
    return nullptr;
}

bool Model::Allocate() {
    const uint32_t size = PickSize();
    const bool zero = random_.OneIn(8);
    std::ostringstream op;
    op << "allocate " << size << (zero ? " zeroed" : "");
    operation_ = op.str();

    // Predicts the answer before the heap is called, because the state to compare with has to be
    // taken while the heap is still untouched. Each allocation counts as one question, whatever
    // its size.
    const bool refused = AskWoof();
    HeapState before;
    if (refused) before = State();
    auto *p = static_cast<uint8_t *>(mm_.Alloc(heap_, size, zero ? MM_ZERO_FILL : 0));
    if (refused) {
        ++refused_;
        if (p != nullptr) return Fail("the Woof procedure refused, yet a block came back");
        if (!(State() == before)) return Fail("a refused allocation changed the heap");
        // The shadow gets no entry, so the next checks also expect the heap without this block.
        return true;
    }
    if (p == nullptr) return Fail("no block");
    // Must come before the pattern is written, which would overwrite the zeros.
    if (zero && !AllBytes(p, size, 0)) return Fail("a zeroed block holds other bytes");
    // A fresh tag for each block makes the content of one block recognisable as wrong inside
    // another.
    const Block block = {p, size, nextTag_++};
    WritePattern(p, 0, size, block.tag);
    live_.push_back(block);
    if (IsBig(size)) ++bigBlocks_;
    return true;
}

bool Model::Free() {
    if (live_.empty()) return true;
    // Now and then last-in, first-out; otherwise any block.
    const size_t index = random_.OneIn(3) ? live_.size() - 1 : random_.Below(live_.size());
    // A copy, since the entry is overwritten below while size is still needed for the count of big
    // blocks.
    const Block block = live_[index];
    std::ostringstream op;
    op << "free block " << static_cast<void *>(block.p) << " of " << block.size;
    operation_ = op.str();
    // Checked while the block is still allocated; after the free its bytes belong to the heap
    // again.
    const uint32_t wrong = FirstWrongByte(block.p, block.size, block.tag);
    if (wrong != block.size) return Fail("content changed at byte " + std::to_string(wrong));

    if (noOverhead_)
        mm_.FreeEx(heap_, block.p, block.size);
    else if (random_.OneIn(4))
        mm_.FreeEx(heap_, block.p, random_.Next());  // the size is not used here
    else
        mm_.Free(block.p);
    // Fills the gap with the last entry instead of moving all that follow. The order of live_
    // therefore does not strictly follow the age of the blocks.
    live_[index] = live_.back();
    live_.pop_back();
    if (IsBig(block.size)) --bigBlocks_;
    return true;
}

bool Model::Resize() {
    if (live_.empty()) return true;
    // The reference stays valid to the end because nothing in this method adds to live_ or removes
    // from it.
    Block &block = live_[random_.Below(live_.size())];
    uint32_t newSize;
    switch (random_.Below(5)) {
    case 0:
    case 1: newSize = PickSize(); break;
    case 2:
    case 3: newSize = block.size + random_.Between(1, 96); break;  // growing step by step
    // Shrinks to between 0 and 99 percent: 200 bytes with a draw of 25 become 50. A result of 0 is
    // allowed and is a resize like any other.
    default: newSize = block.size * random_.Below(100) / 100; break;
    }
    if (noOverhead_ && newSize > MM_MAX_SMALL) newSize = MM_MAX_SMALL;
    // Growth must not get round the cap that PickSize keeps. A block that is big already may stay
    // big, as it adds nothing to the count.
    if (bigBlocks_ >= kMaxBigBlocks && IsBig(newSize) && !IsBig(block.size)) newSize = 4096;
    const bool zero = random_.OneIn(8);
    std::ostringstream op;
    op << "resize block " << static_cast<void *>(block.p) << " from " << block.size << " to "
       << newSize << (zero ? " zeroed" : "");
    operation_ = op.str();
    const uint32_t wrong = FirstWrongByte(block.p, block.size, block.tag);
    if (wrong != block.size) return Fail("content changed at byte " + std::to_string(wrong));

    // Growth of a block of at most 65,440 bytes asks the Woof procedure;
    // NOOVERHEAD resizing never does.
    uint32_t keptBefore;  // bytes of the block as the heap knew it
    bool asks = false;
    if (noOverhead_) {
        keptBefore = Rounded(block.size);
    } else {
        keptBefore = mm_.Size(block.p);
        // The heap asks only when the rounded new size exceeds what the block already has. If 100
        // bytes were served with 104, growing to 104 asks nothing and 105, rounded to 112, does. A
        // block served with 120 takes 112 in place. Coming down from a large block always asks. A
        // wrong prediction here would shift every later expected refusal.
        if (newSize <= MM_MAX_SMALL)
            asks = block.size > MM_MAX_SMALL || Rounded(ServedSize(newSize)) > keptBefore;
    }
    // The short circuit matters: a resize that asks nothing must not advance the mirrored count.
    const bool refused = asks && AskWoof();
    HeapState before;
    if (refused) before = State();

    const uint32_t flags = zero ? MM_ZERO_FILL : 0;
    void *result;
    if (noOverhead_)
        result = mm_.ResizeEx(heap_, block.p, newSize, block.size, flags);
    else if (random_.OneIn(4))
        result = mm_.ResizeEx(heap_, block.p, newSize, random_.Next(), flags);
    else
        result = mm_.Resize(block.p, newSize, flags);
    auto *q = static_cast<uint8_t *>(result);

    // After a refusal the old block must still be valid at its old address, so the shadow entry
    // stays as it is.
    if (refused) {
        ++refused_;
        if (q != nullptr) return Fail("the Woof procedure refused, yet the block was resized");
        if (!(State() == before)) return Fail("a refused resize changed the heap");
        if (!noOverhead_ && mm_.Size(block.p) != keptBefore)
            return Fail("a refused resize changed the block's size");
        return true;
    }
    if (q == nullptr) return Fail("no block");
    const uint32_t kept = std::min(block.size, newSize);
    const uint32_t moved = FirstWrongByte(q, kept, block.tag);
    if (moved != kept) return Fail("content not kept at byte " + std::to_string(moved));
    // Zeroing is expected only past the bytes the heap already counted to the block. Asked for
    // 100, served 104 and resized to 200, bytes 100 to 103 may hold anything, while 104 to 199
    // must be zero. When the block shrinks, the range is empty.
    const uint32_t zeroFrom = std::min(keptBefore, newSize);
    if (zero && !AllBytes(q + zeroFrom, newSize - zeroFrom, 0))
        return Fail("the new bytes of a zeroed resize are not zero");
    // Keeps the old tag, so the block carries one unbroken pattern over its new length. It has to
    // follow the zero check above.
    WritePattern(q, kept, newSize, block.tag);
    // Uses the old size, so it must run before block.size is replaced below.
    if (IsBig(block.size)) --bigBlocks_;
    if (IsBig(newSize)) ++bigBlocks_;
    block.p = q;
    block.size = newSize;
    return true;
}

bool Model::Guarded(const Block &b, std::string *wrong) const {
    const bool guarded = !noOverhead_ && IsGuarded(b.p);
    if (!guarded && everyBlockGuarded_) *wrong = "not guarded";
    if (guarded && kind_.guard == 0) *wrong = "guarded with guarding off";
    return guarded;
}

// Contents, where each block is and what the heap says of it.
bool Model::CheckBlocks(std::vector<Interval> &intervals) {
    for (const Block &b : live_) {
        const uint32_t p = Addr(b.p);
        const uint32_t wrong = FirstWrongByte(b.p, b.size, b.tag);
        std::ostringstream which;
        which << "block " << static_cast<void *>(b.p) << " of " << b.size << ": ";
        if (wrong != b.size) return Fail(which.str() + "content changed at byte " +
                                         std::to_string(wrong));
        if (!mm_.IsFrom(heap_, b.p) || !mm_.IsFrom(heap_, b.p + (b.size ? b.size - 1 : 0)))
            return Fail(which.str() + "not inside its heap by IsFromHeap");
        if (mm_.IsFrom(general_, b.p)) return Fail(which.str() + "inside the general heap");
        if (noOverhead_) {
            intervals.push_back({p, p + Rounded(b.size), "block"});
            continue;
        }
        if (mm_.FromBlk(b.p) != heap_) return Fail(which.str() + "HeapFromBlk names another heap");
        const uint32_t size = mm_.Size(b.p);
        std::string unexpected;
        const bool guarded = Guarded(b, &unexpected);
        if (!unexpected.empty()) return Fail(which.str() + unexpected);
        if (guarded) {
            if (size != (b.size == 0 ? 8 : b.size))
                return Fail(which.str() + "guarded block of another size");
            intervals.push_back({p - sizeof(LargeBlockHeader), p + size, "guarded block"});
            continue;
        }
        if (b.size > MM_MAX_SMALL) {
            if (size != b.size) return Fail(which.str() + "large block of another size");
            intervals.push_back({p - sizeof(LargeBlockHeader), p + size, "large block"});
            continue;
        }
        // A size class is at most a quarter over the request; a fast block
        // shrunk to no less than half its class stays where it is.
        const uint32_t least = Rounded(ServedSize(b.size));
        const uint32_t most = fast_ ? least * 5 / 2 + kSplitSlack : least + kSplitSlack;
        if (size < least || size > most)
            return Fail(which.str() + "BlkSize " + std::to_string(size) + ", expected " +
                        std::to_string(least) + " to " + std::to_string(most));
        intervals.push_back({p - sizeof(BlockHeader), p + size, "block"});
    }
    return true;
}

// The walk against the shadow, and the figures against both.
bool Model::CheckWalkAndFigures(std::vector<Interval> &intervals) {
    std::map<uint32_t, uint32_t> liveSize;  // block -> size the heap should show
    std::map<uint32_t, bool> largeShaped;   // block -> a large or guarded block
    uint32_t usedBytes = 0, largeBytes = 0;
    for (const Block &b : live_) {
        const uint32_t size = noOverhead_ ? Rounded(b.size) : mm_.Size(b.p);
        liveSize[Addr(b.p)] = size;
        usedBytes += size;
        std::string wrong;
        const bool shaped = b.size > MM_MAX_SMALL || Guarded(b, &wrong);
        largeShaped[Addr(b.p)] = shaped;
        if (shaped) largeBytes += size + sizeof(LargeBlockHeader);
    }
    std::map<uint32_t, uint32_t> usedIn;  // segment -> used blocks
    std::map<uint32_t, uint32_t> tiled;   // segment -> bytes its blocks cover
    uint32_t walkedUsed = 0;
    for (const Walked &w : Walk(mm_, heap_)) {
        std::ostringstream which;
        which << "walked " << w << ": ";
        if (w.type == BLK_FREE) {
            intervals.push_back({w.block - 8, w.block + w.size, "free block"});
            tiled[w.segment] += w.size + 8;
            continue;
        }
        if (noOverhead_) return Fail(which.str() + "a NOOVERHEAD walk shows a used block");
        auto found = liveSize.find(w.block);
        if (found == liveSize.end()) return Fail(which.str() + "no such live block");
        if (found->second != w.size) return Fail(which.str() + "of another size");
        const bool large = largeShaped[w.block] && w.type == BLK_LARGE;
        if (w.type != (large ? BLK_LARGE : BLK_USED))
            return Fail(which.str() + "of an unexpected type");
        if (large && w.segment != heap_) return Fail(which.str() + "not shown with the root");
        ++walkedUsed;
        if (!large) {
            ++usedIn[w.segment];
            tiled[w.segment] += w.size + 8;
        }
    }
    if (!noOverhead_ && walkedUsed != live_.size())
        return Fail("the walk shows " + std::to_string(walkedUsed) + " used blocks, " +
                    std::to_string(live_.size()) + " are alive");
    if (noOverhead_) {
        for (const Block &b : live_) {
            SegmentHeader *s = SegmentHolding(Addr(b.p));
            if (s == nullptr) return Fail("a NOOVERHEAD block in none of the heap's segments");
            ++usedIn[Addr(s)];
            tiled[Addr(s)] += Rounded(b.size);
        }
    }

    const uint32_t info1 = mm_.Info(heap_, HEAPINFO_USED_BYTES);
    const uint32_t info5 = mm_.Info(heap_, HEAPINFO_USED_BLOCKS);
    const uint32_t expected1 = noOverhead_ ? 0 : usedBytes;
    const uint32_t expected5 = noOverhead_ ? 0 : static_cast<uint32_t>(live_.size());
    if (info1 != expected1)
        return Fail("HeapInfo 1 is " + std::to_string(info1) + ", expected " +
                    std::to_string(expected1));
    if (info5 != expected5)
        return Fail("HeapInfo 5 is " + std::to_string(info5) + ", expected " +
                    std::to_string(expected5));
    uint32_t segmentBytes = 0;
    for (bool small : {false, true})
        for (SegmentHeader *s : SegmentList(Root(heap_), small)) segmentBytes += s->size;
    const uint32_t info2 = mm_.Info(heap_, HEAPINFO_TOTAL_BYTES);
    if (info2 != segmentBytes + largeBytes)
        return Fail("HeapInfo 2 is " + std::to_string(info2) + ", expected " +
                    std::to_string(segmentBytes + largeBytes));
    return CheckSegments(usedIn, tiled);
}

// The layout: blocks tile every segment, the used and empty counts hold,
// the empty-segment policy and the flags and level of every segment.
bool Model::CheckSegments(const std::map<uint32_t, uint32_t> &usedIn,
                          const std::map<uint32_t, uint32_t> &tiled) {
    SegmentHeader *root = Root(heap_);
    for (bool small : {false, true}) {
        uint32_t empty = 0, emptyNotRoot = 0;
        for (SegmentHeader *s : SegmentList(root, small)) {
            std::ostringstream which;
            which << (small ? "small-block" : "ordinary") << " segment " << s << ": ";
            auto found = tiled.find(Addr(s));
            const uint32_t covered = found == tiled.end() ? 0 : found->second;
            const uint32_t area = s->size - sizeof(SegmentHeader);
            // The block area of a 64 KB segment is 65,479 bytes. A NOOVERHEAD
            // block that took the last free piece whole occupies only its
            // rounded size once freed, so the 7 odd bytes drop out for good.
            const bool oddTailLost = noOverhead_ && area % 8 != 0 && area - covered == area % 8;
            if (covered != area && !oddTailLost)
                return Fail(which.str() + "its blocks cover " + std::to_string(covered) + " of " +
                            std::to_string(area) + " bytes");
            auto used = usedIn.find(Addr(s));
            const uint32_t count = used == usedIn.end() ? 0 : used->second;
            if (s->usedBlocks != count)
                return Fail(which.str() + "used count " + std::to_string(s->usedBlocks) +
                            ", holds " + std::to_string(count));
            if (count == 0) {
                ++empty;
                if (s != root) ++emptyNotRoot;
                if (s->flags & SEG_DEDICATED) return Fail(which.str() + "an empty dedicated segment stayed");
            }
            if ((s->flags & SEG_DEDICATED) && count != 1)
                return Fail(which.str() + "a dedicated segment holds " + std::to_string(count));
            const uint16_t fastBit = rootFlags_ & SEG_FAST;
            const uint16_t expected =
                s == root ? rootFlags_
                : small   ? static_cast<uint16_t>(SEG_SMALLBLOCK | fastBit |
                                                  (rootFlags_ & (SEG_GRAN4 | SEG_MODEMARK)))
                          : static_cast<uint16_t>(rootFlags_ & 0xFF1F);
            if ((s->flags & ~SEG_DEDICATED) != expected)
                return Fail(which.str() + "flags " + std::to_string(s->flags));
            if (s->checkLevel != kind_.checkLevel) return Fail(which.str() + "another check level");
        }
        const uint16_t counted = small ? root->emptySmallBlock : root->emptyOrdinary;
        if (counted != empty)
            return Fail(std::string(small ? "small-block" : "ordinary") + " empty count " +
                        std::to_string(counted) + ", " + std::to_string(empty) + " are empty");
        // The fast profile keeps empty segments until their age or the budget.
        if (emptyNotRoot > 1 && !fast_)
            return Fail(std::to_string(emptyNotRoot) + " empty segments kept besides the root");
    }
    return true;
}

bool Model::CheckAll() {
    operation_ = "check";
    if (ErrorCount() != 0) return Fail("a report was raised");
    std::vector<Interval> intervals;
    if (!CheckBlocks(intervals) || !CheckWalkAndFigures(intervals)) return false;
    std::sort(intervals.begin(), intervals.end(),
              [](const Interval &a, const Interval &b) { return a.start < b.start; });
    // After sorting by start, comparing neighbours is enough, since a range that reaches into a
    // later one also reaches into the next. Ranges that only touch, such as [16, 40) and [40, 64),
    // pass.
    for (size_t i = 1; i < intervals.size(); ++i)
        if (intervals[i].start < intervals[i - 1].end) {
            std::ostringstream text;
            text << intervals[i - 1].what << " [" << std::hex << intervals[i - 1].start << ", "
                 << intervals[i - 1].end << ") overlaps " << intervals[i].what << " ["
                 << intervals[i].start << ", " << intervals[i].end << ")";
            return Fail(text.str());
        }
    // The queries made by the checks can raise reports themselves, hence the second look.
    if (ErrorCount() != 0) return Fail("a report was raised by the checks");
    ++checks_;
    // Taken only at checks, so a peak between two of them does not show in the summary.
    const uint32_t segments = static_cast<uint32_t>(SegmentList(Root(heap_), false).size() +
                                                    SegmentList(Root(heap_), true).size());
    if (segments > peakSegments_) peakSegments_ = segments;
    return true;
}

std::string Model::Run() {
    crash = {kind_.name, options_.seed, options_.stream, 0};
    SetUnhandledExceptionFilter(PrintStepOnCrash);
    if (mm_.mem() == nullptr) return "no instance";
    ReportLog().clear();
    mm_.slots().SetErrorProc(mm_.mem(), &RecordReport);
    general_ = mm_.GeneralHeap();
    heap_ = mm_.CreateEx(kind_.name, kind_.creation, 4096, 4096);
    if (heap_ == 0) return "no heap";
    // Each seed and stream draws a profile, unless the pass makes every heap
    // fast; NOOVERHEAD heaps stay classic either way.
    if ((options_.seed >> (options_.stream % 32)) & 1)
        mm_.Param(MMPARAM_PROFILE, MM_PROFILE_FAST, MMPARAM_HEAP, heap_);
    fast_ = mm_.Param(MMPARAM_PROFILE, 0, MMPARAM_HEAP | MMPARAM_READ, heap_) == MM_PROFILE_FAST;
    mm_.Param(MMPARAM_CHECK_LEVEL, kind_.checkLevel, MMPARAM_HEAP, heap_);
    mm_.Param(MMPARAM_RESERVE, kind_.reserve, MMPARAM_HEAP, heap_);
    mm_.Param(MMPARAM_GUARD, kind_.guard, MMPARAM_HEAP, heap_);
    mm_.Param(MMPARAM_GUARD_SAMPLE, kind_.guardEvery, MMPARAM_HEAP, heap_);
    mm_.Param(MMPARAM_RESERVE_BUDGET, kind_.budget, MMPARAM_DEFAULT, 0);
    mm_.Param(MMPARAM_RESERVE_AGE, kind_.age, MMPARAM_DEFAULT, 0);
    rootFlags_ = Root(heap_)->flags;
    noOverhead_ = (rootFlags_ & SEG_NOOVERHEAD) != 0;
    granularity_ = (rootFlags_ & SEG_GRAN4) ? 4 : 8;
    smallBlocks_ = Root(heap_)->smallBlockSize != 0;
    everyBlockGuarded_ =
        !noOverhead_ && (kind_.guard == MM_GUARD_AFTER || kind_.guard == MM_GUARD_BEFORE);
    if (options_.refuseEvery != 0)
        mm_.slots().SetWoofProc(mm_.mem(), MM_WOOF_COUNTING, options_.refuseEvery,
                                options_.refuseEvery);

    // The number of live blocks wanders between bands, so that segments
    // fill, empty and go back again and again.
    const uint32_t bands[][2] = {{0, 60}, {150, 500}, {40, 200}, {300, 700}, {0, 20}};
    for (step_ = 0; step_ < options_.operations; ++step_) {
        crash.step = step_;
        const auto &band = bands[(step_ / 4000) % (sizeof bands / sizeof bands[0])];
        const uint32_t r = random_.Below(100);
        bool ok;
        if (live_.size() < band[0] || (live_.size() <= band[1] && r < 40))
            ok = Allocate();
        else if (live_.size() > band[1] || r < 75)
            ok = Free();
        else
            ok = Resize();
        if (!ok) break;
        if (ErrorCount() != 0) {  // named with the operation that raised it
            Fail("a report was raised");
            break;
        }
        if (live_.size() > peakLive_) peakLive_ = static_cast<uint32_t>(live_.size());
        if ((step_ + 1) % kBatch == 0 && !CheckAll()) break;
    }
    if (failure_.empty()) CheckAll();
    if (options_.refuseEvery != 0) {
        mm_.slots().SetWoofProc(mm_.mem(), nullptr, 0, 0);
        if (failure_.empty() && refused_ == 0) Fail("the Woof procedure never refused");
    }

    // Everything freed: the heap is back to its root and at most one empty
    // segment of each kind.
    if (failure_.empty()) {
        step_ = options_.operations;
        while (!live_.empty() && failure_.empty()) Free();
        if (failure_.empty()) CheckAll();
        if (failure_.empty() && Root(heap_)->largeBlocks != 0) Fail("large blocks left");
    }
    std::printf("%u operations, %u checks, %u refused; at most %u blocks in %u segments\n",
                step_, checks_, refused_, peakLive_, peakSegments_);
    mm_.Destroy(heap_);
    SetUnhandledExceptionFilter(nullptr);
    return failure_;
}

// Base 0 accepts decimal, hexadecimal with 0x, as the messages print the seed, and octal with a
// leading 0, so 010 means 8. Text with anything after the number, such as 12k, gives the fallback.
uint32_t FromEnvironment(const char *name, uint32_t fallback) {
    const char *text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    char *end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 0);
    return end != nullptr && *end == '\0' ? static_cast<uint32_t>(value) : fallback;
}

}  // namespace

// Only the length and the seed can be changed from outside. Stream and refusal period stay with
// the test, so one seed repeats each test's own run.
RunOptions OptionsFromEnvironment(uint32_t defaultOperations, uint32_t stream,
                                  uint32_t refuseEvery) {
    RunOptions options;
    options.operations = FromEnvironment("ZVS_STRESS_OPS", defaultOperations);
    options.seed = FromEnvironment("ZVS_STRESS_SEED", kDefaultSeed);
    options.stream = stream;
    options.refuseEvery = refuseEvery;
    return options;
}

std::string RunModel(const HeapKind &kind, const RunOptions &options) {
    Model model(kind, options);
    return model.Run();
}

}  // namespace mmstress
