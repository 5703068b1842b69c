// Helpers of the memory-manager tests: an instance of its own for each test,
// readers of the block and segment layout through the public records, and
// recorders for the error, Woof and heap-walk procedures.
#pragma once

#include <windows.h>
#include <zvssn31.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace mmtest {

// ---- the instance -----------------------------------------------------------

// A memory-manager instance made by message 2 and holding one reference,
// which the destructor gives back (the last release destroys it).
class Instance {
  public:
    // The create message returns the instance's address as an integer. A failed creation leaves
    // mem_ null and takes no reference; the call wrappers below read the table through mem_, so
    // they need a non-null instance.
    explicit Instance(uint32_t creationArg = 0)
        : mem_(reinterpret_cast<void *>(MEM_MessageProc(MsgCreateInstance, creationArg, 0))) {
        if (mem_ != nullptr) slots().AddRef(mem_);
    }
    ~Instance() {
        if (mem_ != nullptr) slots().Release(mem_);
    }
    // A copy would release a reference it never took.
    Instance(const Instance &) = delete;
    Instance &operator=(const Instance &) = delete;

    void *mem() const { return mem_; }
    // The instance begins with a pointer to its table of service functions, so mem_ is read as a
    // pointer to that pointer. The table's functions take mem_ back as their first argument.
    const MemServiceSlots &slots() const {
        return **static_cast<const MemServiceSlots *const *>(mem_);
    }

    HeapHandle Create(const char *name = nullptr) const {
        return slots().HeapCreate(mem_, name, 0);
    }
    HeapHandle CreateEx(const char *name, uint16_t flags, uint16_t initial,
                        uint16_t growth) const {
        return slots().HeapCreateEx(mem_, name, flags, initial, growth);
    }
    void Destroy(HeapHandle heap) const { slots().HeapDestroy(mem_, heap); }
    void *Alloc(HeapHandle heap, uint32_t size, uint32_t flags = 0) const {
        return slots().BlkAlloc(mem_, heap, size, flags);
    }
    void Free(void *block) const { slots().BlkFree(mem_, block); }
    uint32_t Size(void *block) const { return slots().BlkSize(mem_, block); }
    void *Resize(void *block, uint32_t size, uint32_t flags = 0) const {
        return slots().BlkResize(mem_, block, size, flags);
    }
    // Free and Size take the block alone; this one also names the heap and the size, because a
    // block without a header cannot supply them.
    void FreeEx(HeapHandle heap, void *block, uint32_t size) const {
        slots().BlkFreeEx(mem_, heap, block, size);
    }
    // The new size comes before the old one. Both are uint32_t, so swapped arguments still
    // compile.
    void *ResizeEx(HeapHandle heap, void *block, uint32_t newSize, uint32_t oldSize,
                   uint32_t flags = 0) const {
        return slots().BlkResizeEx(mem_, heap, block, newSize, oldSize, flags);
    }
    uint32_t Info(HeapHandle heap, uint16_t item, char *buffer = nullptr,
                  uint32_t length = 0) const {
        return slots().HeapInfo(mem_, heap, item, buffer, length);
    }
    uint32_t Param(uint32_t parameter, uint32_t value, uint32_t flags, HeapHandle heap) const {
        return slots().HeapGetSetParam(mem_, parameter, value, flags, heap);
    }
    HeapHandle FromBlk(void *block) const { return slots().HeapFromBlk(mem_, block); }
    bool IsFrom(HeapHandle heap, const void *address) const {
        // Only the low 16 bits carry the answer, so the upper half of the returned value is masked
        // off before the comparison.
        return (slots().IsFromHeap(mem_, heap, address) & 0xFFFF) != 0;
    }
    // The handles of heap arguments 1 and 0, through the enumeration.
    HeapHandle InternalHeap() const {
        // Starting the enumeration from 0 yields the first heap. The record starts zeroed, so a
        // call that fills in nothing gives handle 0.
        HeapEnumRec record = {};
        slots().HeapEnum(mem_, 0, &record);
        return record.heap;
    }
    HeapHandle GeneralHeap() const {
        // Continuing from the first heap's handle yields the next one, so this relies on the
        // internal heap being listed first and the general heap second.
        HeapEnumRec record = {};
        slots().HeapEnum(mem_, InternalHeap(), &record);
        return record.heap;
    }

