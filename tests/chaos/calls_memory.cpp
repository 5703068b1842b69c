// The call table over the memory service's exports. Heap handles come live,
// destroyed, stale and made up (the service refuses what is no live heap of
// the instance); blocks only live. The general heap is never destroyed: the
// services keep their buffers in it.
#include "chaos.h"

#include <cstdio>
#include <cstring>

namespace chaos {

namespace {

Model &model = host.model;
Rng &rng() { return host.rng; }

void *Mem() { return DrawInstance(ORV_ID_MEM); }

bool Live(HeapHandle heap) {
    return heap == HEAP_GENERAL || heap == HEAP_INTERNAL || FindHeap(heap) != nullptr;
}

// How many heaps the host holds. Outside one phase it keeps a few dozen:
// the drawn steps would otherwise make heaps twice as often as they
// destroy one, and late steps of a long run would mostly walk a chain of
// thousands. The heap-chain phase, a tenth of the sequence from its middle
// on, makes them in batches up to a chain of thousands on purpose; the first
// heap step after it takes the chain down again.
constexpr uint32_t kSteadyHeaps = 32;
constexpr uint32_t kChainHeaps = 4000;
constexpr uint32_t kChainBatch = 20;

bool InHeapChainPhase() {
    const uint32_t from = host.ops / 2;
    return host.step >= from && host.step < from + host.ops / 10;
}

uint32_t HostHeaps() {
    uint32_t count = 0;
    for (const HeapRec &rec : model.heaps) count += rec.live && rec.memGen == model.memGen ? 1 : 0;
    return count;
}

// Destroys the host's heaps beyond `keep`, the newest first.
void DestroyHeapsBeyond(uint32_t keep) {
    std::vector<HeapHandle> live;
    for (const HeapRec &rec : model.heaps)
        if (rec.live && rec.memGen == model.memGen && !HasPendingRecord(nullptr, rec.handle))
            live.push_back(rec.handle);
    for (size_t i = live.size(); i-- > keep;) {
        ORVMMHeapDestroy(Mem(), live[i]);
        ForgetHeap(live[i]);
    }
    Observe();
}

void MakeHeap();

void HeapCreate() {
    if (model.mem == nullptr) {
        Expect(ORVMMHeapCreate(nullptr, "x", 0) == 0, "a heap was made with no memory service");
        return;
    }
    const uint32_t held = HostHeaps();
    if (InHeapChainPhase()) {
        for (uint32_t i = 0; i < kChainBatch && held + i < kChainHeaps && host.finding.empty(); ++i)
            MakeHeap();
        return;
    }
    if (held > kSteadyHeaps) {
        DestroyHeapsBeyond(kSteadyHeaps);
        return;
    }
    MakeHeap();
}

void MakeHeap() {
    static const uint16_t kFlags[] = {0, MM_CREATE_FREELIST, MM_CREATE_ADD_FREELIST,
                                      MM_CREATE_ORDERED | MM_CREATE_FREELIST, MM_CREATE_GRAN4,
                                      MM_CREATE_MODEMARK, MM_CREATE_NOOVERHEAD, MM_CREATE_SMALLBLOCKS,
                                      MM_CREATE_SMALLBLOCKS | MM_CREATE_GRAN4};
    const uint16_t flags = rng().Pick(kFlags);
    HeapHandle heap;
    bool noOverhead = false;
    if (rng().Chance(40)) {
        heap = ORVMMHeapCreate(Mem(), DrawText(0, true), rng().Word());
        if (heap != 0) AddHeap(heap, false);
    } else {
        noOverhead = (flags & MM_CREATE_NOOVERHEAD) != 0;
        heap = ORVMMHeapCreateEx(Mem(), DrawText(0, true), flags,
                                 static_cast<uint16_t>(rng().Pick({0u, 1u, 100u, 4096u, 65535u})),
                                 static_cast<uint16_t>(rng().Pick({0u, 1u, 4096u, 65535u})));
        if (heap != 0) AddHeap(heap, (flags & MM_CREATE_NOOVERHEAD) != 0);
    }
    // Both profiles: half the new heaps switch while they are empty (a
    // NOOVERHEAD heap stays classic).
    if (heap != 0 && rng().Chance(50)) {
        ORVMMHeapGetSetParam(Mem(), MMPARAM_PROFILE, MM_PROFILE_FAST, MMPARAM_HEAP, heap);
        Expect(!noOverhead || ORVMMHeapGetSetParam(Mem(), MMPARAM_PROFILE, 0,
                                                           MMPARAM_HEAP | MMPARAM_READ, heap) == 0,
               "a NOOVERHEAD heap took the fast profile");
    }
    Expect(heap != HEAP_GENERAL && heap != HEAP_INTERNAL, "a new heap got a reserved handle");
}

void HeapDestroy() {
    HeapHandle heap = DrawHeap();
    if (heap == HEAP_GENERAL) return;  // the services' buffers live there
    if (heap == HEAP_INTERNAL) {
        // Refused while it holds objects; only drawn while it does.
        const ServiceContext *ctx = ORVServiceGetContext();
        if (ctx == nullptr || ctx->table == nullptr || ctx->sam == nullptr) return;
    }
    ORVMMHeapDestroy(Mem(), heap);
    if (heap != HEAP_INTERNAL) ForgetHeap(heap);
    Observe();
}

void BlkAlloc() {
    HeapHandle heap = DrawHeap();
    const uint32_t size = DrawSize();
    void *block = ORVMMBlkAlloc(Mem(), heap, size, rng().Chance(50) ? MM_ZERO_FILL : 0);
    if (!Live(heap) || model.mem == nullptr) {
        Expect(block == nullptr, "a block came from no live heap");
        return;
    }
    if (block != nullptr) AddBlock(block, heap, size);
}

void BlkOps() {
    BlockRec *block = DrawBlock();
    if (block == nullptr || block->headerless) {
        // Headerless blocks are known only with their heap and size.
        if (block == nullptr) return;
        const HeapHandle heap = block->heap;
        void *address = block->address;
        const uint32_t size = block->size;
        if (rng().Chance(50)) {
            const uint32_t newSize = 1 + rng().Below(2000);
            void *moved = ORVMMBlkResizeEx(Mem(), heap, address, newSize, size, 0);
            if (moved != nullptr) {
                ForgetBlock(address);
                AddBlock(moved, heap, newSize);
            }
        } else {
            ORVMMBlkFreeEx(Mem(), heap, address, size);
            ForgetBlock(address);
        }
        return;
    }
    void *address = block->address;
    const HeapHandle heap = block->heap;
    const uint32_t size = block->size;
    switch (rng().Below(7)) {
    case 0:
        Expect(ORVMMBlkSize(Mem(), address) >= size, "BlkSize answered less than was asked");
        break;
    case 1: {
        const uint32_t newSize = rng().Chance(10) ? 0 : DrawSize();
        if (newSize == 0) break;
        void *moved = ORVMMBlkResize(Mem(), address, newSize, rng().Chance(50) ? MM_ZERO_FILL : 0);
        if (moved != nullptr) {
            ForgetBlock(address);
            AddBlock(moved, heap, newSize);
        }
        break;
    }
    case 2:
        ORVMMBlkFree(Mem(), address);
        ForgetBlock(address);
        break;
    case 3:
        if (heap != HEAP_GENERAL && heap != HEAP_INTERNAL)
            Expect(ORVMMHeapFromBlk(Mem(), address) == heap, "HeapFromBlk named another heap");
        break;
    case 4:
        Expect((ORVMMIsFromHeap(Mem(), heap, address) & 0xFFFF) == 1, "IsFromHeap denied a block of the heap");
        break;
    case 5: {
        const uint32_t newSize = 1 + rng().Below(70000);
        void *moved = ORVMMBlkResizeEx(Mem(), heap, address, newSize, size, 0);
        if (moved != nullptr) {
            ForgetBlock(address);
            AddBlock(moved, heap, newSize);
        }
        break;
    }
    default:
        ORVMMBlkFreeEx(Mem(), heap, address, size);
        ForgetBlock(address);
        break;
    }
}

uint32_t ORVAPI CountUsed(void *, uint32_t, uint32_t type, void *, uint32_t parameter) {
    if (type == BLK_USED || type == BLK_LARGE) ++*reinterpret_cast<uint32_t *>(parameter);
    return 1;
}

void HeapQueries() {
    HeapHandle heap = DrawHeap();
    switch (rng().Below(5)) {
    case 0: {
        Guarded buffer;
        const uint32_t length = rng().Pick({0u, 1u, 4u, 40u, 300u});
        char *out = buffer.Prepare(length);
        ORVMMHeapInfo(Mem(), heap, static_cast<uint16_t>(rng().Below(7)), rng().Chance(10) ? nullptr : out, length);
        Expect(buffer.Intact(), "HeapInfo wrote past the buffer");
        break;
    }
    case 1: {
        uint32_t used = 0;
        const HeapWalkProc proc = rng().Chance(10) ? nullptr : CountUsed;
        ORVMMHeapWalk(Mem(), heap, proc, reinterpret_cast<uint32_t>(&used));
        if (const HeapRec *rec = proc != nullptr ? FindHeap(heap) : nullptr) {
            if (!rec->headerless && used != rec->blocks) {
                char text[120];
                std::snprintf(text, sizeof text, "a walk showed %u used blocks, the host holds %u (HeapInfo: %u)",
                              used, rec->blocks, ORVMMHeapInfo(Mem(), heap, HEAPINFO_USED_BLOCKS, nullptr, 0));
                Found(text);
            }
        }
        break;
    }
    case 2: {
        // Every live heap of the host is enumerated, once.
        HeapEnumRec record = {};
        HeapHandle previous = 0;
        uint32_t found = 0;
        const uint32_t hostHeaps = HostHeaps();
        // Bounded by what the model holds: the instance's own two heaps and
        // the services' few beside the host's, with room for one delivered
        // twice, and no more, so a chain that loops ends the check.
        const uint32_t bound = 2 * hostHeaps + 64;
        for (uint32_t i = 0; i < bound && (ORVMMHeapEnum(Mem(), previous, &record) & 0xFFFF) != 0; ++i) {
            if (FindHeap(record.heap) != nullptr) ++found;
            previous = record.heap;
        }
        if (model.mem != nullptr) Expect(found == hostHeaps, "HeapEnum did not deliver every live heap once");
        break;
    }
    case 3: ORVMMHeapCompact(Mem(), heap); break;
    default: {
        // An address inside no block of a live heap.
        static char outside[16];
        Expect((ORVMMIsFromHeap(Mem(), heap, outside) & 0xFFFF) == 0, "IsFromHeap claimed the host's own data");
        break;
    }
    }
}

uint32_t ORVAPI RefuseSome(uint32_t operation, uint32_t, uint32_t, uint32_t) {
    return operation == WOOF_ALLOC || operation == WOOF_GROW ? (host.rng.Chance(80) ? 1 : 0) : 1;
}

uint32_t ORVAPI RecordReport(HeapHandle, void *, const char *) {
    ++host.memReports;
    return 0;
}

void Settings() {
    switch (rng().Below(4)) {
    case 0: {
        // Mostly the host's recorder; the assertion box (answered by the
        // host's stand-in) and none sometimes.
        static const MemErrorProc kProcs[] = {RecordReport, RecordReport, RecordReport,
                                              MM_ERRORPROC_ASSERT, nullptr};
        ORVMMSetErrorProc(Mem(), rng().Pick(kProcs));
        break;
    }
    case 1: {
        // The veto: rare refusals, then none again.
        switch (rng().Below(4)) {
        case 0: ORVMMSetWoofProc(Mem(), MM_WOOF_COUNTING, 5 + rng().Below(60), rng().Below(40)); break;
        case 1: ORVMMSetWoofProc(Mem(), RefuseSome, 0, 0); break;
        default: ORVMMSetWoofProc(Mem(), nullptr, 0, 0); break;
        }
        break;
    }
    default: {
        static const uint32_t kFlags[] = {MMPARAM_HEAP, MMPARAM_ALL, MMPARAM_DEFAULT,
                                          MMPARAM_HEAP | MMPARAM_READ, MMPARAM_DEFAULT | MMPARAM_READ,
                                          MMPARAM_ALL | MMPARAM_DEFAULT, MMPARAM_ALL | MMPARAM_READ, 0};
        // Parameters 1 to 5, and the profile (any heap, the default, or all).
        const uint32_t parameter = rng().Chance(15) ? MMPARAM_PROFILE : rng().Below(6);
        // Check levels stay low: level 3 and 4 check the whole heap at
        // every call and the sequence would crawl.
        uint32_t value = rng().Pick({0u, 1u, 2u, 5u, 16u, 64u, 1000u, 65535u});
        if (parameter == MMPARAM_CHECK_LEVEL && value > 2 && rng().Chance(80)) value = 1;
        ORVMMHeapGetSetParam(Mem(), parameter, value, rng().Pick(kFlags), DrawHeap());
        break;
    }
    }
}

}  // namespace

std::vector<CallEntry> MemoryCalls() {
    return {
        {"ORVMMHeapCreate(Ex)", 6, HeapCreate},
        {"ORVMMHeapDestroy", 3, HeapDestroy},
        {"ORVMMBlkAlloc", 14, BlkAlloc},
        {"ORVMM block operations", 14, BlkOps},
        {"ORVMM heap queries", 5, HeapQueries},
        {"ORVMM settings", 2, Settings},
    };
}

}  // namespace chaos
