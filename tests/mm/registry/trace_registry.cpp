// The registry value HeapTrace under the component root: an instance made
// while it names a file writes every allocation, resize and free of its
// heaps there, in the trace format zvsbench replays, and closes it at its
// end. Each test makes its own sequence of calls and reads the file back:
// every record must be the call it stands for, on the slot of the block it
// names. Every instance made meanwhile reads the value, so these tests run
// with no other test beside them.
#include "mm/guard_test.h"
#include "support/registry_guard.h"

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

using namespace mmtest;

namespace {

const std::string kRoot = zvstest::kComponentRoot.substr(0, zvstest::kComponentRoot.size() - 1);

// ---- the file read back ---------------------------------------------------

struct Record {
    char call;  // 'a', 'r' or 'f'
    uint32_t slot;
    uint32_t size;  // 0 for a free
};

struct ReadTrace {
    std::string description;
    unsigned slots = 0, allocs = 0, resizes = 0, frees = 0, peakLive = 0;
    std::vector<Record> records;
};

bool Number(std::istream &in, uint32_t &value) {
    value = 0;
    for (uint32_t shift = 0; shift < 35; shift += 7) {
        const int b = in.get();
        if (b == EOF) return false;
        value |= static_cast<uint32_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) return true;
    }
    return false;
}

// The whole file, or a failed assertion saying where it is not a trace.
void Load(const std::string &path, ReadTrace &trace) {
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path << " was not written";
    std::string line;
    std::getline(in, line);
    ASSERT_EQ("ZVSTRACE 1", line);
    std::getline(in, trace.description);
    std::getline(in, line);
    ASSERT_EQ(1, std::sscanf(line.c_str(), "slots %u", &trace.slots)) << line;
    std::getline(in, line);
    ASSERT_EQ(4, std::sscanf(line.c_str(), "allocs %u resizes %u frees %u peak-live %u",
                             &trace.allocs, &trace.resizes, &trace.frees, &trace.peakLive))
        << line;
    std::getline(in, line);
    ASSERT_EQ("", line);
    for (int call; (call = in.get()) != EOF;) {
        Record r{static_cast<char>(call), 0, 0};
        ASSERT_TRUE(call == 'a' || call == 'r' || call == 'f') << "record " << trace.records.size();
        ASSERT_TRUE(Number(in, r.slot)) << "record " << trace.records.size();
        if (call != 'f') {
            ASSERT_TRUE(Number(in, r.size)) << "record " << trace.records.size();
        }
        trace.records.push_back(r);
    }
}

// ---- the calls a test makes, as it expects them recorded ------------------

// A block is named by the test's own number for it, whatever its address:
// a resize keeps the number. `group` > 0 marks frees the heap's or the
// instance's end makes, which may come in any order among themselves.
struct Expected {
    char call;
    int block;
    uint32_t size;
    int group = 0;
};

class Script {
  public:
    explicit Script(const Instance &mm) : mm_(mm) {}
    int Alloc(HeapHandle heap, uint32_t size) {
        void *p = mm_.Alloc(heap, size);
        EXPECT_NE(nullptr, p) << "allocation of " << size;
        if (p == nullptr) return -1;
        const int block = next_++;
        live_[block] = {p, heap};
        expected_.push_back({'a', block, size});
        Peak();
        return block;
    }
    void Resize(int block, uint32_t size) {
        void *p = mm_.Resize(live_[block].first, size);
        EXPECT_NE(nullptr, p) << "resize to " << size;
        if (p == nullptr) return;
        live_[block].first = p;
        expected_.push_back({'r', block, size});
    }
    void ResizeEx(int block, uint32_t size, uint32_t oldSize) {
        void *p = mm_.ResizeEx(live_[block].second, live_[block].first, size, oldSize);
        EXPECT_NE(nullptr, p) << "resize to " << size;
        if (p == nullptr) return;
        live_[block].first = p;
        expected_.push_back({'r', block, size});
    }
    void Free(int block) {
        mm_.Free(live_[block].first);
        live_.erase(block);
        expected_.push_back({'f', block, 0});
    }
    void FreeEx(int block, uint32_t size) {
        mm_.FreeEx(live_[block].second, live_[block].first, size);
        live_.erase(block);
        expected_.push_back({'f', block, 0});
    }
    // The heap's blocks go with it (0: every block left, at the instance's end).
    void Gone(HeapHandle heap, bool all = false) {
        ++groups_;
        for (auto it = live_.begin(); it != live_.end();) {
            if (all || it->second.second == heap) {
                expected_.push_back({'f', it->first, 0, groups_});
                it = live_.erase(it);
            } else {
                ++it;
            }
        }
    }
    void Destroy(HeapHandle heap) {
        mm_.Destroy(heap);
        Gone(heap);
    }
    void *Pointer(int block) { return live_[block].first; }
    const std::vector<Expected> &expected() const { return expected_; }
    unsigned peak() const { return peak_; }
    unsigned allocs() const { return Count('a'); }
    unsigned resizes() const { return Count('r'); }
    unsigned frees() const { return Count('f'); }

