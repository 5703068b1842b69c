#include "support/msgbox.h"

#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace zvstest {

namespace {

constexpr DWORD kPollMs = 20;
// A box's thread answers a message at once while the box is up; this only
// keeps a reading from hanging on a thread that no longer does.
constexpr DWORD kReadTimeoutMs = 2000;
// Wine takes about two seconds to destroy a box once its button is pressed.
constexpr DWORD kClosingMs = 10000;

volatile LONG unansweredBoxLimitMs = kDefaultUnansweredBoxLimitMs;

std::string WindowText(HWND hwnd) {
    char buffer[4096] = {};
    DWORD_PTR ignored = 0;
    if (hwnd != nullptr)
        SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer),
                            SMTO_ABORTIFHUNG, kReadTimeoutMs, &ignored);
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}

// A wait that ran out where going on would leave the test hanging: the
// test program ends with the message, which ctest shows.
[[noreturn]] void EndTestProgram(const std::string &message) {
    std::fflush(stdout);
    std::fprintf(stderr, "\nzvstest: %s; ending the test program.\n", message.c_str());
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), kUnansweredBoxExitCode);
    for (;;) Sleep(INFINITE);  // TerminateProcess does not return to its caller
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
    DWORD_PTR def = 0;
    SendMessageTimeoutA(box, DM_GETDEFID, 0, 0, SMTO_ABORTIFHUNG, kReadTimeoutMs, &def);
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
    DWORD_PTR iconHandle = 0;
    SendMessageTimeoutA(icon, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, kReadTimeoutMs, &iconHandle);
    HICON shown = reinterpret_cast<HICON>(iconHandle);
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

bool IsOwnDialog(HWND hwnd) {
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    char className[16] = {};
    GetClassNameA(hwnd, className, sizeof className);
    return process == GetCurrentProcessId() && std::string(className) == "#32770";
}

BOOL CALLBACK MatchOwnBox(HWND hwnd, LPARAM param) {
    auto *search = reinterpret_cast<BoxSearch *>(param);
    if (!IsOwnDialog(hwnd) || WindowText(hwnd) != search->caption) return TRUE;
    search->found = hwnd;
    return FALSE;
}

HWND FindOwnBox(const std::string &caption) {
    BoxSearch search{caption.c_str(), nullptr};
    EnumWindows(MatchOwnBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// ---- the guard against boxes nobody answers ----------------------------

BOOL CALLBACK CollectOwnBox(HWND hwnd, LPARAM param) {
    if (IsOwnDialog(hwnd)) reinterpret_cast<std::vector<HWND> *>(param)->push_back(hwnd);
    return TRUE;
}

struct ShownBox {
    HWND box;
    DWORD since;
};

DWORD WINAPI GuardAgainstUnansweredBoxes(void *) {
    std::vector<ShownBox> shown;
    for (;;) {
        std::vector<HWND> now;
        EnumWindows(CollectOwnBox, reinterpret_cast<LPARAM>(&now));
        const DWORD tick = GetTickCount();
        std::vector<ShownBox> still;
        for (HWND box : now) {
            DWORD since = tick;
            for (const ShownBox &earlier : shown)
                if (earlier.box == box) since = earlier.since;
            still.push_back({box, since});
        }
        shown.swap(still);
        const DWORD limit = static_cast<DWORD>(unansweredBoxLimitMs);
        for (const ShownBox &b : shown) {
            if (tick - b.since <= limit) continue;
            EndTestProgram("a message box captioned \"" + WindowText(b.box) + "\" showing \"" +
                           WindowText(GetDlgItem(b.box, 0xFFFF)) + "\" waited " +
                           std::to_string(tick - b.since) +
                           " ms for an answer and got none (no answerer was looking for it: "
                           "each looks only until its own timeout)");
        }
        Sleep(100);
    }
}

void StartGuardOnce() {
    static volatile LONG started = 0;
    if (InterlockedExchange(&started, 1) != 0) return;
    HANDLE guard = CreateThread(nullptr, 0, GuardAgainstUnansweredBoxes, nullptr, 0, nullptr);
    if (guard == nullptr) EndTestProgram("cannot start the guard against unanswered message boxes");
    CloseHandle(guard);
}

LRESULT CALLBACK ProbeProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

void SetUnansweredBoxLimit(DWORD limitMs) {
    InterlockedExchange(&unansweredBoxLimitMs, static_cast<LONG>(limitMs));
}

MessageBoxAnswerer::MessageBoxAnswerer(const char *caption, int button, HWND probe,
                                       DWORD timeoutMs)
    : caption_(caption), button_(button), probe_(probe), timeoutMs_(timeoutMs) {
    StartGuardOnce();
    thread_ = CreateThread(nullptr, 0, &MessageBoxAnswerer::Run, this, 0, nullptr);
    if (thread_ == nullptr) EndTestProgram("cannot start the answerer of \"" + caption_ + "\"");
}

MessageBoxAnswerer::~MessageBoxAnswerer() { Wait(); }

SeenMessageBox MessageBoxAnswerer::Wait() {
    if (thread_ != nullptr) {
        // The helper's waits for the box and for it to show are bounded by
        // the timeout, the one for it to go by kClosingMs, each reading by
        // kReadTimeoutMs.
        const DWORD bound = 2 * timeoutMs_ + kClosingMs + 10 * kReadTimeoutMs;
        if (WaitForSingleObject(thread_, bound) != WAIT_OBJECT_0)
            EndTestProgram("the answerer of the message box captioned \"" + caption_ +
                           "\" did not end within " + std::to_string(bound) + " ms");
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    return seen_;
}

DWORD WINAPI MessageBoxAnswerer::Run(void *param) {
    auto *self = static_cast<MessageBoxAnswerer *>(param);
    SeenMessageBox &seen = self->seen_;
    const std::string quoted = "\"" + self->caption_ + "\"";
    auto waited = [](DWORD since) { return GetTickCount() - since; };

    DWORD start = GetTickCount();
    HWND box = nullptr;
    while (box == nullptr && waited(start) < self->timeoutMs_) {
        box = FindOwnBox(self->caption_);
        if (box == nullptr) Sleep(kPollMs);
    }
    if (box == nullptr) {
        seen.failure = "no message box captioned " + quoted + " appeared within " +
                       std::to_string(self->timeoutMs_) + " ms";
        return 0;
    }
    // Let the dialog finish its WM_INITDIALOG before it is read.
    start = GetTickCount();
    while (!IsWindowVisible(box) && IsWindow(box) && waited(start) < self->timeoutMs_)
        Sleep(kPollMs);

    seen.found = true;
    seen.caption = WindowText(box);
    seen.text = WindowText(GetDlgItem(box, 0xFFFF));
    seen.style = ButtonsAndDefault(box) | IconStyle(box);
    if (self->probe_ != nullptr && !IsWindowEnabled(self->probe_)) seen.style |= MB_TASKMODAL;

    PostMessageA(box, WM_COMMAND, MAKEWPARAM(self->button_, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, self->button_)));
    // The next answerer must not meet this box on its way out.
    start = GetTickCount();
    while (IsWindow(box) && waited(start) < kClosingMs) Sleep(kPollMs);
    if (IsWindow(box))
        seen.failure = "the message box captioned " + quoted + " was still up " +
                       std::to_string(kClosingMs) + " ms after button " +
                       std::to_string(self->button_) + " was pressed";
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
