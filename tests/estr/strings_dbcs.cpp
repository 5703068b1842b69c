// The 8-bit form under code page 932: the Japanese string in double-byte
// characters, cut only between characters.
#include <cstring>
#include <string>

#include "estr/estr_test.h"
#include "support/guarded_buffer.h"

using zvstest::GuardedBuffer;

TEST(GetStringDbcs, GivesTheJapaneseStringInCodePage932) {
    ASSERT_EQ(932u, GetACP()) << "run in the double-byte pass";
    estrtest::Services services;
    ASSERT_TRUE(services.ok());
    void *strings = ORVESTRResourceOpen(nullptr, nullptr, estrtest::kStrings, 0);
    ASSERT_NE(nullptr, strings);
    // U+65E5 U+672C U+8A9E U+306E U+6587 U+5B57 in code page 932.
    const std::string japanese = "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x95\xB6\x8E\x9A";
    struct Case {
        uint32_t size;
        size_t bytes;  // of the text, whole characters only
    };
    for (const Case c : {Case{13, 12}, Case{12, 10}, Case{11, 10}, Case{4, 2}, Case{3, 2},
                         Case{2, 0}}) {
        GuardedBuffer text(c.size);
        EXPECT_EQ(c.bytes, ORVESTRGetString(nullptr, strings, estrtest::kJapanese, text.data(),
                                            c.size, NoRaise))
            << "size " << c.size;
        EXPECT_EQ(japanese.substr(0, c.bytes), text.data()) << "size " << c.size;
    }
    ORVESTRResourceClose(nullptr, strings);
}
