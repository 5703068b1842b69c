// The TLB path and the DBCS flag under a double-byte code page (932).
#include "cls/cls_test.h"

#include <cstring>

TEST(ClsDoubleByte, TheTlbPathEndsInABackslashAfterATrailByteThatLooksLikeOne) {
    ASSERT_EQ(932u, GetACP()) << "runs under the Japanese locale";
    clstest::OnStandin on;
    ASSERT_TRUE(on.ok());
    on.standin()->dataFileName[0] = '\0';  // 1710 is handed the TLB path itself
    clstest::Instance keep;  // holds the binding
    ASSERT_NE(nullptr, keep.get());
    EXPECT_EQ(1u, keep.slots().IsDBCSEnabled(keep.get()) & 0xFFFF);
    EXPECT_NE(0u, keep.state().dbcsFlag);

    struct Case { const char *set; const char *stored; };
    const Case cases[] = {
        {"C:\\\x95\x5C", "C:\\\x95\x5C\\"},    // ends in a double-byte character
        {"C:\\\x95\x5C\\", "C:\\\x95\x5C\\"},  // and its own backslash
    };
    for (const Case &c : cases) {
        ORVSrvMgrSetTLBPath(c.set);
        on.standin()->callCount = 0;
        clstest::Instance cls;
        ASSERT_NE(nullptr, cls.get());
        const auto files = clstest::CallsOf(on.standin(), 1710);
        ASSERT_EQ(1u, files.size());
        EXPECT_STREQ(c.stored, files[0].text);
    }
    ORVSrvMgrSetTLBPath("");
}
