// Delivering a report: the message box, or its words on the standard error
// or the debugger output, answered as the box's default button would be.
#include "framework/report_output.h"

#include "framework/platform.h"

#include <windows.h>

#include <cstddef>
#include <cstring>

namespace framework {

namespace {

// The reports' texts fit in 512 bytes; the caption and the prefix in what
// is left. A longer text is cut, never overrun.
constexpr size_t kWrittenBuffer = 1024;
constexpr char kPrefix[] = "zvssn31: ";

// The buttons of each MB_TYPEMASK value, left to right, as MessageBoxA
// shows them; 0 ends a row.
constexpr int kButtons[][3] = {
    {IDOK, 0, 0},                        // MB_OK
    {IDOK, IDCANCEL, 0},                 // MB_OKCANCEL
    {IDABORT, IDRETRY, IDIGNORE},        // MB_ABORTRETRYIGNORE
    {IDYES, IDNO, IDCANCEL},             // MB_YESNOCANCEL
    {IDYES, IDNO, 0},                    // MB_YESNO
    {IDRETRY, IDCANCEL, 0},              // MB_RETRYCANCEL
    {IDCANCEL, IDTRYAGAIN, IDCONTINUE},  // MB_CANCELTRYCONTINUE
};

// The button that Enter would press: the one MB_DEFBUTTONn names, the
// first when the box has no n-th button (as MessageBoxA does).
int DefaultButton(uint32_t style) {
    const uint32_t type = style & MB_TYPEMASK;
    if (type >= sizeof kButtons / sizeof kButtons[0]) return IDOK;
    const uint32_t index = (style & MB_DEFMASK) >> 8;
    if (index < 3 && kButtons[type][index] != 0) return kButtons[type][index];
    return kButtons[type][0];
}

// Appends text to out (kWrittenBuffer bytes, terminated) at *length. A line
// break of the box (a line feed with a carriage return before or after it)
// becomes one line feed, as a log reads it.
void Append(char *out, size_t *length, const char *text) {
    for (const char *at = text; *at != '\0'; ++at) {
        if (*at == '\r' && ((at > text && at[-1] == '\n') || at[1] == '\n')) continue;
        if (*length + 1 >= kWrittenBuffer) break;
        out[(*length)++] = *at;
    }
    out[*length] = '\0';
}

// The debugger output, or the standard error when there is one to write to.
void Write(const char *text, ReportOutput output) {
    if (output == ReportOutput::Stderr) {
        HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
        DWORD written = 0;
        if (error != nullptr && error != INVALID_HANDLE_VALUE &&
            WriteFile(error, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr))
            return;
    }
    OutputDebugStringA(text);
}

}  // namespace

int DeliverReport(const char *text, const char *caption, uint32_t style, ReportOutput output) {
    if (output == ReportOutput::Box) return ShowMessageBox(text, caption, style);
    // "zvssn31: caption", then the text, each ending in a line feed.
    char written[kWrittenBuffer];
    size_t length = 0;
    written[0] = '\0';
    Append(written, &length, kPrefix);
    Append(written, &length, caption);
    Append(written, &length, "\n");
    Append(written, &length, text);
    if (length == 0 || written[length - 1] != '\n') Append(written, &length, "\n");
    Write(written, output);
    return DefaultButton(style);
}

}  // namespace framework
