// The message-box answerer of tests/support: it answers the box it waits
// for and says so when none came; and no box can keep a test program
// waiting, however it was missed.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "support/child_process.h"
#include "support/msgbox.h"

TEST(MessageBoxAnswerer, PressesTheBoxItWaitsForAndSaysWhenNoneCame) {
    zvstest::MessageBoxAnswerer answerer("zvstest answered box", IDCANCEL);
    const int pressed = MessageBoxA(nullptr, "press Cancel", "zvstest answered box",
                                    MB_OKCANCEL | MB_ICONHAND);
    const zvstest::SeenMessageBox seen = answerer.Wait();
    EXPECT_EQ(IDCANCEL, pressed);
    ASSERT_TRUE(seen.found) << seen.failure;
    EXPECT_EQ("", seen.failure);
    EXPECT_EQ("zvstest answered box", seen.caption);
    EXPECT_EQ("press Cancel", seen.text);
    EXPECT_EQ(static_cast<UINT>(MB_OKCANCEL | MB_ICONHAND), seen.style);

    zvstest::MessageBoxAnswerer missing("zvstest missing box", IDOK, nullptr, 300);
    const zvstest::SeenMessageBox none = missing.Wait();
    EXPECT_FALSE(none.found);
    EXPECT_EQ("no message box captioned \"zvstest missing box\" appeared within 300 ms",
              none.failure);
}

// unanswered_box shows a box nobody presses; without the guard it would
// stay in MessageBoxA until something killed it.
TEST(MessageBoxGuard, EndsAProgramWhoseBoxNobodyAnswersNamingTheBox) {
    struct Case { const char *mode; const char *caption; };
    const Case cases[] = {
        {"late", "zvstest late box"},    // its answerer had given up
        {"other", "zvstest other box"},  // its answerer waits for another caption
    };
    for (const Case &c : cases) {
        const std::string program = "\"" + zvstest::BesideThisProgram("unanswered_box.exe") + "\"";
        const zvstest::ProgramRun run = zvstest::RunProgram(program + " " + c.mode, nullptr, 60000);
        ASSERT_TRUE(run.finished) << c.mode << ": " << run.failure;
        EXPECT_EQ(zvstest::kUnansweredBoxExitCode, run.status) << c.mode << ": " << run.err;
        const std::string named = std::string("a message box captioned \"") + c.caption +
                                  "\" showing \"nobody presses this\" waited ";
        EXPECT_NE(std::string::npos, run.err.find(named)) << c.mode << ": " << run.err;
    }
}
