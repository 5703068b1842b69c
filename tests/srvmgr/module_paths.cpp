// The started manager's module paths (slots 30 and 31) in its own memory
// service, replaced with texts a host reads back from the list itself.
#include <gtest/gtest.h>
#include <zvssn31.h>

namespace {

constexpr uint32_t kOne = ORV_ID('O', 'N', 'E', ' ');
constexpr uint32_t kTwo = ORV_ID('T', 'W', 'O', ' ');

unsigned Nodes(const ServiceManager *manager) {
    unsigned count = 0;
    for (const ModulePathNode *node = manager->modulePaths; node != nullptr; node = node->next)
        ++count;
    return count;
}

uint32_t InternalBlocks(void *mem) {
    return ORVMMHeapInfo(mem, HEAP_INTERNAL, HEAPINFO_USED_BLOCKS, nullptr, 0);
}

// The path given may be the very text of the node it replaces, read back
// from the list. Freed blocks of the internal heap are filled (check
// level 3), so a node read after it went back would give the fill.
TEST(ManagerModulePaths, ANodesOwnTextReplacesItUnchanged) {
    ServiceManager *manager = ORVSrvMgrInit();
    ASSERT_NE(nullptr, manager);
    ORVMMHeapGetSetParam(manager->mem, MMPARAM_CHECK_LEVEL, 3, MMPARAM_HEAP, HEAP_INTERNAL);
    const uint32_t blocks = InternalBlocks(manager->mem);
    struct Case { const char *name; bool behindAnother; };
    for (const Case c : {Case{"the head node", false}, Case{"a node behind another", true}}) {
        manager->slots->SetModulePath(manager, kOne, "C:\\own\\text\\one.dll");
        if (c.behindAnother) manager->slots->SetModulePath(manager, kTwo, "C:\\two.dll");
        const ModulePathNode *node = manager->modulePaths;
        while (node != nullptr && node->identifier != kOne) node = node->next;
        ASSERT_NE(nullptr, node) << c.name;

        manager->slots->SetModulePath(manager, kOne, node->path);
        char buffer[64];
        EXPECT_EQ(19u, manager->slots->GetModulePath(manager, kOne, buffer, sizeof buffer))
            << c.name;
        EXPECT_STREQ("C:\\own\\text\\one.dll", buffer) << c.name;
        EXPECT_EQ(c.behindAnother ? 2u : 1u, Nodes(manager)) << c.name << ": one node each";
        EXPECT_EQ(kOne, manager->modulePaths->identifier) << c.name << ": the new node leads";
        manager->slots->SetModulePath(manager, kOne, nullptr);
        manager->slots->SetModulePath(manager, kTwo, nullptr);
        EXPECT_EQ(blocks, InternalBlocks(manager->mem)) << c.name << ": every node went back";
    }
    EXPECT_EQ(0u, ORVSrvMgrTerm());
    EXPECT_EQ(nullptr, ORVServiceGetContext());
}

}  // namespace
