// The quarantine keeps the last 256 freed guarded blocks (at most 2048 of
// their pages) no-access before their pages are reused; the address space
// guarding takes stays bounded however long a program runs; the fault
// handler is there exactly while guarded blocks are.
#include "mm/guard_test.h"
#include "support/import_patch.h"

#include <algorithm>
#include <set>

using namespace mmtest;

namespace {

constexpr uint32_t kQuarantineBlocks = 256;
constexpr uint32_t kQuarantinePages = 2048;

// The bytes of this process's private address space, reserved or committed.
uint64_t AddressSpaceInUse() {
    uint64_t bytes = 0;
    MEMORY_BASIC_INFORMATION info = {};
    for (uint32_t at = 0x10000; at < 0x7FFF0000u;) {
        if (VirtualQuery(reinterpret_cast<void *>(at), &info, sizeof info) == 0) break;
        if (info.State != MEM_FREE && info.Type == MEM_PRIVATE) bytes += info.RegionSize;
        const uint32_t next = Addr(info.BaseAddress) + static_cast<uint32_t>(info.RegionSize);
        if (next <= at) break;
        at = next;
    }
    return bytes;
}

struct HandlerCalls {
    int added = 0;
    int removed = 0;
    void *original_add = nullptr;
    void *original_remove = nullptr;
};
HandlerCalls handlerCalls;

PVOID WINAPI RecordAdd(ULONG first, PVECTORED_EXCEPTION_HANDLER handler) {
    ++handlerCalls.added;
    using Add = PVOID(WINAPI *)(ULONG, PVECTORED_EXCEPTION_HANDLER);
    return reinterpret_cast<Add>(handlerCalls.original_add)(first, handler);
}

ULONG WINAPI RecordRemove(PVOID handle) {
    ++handlerCalls.removed;
    using Remove = ULONG(WINAPI *)(PVOID);
    return reinterpret_cast<Remove>(handlerCalls.original_remove)(handle);
}

}  // namespace

TEST(MemGuardQuarantine, TheLastFreedBlocksStayNoAccessAndOlderPagesAreReused) {
    struct Case {
        uint32_t size;
        uint32_t kept;  // blocks the quarantine holds at once
    };
    // 8 bytes take one page: the count bounds the quarantine. 65,000 bytes
    // take 16 pages: the 2048 pages do.
    const Case cases[] = {{8, kQuarantineBlocks}, {65000, kQuarantinePages / 16}};
    for (const Case &c : cases) {
        SCOPED_TRACE("blocks of " + std::to_string(c.size));
        Instance mm;
        ErrorRecorder errors(mm);
        HeapHandle h = GuardedHeap(mm, "quarantined", MM_GUARD_AFTER);
        const uint32_t count = c.kept * 3;
        std::vector<uint32_t> freed;
        for (uint32_t i = 0; i < count; ++i) {
            void *p = mm.Alloc(h, c.size, MM_ZERO_FILL);
            ASSERT_NE(nullptr, p);
            ASSERT_TRUE(AllBytes(p, c.size, 0)) << "reused pages come zeroed too";
            std::memset(p, 0xAA, c.size);
            mm.Free(p);
            freed.push_back(Addr(p));
        }
        // Blocks made now may take the pages of blocks that left the
        // quarantine, never those of the ones still in it.
        const std::set<uint32_t> quarantined(freed.end() - c.kept, freed.end());
        const std::set<uint32_t> released(freed.begin(), freed.end() - c.kept);
        uint32_t reused = 0;
        std::vector<void *> fresh;
        for (uint32_t i = 0; i < count; ++i) {
            void *p = mm.Alloc(h, c.size);
            ASSERT_NE(nullptr, p);
            ASSERT_EQ(0u, quarantined.count(Addr(p))) << "a block still in the quarantine reused";
            reused += released.count(Addr(p));
            fresh.push_back(p);
        }
        EXPECT_GT(reused, 0u) << "pages leave the quarantine for reuse";
        for (uint32_t at : quarantined) EXPECT_TRUE(NoAccess(at));
        for (void *p : fresh) mm.Free(p);
        EXPECT_TRUE(errors.reports().empty()) << Describe(errors.reports());
    }
}

