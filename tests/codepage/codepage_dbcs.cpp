// The double-byte pass only means something if Wine really runs it under a
// Far East code page: check what the programs of that pass see.
#include <gtest/gtest.h>
#include <windows.h>

TEST(DoubleBytePass, RunsUnderCodePage932WithDbcsEnabled) {
    EXPECT_EQ(932u, GetACP());
    EXPECT_NE(0, GetSystemMetrics(SM_DBCSENABLED));
    // 0x81 leads a two-byte character in code page 932, 'A' does not.
    EXPECT_TRUE(IsDBCSLeadByte(0x81));
    EXPECT_FALSE(IsDBCSLeadByte('A'));
}
