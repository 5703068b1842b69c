// Under code page 932 a shortened report never splits a double-byte
// character: a lone lead byte would swallow the "." of the cut mark or the
// ":" after the file name, and the box would show something else.
#include <gtest/gtest.h>

#include <string>

#include "sam/assert_report.h"

namespace {

// HIRAGANA LETTER A in code page 932: lead byte 0x82, trail byte 0xA0.
std::string Hiragana(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += "\x82\xA0";
    return text;
}

}  // namespace

TEST(SimpleAssertFailureDbcs, CutsOnlyBetweenDoubleByteCharacters) {
    ASSERT_EQ(932u, GetACP());
    ASSERT_NE(0, GetSystemMetrics(SM_DBCSENABLED));
    struct Case {
        const char *name;
        std::string message, file;  // file "": null
        uint32_t line;
        std::string shownMessage, shownFile;
    };
    const std::string a400 = Hiragana(400);
    // 511 - 184 - digits of the line is the room for message and file; a
    // cut that fell inside a character keeps one byte less.
    const Case cases[] = {
        // room 326, message 324: 321 bytes would end on a lead byte.
        {"message", a400, "", 1, Hiragana(160) + "...", "??"},
        // room 325, message 323: 320 bytes would end on a lead byte
        // after the single "a".
        {"message after one byte", "a" + a400, "", 12, "a" + Hiragana(159) + "...", "??"},
        // room 325, file 324: a tail of 321 bytes would start on a trail byte.
        {"file name", "m", a400, 12, "m", "..." + Hiragana(160)},
    };
    for (const Case &c : cases) {
        samtest::Report report =
            samtest::ShowReport(c.message.c_str(), c.file.empty() ? nullptr : c.file.c_str(),
                                c.line, IDIGNORE);
        ASSERT_TRUE(report.seen.found) << c.name;
        EXPECT_LE(report.seen.text.size(), 511u) << c.name;
        samtest::ShownParts parts = samtest::SplitReport(report.seen.text);
        ASSERT_TRUE(parts.ok) << c.name;
        EXPECT_EQ(c.shownMessage, parts.message) << c.name;
        EXPECT_EQ(c.shownFile, parts.file) << c.name;
        EXPECT_EQ(std::to_string(c.line), parts.line) << c.name;
    }
}
