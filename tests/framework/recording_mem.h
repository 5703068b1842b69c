// A memory service that forwards every slot to a real "MEM " instance and
// records its references and the blocks given out and back through slots 6
// and 9, so a test sees how a service allocates its object.
#pragma once

#include <zvssn31.h>

#include <cstdint>

namespace fwtest {

struct BlockRecord {
    HeapHandle heap;
    uint32_t size;
    uint32_t flags;
    void *block;
    bool freed;
};

struct RecordingMem {
    const MemServiceSlots *slots;
    void *real;        // the instance that does the work
    uint32_t count;    // references held on this memory service
    bool refuse;       // BlkAlloc answers null without asking the real one
    unsigned allocations;
    BlockRecord blocks[64];
    unsigned strayFrees;  // BlkFree of a block this service never gave
};

RecordingMem *MakeRecordingMem();      // null when MEM cannot be made
void DestroyRecordingMem(RecordingMem *mem);
// The record of the block that starts at the address, or null.
BlockRecord *RecordOf(RecordingMem *mem, const void *block);
// Blocks given out and not yet back.
unsigned OutstandingBlocks(const RecordingMem *mem);

}  // namespace fwtest
