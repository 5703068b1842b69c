// What must hold after every stop, and once the host holds nothing.
#include "chaos.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>

namespace chaos {

namespace {

Model &model = host.model;

std::string Lower(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool HoldsModule() {
    const Services &s = model.services;
    if (s.moduleInits > 0 || s.byNameInits > 0 || s.moduleKeptForGood) return true;
    for (const LibRec &lib : model.libs)
        if (lib.live && lib.chaosModule && lib.dlibGen == model.dlibGen) return true;
    return false;
}

}  // namespace

bool ModuleLoaded() { return GetModuleHandleA("chaos_module.dll") != nullptr; }

uint32_t ModuleLiveObjects() {
    HMODULE module = GetModuleHandleA("chaos_module.dll");
    if (module == nullptr) return 0;
    using Live = uint32_t (*)();
    auto live = reinterpret_cast<Live>(GetProcAddress(module, "ChaosLiveObjects"));
    return live != nullptr ? live() : 0;
}

std::vector<std::string> LoadedModules() {
    std::vector<std::string> modules;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
    if (snapshot == INVALID_HANDLE_VALUE) return modules;
    MODULEENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    char system[MAX_PATH] = {};
    const std::string systemFolder = Lower(std::string(system, GetSystemDirectoryA(system, sizeof system)));
    for (BOOL more = Module32First(snapshot, &entry); more; more = Module32Next(snapshot, &entry)) {
        const std::string path = Lower(entry.szExePath);
        // The platform's own libraries come and go with its own reasons.
        if (path.compare(0, systemFolder.size(), systemFolder) == 0) continue;
        modules.push_back(path);
    }
    CloseHandle(snapshot);
    std::sort(modules.begin(), modules.end());
    return modules;
}

DWORD ProcessHandles() {
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
}

void CheckMemReferences() {
    const ServiceContext *ctx = ORVServiceGetContext();
    if (ctx == nullptr || ctx->mem == nullptr || model.services.stray) return;
    // Every service object made through the default memory service holds
    // one reference on it; the host holds its own inits, the manager one
    // per start.
    uint32_t objects = ctx->clsSecond != nullptr ? 1 : 0;
    for (uint16_t i = 0; ctx->table != nullptr && i < ctx->capacity; ++i) {
        const ServiceEntry &entry = ctx->table[i];
        if (entry.service != nullptr && entry.service != ctx->mem) ++objects;
    }
    const uint32_t expected = objects + model.services.starts + model.services.inits[0];
    const ServiceSlots *slots = *static_cast<ServiceSlots const *const *>(ctx->mem);
    const uint32_t count = slots->AddRef(ctx->mem) - 1;
    slots->Release(ctx->mem);
    if (count != expected) {
        char text[160];
        std::snprintf(text, sizeof text, "the memory service counts %u references, its holders %u", count,
                      expected);
        Found(text);
    }
}

void CheckAfterStop() {
    const Services &s = model.services;
    const ServiceContext *ctx = ORVServiceGetContext();
    if (ctx != nullptr && !s.stray) {
        // Entries: a standard service nothing holds is not entered (only
        // "MEM " may stay, under the services that live on it).
        for (int i = 1; i < 8; ++i) {
            if (HostHolds(kStandardIds[i])) continue;
            if (ORVServiceGetPtr(kStandardIds[i]) != nullptr) {
                Found(std::string("a standard service no one holds is still entered: ") +
                      std::string(reinterpret_cast<const char *>(&kStandardIds[i]), 4));
                return;
            }
        }
        if (s.moduleInits == 0 && ORVServiceGetPtr(kModuleId) != nullptr)
            Found("the module's service is still entered after its last term");
    }
    // Heap figures: every live heap of the host holds exactly its blocks.
    if (model.mem != nullptr && ctx != nullptr && ctx->mem == model.mem) {
        for (const HeapRec &heap : model.heaps) {
            if (!heap.live || heap.memGen != model.memGen || heap.headerless) continue;
            const uint32_t used = ORVMMHeapInfo(model.mem, heap.handle, HEAPINFO_USED_BLOCKS, nullptr, 0);
            if (used != heap.blocks) {
                char text[120];
                std::snprintf(text, sizeof text, "a heap of the host counts %u used blocks, the host holds %u",
                              used, heap.blocks);
                Found(text);
                return;
            }
        }
    }
    // Modules: the fixture goes when nothing holds it; while it is loaded
    // it has one object per entry of its services.
    if (!HoldsModule() && ModuleLoaded()) Found("the fixture module stayed loaded with nothing holding it");
    if (ModuleLoaded() && !s.moduleKeptForGood) {
        const uint32_t expected = (s.moduleInits > 0 ? 1 : 0) + (s.byNameInits > 0 ? 1 : 0);
        if (ModuleLiveObjects() != expected) Found("the fixture module's objects are not those of its entries");
    }
    if (HoldsNothing() && !s.stray) CheckNothingLeft();
}

void CheckNothingLeft() {
    if (const ServiceContext *ctx = ORVServiceGetContext()) {
        std::string entries;
        for (uint16_t i = 0; ctx->table != nullptr && i < ctx->capacity; ++i)
            if (ctx->table[i].service != nullptr) entries += std::string(" \"") + ctx->table[i].name + "\"";
        Found("the context stayed with nothing held; entered:" + entries);
        return;
    }
    if (!model.keyLists.empty()) {
        for (const KeyListRec &list : model.keyLists)
            if (list.completions != 1) {
                Found("a key list outlived the keystroke service without its completion");
                return;
            }
        model.keyLists.clear();
    }
    // Files the host holds stay open (descriptors live without the file
    // manager); everything else must be back at the baseline.
    DWORD open = 0;
    for (const FileRec &file : model.files) open += file.live ? 1 : 0;
    if (host.handleBaseline != 0 && ProcessHandles() > host.handleBaseline + open) {
        char text[120];
        std::snprintf(text, sizeof text, "%lu process handles open, %lu before and %lu files of the host",
                      ProcessHandles(), host.handleBaseline, open);
        Found(text);
        return;
    }
    if (!host.moduleBaseline.empty()) {
        std::vector<std::string> now = LoadedModules();
        for (const std::string &module : now) {
            if (std::find(host.moduleBaseline.begin(), host.moduleBaseline.end(), module) !=
                host.moduleBaseline.end())
                continue;
            bool resource = false;
            for (void *r : model.resources) {
                char path[MAX_PATH] = {};
                GetModuleFileNameA(static_cast<HMODULE>(r), path, sizeof path);
                resource = resource || Lower(path) == module;
            }
            if (!resource && !(model.services.moduleKeptForGood && module.find("chaos_module") != std::string::npos))
                Found("a module stayed loaded with nothing holding it: " + module);
        }
    }
}

}  // namespace chaos
