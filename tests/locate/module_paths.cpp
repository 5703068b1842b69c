// The manager's in-memory module paths (slots 30 and 31): one node per
// identifier, newest first, in the manager's memory service; a path given
// back cut to the buffer and terminated.
#include <cstring>
#include <string>

#include "locate/locate_test.h"
#include "support/guarded_buffer.h"

using loctest::Services;
using loctest::TestManager;
using zvstest::GuardedBuffer;

namespace {

constexpr uint32_t kOne = ORV_ID('O', 'N', 'E', ' ');
constexpr uint32_t kTwo = ORV_ID('T', 'W', 'O', ' ');

// Walks the list itself instead of asking the library, so a second node for an identifier is seen
// even if lookups would only ever reach the first.
unsigned Nodes(ServiceManager *manager) {
    unsigned count = 0;
    for (ModulePathNode *node = manager->modulePaths; node != nullptr; node = node->next) ++count;
    return count;
}

}  // namespace

TEST(ModulePaths, OneNodePerIdentifierNewestFirstInTheManagersMemory) {
    Services services;
    ASSERT_TRUE(services.ok());
    TestManager manager(services.mem());
    const uint32_t blocks = services.InternalBlocks();

    ORVSrvMgrSetModulePath(manager.get(), kOne, "C:\\first\\one.dll");
    ORVSrvMgrSetModulePath(manager.get(), kTwo, "C:\\two.dll");
    // Before this the list is TWO, ONE. Setting ONE again drops its old node and puts a new one in
    // front, giving ONE, TWO: two nodes, not three.
    ORVSrvMgrSetModulePath(manager.get(), kOne, "C:\\second\\one.dll");
    EXPECT_EQ(2u, Nodes(manager.get()));
    // Two blocks more and not three: the replaced node went back to the heap.
    EXPECT_EQ(blocks + 2, services.InternalBlocks());
    ASSERT_NE(nullptr, manager.get()->modulePaths);
    EXPECT_EQ(kOne, manager.get()->modulePaths->identifier) << "the newest node is the head";
    EXPECT_STREQ("C:\\second\\one.dll", manager.get()->modulePaths->path);
    // The path has 17 characters and is kept inside the node's own block, so the block's size
    // grows with the path.
    EXPECT_GE(ORVMMBlkSize(services.mem(), manager.get()->modulePaths), 17u + 12u);

    char buffer[64];
    // The answer is the number of characters written, without the terminator.
    EXPECT_EQ(17u, ORVSrvMgrGetModulePath(manager.get(), kOne, buffer, sizeof buffer));
    EXPECT_STREQ("C:\\second\\one.dll", buffer);
    EXPECT_EQ(10u, ORVSrvMgrGetModulePath(manager.get(), kTwo, buffer, sizeof buffer));
    EXPECT_STREQ("C:\\two.dll", buffer);

    ORVSrvMgrSetModulePath(manager.get(), kOne, nullptr);
    // 0 also shows that no older path for ONE comes to light once the newest is removed.
    EXPECT_EQ(0u, ORVSrvMgrGetModulePath(manager.get(), kOne, buffer, sizeof buffer));
    ORVSrvMgrSetModulePath(manager.get(), kOne, nullptr);  // nothing left to remove
    EXPECT_EQ(1u, Nodes(manager.get()));
    ORVSrvMgrSetModulePath(manager.get(), kTwo, nullptr);
    EXPECT_EQ(nullptr, manager.get()->modulePaths);
    EXPECT_EQ(blocks, services.InternalBlocks()) << "every node went back";
}

TEST(ModulePaths, APathIsCutToTheBufferAndTerminated) {
    Services services;
    ASSERT_TRUE(services.ok());
    TestManager manager(services.mem());
    const std::string path = "C:\\abcdefgh\\ijk.dll";  // 19 characters
    // 20 characters with the x, far more than the 8 bytes offered: 7 are copied and the last byte
    // is the terminator.
    ORVSrvMgrSetModulePath(manager.get(), kOne, (path + "x").c_str());
    {
        GuardedBuffer buffer(8);
        EXPECT_EQ(7u, ORVSrvMgrGetModulePath(manager.get(), kOne, buffer.data(), 8));
        EXPECT_STREQ("C:\\abcd", buffer.data());
    }
    ORVSrvMgrSetModulePath(manager.get(), kOne, path.c_str());
    // In 20 bytes the 19 characters fit whole; in 19 bytes only 18 do. Both answer size - 1, so
    // that result alone does not tell a caller whether the path was cut.
    for (uint32_t size : {20u, 19u}) {
        GuardedBuffer buffer(size);
        EXPECT_EQ(size - 1, ORVSrvMgrGetModulePath(manager.get(), kOne, buffer.data(), size));
        EXPECT_EQ(path.substr(0, size - 1), buffer.data()) << "size " << size;
    }
    GuardedBuffer none(0);
    // With a size of 0 nothing may be written, not even the terminator.
    EXPECT_EQ(0u, ORVSrvMgrGetModulePath(manager.get(), kOne, none.data(), 0))
        << "no room even for the terminator";
    // No path was set for TWO, and the answer is 0 with a null buffer as with a real one.
    EXPECT_EQ(0u, ORVSrvMgrGetModulePath(manager.get(), kTwo, nullptr, 8));
    char buffer[8] = "keep";
    EXPECT_EQ(0u, ORVSrvMgrGetModulePath(manager.get(), kTwo, buffer, sizeof buffer));
}
