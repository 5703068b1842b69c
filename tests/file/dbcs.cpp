// The double-byte routines with double-byte sets off (the single-byte pass,
// code page 1252): the standard library's byte searches, whatever the code
// page would call a lead byte.
#include <gtest/gtest.h>

#include <cstring>

#include "file/file_test.h"

namespace {

// Counts the library's calls of the double-byte metric.
int metricAsked = 0;
using GetSystemMetricsProc = int(WINAPI *)(int);
GetSystemMetricsProc realGetSystemMetrics = nullptr;
// Each query still gets the platform's real answer, so counting does not change which path the
// library takes. Other metrics pass through uncounted.
int WINAPI CountingGetSystemMetrics(int index) {
    if (index == SM_DBCSENABLED) ++metricAsked;
    return realGetSystemMetrics(index);
}

}  // namespace

TEST(DbcsOff, AnswersZeroForEveryByte) {
    ASSERT_EQ(0, GetSystemMetrics(SM_DBCSENABLED));
    EXPECT_EQ(0, DbcsEnabled());
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(0u, DbcsIsLeadByte(static_cast<uint8_t>(byte))) << "byte " << byte;
}

TEST(DbcsOff, SearchesBytesLikeTheStandardLibrary) {
    // Offsets: a is 0, the 0x95 byte 1, the backslashes 2 and 4, c 5 and the terminating zero 6.
    // Under code page 932 the bytes at 1 and 2 would be one character.
    const char text[] = "a\x95\\b\\c";
    EXPECT_EQ(text + 2, DbcsStrChr(text, '\\')) << "a trail-like byte is a backslash here";
    EXPECT_EQ(text + 4, DbcsStrRChr(text, '\\'));
    EXPECT_EQ(text + 1, DbcsStrChr(text, 0x95));
    EXPECT_EQ(nullptr, DbcsStrChr(text, 'z'));
    EXPECT_EQ(nullptr, DbcsStrRChr(text, 'z'));
    EXPECT_EQ(text + 6, DbcsStrChr(text, 0)) << "the terminating zero is found";
    EXPECT_EQ(text + 6, DbcsStrRChr(text, 0));
    const char empty[] = "";
    EXPECT_EQ(empty, DbcsStrChr(empty, 0));
    EXPECT_EQ(nullptr, DbcsStrChr(empty, 'a'));
}

TEST(DbcsOff, LastCharIsTheLastByte) {
    struct Case { const char *text; size_t offset; };
    const Case cases[] = {{"", 0}, {"x", 0}, {"ab", 1}, {"a\x95\\", 2}, {"\x95", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(c.text + c.offset, DbcsLastChar(c.text)) << "text of length " << std::strlen(c.text);
}

TEST(DbcsOff, AsksTheSystemMetricOnce) {
    filetest::ImportPatch patch("user32.dll", "GetSystemMetrics",
                                reinterpret_cast<void *>(&CountingGetSystemMetrics));
    ASSERT_TRUE(patch.ok());
    realGetSystemMetrics = reinterpret_cast<GetSystemMetricsProc>(patch.original());
    // The test demands exactly one query, not at most one. If this process had already remembered
    // the answer before the patch, the count would stay 0 and the test would fail.
    EXPECT_EQ(0, DbcsEnabled());
    for (int i = 0; i < 3; ++i) {
        DbcsIsLeadByte('a');
        DbcsStrChr("a\\b", '\\');
        DbcsStrRChr("a\\b", '\\');
        DbcsLastChar("ab");
        char drive[FM_DRIVE_BUFFER];
        ORVFMSplitPath(nullptr, "C:\\x", drive, nullptr, nullptr, nullptr);
    }
    EXPECT_EQ(1, metricAsked);
}
