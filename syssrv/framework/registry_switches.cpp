// The switches: string values of the component root key itself that a
// host sets without a code change (HeapGuard, HeapProfile, HeapTrace,
// ReportOutput, ...), read as words, and ReportOutput, where reports go.
#include "framework/registry.h"
#include "framework/report_output.h"

#include <windows.h>

namespace framework {

namespace {

constexpr const char kReportOutputValue[] = "ReportOutput";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

ValueRead ReadSwitch(const char *valueName, char *buffer, size_t length) {
    buffer[0] = '\0';
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kComponentRoot, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return ValueRead::Failed;
    const ValueRead read = ReadStringValue(key, valueName, buffer, length);
    RegCloseKey(key);
    return read;
}

bool IsSwitchWord(const char *text, const char *word) {
    while (IsBlank(*text)) ++text;
    for (; *word != '\0'; ++text, ++word)
        if (Lower(*text) != *word) return false;
    while (IsBlank(*text)) ++text;
    return *text == '\0';
}

ReportOutput ReadReportOutput() {
    // Longer texts than this are none of the three words.
    char text[32];
    if (ReadSwitch(kReportOutputValue, text, sizeof text) != ValueRead::Read)
        return ReportOutput::Box;
    if (IsSwitchWord(text, "stderr")) return ReportOutput::Stderr;
    if (IsSwitchWord(text, "debug")) return ReportOutput::Debug;
    // "box", and anything unknown: a setting never hides a report.
    return ReportOutput::Box;
}

}  // namespace framework
