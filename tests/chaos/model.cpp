// Keeping the model of what the host holds in step with what it did.
#include "chaos.h"

#include <algorithm>
#include <cstdio>

namespace chaos {

// Tracks what the host holds in one shared state that the step loop, the final unwind and the
// crash report also read. After each drawn call RunStep runs Observe, which takes a changed
// service pointer as the end of that service's generation, and only then hands the scope's records
// to UndoAssets or EndScope. Heap and library records carry the generation they were made in, so
// the lookups pass over those of an ended instance. A contradiction goes to Found, and a finding
// stops the drawing of further steps.
Host host;

// The position here is the index into the services' inits counts. The final unwind relies on the
// order: it counts "MEM " at inits[0] and ends the services from index 7 down to 0, so "MEM " goes
// last.
const uint32_t kStandardIds[8] = {ORV_ID_MEM, ORV_ID_SAM, ORV_ID_FILE, ORV_ID_DLIB,
                                  ORV_ID_CLS, ORV_ID_PLAT, ORV_ID_ESTR, ORV_ID_IPC};

// Keeps the first finding only, so that the step and call named are those where the trouble first
// showed.
void Found(const std::string &what) {
    if (!host.finding.empty()) return;
    char where[160];
    std::snprintf(where, sizeof where, "step %u (%s): ", host.step, host.call);
    host.finding = where + what;
}

namespace {

Model &model = host.model;

// Every report of the memory manager comes here instead of a message box.
uint32_t ORVAPI RecordReport(HeapHandle, void *, const char *) {
    ++host.memReports;
    return 0;
}

// The default "MEM " went: its heaps and every block in it with it, and
// the records that named them.
void EndMemGeneration() {
    // The heaps are matched against the old number, so this must come before memGen is raised. The
    // dead records stay in the list for stale draws, while the blocks go at once.
    for (HeapRec &heap : model.heaps)
        if (heap.memGen == model.memGen) heap.live = false;
    model.blocks.clear();
    model.assets.clear();
    ++model.memGen;
}

// The default "DLIB" went: it freed every library it had loaded.
void EndDlibGeneration() {
    for (LibRec &lib : model.libs)
        if (lib.dlibGen == model.dlibGen) lib.live = false;
    ++model.dlibGen;
}

// The default "SAM " went: its stack was reset without undoing anything,
// so the blocks and heaps it recorded are simply the host's.
void EndSamGeneration() {
    model.assets.erase(std::remove_if(model.assets.begin(), model.assets.end(),
                                      [](const PendingAsset &a) { return a.sam == nullptr; }),
                       model.assets.end());
}

// Keeps the dead records bounded: enough of them stay for stale draws.
template <typename Rec>
void TrimDead(std::vector<Rec> &records) {
    // Drops at most one record a call, the one added earliest: with 30 dead, six calls bring them
    // down to 24. The erase moves later records, so a pointer from FindHeap or FindLib must not be
    // kept across Observe.
    size_t dead = 0;
    for (const Rec &r : records) dead += r.live ? 0 : 1;
    if (dead <= 24) return;
    auto first = std::find_if(records.begin(), records.end(), [](const Rec &r) { return !r.live; });
    records.erase(first);
}

}  // namespace

void Observe() {
    const ServiceContext *ctx = ORVServiceGetContext();
    void *mem = ctx != nullptr ? ctx->mem : nullptr;
    void *dlib = ctx != nullptr ? ctx->dlib : nullptr;
    static void *sam = nullptr;
    void *samNow = ctx != nullptr ? ctx->sam : nullptr;
    // With no context all three pointers read as null, which ends every generation still open.
    // Going from null to an instance ends nothing.
    if (samNow != sam) {
        if (sam != nullptr) EndSamGeneration();
        sam = samNow;
    }
    if (mem != model.mem) {
        if (model.mem != nullptr) EndMemGeneration();
        model.mem = mem;
        // Each new manager instance is given the report procedure again.
        if (mem != nullptr) ORVMMSetErrorProc(mem, RecordReport);
    }
    if (dlib != model.dlib) {
        if (model.dlib != nullptr) EndDlibGeneration();
        model.dlib = dlib;
    }
    TrimDead(model.heaps);
    TrimDead(model.libs);
    TrimDead(model.files);
}

void AddBlock(void *address, HeapHandle heap, uint32_t size) {
    HeapRec *rec = FindHeap(heap);
    // The general and internal heaps have no record, so their blocks count as having a header and
    // are not tallied.
    const bool headerless = rec != nullptr && rec->headerless;
    if (rec != nullptr) ++rec->blocks;
    model.blocks.push_back({address, heap, model.memGen, size, headerless});
}

BlockRec *FindBlock(void *address) {
    for (BlockRec &block : model.blocks)
        if (block.address == address) return &block;
    return nullptr;
}

void ForgetBlock(void *address) {
    for (size_t i = 0; i < model.blocks.size(); ++i) {
        if (model.blocks[i].address != address) continue;
        // The heap is looked up through the block's record, so its count must be lowered before
        // that record is erased.
        if (HeapRec *heap = FindHeap(model.blocks[i].heap)) --heap->blocks;
        model.blocks.erase(model.blocks.begin() + i);
        return;
    }
}

HeapRec *FindHeap(HeapHandle heap) {
    if (heap == HEAP_GENERAL || heap == HEAP_INTERNAL) return nullptr;
    for (HeapRec &rec : model.heaps)
        if (rec.live && rec.handle == heap && rec.memGen == model.memGen) return &rec;
    return nullptr;
}

void AddHeap(HeapHandle heap, bool headerless) {
    // A new heap may take a destroyed one's address: the old record is
    // that heap now.
    for (HeapRec &rec : model.heaps)
        if (rec.handle == heap) rec.live = false;
    model.heaps.push_back({heap, model.memGen, true, headerless, 0});
}

void ForgetHeap(HeapHandle heap) {
    HeapRec *rec = FindHeap(heap);
    if (rec == nullptr) return;
    rec->live = false;
    // The blocks must go first: the asset filter below recognises a record of a lost block by
    // FindBlock no longer finding it.
    model.blocks.erase(std::remove_if(model.blocks.begin(), model.blocks.end(),
                                      [&](const BlockRec &b) { return b.heap == heap; }),
                       model.blocks.end());
    model.assets.erase(std::remove_if(model.assets.begin(), model.assets.end(),
                                      [&](const PendingAsset &a) {
                                          return (a.kind == PendingAsset::Heap && a.heap == heap) ||
                                                 (a.kind == PendingAsset::Block &&
                                                  FindBlock(a.block) == nullptr);
                                      }),
                       model.assets.end());
}

void AddLib(uint32_t handle, bool chaosModule) {
    // A library loaded again under the same handle shares one record: two loads make refs 2, and
    // only the second ForgetLib marks it dead.
    if (LibRec *rec = FindLib(handle)) {
        ++rec->refs;
        return;
    }
    for (LibRec &rec : model.libs)
        if (rec.handle == handle) rec.live = false;
    model.libs.push_back({handle, model.dlibGen, true, 1, chaosModule});
}

LibRec *FindLib(uint32_t handle) {
    for (LibRec &rec : model.libs)
        if (rec.live && rec.handle == handle && rec.dlibGen == model.dlibGen) return &rec;
    return nullptr;
}

void ForgetLib(uint32_t handle) {
    LibRec *rec = FindLib(handle);
    if (rec != nullptr && --rec->refs == 0) rec->live = false;
}

void UndoAssets(void *sam, bool exception) {
    std::vector<PendingAsset> kept;
    for (const PendingAsset &a : model.assets) {
        if (a.sam != sam) {
            kept.push_back(a);
            continue;
        }
        // Without an exception only records of type 1 are undone; an exception undoes the other
        // types too.
        if (!exception && a.type != 1) continue;  // dropped: the host's now
        if (a.kind == PendingAsset::Block) ForgetBlock(a.block);
        if (a.kind == PendingAsset::Heap) ForgetHeap(a.heap);
        if (a.kind == PendingAsset::Library) ForgetLib(a.library);
    }
    model.assets = kept;
}

void EndScope() { UndoAssets(nullptr, false); }

// A null block or a zero heap means that kind is not asked about. Records of every assertion
// service instance count, not just the default's.
bool HasPendingRecord(const void *block, HeapHandle heap) {
    for (const PendingAsset &a : model.assets) {
        if (block != nullptr && a.kind == PendingAsset::Block && a.block == block) return true;
        if (heap != 0 && a.kind == PendingAsset::Heap && a.heap == heap) return true;
    }
    return false;
}

uint32_t ORVAPI KeyCompletion(uint32_t argument) {
    for (KeyListRec &list : model.keyLists) {
        if (list.argument != argument) continue;
        // The count is raised before the test, so the first completion gives 1 and passes, and the
        // second gives 2 and is reported.
        if (++list.completions > 1) Found("a key list's completion came twice");
        return 0;
    }
    Found("a completion came for a key list never queued");
    return 0;
}

int StandardIndex(uint32_t identifier) {
    for (int i = 0; i < 8; ++i)
        if (kStandardIds[i] == identifier) return i;
    return -1;
}

bool HostHolds(uint32_t identifier) {
    const int index = StandardIndex(identifier);
    // A started manager holds all eight standard services, whatever their own counts say; any
    // other identifier is not held.
    if (model.services.starts > 0) return index >= 0;
    // The character services' converter library and the modules of the
    // entries are loaded through a "DLIB" they hold while they live.
    if (identifier == ORV_ID_DLIB && (HostHolds(ORV_ID_CLS) || ModuleThingsHeld())) return true;
    return index >= 0 && model.services.inits[index] > 0;
}

bool ModuleThingsHeld() {
    return model.services.moduleInits > 0 || model.services.byNameInits > 0;
}

// Looks at starts and entries only; blocks, heaps, files or libraries still recorded do not make
// it false.
bool HoldsNothing() {
    const Services &s = model.services;
    if (s.starts > 0 || ModuleThingsHeld()) return false;
    for (uint32_t count : s.inits)
        if (count > 0) return false;
    return true;
}

}  // namespace chaos
