// A memory service of the test's own, for the service under test: made
// with message 2 on it, a service allocates everything it has through it
// (its object by AllocServiceObject, its tables and buffers), and the test
// sees what it asked for. Every service's tests use this one; a service
// still to come gets its test instance the same way, most simply through
// ServiceOnRecordingMem below:
//
//   zvstest::ServiceOnRecordingMem xyz(XYZMessageProc);
//   ASSERT_NE(nullptr, xyz.get());
//   ... xyz.recording().calls(), .blocks(), .references(), .refuseAlloc = true ...
//
// It stands in front of a real "MEM " instance that it makes itself and
// forwards every slot to it, so heaps, block sizes, heap figures and the
// Woof procedure all behave as they do in the product. On the way it keeps:
//   - its own reference count: AddRef and Release stop here, so the count
//     is what the services made on it hold;
//   - every BlkAlloc, BlkResize, BlkFree, HeapCreate and HeapCreateEx call,
//     in order, with what it answered (calls());
//   - a ledger of the blocks it gave out and which came back (blocks());
//   - refusals on demand: BlkAlloc (every one, or those of one size) and
//     BlkResize answer null without asking the real instance.
// A block given without zero fill comes filled with 0xA5, so a service
// that takes unasked-for zeros for granted shows itself.
#pragma once

#include <zvssn31.h>

#include <cstdint>
#include <vector>

namespace zvstest {

enum class MemOp : uint8_t { BlkAlloc, BlkResize, BlkFree, HeapCreate, HeapCreateEx };

// One call as the memory service saw it.
struct MemCall {
    MemOp op;
    HeapHandle heap;  // BlkAlloc's heap; the heap HeapCreate* made; else 0
    void *block;      // BlkResize's and BlkFree's block; else null
    uint32_t size;    // BlkAlloc's and BlkResize's size; else 0
    uint32_t flags;   // the flags given (creation flags for HeapCreate*)
    void *result;     // the block BlkAlloc or BlkResize answered
};

// One block it gave out (by BlkAlloc, or moved by BlkResize).
struct MemBlock {
    HeapHandle heap;
    uint32_t size;  // as asked
    uint32_t flags;
    void *address;
    bool freed;     // given back (or moved away by BlkResize)
    bool zeroed;    // every byte was 0 when it was given out
};

class RecordingMem {
  public:
    RecordingMem();
    ~RecordingMem();
    RecordingMem(const RecordingMem &) = delete;
    RecordingMem &operator=(const RecordingMem &) = delete;

    // False when the real "MEM " instance could not be made.
    bool ok() const { return real_ != nullptr; }
    // The service object to hand a service: its first word is the table.
    // Services call it, and so change what it records, whoever holds it.
    void *object() const { return const_cast<Object *>(&object_); }
    const MemServiceSlots &slots() const { return *object_.slots; }
    // The real instance behind it.
    void *real() const { return real_; }
    // What the message procedure's message 2 makes on it: a new object with
    // count 0, or null.
    void *MakeService(MessageProc messageProc) const;

    // References the services made on it hold.
    uint32_t references() const { return references_; }

    const std::vector<MemCall> &calls() const { return calls_; }
    std::vector<MemCall> CallsOf(MemOp op) const;
    // Starts the call log afresh (the ledger of blocks stays).
    void ForgetCalls() { calls_.clear(); }

    const std::vector<MemBlock> &blocks() const { return blocks_; }
    // The latest block given out at the address (an address given back may
    // be given out again), or null.
    const MemBlock *BlockAt(const void *address) const;
    // Blocks given out and not back.
    unsigned OutstandingBlocks() const;
    // BlkFree calls for blocks it did not give out, or gave back already.
    unsigned strayFrees() const { return strayFrees_; }

    bool refuseAlloc = false;   // BlkAlloc answers null
    uint32_t refuseSize = 0;    // BlkAlloc of this size answers null; 0: none
    bool refuseResize = false;  // BlkResize answers null
    // BlkAlloc answers null once this many BlkAlloc calls have been made
    // (counted from the start, refused ones included): refusing the Nth
    // allocation of a longer sequence, whoever makes it.
    uint32_t refuseAllocsFrom = UINT32_MAX;

  private:
    struct Object {
        const MemServiceSlots *slots;
        RecordingMem *owner;
    };
    struct Slots;  // the slot functions, friends of this class

    MemBlock *LatestAt(const void *address);

    Object object_;
    void *real_ = nullptr;
    uint32_t references_ = 0;
    uint32_t allocsMade_ = 0;
    std::vector<MemCall> calls_;
    std::vector<MemBlock> blocks_;
    unsigned strayFrees_ = 0;
};

// A service object made by its message procedure (message 2) on a
// RecordingMem of its own, holding one reference that the destructor gives
// back; entered in no table, so the service table plays no part.
class ServiceOnRecordingMem {
  public:
    explicit ServiceOnRecordingMem(MessageProc messageProc);
    ~ServiceOnRecordingMem();
    ServiceOnRecordingMem(const ServiceOnRecordingMem &) = delete;
    ServiceOnRecordingMem &operator=(const ServiceOnRecordingMem &) = delete;

    // Null when the service could not be made.
    void *get() const { return service_; }
    // The memory service it was made on.
    void *mem() const { return recording_.object(); }
    RecordingMem &recording() { return recording_; }
    // The caller gives the reference back itself from now on.
    void *TakeReference();

  private:
    RecordingMem recording_;
    void *service_ = nullptr;
};

}  // namespace zvstest
