// The service manager's in-memory module paths (slots 30 and 31): one
// ModulePathNode per identifier, newest first, in blocks of the manager's
// memory service. They are asked before the registry when a service
// identifier is located.
#include "framework/module_paths.h"

#include <cstddef>
#include <cstring>

namespace framework {

namespace {

// The node block's length beyond the path's characters: next, identifier
// and the terminator, rounded to a word.
constexpr uint32_t kNodeOverhead = 12;
static_assert(offsetof(ModulePathNode, path) == 8);

const MemServiceSlots *MemOf(ServiceManager *manager) {
    return SlotsOf<MemServiceSlots>(manager->mem);
}

}  // namespace

void FreeModulePaths(ServiceManager *manager) {
    if (manager == nullptr) return;
    while (ModulePathNode *node = manager->modulePaths) {
        manager->modulePaths = node->next;
        MemOf(manager)->BlkFree(manager->mem, node);
    }
}

}  // namespace framework

using namespace framework;

extern "C" {

void ORVAPI ORVSrvMgrSetModulePath(void *self, uint32_t identifier, const char *path) {
    auto *manager = static_cast<ServiceManager *>(self);
    if (manager == nullptr || manager->mem == nullptr) return;
    if (path == nullptr) {
        for (ModulePathNode **link = &manager->modulePaths; *link != nullptr;
             link = &(*link)->next) {
            ModulePathNode *node = *link;
            if (node->identifier == identifier) {
                *link = node->next;
                MemOf(manager)->BlkFree(manager->mem, node);
                return;
            }
        }
        return;
    }
    // The new node takes its copy before the old one goes: the path may be
    // the old node's own text.
    const size_t length = std::strlen(path);
    auto *node = static_cast<ModulePathNode *>(MemOf(manager)->BlkAlloc(
        manager->mem, HEAP_INTERNAL, static_cast<uint32_t>(length + kNodeOverhead), 0));
    if (node != nullptr) std::memcpy(node->path, path, length + 1);
    ORVSrvMgrSetModulePath(self, identifier, nullptr);
    if (node == nullptr) return;
    node->next = manager->modulePaths;
    node->identifier = identifier;
    manager->modulePaths = node;
}

uint32_t ORVAPI ORVSrvMgrGetModulePath(void *self, uint32_t identifier, char *buffer,
                                       uint32_t length) {
    const auto *manager = static_cast<const ServiceManager *>(self);
    // No room even for the terminator: nothing can be given.
    if (manager == nullptr || buffer == nullptr || length == 0) return 0;
    for (const ModulePathNode *node = manager->modulePaths; node != nullptr; node = node->next) {
        if (node->identifier == identifier)
            return static_cast<uint32_t>(CopyTerminated(buffer, node->path, length));
    }
    return 0;
}

}  // extern "C"