  private:
    void *mem_;
};

// ---- the layout ---------------------------------------------------------------

inline uint32_t Addr(const void *p) { return reinterpret_cast<uint32_t>(p); }
// Addr and Bytes convert between pointers and 32-bit integers, so the helpers need a build in
// which a pointer is 32 bits wide.
inline uint8_t *Bytes(uint32_t address) { return reinterpret_cast<uint8_t *>(address); }

inline BlockHeader *HeaderOf(const void *block) {
    return reinterpret_cast<BlockHeader *>(Addr(block) - sizeof(BlockHeader));
}
inline BlockHeader *HeaderAt(uint32_t address) {
    return reinterpret_cast<BlockHeader *>(address);
}
inline SegmentHeader *Seg(uint32_t address) {
    return reinterpret_cast<SegmentHeader *>(address);
}
// The segment a used block's link names.
inline SegmentHeader *SegmentOf(const void *block) { return Seg(HeaderOf(block)->link); }
inline SegmentHeader *Root(HeapHandle heap) { return Seg(heap); }
inline SegmentDesc *DescOf(const SegmentHeader *segment) {
    return reinterpret_cast<SegmentDesc *>(segment->descriptor);
}
inline LargeBlockHeader *LargeHeaderOf(const void *block) {
    return reinterpret_cast<LargeBlockHeader *>(Addr(block) - sizeof(LargeBlockHeader));
}
// A large block's own region: its header starts 4 bytes in, so that the
// block is 8-aligned.
inline void *LargeRegionOf(const void *block) {
    return reinterpret_cast<void *>(Addr(block) - sizeof(LargeBlockHeader) - 4);
}
// Offsets inside a segment: the first block header is at 56.
inline uint32_t At(const SegmentHeader *segment, uint32_t offset) {
    return Addr(segment) + offset;
}
inline uint32_t OffsetIn(const SegmentHeader *segment, const void *p) {
    return Addr(p) - Addr(segment);
}

// The segments of one of a heap's two descriptor lists, in list order.
inline std::vector<SegmentHeader *> SegmentList(const SegmentHeader *root, bool smallBlock) {
    std::vector<SegmentHeader *> list;
    // Both list heads are kept in the root segment. They link descriptors rather than segments,
    // and each descriptor's base leads to its segment.
    uint32_t d = smallBlock ? root->smallBlockSegs : root->ordinarySegs;
    // The limit ends the loop when a damaged list runs in a circle. The result then stops at 4096
    // entries, so a test can fail instead of hanging.
    for (int guard = 0; d != 0 && guard < 4096; ++guard) {
        auto *descriptor = reinterpret_cast<SegmentDesc *>(d);
        list.push_back(Seg(descriptor->base));
        d = descriptor->next;
    }
    return list;
}
inline std::vector<SegmentHeader *> Ordinary(HeapHandle heap) {
    return SegmentList(Root(heap), false);
}
inline std::vector<SegmentHeader *> SmallBlock(HeapHandle heap) {
    return SegmentList(Root(heap), true);
}

// The blocks of a free list, head first.
inline std::vector<uint32_t> FreeList(const SegmentHeader *segment) {
    std::vector<uint32_t> list;
    // The entries are header addresses, not payload addresses: a free block at offset 56 is listed
    // as 56 here, while a heap walk reports it as 64.
    uint32_t b = segment->firstSearch;
    for (int guard = 0; b != 0 && guard < 8192; ++guard) {
        list.push_back(b);
        b = HeaderAt(b)->link;
    }
    return list;
}

