// The call table over the assertion service: its memory operations with
// asset records, save and handler scopes, exceptions and assertions. Every
// step runs inside a handler scope of the default instance (sequence.cpp),
// so whatever raises lands there; nested scopes here are closed before the
// entry returns.
#include "chaos.h"

#include <csetjmp>
#include <cstring>

namespace chaos {

namespace {

Model &model = host.model;
Rng &rng() { return host.rng; }

void *DefaultSam() {
    const ServiceContext *ctx = ORVServiceGetContext();
    return ctx != nullptr ? ctx->sam : nullptr;
}

// Flags of a memory operation: a record type (0 mostly), NoRaise often.
uint32_t DrawFlags() {
    uint32_t type = rng().Chance(60) ? 0 : rng().Pick({1u, 2u, 3u, 5u, 9u, 15u});
    return type | (rng().Chance(60) ? NoRaise : 0) | (rng().Chance(30) ? MM_ZERO_FILL : 0);
}

void Pend(uint32_t flags, PendingAsset::Kind kind, void *block, HeapHandle heap) {
    const uint32_t type = flags & 0x0F;
    if (type == 0 || type == 4 || type == 8 || DefaultSam() == nullptr) return;
    model.assets.push_back({nullptr, type, kind, block, heap, 0});
}

void SamBlkAlloc() {
    const HeapHandle heap = rng().Chance(80) ? DrawLiveHeap() : DrawHeap();
    const uint32_t size = DrawSize();
    const uint32_t flags = DrawFlags();
    void *block = ORVSAMBlkAlloc(nullptr, heap, size, flags);
    if (block == nullptr) return;
    Expect(DefaultSam() != nullptr, "a block came from no assertion service");
    AddBlock(block, heap, size);
    Pend(flags, PendingAsset::Block, block, 0);
}

void SamHeaps() {
    const uint32_t flags = DrawFlags() & ~MM_ZERO_FILL;
    if (rng().Chance(60)) {
        HeapHandle heap = rng().Chance(50)
                              ? ORVSAMHeapCreate(nullptr, DrawText(0, true), static_cast<uint16_t>(flags))
                              : ORVSAMHeapCreateEx(nullptr, DrawText(0, true), static_cast<uint16_t>(flags),
                                                   0, static_cast<uint16_t>(rng().Below(5000)));
        if (heap == 0) return;
        AddHeap(heap, false);
        Pend(flags, PendingAsset::Heap, nullptr, heap);
        return;
    }
    HeapHandle heap = DrawHeap();
    if (heap == HEAP_GENERAL || heap == HEAP_INTERNAL) return;
    ORVSAMHeapDestroy(nullptr, heap);
    ForgetHeap(heap);
}

void SamBlkOps() {
    BlockRec *block = DrawBlock();
    if (block == nullptr || block->headerless) return;
    void *address = block->address;
    const HeapHandle heap = block->heap;
    const uint32_t size = block->size;
    switch (rng().Below(5)) {
    case 0: {
        const uint32_t answer = ORVSAMBlkSize(nullptr, address);
        if (DefaultSam() != nullptr) Expect(answer >= size, "the assertion service's BlkSize answered less");
        break;
    }
    case 1: {
        const uint32_t newSize = 1 + rng().Below(5000);
        const uint32_t flags = (rng().Chance(50) ? NoRaise : 0) | (rng().Chance(50) ? MM_ZERO_FILL : 0);
        void *moved = ORVSAMBlkResize(nullptr, address, newSize, flags);
        if (moved == nullptr) break;
        ForgetBlock(address);
        AddBlock(moved, heap, newSize);
        break;
    }
    case 2:
        ORVSAMBlkFree(nullptr, address);
        if (DefaultSam() != nullptr) ForgetBlock(address);
        break;
    case 3: {
        const HeapHandle from = ORVSAMHeapFromBlk(nullptr, address);
        if (DefaultSam() != nullptr && heap != HEAP_GENERAL && heap != HEAP_INTERNAL)
            Expect(from == heap, "the assertion service's HeapFromBlk named another heap");
        break;
    }
    default: {
        Guarded buffer;
        const uint32_t length = rng().Pick({0u, 1u, 20u, 300u});
        ORVSAMHeapInfo(nullptr, rng().Chance(70) ? heap : DrawHeap(), static_cast<uint16_t>(rng().Below(7)),
                       buffer.Prepare(length), length);
        Expect(buffer.Intact(), "the assertion service's HeapInfo wrote past the buffer");
        break;
    }
    }
}

// A variable saved in a scope and written back when it closes.
uint32_t savedLong;
uint16_t savedWord;
uint8_t savedByte;

void SaveScope() {
    void *sam = DefaultSam();
    const uint32_t marker = rng().Word() | 1;
    ORVSAMSaveBegin(nullptr, marker);
    savedLong = 0x11111111;
    savedWord = 0x2222;
    savedByte = 0x33;
    const uint16_t type = 1;
    ORVSAMSaveLong(nullptr, &savedLong, type | rng().Pick({0u, 0x80u}));
    ORVSAMSaveWord(nullptr, &savedWord, type);
    ORVSAMSaveByte(nullptr, &savedByte, type);
    savedLong = 1;
    savedWord = 2;
    savedByte = 3;
    uint32_t proc = 0, recordType = 0;
    ORVSAMGetAsset(nullptr, rng().Below(6), rng().Chance(50) ? &proc : nullptr,
                   rng().Chance(50) ? &recordType : nullptr);
    const uint32_t closed = ORVSAMSaveEnd(nullptr, rng().Word());
    if (sam == nullptr) {
        Expect(closed == 0, "SaveEnd answered with no assertion service");
        return;
    }
    Expect(closed == marker, "SaveEnd did not answer its scope's value");
    Expect(savedLong == 0x11111111 && savedWord == 0x2222 && savedByte == 0x33,
           "a saved variable was not written back at the end of its scope");
}

// An exception in a scope of its own: the records since it began are
// undone and the code arrives in the frame.
uint32_t ORVAPI CountRelease(uint32_t value) {
    ++*reinterpret_cast<uint32_t *>(value);
    return 0;
}

void NestedException() {
    void *sam = DefaultSam();
    if (sam == nullptr) {
        // Nothing to raise on: the call returns.
        Expect(ORVSAMException(nullptr, 5) == 0, "an exception with no service did something");
        return;
    }
    static HandlerFrame frame;
    static volatile uint32_t releases;
    static volatile uint32_t code;
    static void *volatile block;
    releases = 0;
    code = rng().Chance(30) ? ORV_EXCEPTION_ASSERTION : 1 + rng().Below(100);
    block = nullptr;
    const bool assertion = code == ORV_EXCEPTION_ASSERTION;
    ORVSAMHandlerBegin(nullptr, &frame);
    if (setjmp(ORV_FRAME_JUMP_BUFFER(&frame)) == 0) {
        block = ORVSAMBlkAlloc(nullptr, DrawLiveHeap(), 1 + rng().Below(500), 2 | NoRaise);
        ORVSAMAssetSave(nullptr, reinterpret_cast<uint32_t>(&releases),
                        reinterpret_cast<uint32_t>(CountRelease), rng().Pick({1u, 2u, 7u}));
        if (assertion) ORVSAMAssertion(nullptr, rng().Word(), 0, 0);
        else ORVSAMException(nullptr, code);
        ORVSAMHandlerEnd(nullptr);
        Found("an exception returned inside a handler scope");
        return;
    }
    const uint32_t landed = frame.code;
    ORVSAMHandlerEnd(nullptr);
    Expect(landed == code, "the exception arrived with another code");
    Expect(releases == 1, "a release procedure was not called once by the exception");
    (void)block;  // freed by the exception: never known to the model
}

void AssetSaves() {
    if (DefaultSam() == nullptr) return;
    switch (rng().Below(4)) {
    case 0: {
        BlockRec *block = DrawBlock();
        if (block == nullptr || block->headerless) return;
        // Blocks of the default memory service only: the record frees
        // through the service's own.
        const uint16_t flags = static_cast<uint16_t>(rng().Pick({1u, 2u, 3u, 0u}));
        ORVSAMAssetSave(nullptr, reinterpret_cast<uint32_t>(block->address), ASSET_PROC_BLOCK, flags);
        Pend(flags, PendingAsset::Block, block->address, 0);
        break;
    }
    case 1: {
        HeapHandle heap = DrawHeap();
        const HeapRec *rec = FindHeap(heap);
        if (rec == nullptr) return;
        const uint16_t flags = static_cast<uint16_t>(rng().Pick({1u, 2u, 0u}));
        ORVSAMAssetSave(nullptr, heap, ASSET_PROC_HEAP, flags);
        Pend(flags, PendingAsset::Heap, nullptr, heap);
        break;
    }
    case 2: {
        // Records that undo nothing: markers of nothing, kinds of nothing.
        ORVSAMAssetSave(nullptr, rng().Word(), rng().Pick({0u, 1u}), static_cast<uint16_t>(rng().Pick({0x20u, 0x60u, 0xE1u, 0x08u})));
        ORVSAMHandleTraps(nullptr, static_cast<uint16_t>(rng().Word()));
        Expect(ORVSAMAssetRemoved(nullptr, rng().Word()) == 0, "AssetRemoved did something");
        break;
    }
    default: {
        uint32_t proc = 0, type = 0;
        ORVSAMGetAsset(nullptr, rng().Below(40), rng().Chance(80) ? &proc : nullptr,
                       rng().Chance(80) ? &type : nullptr);
        break;
    }
    }
}

// The step's own scope takes it: pending records are undone (sequence.cpp).
void RaiseInStep() {
    ORVSAMException(nullptr, rng().Pick({1u, 7u, 42u}));
}

void SimpleAssert() {
    const char *file = rng().Chance(30) ? nullptr : DrawText(1, false);
    const uint32_t answer = ORVSAMSimpleAssertFailure(DrawText(0, false), file, rng().Word());
    Expect(answer == ORV_ASSERT_ABORT || answer == ORV_ASSERT_IGNORE, "the assertion box answered another button");
}

}  // namespace

std::vector<CallEntry> AssertionCalls() {
    return {
        {"ORVSAMBlkAlloc", 8, SamBlkAlloc},
        {"ORVSAMHeapCreate/Destroy", 3, SamHeaps},
        {"ORVSAM block operations", 6, SamBlkOps},
        {"ORVSAMSaveBegin/SaveEnd", 2, SaveScope},
        {"ORVSAMHandlerBegin/Exception", 3, NestedException},
        {"ORVSAMAssetSave", 4, AssetSaves},
        {"ORVSAMException in the step", 2, RaiseInStep},
        {"ORVSAMSimpleAssertFailure", 1, SimpleAssert},
    };
}

}  // namespace chaos
