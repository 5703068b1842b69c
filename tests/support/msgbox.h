// Answers a real message box the way a person would: a helper thread waits
// for a top-level window with the given caption, reads what it shows, and
// presses a button. Start it before the call that shows the box, then take
// what it saw with Wait().
//
// Every wait here is bounded. An answerer looks for its box until its
// timeout; a box that comes later, or one nobody looks for, would keep the
// test inside MessageBoxA for good. So the first answerer also starts a
// guard for the whole process: a message box of this process that stays up
// longer than the unanswered-box limit ends the test program with exit
// code kUnansweredBoxExitCode and a message on standard error naming the
// box's caption and text.
#pragma once

#include <windows.h>

#include <string>

namespace zvstest {

// How long a box may stay up unanswered before the guard ends the test
// program, and the exit code it ends it with.
constexpr DWORD kDefaultUnansweredBoxLimitMs = 20000;
constexpr UINT kUnansweredBoxExitCode = 0xB0C5;
// Changes the limit for the rest of the process (tests of the guard itself).
void SetUnansweredBoxLimit(DWORD limitMs);

struct SeenMessageBox {
    bool found = false;
    // What went wrong, for the failure message: empty when the box was
    // found, read and closed by the button.
    std::string failure;
    std::string caption;
    std::string text;
    // The MB_ style as the box shows it: its buttons, its default button,
    // its icon and, when a probe window was given, MB_TASKMODAL if the
    // calling thread's other windows were disabled while the box was up.
    UINT style = 0;
};

class MessageBoxAnswerer {
  public:
    // button: the control to press (IDOK, IDABORT, IDRETRY, IDIGNORE, ...).
    // probe: a top-level window of the thread that shows the box, or null.
    MessageBoxAnswerer(const char *caption, int button, HWND probe = nullptr,
                       DWORD timeoutMs = 30000);
    ~MessageBoxAnswerer();
    MessageBoxAnswerer(const MessageBoxAnswerer &) = delete;
    MessageBoxAnswerer &operator=(const MessageBoxAnswerer &) = delete;

    // Joins the helper thread and returns what it saw (found == false when
    // no box with the caption appeared in time; failure then says so).
    SeenMessageBox Wait();

  private:
    static DWORD WINAPI Run(void *self);
    std::string caption_;
    int button_;
    HWND probe_;
    DWORD timeoutMs_;
    HANDLE thread_ = nullptr;
    SeenMessageBox seen_;
};

// A hidden top-level window of the calling thread, for the probe argument.
class ProbeWindow {
  public:
    ProbeWindow();
    ~ProbeWindow();
    HWND get() const { return hwnd_; }

  private:
    HWND hwnd_;
};

}  // namespace zvstest
