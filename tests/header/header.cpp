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

// The character services' slots by their earlier names land on the slot
// numbers those names had, whatever order the struct declares them in.
TEST(PublicHeader, EarlierCharacterSlotNamesReachTheirSlots) {
    struct Case { size_t offset; size_t slot; const char *name; };
#define ZVS_SLOT(name, slot) {offsetof(ClsServiceSlots, name), slot, #name}
    const Case cases[] = {
        ZVS_SLOT(MapMode2, 16),    ZVS_SLOT(MapMode1, 17),    ZVS_SLOT(Op1060, 24),
        ZVS_SLOT(Op1070N, 25),     ZVS_SLOT(Move1390, 26),    ZVS_SLOT(Move1400, 27),
        ZVS_SLOT(Move1370, 28),    ZVS_SLOT(Move1380, 29),    ZVS_SLOT(Move1300, 30),
        ZVS_SLOT(Move1290, 31),    ZVS_SLOT(Move1410, 32),    ZVS_SLOT(Query1330, 33),
        ZVS_SLOT(Query1340, 34),   ZVS_SLOT(Move1350, 35),    ZVS_SLOT(Move1420, 36),
        ZVS_SLOT(Query1250, 38),   ZVS_SLOT(Query1240, 39),   ZVS_SLOT(Is1520, 40),
        ZVS_SLOT(Is1530, 41),      ZVS_SLOT(Is1550, 42),      ZVS_SLOT(Is1570, 43),
        ZVS_SLOT(Is1580, 44),      ZVS_SLOT(Is1640, 45),      ZVS_SLOT(Is1590, 46),
        ZVS_SLOT(Is1630, 47),      ZVS_SLOT(Is1600, 48),      ZVS_SLOT(Is1610, 49),
        ZVS_SLOT(Call1255, 52),    ZVS_SLOT(MapMode8, 59),    ZVS_SLOT(MapMode4, 60),
        ZVS_SLOT(Move1360, 61),    ZVS_SLOT(Query1500In, 62), ZVS_SLOT(Query1500, 63),
    };
#undef ZVS_SLOT
    for (const Case &c : cases)
        EXPECT_EQ(c.slot * sizeof(void *), c.offset) << c.name;
    EXPECT_EQ(66 * sizeof(void *), sizeof(ClsServiceSlots));
}
