// Answers a real message box the way a person would: a helper thread waits
// for a top-level window with the given caption, reads what it shows, and
// presses a button. Start it before the call that shows the box, then take
// what it saw with Wait().
#pragma once

#include <windows.h>

#include <string>

namespace zvstest {

struct SeenMessageBox {
    bool found = false;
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
    // no box with the caption appeared in time).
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
