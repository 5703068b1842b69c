// The recording memory service of recording_mem.h. Its tests are in
// create.cpp; this file holds no test.
#include "framework/recording_mem.h"

#include <cstdlib>

namespace fwtest {

namespace {

// The slots below get their object as a void pointer, which is the RecordingMem itself. Its slots
// member comes first, so callers can use it like another service object.
RecordingMem *Rec(void *self) { return static_cast<RecordingMem *>(self); }
// Forwarders call through the real instance's table and pass RealOf(self) as the object. Passing
// self on would make the real service read a RecordingMem as its own instance.
const MemServiceSlots *Real(void *self) {
    return static_cast<const MemServiceSlots *>(static_cast<ServiceObject *>(Rec(self)->real)->slots);
}
void *RealOf(void *self) { return Rec(self)->real; }

uint32_t ORVAPI QueryInterface(void *, const void *, void **) { return ORV_E_NOINTERFACE; }
// References are counted on the recorder only. The real instance keeps the single reference taken
// in MakeRecordingMem, however often this count goes up and down.
uint32_t ORVAPI AddRef(void *self) { return ++Rec(self)->count; }
// At 0 the count stays 0 instead of wrapping round. Reaching 0 frees nothing, so a test can still
// read the records after the last release; DestroyRecordingMem ends the object.
uint32_t ORVAPI Release(void *self) {
    if (Rec(self)->count > 0) --Rec(self)->count;
    return Rec(self)->count;
}
HeapHandle ORVAPI HeapCreate(void *self, const char *name, uint32_t flags) {
    return Real(self)->HeapCreate(RealOf(self), name, flags);
}
HeapHandle ORVAPI HeapCreateEx(void *self, const char *name, uint16_t flags, uint16_t initial,
                               uint16_t growth) {
    return Real(self)->HeapCreateEx(RealOf(self), name, flags, initial, growth);
}
uint32_t ORVAPI HeapDestroy(void *self, HeapHandle heap) {
    return Real(self)->HeapDestroy(RealOf(self), heap);
}
void *ORVAPI BlkAlloc(void *self, HeapHandle heap, uint32_t size, uint32_t flags) {
    RecordingMem *mem = Rec(self);
    // Tested before the real call, so a refusal leaves no block behind in the real heap and no
    // record here.
    if (mem->refuse) return nullptr;
    void *block = Real(self)->BlkAlloc(RealOf(self), heap, size, flags);
    // Null results are not recorded. After 64 records, blocks are still given out but leave no
    // trace, so raise the array size and this bound together.
    if (block != nullptr && mem->allocations < 64)
        mem->blocks[mem->allocations++] = BlockRecord{heap, size, flags, block, false};
    return block;
}
uint32_t ORVAPI BlkSize(void *self, void *block) {
    return Real(self)->BlkSize(RealOf(self), block);
}
// A resize leaves the record as BlkAlloc wrote it, with the size and flags first asked for.
void *ORVAPI BlkResize(void *self, void *block, uint32_t size, uint32_t flags) {
    return Real(self)->BlkResize(RealOf(self), block, size, flags);
}
uint32_t ORVAPI BlkFree(void *self, void *block) {
    RecordingMem *mem = Rec(self);
    BlockRecord *record = RecordOf(mem, block);
    // The first free of a block marks its record. A second free of the same address finds the mark
    // already set and raises strayFrees, as does an address with no record.
    if (record != nullptr && !record->freed)
        record->freed = true;
    else
        ++mem->strayFrees;
    // Forwarded even for a stray block, so the caller gets the real service's own answer.
    return Real(self)->BlkFree(RealOf(self), block);
}
uint32_t ORVAPI HeapInfo(void *self, HeapHandle heap, uint16_t item, char *buffer,
                         uint32_t length) {
    return Real(self)->HeapInfo(RealOf(self), heap, item, buffer, length);
}
uint32_t ORVAPI HeapWalk(void *self, HeapHandle heap, HeapWalkProc proc, uint32_t parameter) {
    return Real(self)->HeapWalk(RealOf(self), heap, proc, parameter);
}
HeapHandle ORVAPI HeapFromBlk(void *self, void *block) {
    return Real(self)->HeapFromBlk(RealOf(self), block);
}
uint32_t ORVAPI HeapEnum(void *self, HeapHandle previous, HeapEnumRec *record) {
    return Real(self)->HeapEnum(RealOf(self), previous, record);
}
uint32_t ORVAPI IsFromHeap(void *self, HeapHandle heap, const void *address) {
    return Real(self)->IsFromHeap(RealOf(self), heap, address);
}
uint32_t ORVAPI HeapCompact(void *self, HeapHandle heap) {
    return Real(self)->HeapCompact(RealOf(self), heap);
}
uint32_t ORVAPI SetDefaultParams(void *self, uint32_t level, uint32_t a, uint32_t b, uint32_t c,
                                 uint32_t threshold) {
    return Real(self)->SetDefaultParams(RealOf(self), level, a, b, c, threshold);
}
uint32_t ORVAPI HeapSetParams(void *self, HeapHandle heap, uint32_t level, uint32_t a, uint32_t b,
                              uint32_t c, uint32_t threshold) {
    return Real(self)->HeapSetParams(RealOf(self), heap, level, a, b, c, threshold);
}
void *ORVAPI BlkResizeEx(void *self, HeapHandle heap, void *block, uint32_t size,
                         uint32_t oldSize, uint32_t flags) {
    return Real(self)->BlkResizeEx(RealOf(self), heap, block, size, oldSize, flags);
}
// Not recorded: a block given back this way still counts in OutstandingBlocks.
uint32_t ORVAPI BlkFreeEx(void *self, HeapHandle heap, void *block, uint32_t size) {
    return Real(self)->BlkFreeEx(RealOf(self), heap, block, size);
}
MemErrorProc ORVAPI SetErrorProc(void *self, MemErrorProc proc) {
    return Real(self)->SetErrorProc(RealOf(self), proc);
}
uint32_t ORVAPI SetWoofProc(void *self, WoofProc proc, uint32_t first, uint32_t second) {
    return Real(self)->SetWoofProc(RealOf(self), proc, first, second);
}
uint32_t ORVAPI HeapGetSetParam(void *self, uint32_t parameter, uint32_t value, uint32_t flags,
                                HeapHandle heap) {
    return Real(self)->HeapGetSetParam(RealOf(self), parameter, value, flags, heap);
}

// Position is the slot number, counted from 0: BlkAlloc is 6 and BlkFree is 9. BlkSize and BlkFree
// have the same signature, so the compiler would not notice if the two were swapped.
const MemServiceSlots kRecordingSlots = {
    QueryInterface, AddRef,      Release,    HeapCreate,       HeapCreateEx,  HeapDestroy,
    BlkAlloc,       BlkSize,     BlkResize,  BlkFree,          HeapInfo,      HeapWalk,
    HeapFromBlk,    HeapEnum,    IsFromHeap, HeapCompact,      SetDefaultParams,
    HeapSetParams,  BlkResizeEx, BlkFreeEx,  SetErrorProc,     SetWoofProc,   HeapGetSetParam,
};

}  // namespace

RecordingMem *MakeRecordingMem() {
    // The message procedure returns the new instance as an integer, and 0 means none was made.
    void *real = reinterpret_cast<void *>(MEM_MessageProc(MsgCreateInstance, 0, 0));
    if (real == nullptr) return nullptr;
    // Holds the real instance for the recorder's whole life; DestroyRecordingMem gives this
    // reference back.
    static_cast<const ServiceSlots *>(static_cast<ServiceObject *>(real)->slots)->AddRef(real);
    // The zeroed memory is the starting state: no references, refuse off, no records and no stray
    // frees.
    RecordingMem *mem = static_cast<RecordingMem *>(std::calloc(1, sizeof(RecordingMem)));
    mem->slots = &kRecordingSlots;
    mem->real = real;
    return mem;
}

void DestroyRecordingMem(RecordingMem *mem) {
    // The real instance is released before the recorder is freed, because its pointer is read from
    // the recorder.
    static_cast<const ServiceSlots *>(static_cast<ServiceObject *>(mem->real)->slots)
        ->Release(mem->real);
    std::free(mem);
}

// Matches the start address only; an address inside a block finds nothing. With 3 records the loop
// visits 2, 1, 0, and with none it does not run.
BlockRecord *RecordOf(RecordingMem *mem, const void *block) {
    // The latest: an address given back may be given out again.
    for (unsigned i = mem->allocations; i-- > 0;)
        if (mem->blocks[i].block == block) return &mem->blocks[i];
    return nullptr;
}

// Counts records, not heap blocks, so the answer never exceeds 64.
unsigned OutstandingBlocks(const RecordingMem *mem) {
    unsigned n = 0;
    for (unsigned i = 0; i < mem->allocations; ++i)
        if (!mem->blocks[i].freed) ++n;
    return n;
}

}  // namespace fwtest