  private:
    void Peak() {
        if (live_.size() > peak_) peak_ = static_cast<unsigned>(live_.size());
    }
    unsigned Count(char call) const {
        unsigned n = 0;
        for (const Expected &e : expected_) n += e.call == call ? 1 : 0;
        return n;
    }
    const Instance &mm_;
    std::map<int, std::pair<void *, HeapHandle>> live_;
    std::vector<Expected> expected_;
    int next_ = 0, groups_ = 0;
    unsigned peak_ = 0;
};

// Replays the records on a table of slots and holds each to the call it
// stands for: an allocation fills an empty slot with the test's block, a
// resize or free names the slot that holds that block, and the file ends
// with every slot empty. The header's counts are the file's; its slot
// count is the peak of blocks live at once, as a freed slot is used again.
void ExpectRecorded(const ReadTrace &trace, const Script &script) {
    const std::vector<Expected> &expected = script.expected();
    ASSERT_EQ(expected.size(), trace.records.size());
    std::map<uint32_t, int> slots;  // slot -> the test's block
    for (size_t i = 0; i < expected.size();) {
        const Expected &e = expected[i];
        // A group: its frees in any order.
        size_t end = i + 1;
        while (e.group != 0 && end < expected.size() && expected[end].group == e.group) ++end;
        std::multiset<int> blocks;
        for (size_t k = i; k < end; ++k) blocks.insert(expected[k].block);
        for (size_t k = i; k < end; ++k) {
            SCOPED_TRACE("record " + std::to_string(k));
            const Record &r = trace.records[k];
            ASSERT_EQ(e.call, r.call);
            ASSERT_LT(r.slot, trace.slots);
            if (r.call == 'a') {
                ASSERT_EQ(0u, slots.count(r.slot)) << "a filled slot was given out";
                slots[r.slot] = e.block;
                EXPECT_EQ(e.size, r.size);
                continue;
            }
            ASSERT_EQ(1u, slots.count(r.slot)) << "an empty slot";
            const int block = slots[r.slot];
            if (e.group != 0) {
                ASSERT_EQ(1u, blocks.count(block)) << "a free of another heap's block";
                blocks.erase(blocks.find(block));
            } else {
                ASSERT_EQ(expected[k].block, block);
                EXPECT_EQ(expected[k].size, r.size);
            }
            if (r.call == 'f') slots.erase(r.slot);
        }
        i = end;
    }
    EXPECT_TRUE(slots.empty()) << "slots left filled at the end";
    EXPECT_EQ(script.peak(), trace.slots);
    EXPECT_EQ(script.peak(), trace.peakLive);
    EXPECT_EQ(script.allocs(), trace.allocs);
    EXPECT_EQ(script.resizes(), trace.resizes);
    EXPECT_EQ(script.frees(), trace.frees);
}

