// The double-byte routines under code page 932: every scan steps a whole
// character at a time, so a trail byte 0x5C is never a backslash and the
// terminating zero is never found.
#include <gtest/gtest.h>

#include "file/file_test.h"

namespace {

int metricAsked = 0;
using GetSystemMetricsProc = int(WINAPI *)(int);
GetSystemMetricsProc realGetSystemMetrics = nullptr;
int WINAPI CountingGetSystemMetrics(int index) {
    if (index == SM_DBCSENABLED) ++metricAsked;
    return realGetSystemMetrics(index);
}

}  // namespace

TEST(DbcsOn, FollowsThePlatformsLeadBytes) {
    ASSERT_EQ(932u, GetACP());
    EXPECT_NE(0, DbcsEnabled());
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(IsDBCSLeadByte(static_cast<BYTE>(byte)) ? 1u : 0u,
                  DbcsIsLeadByte(static_cast<uint8_t>(byte)))
            << "byte " << byte;
    EXPECT_EQ(1u, DbcsIsLeadByte(0x81));
    EXPECT_EQ(1u, DbcsIsLeadByte(0x95));
    EXPECT_EQ(0u, DbcsIsLeadByte('\\'));
}

TEST(DbcsOn, NeverTakesATrailByteForTheCharacterSought) {
    ASSERT_EQ(932u, GetACP());
    // "a", a kanji whose trail is 0x5C, "b", a backslash, "c"; then a text
    // whose only 0x5C bytes are trail bytes.
    const char text[] = "a\x95\\b\\c";
    const char trailsOnly[] = "\x95\\\x83\\";
    struct Case { const char *name; const char *got; const char *expected; };
    const Case cases[] = {
        {"first backslash", DbcsStrChr(text, '\\'), text + 4},
        {"last backslash", DbcsStrRChr(text, '\\'), text + 4},
        {"a lead byte is found", DbcsStrChr(text, 0x95), text + 1},
        {"trail bytes only, first", DbcsStrChr(trailsOnly, '\\'), nullptr},
        {"trail bytes only, last", DbcsStrRChr(trailsOnly, '\\'), nullptr},
        {"terminating zero, first", DbcsStrChr(text, 0), nullptr},
        {"terminating zero, last", DbcsStrRChr(text, 0), nullptr},
        {"empty text", DbcsStrChr("", 'a'), nullptr},
        {"colon after a lead byte", DbcsStrChr("\x81:", ':'), nullptr},
        {"dot after a lead byte", DbcsStrChr("\x81.", '.'), nullptr},
    };
    for (const Case &c : cases) {
        if (c.expected == nullptr)
            EXPECT_EQ(nullptr, c.got) << c.name;
        else
            EXPECT_EQ(c.expected, c.got) << c.name;
    }
    const char dots[] = "x.\x81.";
    EXPECT_EQ(dots + 1, DbcsStrRChr(dots, '.')) << "the real dot";
}

TEST(DbcsOn, LastCharBeginsAtItsLeadByte) {
    ASSERT_EQ(932u, GetACP());
    struct Case { const char *text; size_t offset; };
    const Case cases[] = {
        {"", 0}, {"x", 0}, {"\x95\\", 0}, {"a\x95\\", 1}, {"\x95\\\x83\\", 2}, {"ab\\", 2},
        // A lead byte with nothing after it is a character of its own.
        {"a\x95", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.text + c.offset, DbcsLastChar(c.text)) << "offset " << c.offset;
}

TEST(DbcsOn, AsksTheSystemMetricOnce) {
    filetest::ImportPatch patch("user32.dll", "GetSystemMetrics",
                                reinterpret_cast<void *>(&CountingGetSystemMetrics));
    ASSERT_TRUE(patch.ok());
    realGetSystemMetrics = reinterpret_cast<GetSystemMetricsProc>(patch.original());
    EXPECT_NE(0, DbcsEnabled());
    for (int i = 0; i < 3; ++i) {
        DbcsIsLeadByte(0x95);
        DbcsStrChr("a\x95\\", '\\');
        DbcsLastChar("a\x95\\");
        char name[FM_COMPONENT_BUFFER];
        ORVFMSplitPath(nullptr, "\x95\\.x", nullptr, nullptr, name, nullptr);
    }
    EXPECT_EQ(1, metricAsked);
}
