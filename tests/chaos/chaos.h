// The seeded chaos host: one program that starts and stops the manager and
// single services in random orders and calls every exported function with
// arguments drawn from what it holds, keeping its own model of what is live.
//
// Map of the host (tests/chaos):
//   chaos.h        the random source, the model of what the host holds, the
//                  host record and the call table's entry type
//   model.cpp      keeping the model in step: memory, assertion and
//                  library-manager generations, blocks, heaps, pending asset
//                  records, libraries, key lists, who holds which service
//   draws.cpp      arguments drawn from the model: heap handles, blocks,
//                  library and file handles, instances, texts and paths at
//                  their limits, null where a check refuses it, guarded
//                  buffers
//   calls_framework.cpp, calls_memory.cpp, calls_assertion.cpp,
//   calls_files.cpp, calls_library.cpp, calls_platform.cpp
//                  the call table, one file per family of exports; each
//                  entry calls one export (or a short composite that makes,
//                  uses and ends an instance) and updates the model
//   checks.cpp     what must hold after every step and stop, and once the
//                  host holds nothing
//   sequence.cpp   one seeded sequence: the process set-up (patches, scratch
//                  folder, registry guard), the warm-up and baselines, the
//                  steps each in a handler scope, the final unwind
//   main.cpp       ZVS_CHAOS_SEED / ZVS_CHAOS_OPS, the crash report and the
//                  step watchdog
//   seeds.cpp      the ctest cases: the kept seeds and a fixed range, each
//                  sequence in a child process
//   module/        chaos_module.dll, the fixture service module
#pragma once

#include <windows.h>

#include <zvssn31.h>

#include <cstdint>
#include <string>
#include <vector>

namespace chaos {

// ---- the random source --------------------------------------------------------

// splitmix64: the whole sequence follows from the seed.
class Rng {
  public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 to n - 1 (0 for n == 0).
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(Next() % n); }
    bool Chance(uint32_t percent) { return Below(100) < percent; }
    uint32_t Word() { return static_cast<uint32_t>(Next()); }
    template <typename T, size_t N>
    const T &Pick(const T (&items)[N]) {
        return items[Below(N)];
    }

  private:
    uint64_t state_;
};

// ---- the model ------------------------------------------------------------------

// A heap the host made. Heaps die with their memory instance's generation.
struct HeapRec {
    HeapHandle handle;
    uint32_t memGen;  // generation of the default "MEM " it was made in
    bool live;
    bool headerless;  // MM_CREATE_NOOVERHEAD: blocks go back by size only
    uint32_t blocks;  // live blocks of the host in it
};

// A live block of the host (freed blocks are forgotten: passing them is the
// caller's fault).
struct BlockRec {
    void *address;
    HeapHandle heap;  // as given (0, 1 or a handle)
    uint32_t memGen;
    uint32_t size;
    bool headerless;
};

// A record the host left on an assertion service's asset stack, undone by
// an exception on that service (types other than 0) or at the end of the
// step's scope (type 1, default service only).
struct PendingAsset {
    void *sam;        // the instance as given (null: the default)
    uint32_t type;    // 1 to 15
    enum Kind { Block, Heap, Library } kind;
    void *block;      // Block
    HeapHandle heap;  // Heap
    uint32_t library; // Library: released through dtFreeLib
};

struct LibRec {
    uint32_t handle;
    uint32_t dlibGen;
    bool live;
    uint32_t refs;     // loads of the host not yet freed
    bool chaosModule;  // the fixture module: it must go when nothing holds it
};

struct FileRec {
    int32_t handle;
    bool live;
};

// One key list the host queued, with the completion the library owes it.
struct KeyListRec {
    uint32_t argument;
    uint32_t completions;
};

// What the host holds of the service framework.
struct Services {
    uint32_t starts = 0;           // ORVSrvMgrInit answers not yet stopped
    uint32_t inits[8] = {};        // ORVServiceInit references by standard index
    uint32_t moduleInits = 0;      // ORVServiceInit("CHX ") references
    uint32_t byNameInits = 0;      // ORVServiceInitByName("chaos") references
    bool moduleKeptForGood = false;  // a procedure handed out without an out library
    bool stray = false;            // a stray term or release of "MEM " was drawn
};

struct Model {
    uint32_t memGen = 1;
    void *mem = nullptr;   // the default "MEM " last seen
    uint32_t dlibGen = 1;
    void *dlib = nullptr;  // the default "DLIB" last seen
    std::vector<HeapRec> heaps;
    std::vector<BlockRec> blocks;
    std::vector<PendingAsset> assets;
    std::vector<LibRec> libs;
    std::vector<FileRec> files;
    std::vector<void *> resources;      // ESTR resource handles, live only
    std::vector<RegEnum *> enums;       // open enumerations
    std::vector<KeyListRec> keyLists;   // queued lists and their completions
    uint32_t nextKeyArgument = 1;
    Services services;
};

// ---- the host --------------------------------------------------------------------

struct Host {
    uint64_t seed = 0;
    uint32_t step = 0;
    uint32_t ops = 0;       // the sequence's length
    const char *call = "";  // the entry being run
    Rng rng{0};
    Model model;
    bool trace = false;
    std::string finding;  // the first thing found; the sequence ends with it

