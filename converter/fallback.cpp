// The fallback table of the data file: code points and the ASCII texts
// that stand in for them in a target that lacks them. Loaded by entry 1710
// from UTF-8 text files, kept sorted for the lookup, replaced as a whole
// by the next load. Entries 1670, 1680 and 1700 are here too.
#include "converter.h"
#include "entries.h"

#include <cstring>

namespace csn {
namespace {

constexpr uint32_t kMaxFileBytes = 1u << 20;

struct Fallback {
    uint32_t codePoint;
    char text[4];  // 1 to 3 characters and a zero
};

struct Table {
    Fallback *entries = nullptr;
    uint32_t count = 0;
};

Table loaded;

void FreeTable(Table &t) {
    HeapFree(GetProcessHeap(), 0, t.entries);
    t = Table{};
}

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One line, without its end of line; false when it holds no fallback.
bool ParseLine(const char *p, const char *end, Fallback &f) {
    while (p < end && IsBlank(*p)) ++p;
    if (end - p < 2 || p[0] != 'U' || p[1] != '+') return false;
    p += 2;
    uint32_t codePoint = 0;
    int digits = 0;
    for (; p < end && HexValue(*p) >= 0; ++p, ++digits) codePoint = codePoint << 4 | uint32_t(HexValue(*p));
    if (digits < 4 || digits > 6 || codePoint < 0x80 || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return false;
    if (p == end || !IsBlank(*p)) return false;
    while (p < end && IsBlank(*p)) ++p;
    uint32_t n = 0;
    while (p < end && !IsBlank(*p)) {
        char c = *p++;
        if (c == '\\') {
            if (p == end) return false;
            const char escaped = *p++;
            if (escaped == 's') c = ' ';
            else if (escaped == '#' || escaped == '\\') c = escaped;
            else return false;
        } else if (c < '!' || c > '~' || (c == '#' && n == 0)) {
            return false;
        }
        if (n == 3) return false;
        f.text[n++] = c;
    }
    if (n == 0) return false;
    f.text[n] = 0;
    f.codePoint = codePoint;
    while (p < end && IsBlank(*p)) ++p;
    return p == end || *p == '#';
}

// Where code point c is or would go in the sorted table.
uint32_t Position(const Table &t, uint32_t c) {
    uint32_t low = 0, high = t.count;
    while (low < high) {
        const uint32_t mid = (low + high) / 2;
        if (t.entries[mid].codePoint < c) low = mid + 1;
        else high = mid;
    }
    return low;
}

// A later line for the same code point replaces the earlier one; a new
// code point beyond CSN_FALLBACK_MAX is skipped.
void Insert(Table &t, const Fallback &f) {
    const uint32_t at = Position(t, f.codePoint);
    if (at < t.count && t.entries[at].codePoint == f.codePoint) {
        t.entries[at] = f;
        return;
    }
    if (t.count == CSN_FALLBACK_MAX) return;
    std::memmove(&t.entries[at + 1], &t.entries[at], (t.count - at) * sizeof(Fallback));
    t.entries[at] = f;
    ++t.count;
}

// Adds the file's fallbacks to t; false when the file cannot be read.
bool ReadDataFile(const char *path, Table &t) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // A block of the file's own size: the data file is read once, and its
    // memory should not stay with the library.
    const DWORD fileSize = GetFileSize(file, nullptr);
    const DWORD want = fileSize == INVALID_FILE_SIZE || fileSize > kMaxFileBytes ? kMaxFileBytes : fileSize;
    uint8_t *data = static_cast<uint8_t *>(HeapAlloc(GetProcessHeap(), 0, want + 1));
    DWORD size = 0;
    const bool read = data != nullptr && ReadFile(file, data, want, &size, nullptr);
    CloseHandle(file);
    if (!read) {
        HeapFree(GetProcessHeap(), 0, data);
        return false;
    }
    const char *p = reinterpret_cast<const char *>(data);
    const char *end = p + size;
    if (size >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
    while (p < end) {
        const char *lineEnd = p;
        while (lineEnd < end && *lineEnd != '\n') ++lineEnd;
        const char *next = lineEnd < end ? lineEnd + 1 : end;
        if (lineEnd > p && lineEnd[-1] == '\r') --lineEnd;
        Fallback f;
        if (ParseLine(p, lineEnd, f)) Insert(t, f);
        p = next;
    }
    HeapFree(GetProcessHeap(), 0, data);
    return true;
}

}  // namespace

const char *FindFallback(uint32_t codePoint) {
    if (loaded.count == 0) return nullptr;
    const uint32_t at = Position(loaded, codePoint);
    return at < loaded.count && loaded.entries[at].codePoint == codePoint ? loaded.entries[at].text
                                                                          : nullptr;
}

void ReleaseFallbacks() { FreeTable(loaded); }

}  // namespace csn

using namespace csn;

extern "C" uint32_t CSNAPI CsnDataFileName(char *buffer) {
    if (buffer == nullptr) return CSN_BAD_ARGUMENT;
    static_assert(sizeof CSN_DATA_FILE_NAME <= CSN_DATA_NAME_MAX);
    std::memcpy(buffer, CSN_DATA_FILE_NAME, sizeof CSN_DATA_FILE_NAME);
    return CSN_OK;
}

extern "C" uint32_t CSNAPI CsnLoadDataFiles(const CsnDataFile *files, uint32_t count) {
    if (count == 0) {
        FreeTable(loaded);
        return CSN_OK;
    }
    if (files == nullptr) return CSN_BAD_ARGUMENT;
    Table t;
    t.entries = static_cast<Fallback *>(
        HeapAlloc(GetProcessHeap(), 0, CSN_FALLBACK_MAX * sizeof(Fallback)));
    if (t.entries == nullptr) return CSN_NO_MEMORY;
    bool any = false;
    for (uint32_t i = 0; i < count; ++i)
        if (files[i].path != nullptr && ReadDataFile(files[i].path, t)) any = true;
    if (!any) {
        FreeTable(t);
        return CSN_BAD_ARGUMENT;
    }
    FreeTable(loaded);
    loaded = t;
    return CSN_OK;
}

extern "C" uint32_t CSNAPI CsnFallbackCount(uint32_t *count) {
    if (count == nullptr) return CSN_BAD_ARGUMENT;
    *count = loaded.count;
    return CSN_OK;
}

extern "C" uint32_t CSNAPI CsnFallbackOf(uint32_t c, char *buffer) {
    if (buffer == nullptr) return CSN_BAD_ARGUMENT;
    const char *text = FindFallback(c);
    std::memcpy(buffer, text != nullptr ? text : "", text != nullptr ? 4 : 1);
    return CSN_OK;
}
