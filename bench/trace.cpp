/*
 * Decodes a recorded trace file into memory and replays it against an allocator under a clock.
 * Loading checks each record as it packs it, so the replay can index its table of blocks with no
 * further test. Both stages share one packing: the slot in the low bits of a word, the kind in the
 * top two. A trace has to load successfully before it is replayed, since a failed load can leave
 * it partly filled.
 */
#include "trace.h"

#include "timing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zvsbench {

namespace {

// Largest value the 30 slot bits hold; a header with more slots is refused, so a slot never spills
// into the kind above it. A resize (2) of slot 5 packs as 0x80000005.
constexpr uint32_t kSlotMask = 0x3FFFFFFFu;

// Reads the file a buffer at a time, so that loading a trace never holds
// more than its decoded calls: the replay's working set is measured after.
class Reader {
  public:
    explicit Reader(FILE *file) : file_(file) {}
    int Get() {
        if (at_ == end_) {
            end_ = std::fread(buffer_, 1, sizeof buffer_, file_);
            at_ = 0;
            if (end_ == 0) return -1;
        }
        return buffer_[at_++];
    }
    bool Line(std::string &line) {
        line.clear();
        for (int c; (c = Get()) != '\n';) {
            if (c < 0) return false;
            line += static_cast<char>(c);
        }
        return true;
    }
    // Seven bits a byte, lowest group first, the high bit set while more follow: 0xAC 0x02 gives
    // 0x2C | 2 << 7 = 300. Fails at the end of the file, or when a fifth byte still announces
    // another.
    bool Number(uint32_t &value) {
        value = 0;
        for (uint32_t shift = 0; shift < 35; shift += 7) {
            const int b = Get();
            if (b < 0) return false;
            value |= static_cast<uint32_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) return true;
        }
        return false;
    }

  private:
    FILE *file_;
    uint8_t buffer_[1 << 16];
    size_t at_ = 0, end_ = 0;
};

bool Fail(const std::string &path, const char *why) {
    std::fprintf(stderr, "zvsbench: %s: %s\n", path.c_str(), why);
    return false;
}

bool Read(Reader &in, const std::string &path, Trace &trace) {
    std::string line;
    if (!in.Line(line) || line != "ZVSTRACE 1") return Fail(path, "not a trace");
    if (!in.Line(trace.name)) return Fail(path, "no description");
    unsigned slots = 0, allocs = 0, resizes = 0, frees = 0, peak = 0;
    if (!in.Line(line) || std::sscanf(line.c_str(), "slots %u", &slots) != 1 || !in.Line(line) ||
        std::sscanf(line.c_str(), "allocs %u resizes %u frees %u peak-live %u", &allocs,
                    &resizes, &frees, &peak) != 4 ||
        !in.Line(line) || !line.empty() || slots > kSlotMask)
        return Fail(path, "a bad header");
    trace.slots = slots;
    trace.peakLive = peak;
    trace.ops.clear();
    trace.ops.reserve(static_cast<size_t>(allocs) + resizes + frees);
    // The end of the file is accepted only here, between records; inside one, Number() fails and
    // the load with it.
    for (int call; (call = in.Get()) >= 0;) {
        uint32_t slot = 0, size = 0;
        OpKind kind;
        if (call == 'a')
            kind = OpKind::alloc;
        else if (call == 'r')
            kind = OpKind::resize;
        else if (call == 'f')
            kind = OpKind::free;
        else
            return Fail(path, "an unknown record");
        if (!in.Number(slot) || slot >= slots) return Fail(path, "a bad slot");
        if (kind != OpKind::free && !in.Number(size)) return Fail(path, "a bad size");
        trace.ops.push_back({slot | (static_cast<uint32_t>(kind) << 30), size});
        if (kind == OpKind::alloc) ++trace.allocs;
        if (kind == OpKind::resize) ++trace.resizes;
        if (kind == OpKind::free) ++trace.frees;
    }
    return true;
}

}  // namespace

bool LoadTrace(const std::string &path, Trace &trace) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return Fail(path, "cannot be opened");
    auto *in = new Reader(file);
    const bool ok = Read(*in, path, trace);
    delete in;
    std::fclose(file);
    return ok;
}

Timing ReplayTrace(Allocator &allocator, const Trace &trace, int runs,
                   std::vector<void *> &table, const std::function<void()> &last) {
    // Clearing once is enough for all runs, because TimeRuns empties every slot again after each.
    table.assign(trace.slots, nullptr);
    return TimeRuns(allocator, table, runs,
                    [&](std::vector<void *> &blocks, uint32_t &failures) {
        void **table = blocks.data();
        const double start = bench::Now();
        // A free never counts as a failure; a resize of a slot whose allocation failed does, as
        // Apply finds it null.
        for (const TraceOp &op : trace.ops)
            if (!Apply(allocator, table[op.slotAndKind & kSlotMask],
                       static_cast<OpKind>(op.slotAndKind >> 30), op.size))
                ++failures;
        return bench::Now() - start;
    }, last);
}

}  // namespace zvsbench