// True when the system holds nothing at the address any more.
inline bool Released(const void *address) {
    MEMORY_BASIC_INFORMATION info = {};
    if (VirtualQuery(address, &info, sizeof info) == 0) return true;
    return info.State == MEM_FREE;
}
inline bool Committed(const void *address) {
    MEMORY_BASIC_INFORMATION info = {};
    // A reserved page is neither free nor committed, so Released and Committed both return false
    // for it.
    if (VirtualQuery(address, &info, sizeof info) == 0) return false;
    return info.State == MEM_COMMIT;
}

inline bool AllBytes(const void *p, size_t n, uint8_t value) {
    const auto *b = static_cast<const uint8_t *>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != value) return false;
    return true;
}
// A recognisable content: byte i is (seed + i) mod 251.
inline void FillSeq(void *p, size_t n, uint8_t seed) {
    auto *b = static_cast<uint8_t *>(p);
    // 251 is a prime below 256, so the pattern does not repeat every 8, 64 or 256 bytes and data
    // shifted by such a distance is noticed. Seed 1 gives 1, 2 and so on up to 250, then 0. The
    // part from offset k on matches seed + k, as long as that sum fits in a byte.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((seed + i) % 251);
}
inline bool HasSeq(const void *p, size_t n, uint8_t seed) {
    const auto *b = static_cast<const uint8_t *>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != static_cast<uint8_t>((seed + i) % 251)) return false;
    return true;
}
// A copy of a region, to show that an operation changed none of it.
inline std::vector<uint8_t> Snapshot(const void *p, size_t n) {
    const auto *b = static_cast<const uint8_t *>(p);
    return std::vector<uint8_t>(b, b + n);
}
inline uint32_t RegionBytes(const SegmentHeader *segment) {
    // A stored size of 65535 stands for a whole 64 KB region; other values are the byte count
    // itself.
    return segment->size == 65535 ? 65536 : segment->size;
}

// ---- the error procedure -------------------------------------------------------

struct Reported {
    HeapHandle heap;
    uint32_t block;
    std::string message;
};

inline std::vector<Reported> &ReportLog() {
    // The log is shared by the whole program, because the error procedure has no parameter that
    // could carry a recorder's own. It outlives each test, which is why ErrorRecorder empties it
    // first.
    static std::vector<Reported> log;
    return log;
}

inline uint32_t ORVAPI RecordReport(HeapHandle heap, void *block, const char *message) {
    // A std::string must not be built from a null pointer, so a missing message gets a visible
    // substitute.
    ReportLog().push_back({heap, Addr(block), message ? message : "(null)"});
    return 0;
}

// Installs the recording error procedure while it lives, starting with an
// empty log, and puts the previous procedure back.
class ErrorRecorder {
  public:
    // Recorders alive at the same time share one log, so constructing a second one erases what the
    // first has collected.
    explicit ErrorRecorder(const Instance &mm) : mm_(mm) {
        ReportLog().clear();
        previous_ = mm_.slots().SetErrorProc(mm_.mem(), &RecordReport);
    }
    // The destructor still calls through the instance, so the recorder has to go first. Declaring
    // it after the Instance in the same scope gives that order.
    ~ErrorRecorder() { mm_.slots().SetErrorProc(mm_.mem(), previous_); }
    ErrorRecorder(const ErrorRecorder &) = delete;
    ErrorRecorder &operator=(const ErrorRecorder &) = delete;
    // This refers to the live log: later reports and clear() change what the caller sees. Copy it
    // to keep an earlier state.
    const std::vector<Reported> &reports() const { return ReportLog(); }
    void clear() { ReportLog().clear(); }

  private:
    const Instance &mm_;
    MemErrorProc previous_;
};

// The reports as one line each, for failure messages.
inline std::string Describe(const std::vector<Reported> &reports) {
    std::string text;
    char line[64];
    for (const Reported &r : reports) {
        // The prefix takes 31 characters and a terminator, so it fits in the 64. The message is
        // appended as a string and is not cut.
        std::snprintf(line, sizeof line, "[heap %08x block %08x] ",
                      static_cast<unsigned>(r.heap), static_cast<unsigned>(r.block));
        text += line + r.message + "\n";
    }
    return text.empty() ? "(no reports)" : text;
}

