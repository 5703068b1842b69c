// ORVSAMSimpleAssertFailure: the assertion report that needs no service.
// It formats the message and the source position into one 512-byte buffer,
// shows it in a task-modal Abort/Retry/Ignore box and hands the button back;
// what Abort means is the caller's business. With ReportOutput set to
// stderr or debug the same text is written there instead and answered as
// the box's default button, Ignore, would answer it.
//
// Shortening. The fixed text takes 184 characters; the message, the file
// name and the line number share the other 327 (the last byte is the NUL).
// The line number is always shown whole. When message and file name do not
// both fit in what is left (the room), the file name gets its whole length
// if that leaves the message its own, and otherwise at least half the room;
// the message gets the rest. A shortened message keeps its beginning and
// ends in "..."; a shortened file name keeps its end (the file itself, not
// the top of its path) and begins with "...". A cut never splits a
// double-byte character, so a shortened part may come out one byte short.
#include <zvssn31.h>

#include "sam/assert_report.h"

#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kBufferSize = 512;

// The line breaks are a line feed followed by a carriage return, as the
// report has always shown them; the last line has none.
#define ZVS_ASSERT_HEAD "ASSERTION FAILURE\n\r\n\rError:\t%s\n\rIn:\t%s:%u\n\r\n\r"
#define ZVS_ASSERT_CLICKS                                              \
    "Click on Abort to Abort your application.\n\r"                    \
    "Click on Retry to Interrupt (\"int 3\") your application.\n\r"    \
    "Click on Ignore to Continue your application."

constexpr char kFormat[] = ZVS_ASSERT_HEAD ZVS_ASSERT_CLICKS;
constexpr char kCaption[] = "Assertion Failure in Release Build";
constexpr char kNoFile[] = "??";
constexpr char kCutMark[] = "...";
constexpr size_t kCutMarkLength = sizeof kCutMark - 1;

// Everything but the three conversions %s, %s and %u.
constexpr size_t kFixedLength = sizeof kFormat - 1 - 6;
static_assert(kFixedLength == 184, "fixed text of the report");

// MB_ABORTRETRYIGNORE | MB_ICONHAND | MB_DEFBUTTON3 | MB_TASKMODAL.
constexpr UINT kStyle = 0x2212;
static_assert(kStyle == (MB_ABORTRETRYIGNORE | MB_ICONHAND | MB_DEFBUTTON3 | MB_TASKMODAL));

size_t DecimalDigits(uint32_t value) {
    size_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// Bytes taken by the character that starts at text[at]: 2 for a lead byte
// with its trail byte, else 1.
size_t CharLength(const char *text, size_t at, size_t length) {
    return IsDBCSLeadByte(static_cast<BYTE>(text[at])) && at + 1 < length ? 2 : 1;
}

// Length of the longest beginning of text that fits in room bytes and ends
// on a character boundary.
size_t FittingHead(const char *text, size_t length, size_t room) {
    size_t end = 0;
    while (end < length) {
        size_t step = CharLength(text, end, length);
        if (end + step > room) break;
        end += step;
    }
    return end;
}

// Start of the longest end of text that fits in room bytes and begins on a
// character boundary (boundaries are only known walking from the start).
size_t FittingTailStart(const char *text, size_t length, size_t room) {
    size_t start = 0;
    while (length - start > room) start += CharLength(text, start, length);
    return start;
}

// Copies text into out (kBufferSize bytes), shortened to room bytes with the
// cut mark at the end (keepEnd false) or at the beginning (keepEnd true).
void ShortenInto(char *out, const char *text, size_t length, size_t room, bool keepEnd) {
    if (length <= room) {
        std::memcpy(out, text, length);
        out[length] = '\0';
        return;
    }
    size_t keep = room - kCutMarkLength;
    if (keepEnd) {
        size_t start = FittingTailStart(text, length, keep);
        std::memcpy(out, kCutMark, kCutMarkLength);
        std::memcpy(out + kCutMarkLength, text + start, length - start);
        out[kCutMarkLength + length - start] = '\0';
    } else {
        size_t end = FittingHead(text, length, keep);
        std::memcpy(out, text, end);
        std::memcpy(out + end, kCutMark, kCutMarkLength);
        out[end + kCutMarkLength] = '\0';
    }
}

}  // namespace

namespace sam {

uint32_t AssertFailure(const char *message, const char *file, uint32_t line,
                       framework::ReportOutput output) {
    if (message == nullptr) message = kNoFile;
    if (file == nullptr) file = kNoFile;

    // The room is at least 511 - 184 - 10 = 317 bytes, so half of it always
    // holds the cut mark with text to spare.
    const size_t room = kBufferSize - 1 - kFixedLength - DecimalDigits(line);
    const size_t messageLength = std::strlen(message);
    const size_t fileLength = std::strlen(file);
    size_t fileRoom = fileLength;
    if (messageLength + fileLength > room) {
        size_t wanted = room > messageLength ? room - messageLength : 0;
        if (wanted < room / 2) wanted = room / 2;
        if (fileRoom > wanted) fileRoom = wanted;
    }
    const size_t messageRoom = room - fileRoom;

    char shownMessage[kBufferSize];
    char shownFile[kBufferSize];
    ShortenInto(shownMessage, message, messageLength, messageRoom, false);
    ShortenInto(shownFile, file, fileLength, fileRoom, true);

    char text[kBufferSize];
    std::snprintf(text, sizeof text, kFormat, shownMessage, shownFile,
                  static_cast<unsigned>(line));

    int button = framework::DeliverReport(text, kCaption, kStyle, output);
    if (button == IDRETRY) DebugBreak();
    if (button == IDABORT || button == IDRETRY || button == IDIGNORE)
        return static_cast<uint32_t>(button);

    // No box could be shown (no desktop, no display): nobody chose to stop,
    // so the caller goes on, and a debugger still sees the report.
    OutputDebugStringA(text);
    return IDIGNORE;
}

}  // namespace sam

extern "C" uint32_t ORVAPI ORVSAMSimpleAssertFailure(const char *message, const char *file,
                                                     uint32_t line) {
    return sam::AssertFailure(message, file, line, framework::ReadReportOutput());
}