bool FileExists(const std::string &path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A small generator, so the long sequence is the same on every run.
class Random {
  public:
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }

  private:
    uint32_t state_ = 0x1234567u;
};

// Makes an instance while HeapTrace names a file (and HeapGuard is `guard`
// when given), runs `calls` on it, ends it and holds the file to them.
template <typename Calls>
void RecordAndReadBack(Calls calls, const char *guard = nullptr) {
    zvstest::ScratchDir dir;
    const std::string path = dir / "host.zvt";
    zvstest::RegistryGuard registry;
    ASSERT_TRUE(registry.Set(kRoot, "HeapTrace", path));
    if (guard != nullptr) {
        ASSERT_TRUE(registry.Set(kRoot, "HeapGuard", guard));
    }
    std::unique_ptr<Script> script;
    {
        Instance mm;
        ASSERT_NE(nullptr, mm.mem());
        script = std::make_unique<Script>(mm);
        ASSERT_NO_FATAL_FAILURE(calls(mm, *script));
    }
    ReadTrace trace;
    ASSERT_NO_FATAL_FAILURE(Load(path, trace));
    ExpectRecorded(trace, *script);
}

}  // namespace

TEST(MemTraceRegistry, EveryCallOfTwoHeapsIsReadBackAsItWasMade) {
    RecordAndReadBack([](const Instance &mm, Script &s) {
        const HeapHandle heap = mm.Create("second");
        ASSERT_NE(0u, heap);
        const int a = s.Alloc(HEAP_GENERAL, 40);
        const int b = s.Alloc(heap, 100);
        const int c = s.Alloc(HEAP_GENERAL, 70000);  // a large block
        s.Resize(a, 400);
        s.Free(b);
        s.Alloc(heap, 24);  // takes b's slot again
        s.Resize(c, 100);   // into the segments
        const int e = s.Alloc(heap, 3000);
        s.Resize(e, 8);
        s.FreeEx(a, 0);  // BlkFreeEx of a heap with headers frees as BlkFree does
        // Calls that get no block and frees of nothing are not the trace's.
        EXPECT_EQ(nullptr, mm.Alloc(HEAP_GENERAL, 0x7FFFFFF0u));
        EXPECT_EQ(nullptr, mm.Resize(s.Pointer(c), 0x7FFFFFF0u));
        EXPECT_EQ(nullptr, mm.Resize(nullptr, 16));
        mm.Free(nullptr);
        // A header-less heap: its blocks are resized and freed with their sizes.
        const HeapHandle bare = mm.CreateEx("bare", MM_CREATE_NOOVERHEAD, 4096, 4096);
        ASSERT_NE(0u, bare);
        const int n = s.Alloc(bare, 64);
        s.ResizeEx(n, 128, 64);
        s.FreeEx(n, 128);
        s.Alloc(bare, 32);
        s.Destroy(heap);  // its two blocks go with it
        s.Destroy(bare);  // and the last one of this
        s.Alloc(HEAP_GENERAL, 1);
        s.Gone(0, true);  // c and the last one go with the instance
        EXPECT_EQ(4u, s.peak());
    });
}

TEST(MemTraceRegistry, ALongSequenceOverManyLiveBlocksIsReadBackAsItWasMade) {
    RecordAndReadBack([](const Instance &mm, Script &s) {
        const HeapHandle heaps[] = {HEAP_GENERAL, mm.Create("small"),
                                    mm.CreateEx("blocks", MM_CREATE_SMALLBLOCKS, 4096, 4096)};
        // Up to 3,000 blocks live, so the recorder's tables grow several
        // times, and blocks die in random order, so its index loses
        // entries from everywhere.
        constexpr int kSlots = 3000;
        std::vector<int> live(kSlots, -1);
        Random random;
        for (int step = 0; step < 30000; ++step) {
            int &block = live[random.Next() % kSlots];
            const uint32_t size = 1 + random.Next() % 5000;
            if (block < 0) {
                block = s.Alloc(heaps[random.Next() % 3], size);
                ASSERT_GE(block, 0);
            } else if (random.Next() % 4 == 0) {
                s.Resize(block, size);
            } else {
                s.Free(block);
                block = -1;
            }
        }
        s.Destroy(heaps[1]);
        s.Gone(0, true);
        EXPECT_GT(s.peak(), 1000u);
    });
}

