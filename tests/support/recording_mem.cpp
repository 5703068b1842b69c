/*
 * Stands in front of a real memory service, so that a test can watch and steer the allocations of
 * a service made on it. A call arrives with the recorder's own object, whose owner pointer leads
 * to the RecordingMem and on to the real instance. BlkAlloc, BlkResize and BlkFree write the call
 * log and keep the block ledger in step with it. The recorder must outlive the services made on
 * it, since they call back through that object.
 */
#include "support/recording_mem.h"

#include <cstring>

namespace zvstest {

namespace {

// Also used on the service under test, whose table is of another kind: only AddRef and Release are
// called through it there, so they must stand at the same places in that table.
const MemServiceSlots &SlotsOf(void *service) {
    return *static_cast<const MemServiceSlots *>(static_cast<ServiceObject *>(service)->slots);
}

constexpr unsigned char kGarbage = 0xA5;

bool AllZero(const void *block, uint32_t size) {
    const auto *bytes = static_cast<const unsigned char *>(block);
    for (uint32_t i = 0; i < size; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

}  // namespace

// Each slot finds the recorder from the object it is called on; the slots
// that record nothing go straight on to the real instance.
struct RecordingMem::Slots {
    // self must be the pointer object() hands out: the cast relies on an Object lying there, with
    // the owner behind the table pointer.
    static RecordingMem &Rec(void *self) { return *static_cast<Object *>(self)->owner; }
    static void *Real(void *self) { return Rec(self).real_; }
    static const MemServiceSlots &RealSlots(void *self) { return SlotsOf(Real(self)); }

    static uint32_t ORVAPI QueryInterface(void *, const void *, void **) {
        return ORV_E_NOINTERFACE;
    }
    static uint32_t ORVAPI AddRef(void *self) { return ++Rec(self).references_; }
    // Stops at 0 instead of wrapping round, and destroys nothing there: the object is a member of
    // its RecordingMem and lives as long as that does.
    static uint32_t ORVAPI Release(void *self) {
        RecordingMem &rec = Rec(self);
        if (rec.references_ > 0) --rec.references_;
        return rec.references_;
    }
    static HeapHandle ORVAPI HeapCreate(void *self, const char *name, uint32_t flags) {
        const HeapHandle heap = RealSlots(self).HeapCreate(Real(self), name, flags);
        Rec(self).calls_.push_back({MemOp::HeapCreate, heap, nullptr, 0, flags, nullptr});
        return heap;
    }
    static HeapHandle ORVAPI HeapCreateEx(void *self, const char *name, uint16_t flags,
                                          uint16_t initial, uint16_t growth) {
        const HeapHandle heap =
            RealSlots(self).HeapCreateEx(Real(self), name, flags, initial, growth);
        Rec(self).calls_.push_back({MemOp::HeapCreateEx, heap, nullptr, 0, flags, nullptr});
        return heap;
    }
    static uint32_t ORVAPI HeapDestroy(void *self, HeapHandle heap) {
        return RealSlots(self).HeapDestroy(Real(self), heap);
    }
    static void *ORVAPI BlkAlloc(void *self, HeapHandle heap, uint32_t size, uint32_t flags) {
        RecordingMem &rec = Rec(self);
        void *block = nullptr;
        // The counter moves on before a refusal is decided, so refused calls count too. With
        // refuseAllocsFrom at 2 the first two calls compare 0 and 1 and pass; the third compares 2
        // and is refused.
        const bool late = rec.allocsMade_++ >= rec.refuseAllocsFrom;
        if (!rec.refuseAlloc && !late && (rec.refuseSize == 0 || size != rec.refuseSize))
            block = RealSlots(self).BlkAlloc(Real(self), heap, size, flags);
        // Logged before the null check, so a refusal shows up with a null result, while the ledger
        // below takes only blocks really given out.
        rec.calls_.push_back({MemOp::BlkAlloc, heap, nullptr, size, flags, block});
        if (block == nullptr) return nullptr;
        // Has to look before the garbage goes in, since it notes what the real instance delivered.
        // The fill covers just the size asked: 10 bytes asked of a 16-byte block leave the last 6
        // untouched.
        const bool zeroed = AllZero(block, size);
        if (!(flags & MM_ZERO_FILL)) std::memset(block, kGarbage, size);
        rec.blocks_.push_back({heap, size, flags, block, false, zeroed});
        return block;
    }
    static uint32_t ORVAPI BlkSize(void *self, void *block) {
        return RealSlots(self).BlkSize(Real(self), block);
    }
    static void *ORVAPI BlkResize(void *self, void *block, uint32_t size, uint32_t flags) {
        RecordingMem &rec = Rec(self);
        void *moved = rec.refuseResize
                          ? nullptr
                          : RealSlots(self).BlkResize(Real(self), block, size, flags);
        rec.calls_.push_back({MemOp::BlkResize, 0, block, size, flags, moved});
        if (moved == nullptr) return nullptr;
        MemBlock *old = rec.LatestAt(block);
        if (old != nullptr && !old->freed) {
            // Built, and the old entry marked, before push_back, which may reallocate blocks_ and
            // leave old dangling. The heap comes from the old entry because BlkResize is not told
            // it. If the block stays in place, both entries share one address and LatestAt finds
            // the newer.
            const MemBlock now{old->heap, size, flags, moved, false, false};
            old->freed = true;
            rec.blocks_.push_back(now);
        }
        return moved;
    }
    static uint32_t ORVAPI BlkFree(void *self, void *block) {
        RecordingMem &rec = Rec(self);
        rec.calls_.push_back({MemOp::BlkFree, 0, block, 0, 0, nullptr});
        // A free is stray when the address has no entry or its latest entry is freed already; it
        // is counted and still passed on to the real instance.
        MemBlock *given = rec.LatestAt(block);
        if (given != nullptr && !given->freed)
            given->freed = true;
        else
            ++rec.strayFrees_;
        return RealSlots(self).BlkFree(Real(self), block);
    }
    static uint32_t ORVAPI HeapInfo(void *self, HeapHandle heap, uint16_t item, char *buffer,
                                    uint32_t length) {
        return RealSlots(self).HeapInfo(Real(self), heap, item, buffer, length);
    }
    static uint32_t ORVAPI HeapWalk(void *self, HeapHandle heap, HeapWalkProc proc,
                                    uint32_t parameter) {
        return RealSlots(self).HeapWalk(Real(self), heap, proc, parameter);
    }
    static HeapHandle ORVAPI HeapFromBlk(void *self, void *block) {
        return RealSlots(self).HeapFromBlk(Real(self), block);
    }
    static uint32_t ORVAPI HeapEnum(void *self, HeapHandle previous, HeapEnumRec *record) {
        return RealSlots(self).HeapEnum(Real(self), previous, record);
    }
    static uint32_t ORVAPI IsFromHeap(void *self, HeapHandle heap, const void *address) {
        return RealSlots(self).IsFromHeap(Real(self), heap, address);
    }
    static uint32_t ORVAPI HeapCompact(void *self, HeapHandle heap) {
        return RealSlots(self).HeapCompact(Real(self), heap);
    }
    static uint32_t ORVAPI SetDefaultParams(void *self, uint32_t level, uint32_t a, uint32_t b,
                                            uint32_t c, uint32_t threshold) {
        return RealSlots(self).SetDefaultParams(Real(self), level, a, b, c, threshold);
    }
    static uint32_t ORVAPI HeapSetParams(void *self, HeapHandle heap, uint32_t level,
                                         uint32_t a, uint32_t b, uint32_t c,
                                         uint32_t threshold) {
        return RealSlots(self).HeapSetParams(Real(self), heap, level, a, b, c, threshold);
    }
    static void *ORVAPI BlkResizeEx(void *self, HeapHandle heap, void *block, uint32_t size,
                                    uint32_t oldSize, uint32_t flags) {
        return RealSlots(self).BlkResizeEx(Real(self), heap, block, size, oldSize, flags);
    }
    static uint32_t ORVAPI BlkFreeEx(void *self, HeapHandle heap, void *block, uint32_t size) {
        return RealSlots(self).BlkFreeEx(Real(self), heap, block, size);
    }
    static MemErrorProc ORVAPI SetErrorProc(void *self, MemErrorProc proc) {
        return RealSlots(self).SetErrorProc(Real(self), proc);
    }
    static uint32_t ORVAPI SetWoofProc(void *self, WoofProc proc, uint32_t first,
                                       uint32_t second) {
        return RealSlots(self).SetWoofProc(Real(self), proc, first, second);
    }
    static uint32_t ORVAPI HeapGetSetParam(void *self, uint32_t parameter, uint32_t value,
                                           uint32_t flags, HeapHandle heap) {
        return RealSlots(self).HeapGetSetParam(Real(self), parameter, value, flags, heap);
    }

    static const MemServiceSlots kTable;
};

// Filled by position, so the order must be that of the fields of MemServiceSlots. AddRef and
// Release, or BlkSize and BlkFree, share a signature and could be swapped without a compile error.
const MemServiceSlots RecordingMem::Slots::kTable = {
    QueryInterface, AddRef,      Release,    HeapCreate,       HeapCreateEx,  HeapDestroy,
    BlkAlloc,       BlkSize,     BlkResize,  BlkFree,          HeapInfo,      HeapWalk,
    HeapFromBlk,    HeapEnum,    IsFromHeap, HeapCompact,      SetDefaultParams,
    HeapSetParams,  BlkResizeEx, BlkFreeEx,  SetErrorProc,     SetWoofProc,   HeapGetSetParam,
};

// The object points back at this very recorder; a copied one would still lead to the first
// recorder's log and ledger.
RecordingMem::RecordingMem() : object_{&Slots::kTable, this} {
    real_ = reinterpret_cast<void *>(MEM_MessageProc(MsgCreateInstance, 0, 0));
    if (real_ != nullptr) SlotsOf(real_).AddRef(real_);
}

RecordingMem::~RecordingMem() {
    if (real_ != nullptr) SlotsOf(real_).Release(real_);
}

void *RecordingMem::MakeService(MessageProc messageProc) const {
    return reinterpret_cast<void *>(
        messageProc(MsgCreateInstance, reinterpret_cast<uint32_t>(object()), 0));
}

std::vector<MemCall> RecordingMem::CallsOf(MemOp op) const {
    std::vector<MemCall> found;
    for (const MemCall &call : calls_)
        if (call.op == op) found.push_back(call);
    return found;
}

// Searches from the newest entry back, so an address given out twice yields its current state. The
// pointer holds only until blocks_ next grows.
MemBlock *RecordingMem::LatestAt(const void *address) {
    for (size_t i = blocks_.size(); i-- > 0;)
        if (blocks_[i].address == address) return &blocks_[i];
    return nullptr;
}

const MemBlock *RecordingMem::BlockAt(const void *address) const {
    return const_cast<RecordingMem *>(this)->LatestAt(address);
}

unsigned RecordingMem::OutstandingBlocks() const {
    unsigned n = 0;
    for (const MemBlock &block : blocks_)
        if (!block.freed) ++n;
    return n;
}

ServiceOnRecordingMem::ServiceOnRecordingMem(MessageProc messageProc) {
    if (!recording_.ok()) return;
    service_ = recording_.MakeService(messageProc);
    if (service_ != nullptr) SlotsOf(service_).AddRef(service_);
}

ServiceOnRecordingMem::~ServiceOnRecordingMem() {
    // Runs before the member recording_ is destroyed, so what the service frees on its last
    // release still finds its memory service.
    if (service_ != nullptr) SlotsOf(service_).Release(service_);
}

// Clearing service_ keeps the destructor from releasing it again. The caller must release the
// service while this object lives, because the memory service it was made on is a member here.
void *ServiceOnRecordingMem::TakeReference() {
    void *service = service_;
    service_ = nullptr;
    return service;
}

}  // namespace zvstest
