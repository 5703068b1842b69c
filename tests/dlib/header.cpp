// The library manager's declarations as a C program sees them.
#include "dlib/dlib_test.h"

#include <cstddef>

extern "C" size_t DlibLayoutFromC(int which);
extern "C" void *DlibExportFromC(int which);

TEST(DlibHeader, CompilesAsCWithTheLibraryLayouts) {
    struct Case { int which; size_t expected; const char *what; };
    // Slots are 4 bytes wide and counted from 0: slot 6 starts at byte 24, and slot 14, the last
    // of 15, at byte 56, which leaves 4 bytes to the full 60.
    const Case cases[] = {
        {0, 16, "sizeof LibEntry"},
        {1, 8, "offset of the reference count"},
        {2, 12, "offset of the handle"},
        {3, 15 * 4, "sizeof DlibServiceSlots"},
        {4, 6 * 4, "EnterLib is slot 6"},
        {5, 14 * 4, "DefineStaticLib is slot 14"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.expected, DlibLayoutFromC(c.which)) << c.what;
    // The cases hold the C layout to fixed numbers; this line also ties it to the C++ view of the
    // table.
    EXPECT_EQ(offsetof(DlibServiceSlots, EnterLib), DlibLayoutFromC(4));
}

TEST(DlibHeader, CDeclarationsLinkToTheExports) {
    EXPECT_EQ(reinterpret_cast<void *>(&ORVLMLoadLibEx), DlibExportFromC(0));
    EXPECT_EQ(reinterpret_cast<void *>(&dtFreeLib), DlibExportFromC(1));
    EXPECT_EQ(reinterpret_cast<void *>(&DLIBMessageProc), DlibExportFromC(2));
}
