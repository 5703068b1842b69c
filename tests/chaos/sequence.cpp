// One seeded sequence: the process is set up so that nothing the library
// does leaves it (message boxes, the clock, typed keys), a warm-up takes the
// baselines, the drawn steps run each in a handler scope of its own, and
// the host gives back all it holds and checks that nothing is left.
#include "sequence.h"

#include "chaos.h"
#include "support/import_patch.h"
#include "support/registry_guard.h"
#include "support/scratch_dir.h"

#include <csetjmp>
#include <cstdio>
#include <fstream>

namespace chaos {

namespace {

Model &model = host.model;
Services &services = host.model.services;

// ---- what stays inside the process --------------------------------------------------

// The library's message boxes: counted and answered at once, never Retry
// (that would break into a debugger).
int WINAPI AnswerBox(HWND, LPCSTR, LPCSTR, UINT) {
    ++host.boxes;
    return host.rng.Chance(50) ? IDABORT : IDIGNORE;
}

// The clock setters' call: the machine's clock is never set.
BOOL WINAPI KeepClock(const SYSTEMTIME *) { return TRUE; }

// Typed keys go nowhere.
UINT WINAPI SinkInput(UINT count, INPUT *, int) { return count; }

// ---- the call table -------------------------------------------------------------

std::vector<CallEntry> AllCalls() {
    std::vector<CallEntry> all;
    for (auto family : {FrameworkCalls, MemoryCalls, AssertionCalls, FileCalls, LibraryCalls,
                        PlatformCalls, KeystrokeCalls}) {
        for (const CallEntry &entry : family()) all.push_back(entry);
    }
    return all;
}

const CallEntry &Draw(const std::vector<CallEntry> &calls, uint32_t totalWeight) {
    uint32_t pick = host.rng.Below(totalWeight);
    for (const CallEntry &entry : calls) {
        if (pick < entry.weight) return entry;
        pick -= entry.weight;
    }
    return calls.back();
}

void *DefaultSam() {
    const ServiceContext *ctx = ORVServiceGetContext();
    return ctx != nullptr ? ctx->sam : nullptr;
}

// One step inside a handler scope of the default assertion service: an
// exception raised anywhere in it lands here and undoes its records. The
// frame is static: nothing with a destructor lies between it and a raise.
HandlerFrame stepFrame;
void RunStep(void (*run)()) {
    static volatile bool landed;
    static void *volatile sam;
    landed = false;
    sam = DefaultSam();
    if (sam != nullptr) ORVSAMHandlerBegin(sam, &stepFrame);
    if (setjmp(ORV_FRAME_JUMP_BUFFER(&stepFrame)) == 0) run();
    else landed = true;
    // The scope is closed on the instance that opened it, while it lives.
    if (sam != nullptr && DefaultSam() == sam) ORVSAMHandlerEnd(sam);
    Observe();
    if (landed) UndoAssets(nullptr, true);
    else EndScope();
}

void Trace(uint32_t step, const char *name) {
    if (host.trace) std::fprintf(stderr, "chaos: step %u %s\n", step, name);
}

// The table and the memory service's count after a step, for a trace.
void TraceState() {
    const ServiceContext *ctx = ORVServiceGetContext();
    if (ctx == nullptr) {
        std::fprintf(stderr, "       no context\n");
        return;
    }
    std::string entries;
    for (uint16_t i = 0; ctx->table != nullptr && i < ctx->capacity; ++i)
        if (ctx->table[i].service != nullptr) {
            void *object = ctx->table[i].service;
            const ServiceSlots *slots = *static_cast<ServiceSlots const *const *>(object);
            char count[16];
            std::snprintf(count, sizeof count, "=%u", slots->AddRef(object) - 1);
            slots->Release(object);
            entries += std::string(" ") + ctx->table[i].name + count;
        }
    uint32_t memCount = 0;
    if (ctx->mem != nullptr) {
        const ServiceSlots *slots = *static_cast<ServiceSlots const *const *>(ctx->mem);
        memCount = slots->AddRef(ctx->mem) - 1;
        slots->Release(ctx->mem);
    }
    uint32_t heaps = 0;
    for (const HeapRec &rec : model.heaps) heaps += rec.live && rec.memGen == model.memGen ? 1 : 0;
    std::fprintf(stderr, "       starts %u, entered:%s; MEM count %u; host heaps %u\n", services.starts,
                 entries.c_str(), memCount, heaps);
}

// ---- the scratch folder and the registry ------------------------------------------------

void MakeScratchFiles() {
    CreateDirectoryA((host.scratch + "\\sub").c_str(), nullptr);
    for (const char *name : {"a.txt", "b.dat", "sub\\c.txt", "UPPER.TXT"}) {
        std::ofstream file(host.scratch + "\\" + name);
        file << "chaos " << name << "\n";
    }
}

void GuardRegistry(zvstest::RegistryGuard &guard) {
    const std::string root = "Software\\Tarvik\\Components";
    guard.Expect(root, "SendKeysDriver");
    for (const char *key : {"\\SystemServices\\3.1", "\\OrvelExtensions\\2.0"})
        for (const char *name : {"CHX", "chx", "CHZ"}) guard.Expect(root + key, name);
    guard.MakeKey(root + "\\ChaosHost");
    guard.Set(root + "\\OrvelExtensions\\2.0", "chx", host.modulePath);
    guard.Set(root, "SendKeysDriver", "journal");
}

// ---- the warm-up and the final unwind ---------------------------------------------------

// Everything the platform makes once per process (its own keys, windows,
// libraries) is made before the baselines are taken.
void WarmUp() {
    ORVSrvMgrInit();
    Observe();
    int32_t file = ORVFMOpen(nullptr, (host.scratch + "\\a.txt").c_str(), FM_OPEN_READ);
    if (file >= 0) ORVFMClose(nullptr, file);
    char buffer[PF_TEXT_BUFFER];
    uint32_t result;
    for (uint16_t index = 0; index < PF_SETTING_COUNT; ++index) ORVPFGetProfile(nullptr, index, &result, buffer);
    ORVPFIMEStatus(nullptr, 0);
    ORVIPCSendKeys(nullptr, "a", nullptr, nullptr, 0);
    ORVIPCSendKeysCancel(nullptr);
    void *resource = ORVESTRResourceOpen(nullptr, nullptr, "estr_strings", NoRaise);
    if (resource != nullptr) ORVESTRResourceClose(nullptr, resource);
    uint32_t library = ORVLMLoadLib(nullptr, host.modulePath.c_str(), NoRaise);
    if (library != 0) ORVLMFreeLib(nullptr, library);
    ORVSrvMgrTerm();
    Observe();
}

void GiveEverythingBack() {
    host.call = "final unwind: files and resources";
    StopRepeatingKeys();
    // The file manager and the string resources close what the host holds.
    if (ORVServiceGetPtr(ORV_ID_MEM) == nullptr) {
        ORVServiceInit(ORV_ID_MEM);
        ++services.inits[0];
    }
    const bool file = ORVServiceInit(ORV_ID_FILE) != nullptr;
    for (FileRec &rec : model.files)
        if (rec.live) ORVFMClose(nullptr, rec.handle);
    model.files.clear();
    const bool estr = ORVServiceInit(ORV_ID_ESTR) != nullptr;
    for (void *resource : model.resources) {
        if (estr) ORVESTRResourceClose(nullptr, resource);
        else FreeLibrary(static_cast<HMODULE>(resource));
    }
    model.resources.clear();
    if (estr) ORVServiceTerm(ORV_ID_ESTR);
    if (file) ORVServiceTerm(ORV_ID_FILE);
    Observe();
    host.call = "final unwind: libraries";
    for (LibRec &lib : model.libs) {
        while (lib.live && lib.dlibGen == model.dlibGen && lib.refs > 0) {
            ORVLMFreeLib(nullptr, lib.handle);
            --lib.refs;
        }
        lib.live = false;
    }
    ServiceManager *manager = static_cast<ServiceManager *>(
        ORVServiceGetContext() != nullptr ? ORVServiceGetContext()->manager : nullptr);
    for (RegEnum *e : model.enums) ORVSrvMgrRegEnumClose(manager, e);
    model.enums.clear();
    host.call = "final unwind: services";
    // Module services first: their modules go back to a live "DLIB".
    host.call = "final unwind: module services";
    for (; services.moduleInits > 0; --services.moduleInits) ORVServiceTerm(kModuleId);
    if (services.byNameInits > 0) {
        void *byName = ORVServiceInitByName(kByName, host.modulePath.c_str(), 0);
        for (uint32_t i = 0; i <= services.byNameInits; ++i) ORVServiceTermByPtr(byName);
        services.byNameInits = 0;
    }
    host.call = "final unwind: standard services";
    for (int i = 7; i >= 0; --i)
        for (; services.inits[i] > 0; --services.inits[i]) ORVServiceTerm(kStandardIds[i]);
    host.call = "final unwind: manager";
    for (; services.starts > 0; --services.starts) {
        ORVSrvMgrTerm();
        if (host.trace) TraceState();
    }
    Observe();
}

}  // namespace

bool RunSequence(uint64_t seed, uint32_t ops) {
    host.seed = seed;
    host.ops = ops;
    host.rng = Rng(seed);
    host.trace = GetEnvironmentVariableA("ZVS_CHAOS_TRACE", nullptr, 0) != 0;
    char path[MAX_PATH] = {};
    std::string program(path, GetModuleFileNameA(nullptr, path, sizeof path));
    host.folder = program.substr(0, program.find_last_of('\\'));
    host.modulePath = host.folder + "\\chaos_module.dll";

    zvstest::ScratchDir scratch;
    host.scratch = scratch.path();
    MakeScratchFiles();
    zvstest::RegistryGuard guard;
    GuardRegistry(guard);
    zvstest::ImportPatch box("user32.dll", "MessageBoxA", reinterpret_cast<void *>(AnswerBox));
    zvstest::ImportPatch clock("kernel32.dll", "SetLocalTime", reinterpret_cast<void *>(KeepClock));
    zvstest::ImportPatch input("user32.dll", "SendInput", reinterpret_cast<void *>(SinkInput));
    if (!box.ok() || !clock.ok() || !input.ok()) {
        std::fprintf(stderr, "chaos: the library's message box, clock or input import cannot be patched\n");
        return false;
    }

    host.call = "warm-up";
    WarmUp();
    host.handleBaseline = ProcessHandles();
    host.moduleBaseline = LoadedModules();
    if (ORVServiceGetContext() != nullptr) Found("the warm-up left a context");

    const std::vector<CallEntry> calls = AllCalls();
    uint32_t totalWeight = 0;
    for (const CallEntry &entry : calls) totalWeight += entry.weight;
    for (host.step = 1; host.step <= ops && host.finding.empty(); ++host.step) {
        const CallEntry &entry = Draw(calls, totalWeight);
        host.call = entry.name;
        Trace(host.step, entry.name);
        RunStep(entry.run);
        if (host.trace) TraceState();
        CheckMemReferences();
    }
    if (host.finding.empty()) {
        GiveEverythingBack();
        if (!services.stray) CheckNothingLeft();
    }
    return host.finding.empty();
}

}  // namespace chaos