TEST(MemGuardQuarantine, AddressSpaceStaysBoundedOverALongRun) {
    Instance mm;
    ErrorRecorder errors(mm);
    HeapHandle h = GuardedHeap(mm, "long run", MM_GUARD_AFTER);
    uint32_t seed = 0x1234567u;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    std::vector<void *> live;
    const uint64_t before = AddressSpaceInUse();
    uint64_t afterWarmUp = 0;
    uint64_t peak = 0;
    constexpr uint32_t kSteps = 30000, kWarmUp = 5000, kMaxLive = 200;
    for (uint32_t step = 0; step < kSteps; ++step) {
        if (live.size() < kMaxLive && (live.empty() || next() % 2 == 0)) {
            void *p = mm.Alloc(h, 1 + next() % 20000);
            ASSERT_NE(nullptr, p) << "step " << step;
            live.push_back(p);
        } else {
            const size_t i = next() % live.size();
            mm.Free(live[i]);
            live[i] = live.back();
            live.pop_back();
        }
        if (step % 1000 == 999) {
            const uint64_t now = AddressSpaceInUse();
            if (step + 1 == kWarmUp) afterWarmUp = now;
            peak = std::max(peak, now);
        }
    }
    for (void *p : live) mm.Free(p);
    std::printf("address space in use: %llu bytes before, %llu after the warm-up, at most %llu\n",
                static_cast<unsigned long long>(before), static_cast<unsigned long long>(afterWarmUp),
                static_cast<unsigned long long>(peak));
    // 200 blocks of up to 5 pages and the quarantine's 2048 pages fit a few
    // ranges of 4 MB; the run must not keep taking more.
    EXPECT_LT(peak, before + (32u << 20));
    EXPECT_LT(peak, afterWarmUp + (8u << 20));
    EXPECT_TRUE(errors.reports().empty()) << Describe(errors.reports());
}

TEST(MemGuardQuarantine, TheFaultHandlerIsInstalledWhileGuardedBlocksExist) {
    handlerCalls = {};
    zvstest::ImportPatch add("kernel32.dll", "AddVectoredExceptionHandler",
                             reinterpret_cast<void *>(&RecordAdd));
    zvstest::ImportPatch remove("kernel32.dll", "RemoveVectoredExceptionHandler",
                                reinterpret_cast<void *>(&RecordRemove));
    ASSERT_TRUE(add.ok() && remove.ok());
    handlerCalls.original_add = add.original();
    handlerCalls.original_remove = remove.original();
    {
        Instance mm;
        HeapHandle h = mm.Create("sometimes guarded");
        void *plain = mm.Alloc(h, 24);
        EXPECT_EQ(0, handlerCalls.added) << "nothing guarded, no handler";
        mm.Param(MMPARAM_GUARD, MM_GUARD_AFTER, MMPARAM_HEAP, h);
        void *a = mm.Alloc(h, 24);
        void *b = mm.Alloc(h, 24);
        EXPECT_EQ(1, handlerCalls.added);
        mm.Free(a);
        mm.Free(b);
        mm.Free(plain);
        EXPECT_EQ(0, handlerCalls.removed) << "quarantined blocks are still guarded";
        mm.Destroy(h);
        EXPECT_EQ(0, handlerCalls.removed);

        // A second instance shares the one handler.
        Instance other;
        HeapHandle o = GuardedHeap(other, "other", MM_GUARD_BEFORE);
        void *c = other.Alloc(o, 24);
        EXPECT_EQ(1, handlerCalls.added);
        other.Free(c);
    }
    EXPECT_EQ(1, handlerCalls.added);
    EXPECT_EQ(1, handlerCalls.removed) << "removed when the last instance with guards ended";
}