TEST(MemTraceRegistry, GuardedBlocksAreRecordedWhetherGuardsCameFirstOrLater) {
    struct Case { const char *name; const char *guardValue; };
    const Case cases[] = {{"HeapGuard after, read with the trace", "after"},
                          {"guard parameter set after the instance began", nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordAndReadBack([&](const Instance &mm, Script &s) {
            const HeapHandle heap = mm.Create("guarded");
            if (c.guardValue == nullptr) mm.Param(MMPARAM_GUARD, MM_GUARD_AFTER, MMPARAM_HEAP, heap);
            const int a = s.Alloc(heap, 48);
            ASSERT_GE(a, 0);
            EXPECT_TRUE(IsGuarded(s.Pointer(a))) << "the guard's slots are still called";
            EXPECT_EQ(48u, mm.Size(s.Pointer(a)));
            EXPECT_EQ(heap, mm.FromBlk(s.Pointer(a)));
            s.Resize(a, 200);
            EXPECT_TRUE(IsGuarded(s.Pointer(a)));
            s.Free(a);
            s.Alloc(heap, 16);
            s.Destroy(heap);
        }, c.guardValue);
    }
}

TEST(MemTraceRegistry, APathThatCannotBeOpenedGivesNoTraceAndTheInstanceStarts) {
    zvstest::ScratchDir dir;
    const std::string missingFolder = dir / "no such folder\\trace.zvt";
    const std::string cases[] = {missingFolder, dir.path(), ""};
    const void *plain = nullptr;
    {
        Instance mm;
        ASSERT_NE(nullptr, mm.mem());
        plain = &mm.slots();
    }
    for (const std::string &path : cases) {
        SCOPED_TRACE("HeapTrace \"" + path + "\"");
        zvstest::RegistryGuard registry;
        ASSERT_TRUE(registry.Set(kRoot, "HeapTrace", path));
        Instance mm;
        ASSERT_NE(nullptr, mm.mem());
        EXPECT_EQ(plain, &mm.slots()) << "an instance that does not record has the plain slots";
        void *p = mm.Alloc(HEAP_GENERAL, 96);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(96u, mm.Size(p));
        mm.Free(p);
    }
    EXPECT_FALSE(FileExists(missingFolder));
}

TEST(MemTraceRegistry, WhileTheTraceIsOpenItsInstanceHasSlotsOfItsOwn) {
    zvstest::ScratchDir dir;
    const std::string path = dir / "open.zvt";
    const void *plain = nullptr;
    {
        Instance mm;
        plain = &mm.slots();
    }
    zvstest::RegistryGuard registry;
    ASSERT_TRUE(registry.Set(kRoot, "HeapTrace", path));
    {
        Instance mm;
        ASSERT_NE(nullptr, mm.mem());
        EXPECT_NE(plain, &mm.slots());
        EXPECT_TRUE(FileExists(path)) << "made when the instance is";
        mm.Free(mm.Alloc(HEAP_GENERAL, 10));
        // Until the instance ends the header's counts are still zeros.
        ReadTrace early;
        ASSERT_NO_FATAL_FAILURE(Load(path, early));
        EXPECT_EQ(0u, early.allocs);
    }
    ReadTrace trace;
    ASSERT_NO_FATAL_FAILURE(Load(path, trace));
    EXPECT_EQ(1u, trace.allocs);
    EXPECT_EQ(1u, trace.frees);
    EXPECT_EQ(1u, trace.slots);
    ASSERT_EQ(2u, trace.records.size());
    EXPECT_EQ('a', trace.records[0].call);
    EXPECT_EQ(10u, trace.records[0].size);
    EXPECT_EQ('f', trace.records[1].call);
}
