// The input method on a system without double-byte characters (this pass
// runs under a single-byte code page): no status, no mode, and the
// input-method library is never loaded.
#include "plat/plat_test.h"

using plattest::DefaultServices;
using plattest::FocusWindow;

TEST(PlatInputMethod, AnswersNoneWithoutDoubleByteSupportAndLoadsNothing) {
    ASSERT_EQ(0, GetSystemMetrics(SM_DBCSENABLED)) << "this pass runs under a single-byte page";
    DefaultServices services;
    ASSERT_TRUE(services.ok());
    FocusWindow window;
    ASSERT_TRUE(window.Focus()) << "the test's window has the focus";
    EXPECT_EQ(PF_IME_NONE, ORVPFIMEStatus(nullptr, 0));
    for (uint16_t mode : {2, 4, 5, 6, 7, 8})
        EXPECT_EQ(0, ORVPFIMESetMode(nullptr, mode, 81)) << mode;
    const plattest::ServiceFields &fields = services.fields();
    EXPECT_EQ(0u, fields.immLibrary);
    EXPECT_TRUE(plattest::NoInputMethodProcedures(fields));
    EXPECT_TRUE(plattest::HoldsNoLibrary(services.dlib())) << "IMM32.DLL was never loaded";
}
