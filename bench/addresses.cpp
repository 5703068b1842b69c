// The placement check: a trace replayed once on the general heap of a fresh
// instance, every address a call returned folded into a hash, beside the
// VirtualAlloc and VirtualFree calls the replay made. Two builds that place
// every block alike print the same line; a change meant only to make the
// allocator faster is checked against the build before it this way.
//
// Two hashes: one of the exact addresses (a large block's by its page, so
// that moving the block within its region's first page does not count), and
// one of the placement alone: each small block by its segment's order of
// first appearance and its offset in that segment (the segment word in
// front of every used block names the segment), which stays the same even
// when the system hands out other regions.
#include "syscalls.h"
#include "trace.h"

#include <zvssn31.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace zvsbench {

namespace {

constexpr uint32_t kSlotMask = 0x3FFFFFFFu;

struct Fnv {
    uint64_t value = 14695981039346656037ull;
    void Add(uint32_t word) {
        for (int i = 0; i < 4; ++i) {
            value ^= (word >> (8 * i)) & 0xFF;
            value *= 1099511628211ull;
        }
    }
};

}  // namespace

bool PrintAddressCheck(const std::string &path) {
    Trace trace;
    if (!LoadTrace(path, trace)) return false;
    void *mem = reinterpret_cast<void *>(MEM_MessageProc(MsgCreateInstance, 0, 0));
    if (mem == nullptr) return false;
    const MemServiceSlots *slots = *static_cast<const MemServiceSlots *const *>(mem);
    slots->AddRef(mem);
    const bool counting = CountSystemCalls();

    Fnv exact, placement;
    std::unordered_map<uint32_t, uint32_t> segmentOrder;
    std::vector<void *> table(trace.slots, nullptr);
    uint32_t returned = 0, failures = 0;
    const SystemCalls before = SystemCallsSoFar();
    for (const TraceOp &op : trace.ops) {
        void *&block = table[op.slotAndKind & kSlotMask];
        const auto kind = static_cast<OpKind>(op.slotAndKind >> 30);
        if (kind == OpKind::free) {
            if (block != nullptr) ORVMMBlkFree(mem, block);
            block = nullptr;
            continue;
        }
        block = kind == OpKind::alloc ? ORVMMBlkAlloc(mem, HEAP_GENERAL, op.size, 0)
                                      : block != nullptr ? ORVMMBlkResize(mem, block, op.size, 0)
                                                         : nullptr;
        if (block == nullptr) {
            ++failures;
            continue;
        }
        *static_cast<volatile uint32_t *>(block) = op.size;
        ++returned;
        const uint32_t at = reinterpret_cast<uint32_t>(block);
        if (op.size > MM_MAX_SMALL) {
            exact.Add(at & ~0xFFFu);
            placement.Add(0xFFFFFFFFu);  // a large block: its own region
            continue;
        }
        exact.Add(at);
        const uint32_t segment = static_cast<const BlockHeader *>(block)[-1].link;
        const auto seen = segmentOrder.emplace(segment, static_cast<uint32_t>(segmentOrder.size()));
        placement.Add(seen.first->second);
        placement.Add(at - segment);
    }
    const SystemCalls after = SystemCallsSoFar();
    for (void *block : table)
        if (block != nullptr) ORVMMBlkFree(mem, block);
    slots->Release(mem);

    std::printf("\naddress check, %s on the general heap: %u blocks returned, %u refused\n"
                "  address hash %016llx, placement hash %016llx, %zu segments seen\n",
                trace.name.c_str(), returned, failures,
                static_cast<unsigned long long>(exact.value),
                static_cast<unsigned long long>(placement.value), segmentOrder.size());
    if (counting)
        std::printf("  VirtualAlloc/VirtualFree calls %llu/%llu\n",
                    static_cast<unsigned long long>(after.allocs - before.allocs),
                    static_cast<unsigned long long>(after.frees - before.frees));
    else
        std::printf("  (VirtualAlloc/VirtualFree not counted: built without the import patch)\n");
    return failures == 0;
}

}  // namespace zvsbench