    // The scratch folder (absolute, no trailing backslash) and the
    // fixtures beside the program.
    std::string scratch;
    std::string folder;
    std::string modulePath;  // chaos_module.dll

    // Reports of the memory manager and message boxes the library showed.
    uint32_t memReports = 0;
    uint32_t boxes = 0;
    // Baselines taken after the warm-up: process handles and modules.
    DWORD handleBaseline = 0;
    std::vector<std::string> moduleBaseline;
};
extern Host host;

// Ends the sequence with a finding (the first one is kept).
void Found(const std::string &what);
// Checks one condition of an entry.
inline void Expect(bool ok, const char *what) {
    if (!ok) Found(what);
}

// ---- the call table -----------------------------------------------------------------

struct CallEntry {
    const char *name;
    uint32_t weight;
    void (*run)();
};
std::vector<CallEntry> FrameworkCalls();
std::vector<CallEntry> MemoryCalls();
std::vector<CallEntry> AssertionCalls();
std::vector<CallEntry> FileCalls();
std::vector<CallEntry> LibraryCalls();
std::vector<CallEntry> PlatformCalls();
std::vector<CallEntry> KeystrokeCalls();

// ---- model.cpp ------------------------------------------------------------------------

// Brings the model in step with the context after a call: a default
// "MEM " or "DLIB" that changed ends the old generation (its heaps, blocks
// and libraries are gone) and gets the host's error procedure.
void Observe();
void AddBlock(void *address, HeapHandle heap, uint32_t size);
BlockRec *FindBlock(void *address);
void ForgetBlock(void *address);
HeapRec *FindHeap(HeapHandle heap);  // live heaps of the current generation
void AddHeap(HeapHandle heap, bool headerless);
void ForgetHeap(HeapHandle heap);    // destroyed: its blocks go with it
void AddLib(uint32_t handle, bool chaosModule);
LibRec *FindLib(uint32_t handle);    // live ones
void ForgetLib(uint32_t handle);
// Undoes the host's pending records of one assertion instance (an
// exception on it), or, at the end of a step's scope, the type-1 ones of
// the default and drops the rest.
void UndoAssets(void *sam, bool exception);
void EndScope();
// A pending record names the block or heap: it is the record's to free.
bool HasPendingRecord(const void *block, HeapHandle heap);
// The completion procedure of every key list the host queues.
uint32_t ORVAPI KeyCompletion(uint32_t argument);
// Lists whose completion queues them again stop doing so.
void StopRepeatingKeys();
// Counting the services in and out.
int StandardIndex(uint32_t identifier);  // 0-7 in start order, or -1
extern const uint32_t kStandardIds[8];
// The identifier and name of the fixture module's service.
constexpr uint32_t kModuleId = ORV_ID('C', 'H', 'X', ' ');
constexpr const char kModuleName[] = "CHX";
constexpr const char kByName[] = "chaos";
// True while some start or reference of the host keeps a standard service.
bool HostHolds(uint32_t identifier);
// Nothing the host holds needs the library any more.
bool HoldsNothing();
// A default "DLIB" ending now would unload modules the host still uses.
bool ModuleThingsHeld();

// ---- checks.cpp --------------------------------------------------------------------------

// After every step: the memory service's count is that of its holders.
void CheckMemReferences();
// After every stop: nothing given back is still counted.
void CheckAfterStop();
// When the host holds nothing: the context, the modules and the handles.
void CheckNothingLeft();
// The fixture module's live objects, or 0 when it is not loaded.
uint32_t ModuleLiveObjects();
bool ModuleLoaded();
std::vector<std::string> LoadedModules();  // non-system modules
DWORD ProcessHandles();

// ---- draws.cpp ------------------------------------------------------------------------------

HeapHandle DrawHeap();          // live, destroyed, stale, 0, 1, garbage
HeapHandle DrawLiveHeap();      // 0, 1 or a live host heap
BlockRec *DrawBlock();          // a live block, or null
uint32_t DrawSize();            // small, segment limits, large
// Live, freed, of an earlier manager (not to free), garbage, 0.
uint32_t DrawLibHandle(bool toFree);
// A handle that names a live heap of the default memory service now.
bool NamesLiveHeap(HeapHandle heap);
int32_t DrawFileHandle();       // live, closed, garbage
void *DrawInstance(uint32_t identifier);  // null or the entered object
// Texts at their limits into a buffer of the host (valid until the next
// draw of the same slot, 0-3); null sometimes when allowed.
const char *DrawText(int slot, bool allowNull);
const char *DrawKeyName(int slot, bool allowNull);  // registry key names
// Paths: in the scratch folder (absolute), at 255-261 characters, missing
// folders, empty, null when allowed. Writable ones are always absolute
// and inside the scratch folder.
const char *DrawPath(int slot, bool allowNull);
const char *DrawWritablePath(int slot);
const char *DrawPattern(int slot);
char *TextBuffer(int slot);  // 1024 bytes
constexpr size_t kTextBuffer = 1024;

// A buffer followed by guard bytes the library must not touch.
struct Guarded {
    static constexpr size_t kGuard = 16;
    char bytes[1100 + kGuard];
    size_t size = 0;
    Guarded() { Prepare(0); }
    char *Prepare(size_t n);  // n usable bytes, the guard behind them
    bool Intact() const;
};

}  // namespace chaos