// ---- the heap walk -------------------------------------------------------------

struct Walked {
    uint32_t segment;
    uint32_t size;
    uint32_t type;
    uint32_t block;
    bool operator==(const Walked &o) const {
        return segment == o.segment && size == o.size && type == o.type && block == o.block;
    }
};

inline std::ostream &operator<<(std::ostream &out, const Walked &w) {
    // The longest text is 59 characters, with ten digits of size and eight of type, so 80 bytes
    // suffice.
    char text[80];
    std::snprintf(text, sizeof text, "{seg %08x size %u type %x block %08x}",
                  static_cast<unsigned>(w.segment), static_cast<unsigned>(w.size),
                  static_cast<unsigned>(w.type), static_cast<unsigned>(w.block));
    return out << text;
}

inline uint32_t ORVAPI RecordWalk(void *segment, uint32_t size, uint32_t type, void *block,
                                  uint32_t parameter) {
    // The walk passes a 32-bit parameter through to its callback; here it is the address of the
    // vector that Walk is filling.
    auto *seen = reinterpret_cast<std::vector<Walked> *>(parameter);
    seen->push_back({Addr(segment), size, type, Addr(block)});
    return 1;
}

inline std::vector<Walked> Walk(const Instance &mm, HeapHandle heap) {
    std::vector<Walked> seen;
    // The vector is local, so its address is good only during this call. That is enough, as the
    // records are complete when HeapWalk returns.
    mm.slots().HeapWalk(mm.mem(), heap, &RecordWalk, Addr(&seen));
    return seen;
}

// ---- the Woof procedure ----------------------------------------------------------

struct WoofCall {
    uint32_t operation, first, second, third;
    bool operator==(const WoofCall &o) const {
        return operation == o.operation && first == o.first && second == o.second &&
               third == o.third;
    }
};

inline std::ostream &operator<<(std::ostream &out, const WoofCall &c) {
    return out << "{op " << c.operation << ", " << c.first << ", " << c.second << ", "
               << c.third << "}";
}

inline std::vector<WoofCall> &WoofLog() {
    // No helper here empties this log, so a test that compares it whole has to clear it first.
    static std::vector<WoofCall> log;
    return log;
}
// What the recording procedure answers to operations 3 and 4, and to 1.
inline uint32_t &WoofAnswer() {
    // The answer is returned by reference so that a test can assign it. The value lasts beyond the
    // test, so a changed answer must be set back to 1.
    static uint32_t answer = 1;
    return answer;
}
inline uint32_t &WoofInstallAnswer() {
    static uint32_t answer = 1;
    return answer;
}

inline uint32_t ORVAPI RecordWoof(uint32_t operation, uint32_t first, uint32_t second,
                                  uint32_t third) {
    // The call is logged before the answer is chosen, so a refused operation is recorded too.
    WoofLog().push_back({operation, first, second, third});
    if (operation == WOOF_INSTALL) return WoofInstallAnswer();
    if (operation == WOOF_REMOVE) return 0x77;
    return WoofAnswer();
}

// ---- the profile -------------------------------------------------------------

// True when new instances place their heaps by the fast profile (the
// fast-profile pass makes it every instance's default).
inline bool FastProfileByDefault() {
    const Instance probe;
    return probe.Param(MMPARAM_PROFILE, 0, MMPARAM_DEFAULT | MMPARAM_READ, 0) == MM_PROFILE_FAST;
}

}  // namespace mmtest

// A test of where the classic profile puts blocks and segments (addresses,
// the roving order, segment sizes, when regions go back): the fast profile
// places them otherwise by design, so the test says so and stops there.
#define SKIP_UNLESS_CLASSIC_PLACEMENT(why)                                        \
    do {                                                                          \
        if (mmtest::FastProfileByDefault()) GTEST_SKIP() << "classic placement: " << why; \
    } while (0)
