// Real message boxes, answered from a helper thread that reads them as a
// person sees them: caption, text, buttons, icon, and whether the calling
// thread's other windows were disabled (task-modal) while the box was up.
#include "plat/plat_test.h"

#include "support/import_patch.h"
#include "support/msgbox.h"

#include <string>
#include <vector>

using plattest::Instance;
using zvstest::ImportPatch;
using zvstest::MessageBoxAnswerer;
using zvstest::ProbeWindow;
using zvstest::SeenMessageBox;

namespace {

struct Shown {
    SeenMessageBox seen;
    uint32_t result;
};

Shown Show(void *plat, const char *text, uint16_t style, const char *title, int button,
           HWND probe) {
    MessageBoxAnswerer answerer(title, button, probe);
    const uint32_t result = ORVPFMsgBox(plat, text, style, title);
    return {answerer.Wait(), result};
}

struct PassedBox {
    HWND owner;
    std::string text, caption;
    UINT style;
};
std::vector<PassedBox> passed;

int WINAPI RecordMessageBoxA(HWND owner, const char *text, const char *caption, UINT style) {
    passed.push_back({owner, text, caption, style});
    return IDRETRY;
}

}  // namespace

// Every button set, every button: the box shows the text and caption, is
// task-modal, and its answer is the platform's code of the button pressed.
TEST(PlatMsgBox, ShowsATaskModalBoxAndAnswersTheButtonPressed) {
    Instance instance;
    ASSERT_NE(nullptr, instance.plat());
    ProbeWindow probe;
    ASSERT_NE(nullptr, probe.get());
    struct Case { UINT style; int button; uint32_t result; };
    const Case cases[] = {
        {MB_OK, IDOK, 1},
        {MB_OKCANCEL | MB_ICONQUESTION, IDCANCEL, 2},
        {MB_ABORTRETRYIGNORE | MB_ICONHAND, IDABORT, 3},
        {MB_RETRYCANCEL | MB_ICONEXCLAMATION, IDRETRY, 4},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE, 5},
        {MB_YESNOCANCEL | MB_ICONASTERISK, IDYES, 6},
        {MB_YESNO | MB_DEFBUTTON2, IDNO, 7},
    };
    for (const Case &c : cases) {
        const std::string title = "zvs plat box " + std::to_string(c.result);
        const Shown shown = Show(instance.plat(), "Line one\nline two",
                                 static_cast<uint16_t>(c.style), title.c_str(), c.button,
                                 probe.get());
        ASSERT_TRUE(shown.seen.found) << "no box captioned " << title;
        EXPECT_EQ(title, shown.seen.caption);
        EXPECT_EQ("Line one\nline two", shown.seen.text) << title;
        EXPECT_EQ(c.style | MB_TASKMODAL, shown.seen.style) << title;
        EXPECT_EQ(c.result, shown.result) << title;
    }
}

// A system-modal box leaves the thread's other windows enabled.
TEST(PlatMsgBox, ShowsASystemModalBoxWhenAskedFor) {
    Instance instance;
    ASSERT_NE(nullptr, instance.plat());
    ProbeWindow probe;
    const Shown shown = Show(instance.plat(), "system", MB_SYSTEMMODAL | MB_OKCANCEL,
                             "zvs plat system box", IDOK, probe.get());
    ASSERT_TRUE(shown.seen.found);
    EXPECT_EQ("system", shown.seen.text);
    EXPECT_EQ(static_cast<UINT>(MB_OKCANCEL), shown.seen.style) << "not task-modal";
    EXPECT_EQ(1u, shown.result);
}

// What reaches the platform: no owner, the text and title as given, the
// style with 0x2000 added unless 0x1000 is there, the answer unchanged.
TEST(PlatMsgBox, PassesTheStyleWithTheModalityRule) {
    Instance instance;
    ASSERT_NE(nullptr, instance.plat());
    ImportPatch patch("user32.dll", "MessageBoxA", reinterpret_cast<void *>(RecordMessageBoxA));
    ASSERT_TRUE(patch.ok());
    passed.clear();
    struct Case { uint16_t style; UINT shown; };
    const Case cases[] = {
        {0x0000, 0x2000}, {0x0024, 0x2024}, {0x1000, 0x1000},
        {0x1031, 0x1031}, {0x2000, 0x2000}, {0x3000, 0x3000}, {0xFFFF, 0xFFFF},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(static_cast<uint32_t>(IDRETRY), ORVPFMsgBox(instance.plat(), "t", c.style, "c"));
    }
    ASSERT_EQ(std::size(cases), passed.size());
    for (size_t i = 0; i < passed.size(); ++i) {
        EXPECT_EQ(nullptr, passed[i].owner);
        EXPECT_EQ("t", passed[i].text);
        EXPECT_EQ("c", passed[i].caption);
        EXPECT_EQ(cases[i].shown, passed[i].style) << std::hex << cases[i].style;
    }
}
