// The ReportOutput value under the component root: where reports go.
#include "framework/registry.h"
#include "framework/report_output.h"

#include <windows.h>

namespace framework {

namespace {

constexpr const char kReportOutputValue[] = "ReportOutput";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether text, without the blanks around it and in any case, is word (a
// lower-case ASCII word). The comparison is the same under every code page.
bool IsWord(const char *text, const char *word) {
    while (IsBlank(*text)) ++text;
    for (; *word != '\0'; ++text, ++word)
        if (Lower(*text) != *word) return false;
    while (IsBlank(*text)) ++text;
    return *text == '\0';
}

}  // namespace

ReportOutput ReadReportOutput() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kComponentRoot, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return ReportOutput::Box;
    // Longer texts than this are none of the three words.
    char text[32];
    const ValueRead read = ReadStringValue(key, kReportOutputValue, text, sizeof text);
    RegCloseKey(key);
    if (read != ValueRead::Read) return ReportOutput::Box;
    if (IsWord(text, "stderr")) return ReportOutput::Stderr;
    if (IsWord(text, "debug")) return ReportOutput::Debug;
    // "box", and anything unknown: a setting never hides a report.
    return ReportOutput::Box;
}

}  // namespace framework
