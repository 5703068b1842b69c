// The contract header as C and C++ see it: the same record layouts.
#include "converter/converter_test.h"

#include <cstddef>

extern "C" size_t CsnLayoutFromC(int which);

TEST(ConverterHeader, RecordsHaveOneLayoutInCAndCpp) {
    EXPECT_EQ(60u, CsnLayoutFromC(0));
    EXPECT_EQ(2u, CsnLayoutFromC(1));
    EXPECT_EQ(8u, CsnLayoutFromC(2));
    EXPECT_EQ(28u, CsnLayoutFromC(3));
    EXPECT_EQ(36u, CsnLayoutFromC(4));
    EXPECT_EQ(16u, CsnLayoutFromC(5));
    EXPECT_EQ(8u, CsnLayoutFromC(6));
    EXPECT_EQ(sizeof(CsnConverter), CsnLayoutFromC(0));
    EXPECT_EQ(offsetof(CsnConverter, language), CsnLayoutFromC(3));
}
