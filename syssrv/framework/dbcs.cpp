// Double-byte text routines. With double-byte sets off they are the
// standard library's byte searches; with them on every scan steps with the
// platform's next-character function of the active code page.
#include "framework/dbcs.h"

#include <windows.h>

#include <cstring>

namespace {

// System metric 42: non-zero when double-byte character sets are enabled.
constexpr int kMetricDbcsEnabled = 42;

uint32_t dbcsAnswer = 0;
bool dbcsAsked = false;

bool DbcsOn() {
    if (!dbcsAsked) {
        dbcsAnswer = static_cast<uint32_t>(GetSystemMetrics(kMetricDbcsEnabled));
        dbcsAsked = true;
    }
    return dbcsAnswer != 0;
}

}  // namespace

namespace framework {

size_t CharBoundary(const char *text, size_t limit) {
    const bool dbcs = DbcsOn();
    const char *p = text;
    while (*p != '\0') {
        const char *next = NextChar(p, dbcs);
        if (static_cast<size_t>(next - text) > limit) break;
        p = next;
    }
    return static_cast<size_t>(p - text);
}

}  // namespace framework

extern "C" {

uint16_t ORVAPI DbcsEnabled(void) {
    DbcsOn();
    return static_cast<uint16_t>(dbcsAnswer & 0xFFFFu);
}

uint32_t ORVAPI DbcsIsLeadByte(uint8_t byte) {
    if (!DbcsOn()) return 0;
    return IsDBCSLeadByte(byte) ? 1u : 0u;
}

char *ORVAPI DbcsStrChr(const char *text, uint8_t byte) {
    if (!DbcsOn()) return const_cast<char *>(std::strchr(text, byte));
    for (const char *p = text; *p != '\0'; p = CharNextA(p))
        if (static_cast<uint8_t>(*p) == byte) return const_cast<char *>(p);
    return nullptr;
}

char *ORVAPI DbcsStrRChr(const char *text, uint8_t byte) {
    if (!DbcsOn()) return const_cast<char *>(std::strrchr(text, byte));
    const char *last = nullptr;
    for (const char *p = text; *p != '\0'; p = CharNextA(p))
        if (static_cast<uint8_t>(*p) == byte) last = p;
    return const_cast<char *>(last);
}

char *ORVAPI DbcsLastChar(const char *text) {
    if (*text == '\0') return const_cast<char *>(text);
    if (!DbcsOn()) return const_cast<char *>(text + std::strlen(text) - 1);
    const char *p = text;
    for (;;) {
        const char *next = CharNextA(p);
        if (*next == '\0') return const_cast<char *>(p);
        p = next;
    }
}

}  // extern "C"
