// The header as a C program sees it matches the layouts the library uses.
#include <gtest/gtest.h>
#include <cstddef>
#include <zvssn31.h>

// Defined in header_c.c. C linkage keeps the names unmangled, so this C++ file can link to them.
extern "C" size_t HeaderLayoutFromC(int which);
extern "C" void *HeaderExportFromC(void);

TEST(PublicHeader, CompilesAsCWithTheLibraryLayouts) {
    // The which value selects a case of the switch in HeaderLayoutFromC. An unknown one returns 0,
    // which no row expects.
    struct Case { int which; size_t expected; const char *what; };
    const Case cases[] = {
        {0, 56, "sizeof ServiceContext"},
        {1, 44, "sizeof ServiceEntry"},
        {2, 8, "sizeof BlockHeader"},
        {3, 56, "sizeof SegmentHeader"},
        {4, 20, "sizeof LargeBlockHeader"},
        {5, offsetof(ServiceContext, capacity), "offset of capacity"},
        {6, 54, "offset of smallBlockSize"},
        {7, 16, "offset of the large block's heap"},
        {8, 23 * 4, "sizeof MemServiceSlots"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, HeaderLayoutFromC(c.which)) << c.what;
    // Row 5 only compares the two compilers with each other; this fixes the offset itself.
    EXPECT_EQ(52u, offsetof(ServiceContext, capacity));
}

TEST(PublicHeader, CDeclarationsLinkToTheExports) {
    EXPECT_EQ(reinterpret_cast<void *>(&ORVServiceGetContext), HeaderExportFromC());
}
