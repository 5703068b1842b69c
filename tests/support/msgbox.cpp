#include "support/msgbox.h"

#include <initializer_list>
#include <iterator>

namespace zvstest {

namespace {

std::string WindowText(HWND hwnd) {
    char buffer[4096] = {};
    if (hwnd != nullptr)
        SendMessageA(hwnd, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

bool ButtonShown(HWND box, int id) {
    HWND button = GetDlgItem(box, id);
    return button != nullptr && IsWindowVisible(button);
}

// The button set decides MB_OK .. MB_RETRYCANCEL; the default button's
// place among the shown buttons gives MB_DEFBUTTONn.
UINT ButtonsAndDefault(HWND box) {
    struct Set { UINT type; int ids[3]; };
    const Set sets[] = {
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}},
        {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}},
        {MB_YESNO, {IDYES, IDNO, 0}},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL, 0}},
        {MB_OKCANCEL, {IDOK, IDCANCEL, 0}},
        {MB_OK, {IDOK, 0, 0}},
    };
    LRESULT def = SendMessageA(box, DM_GETDEFID, 0, 0);
    int defId = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : 0;
    // Wine's box marks its default button by the button's own style.
    for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO}) {
        HWND button = GetDlgItem(box, id);
        if (button != nullptr &&
            (GetWindowLongA(button, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON)
            defId = id;
    }
    for (const Set &set : sets) {
        bool all = true;
        for (int id : set.ids)
            if (id != 0 && !ButtonShown(box, id)) all = false;
        if (!all) continue;
        UINT style = set.type;
        for (int i = 0; i < 3; ++i)
            if (set.ids[i] != 0 && set.ids[i] == defId) style |= static_cast<UINT>(i) << 8;
        return style;
    }
    return 0;
}

// Windows names the icon control 0x14, Wine 0x440.
UINT IconStyle(HWND box) {
    HWND icon = GetDlgItem(box, 0x14);
    if (icon == nullptr) icon = GetDlgItem(box, 0x440);
    if (icon == nullptr || !IsWindowVisible(icon)) return 0;
    HICON shown = reinterpret_cast<HICON>(SendMessageA(icon, STM_GETICON, 0, 0));
    struct Kind { LPCSTR id; UINT style; };
    const Kind kinds[] = {{IDI_HAND, MB_ICONHAND}, {IDI_QUESTION, MB_ICONQUESTION},
                          {IDI_EXCLAMATION, MB_ICONEXCLAMATION},
                          {IDI_ASTERISK, MB_ICONASTERISK}};
    for (const Kind &k : kinds)
        if (shown == LoadIconA(nullptr, k.id)) return k.style;
    return 0;
}

// Tests run in parallel on one display, so a box only counts when this
// process shows it.
struct BoxSearch {
    const char *caption;
    HWND found;
};

BOOL CALLBACK MatchOwnBox(HWND hwnd, LPARAM param) {
    auto *search = reinterpret_cast<BoxSearch *>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    char className[16] = {};
    GetClassNameA(hwnd, className, sizeof className);
    if (process != GetCurrentProcessId() || std::string(className) != "#32770" ||
        WindowText(hwnd) != search->caption)
        return TRUE;
    search->found = hwnd;
    return FALSE;
}

HWND FindOwnBox(const std::string &caption) {
    BoxSearch search{caption.c_str(), nullptr};
    EnumWindows(MatchOwnBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

LRESULT CALLBACK ProbeProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

MessageBoxAnswerer::MessageBoxAnswerer(const char *caption, int button, HWND probe,
                                       DWORD timeoutMs)
    : caption_(caption), button_(button), probe_(probe), timeoutMs_(timeoutMs) {
    thread_ = CreateThread(nullptr, 0, &MessageBoxAnswerer::Run, this, 0, nullptr);
}

MessageBoxAnswerer::~MessageBoxAnswerer() { Wait(); }

SeenMessageBox MessageBoxAnswerer::Wait() {
    if (thread_ != nullptr) {
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    return seen_;
}

DWORD WINAPI MessageBoxAnswerer::Run(void *param) {
    auto *self = static_cast<MessageBoxAnswerer *>(param);
    DWORD start = GetTickCount();
    HWND box = nullptr;
    while (box == nullptr && GetTickCount() - start < self->timeoutMs_) {
        box = FindOwnBox(self->caption_);
        if (box == nullptr) Sleep(20);
    }
    if (box == nullptr) return 0;
    // Let the dialog finish its WM_INITDIALOG before it is read.
    for (int i = 0; i < 50 && !IsWindowVisible(box); ++i) Sleep(20);

    SeenMessageBox &seen = self->seen_;
    seen.found = true;
    seen.caption = WindowText(box);
    seen.text = WindowText(GetDlgItem(box, 0xFFFF));
    seen.style = ButtonsAndDefault(box) | IconStyle(box);
    if (self->probe_ != nullptr && !IsWindowEnabled(self->probe_)) seen.style |= MB_TASKMODAL;

    PostMessageA(box, WM_COMMAND, MAKEWPARAM(self->button_, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, self->button_)));
    // The next answerer must not meet this box on its way out.
    for (DWORD waited = 0; IsWindow(box) && waited < self->timeoutMs_; waited += 20) Sleep(20);
    return 0;
}

ProbeWindow::ProbeWindow() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ProbeProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "ZvsTestProbe";
    RegisterClassA(&wc);  // fails harmlessly when already registered
    hwnd_ = CreateWindowA("ZvsTestProbe", "probe", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10,
                          nullptr, nullptr, wc.hInstance, nullptr);
}

ProbeWindow::~ProbeWindow() {
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

}  // namespace zvstest
