// The single-byte pass runs under the prefix's ordinary code page, where no
// byte leads a double-byte character.
#include <gtest/gtest.h>
#include <windows.h>

TEST(SingleBytePass, RunsWithoutDoubleByteCharacters) {
    EXPECT_NE(932u, GetACP());
    EXPECT_EQ(0, GetSystemMetrics(SM_DBCSENABLED));
    EXPECT_FALSE(IsDBCSLeadByte(0x81));
}
