/*
 * Supports tests that compare a DLL's text conversions with what Windows itself produces. The
 * library is loaded once per process and its entries are looked up by ordinal into one shared
 * table, which the converter wrapper and the conversion helpers call through. Input is built as
 * byte vectors, run through an entry into a canary-filled buffer, then cut at the terminator and
 * checked for stray writes. Set-up problems are recorded as non-fatal test failures, so the
 * helpers still return and callers must look at the status or handle they get.
 */
#include "converter/converter_test.h"

#include <cstdio>

namespace csntest {

const Encoding kAscii{"ASCII", CSN_ID_ASCII, 20127, 1};
const Encoding kUtf16{"UTF-16", CSN_ID_UTF16, 1200, 2};
const Encoding kUtf8{"UTF-8", CSN_ID_UTF8, CP_UTF8, 1};
const Encoding kCp1252{"cp1252", CSN_ID_CODEPAGE(1252), 1252, 1};
const Encoding kCp932{"cp932", CSN_ID_CODEPAGE(932), 932, 1};

const std::vector<Encoding> &CoveredEncodings() {
    static const std::vector<Encoding> all{kAscii, kUtf16, kUtf8, kCp1252, kCp932};
    return all;
}

// The exports test expects 56 distinct addresses from this list, so a duplicate or an added
// ordinal makes it fail.
const std::vector<uint32_t> &BoundOrdinals() {
    static const std::vector<uint32_t> ordinals{
        2,    3,    1030, 1040, 1035, 1050, 1660, 1060, 1070, 1080, 1090, 1100, 1120, 1150,
        1160, 1170, 1240, 1250, 1255, 1260, 1265, 1670, 1680, 1690, 1290, 1300, 1330, 1340,
        1350, 1360, 1370, 1380, 1390, 1400, 1410, 1420, 1440, 1471, 1480, 1490, 1500, 1510,
        1520, 1530, 1550, 1570, 1580, 1590, 1600, 1610, 1620, 1630, 1640, 1650, 1710, 1700};
    return ordinals;
}

namespace {

HMODULE LoadConverter() {
    // The static keeps the first result, including a null from a failed load, which is not
    // retried. The handle is not freed here, so resolved entry addresses stay valid.
    static HMODULE module = LoadLibraryA(CSN_LIBRARY_NAME);
    return module;
}

// T is deduced from the table field, so the field's declared type decides the signature the
// address is called with. A missing entry leaves null and resolving continues, so one run reports
// each gap.
template <typename T>
void Resolve(T &proc, uint32_t ordinal) {
    proc = reinterpret_cast<T>(Entry(ordinal));
    if (proc == nullptr) ADD_FAILURE() << "zvscsn10.dll has no entry " << ordinal;
}

Library Make() {
    Library l;
    l.module = LoadConverter();
    if (l.module == nullptr) {
        ADD_FAILURE() << "zvscsn10.dll does not load: " << GetLastError();
        return l;
    }
    Resolve(l.Create, CSN_ORD_CREATE);
    Resolve(l.Destroy, CSN_ORD_DESTROY);
    Resolve(l.Version, CSN_ORD_VERSION);
    Resolve(l.Identifier, CSN_ORD_IDENTIFIER);
    Resolve(l.CodePage, CSN_ORD_CODEPAGE);
    Resolve(l.MaxCharSize, CSN_ORD_MAXCHARSIZE);
    Resolve(l.IdentifierOf, CSN_ORD_IDENTIFIEROF);
    Resolve(l.Append, CSN_ORD_APPEND);
    Resolve(l.AppendN, CSN_ORD_APPENDN);
    Resolve(l.Copy, CSN_ORD_COPY);
    Resolve(l.CopyN, CSN_ORD_COPYN);
    Resolve(l.CharCount, CSN_ORD_CHARCOUNT);
    Resolve(l.Width, CSN_ORD_WIDTH);
    Resolve(l.Length, CSN_ORD_LENGTH);
    Resolve(l.Size, CSN_ORD_SIZE);
    Resolve(l.Validate, CSN_ORD_VALIDATE);
    Resolve(l.Convert, CSN_ORD_CONVERT);
    Resolve(l.ConvertBuffer, CSN_ORD_CONVERTBUFFER);
    Resolve(l.MapN, CSN_ORD_MAPN);
    Resolve(l.Map, CSN_ORD_MAP);
    Resolve(l.ToInt, CSN_ORD_TOINT);
    Resolve(l.ToDouble, CSN_ORD_TODOUBLE);
    Resolve(l.ToInt64, CSN_ORD_TOINT64);
    Resolve(l.Forward, CSN_ORD_FORWARD);
    Resolve(l.Back, CSN_ORD_BACK);
    Resolve(l.SkipSet, CSN_ORD_SKIPSET);
    Resolve(l.ToChar, CSN_ORD_TOCHAR);
    Resolve(l.ToSet, CSN_ORD_TOSET);
    Resolve(l.WordStart, CSN_ORD_WORDSTART);
    Resolve(l.Next, CSN_ORD_NEXT);
    Resolve(l.SkipSpace, CSN_ORD_SKIPSPACE);
    Resolve(l.SkipWord, CSN_ORD_SKIPWORD);
    Resolve(l.ToEnd, CSN_ORD_TOEND);
    Resolve(l.FindChar, CSN_ORD_FINDCHAR);
    Resolve(l.FindText, CSN_ORD_FINDTEXT);
    Resolve(l.CountChars, CSN_ORD_COUNTCHARS);
    Resolve(l.Compare, CSN_ORD_COMPARE);
    Resolve(l.CompareLocale, CSN_ORD_COMPARELOCALE);
    Resolve(l.IsPrint, CSN_ORD_ISPRINT);
    Resolve(l.IsLetter, CSN_ORD_ISLETTER);
    Resolve(l.IsDigit, CSN_ORD_ISDIGIT);
    Resolve(l.IsSpace, CSN_ORD_ISSPACE);
    Resolve(l.IsUpper, CSN_ORD_ISUPPER);
    Resolve(l.IsLower, CSN_ORD_ISLOWER);
    Resolve(l.IsPunct, CSN_ORD_ISPUNCT);
    Resolve(l.IsAlnum, CSN_ORD_ISALNUM);
    Resolve(l.IsHexDigit, CSN_ORD_ISHEXDIGIT);
    Resolve(l.IsGraph, CSN_ORD_ISGRAPH);
    Resolve(l.IsControl, CSN_ORD_ISCONTROL);
    Resolve(l.IsWide, CSN_ORD_ISWIDE);
    Resolve(l.IsLeadUnit, CSN_ORD_ISLEADUNIT);
    Resolve(l.CharAt, CSN_ORD_CHARAT);
    Resolve(l.FallbackCount, CSN_ORD_FALLBACKCOUNT);
    Resolve(l.FallbackOf, CSN_ORD_FALLBACKOF);
    Resolve(l.DataFileName, CSN_ORD_DATAFILENAME);
    Resolve(l.LoadDataFiles, CSN_ORD_LOADDATAFILES);
    return l;
}

}  // namespace

void *Entry(uint32_t ordinal) {
    HMODULE module = LoadConverter();
    if (module == nullptr) return nullptr;
    // MAKEINTRESOURCEA carries the number in the pointer's low word, which GetProcAddress reads as
    // an ordinal instead of a name. A missing ordinal just gives null without a test failure,
    // because the exports test also asks for absent ones.
    return reinterpret_cast<void *>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)));
}

const Library &Csn() {
    static const Library library = Make();
    return library;
}

namespace {
// The enumeration callback has no user argument, so the destination vector is passed through this
// pointer. It is set only while SystemCodePages runs, which therefore must not run on two threads
// at once.
std::vector<uint32_t> *listed = nullptr;
BOOL CALLBACK ListCodePage(LPSTR name) {
    listed->push_back(uint32_t(atoi(name)));
    // Returning FALSE would stop the enumeration at this page.
    return TRUE;
}
}  // namespace

std::vector<uint32_t> SystemCodePages() {
    std::vector<uint32_t> pages;
    listed = &pages;
    EnumSystemCodePagesA(&ListCodePage, CP_SUPPORTED);
    listed = nullptr;
    return pages;
}

std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length);
    // The + 1 keeps the backslash: in C:\t\a.exe the last one is at index 4, so five characters
    // remain. With no backslash, npos + 1 wraps to 0 and the result is empty.
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

Conv::Conv(uint32_t identifier) {
    const uint32_t wildcard = CSN_WILDCARD;
    status_ = Csn().Create(&handle_, &wildcard, "**", identifier);
}

Conv::Conv(uint32_t identifier, uint32_t country, const char *language) {
    status_ = Csn().Create(&handle_, &country, language, identifier);
}

Conv::~Conv() {
    // Only a converter that was created is destroyed. The check is an EXPECT because the ASSERT
    // macros cannot be used in a destructor.
    if (status_ == CSN_OK) {
        EXPECT_EQ(CSN_OK, Csn().Destroy(handle_));
    }
}

// The layout is guard, destination, guard: a capacity of 64 allocates 192 bytes, and data() points
// at byte 64.
Guarded::Guarded(uint32_t capacity)
    : capacity_(capacity), buffer_(capacity + 2 * kGuard, kCanary) {}

bool Guarded::Intact() const {
    for (uint32_t i = 0; i < kGuard; ++i)
        if (buffer_[i] != kCanary || buffer_[kGuard + capacity_ + i] != kCanary) return false;
    return true;
}

// Scans from that offset through the rear guard, then lets Intact() cover the front one. An offset
// past the capacity is allowed and simply starts inside the rear guard.
bool Guarded::Untouched(uint32_t from) const {
    for (uint32_t i = kGuard + from; i < buffer_.size(); ++i)
        if (buffer_[i] != kCanary) return false;
    return Intact();
}

Bytes Guarded::Prefix(uint32_t n) const {
    return Bytes(buffer_.begin() + kGuard, buffer_.begin() + kGuard + n);
}

PageEnd::PageEnd(const Bytes &bytes) : buffer_(bytes.size()) {
    std::memcpy(buffer_.data(), bytes.data(), bytes.size());
}

std::wstring PlatformDecode(uint32_t codePage, const Bytes &bytes, DWORD flags) {
    // MultiByteToWideChar treats a length of 0 as an error, so empty input is answered here.
    // Otherwise one call measures and a second fills; the explicit length means zero bytes are
    // converted like others and no terminator is added.
    if (bytes.empty()) return {};
    const char *p = reinterpret_cast<const char *>(bytes.data());
    const int n = MultiByteToWideChar(codePage, flags, p, int(bytes.size()), nullptr, 0);
    std::wstring out(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(codePage, flags, p, int(bytes.size()), out.data(), n);
    return out;
}

std::wstring PlatformDecodeStrict(uint32_t codePage, const Bytes &bytes, bool *failed) {
    const char *p = reinterpret_cast<const char *>(bytes.data());
    // Measuring is enough to detect refusal: the call returns 0 for invalid bytes such as a lone
    // 0xFF in UTF-8. Empty input also returns 0, hence the separate test for it.
    const int n =
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, p, int(bytes.size()), nullptr, 0);
    *failed = n == 0 && !bytes.empty();
    return *failed ? std::wstring() : PlatformDecode(codePage, bytes, MB_ERR_INVALID_CHARS);
}

Bytes PlatformEncode(uint32_t codePage, const std::wstring &text, DWORD flags, bool *usedDefault) {
    if (usedDefault != nullptr) *usedDefault = false;
    if (text.empty()) return {};
    BOOL used = FALSE;
    // WideCharToMultiByte fails for UTF-8 if given a used-default pointer, so none is passed and
    // *usedDefault stays false for that code page.
    BOOL *usedArg = (usedDefault != nullptr && codePage != CP_UTF8) ? &used : nullptr;
    const int n = WideCharToMultiByte(codePage, flags, text.data(), int(text.size()), nullptr, 0,
                                      nullptr, usedArg);
    Bytes out(size_t(n > 0 ? n : 0));
    if (n > 0)
        WideCharToMultiByte(codePage, flags, text.data(), int(text.size()),
                            reinterpret_cast<char *>(out.data()), n, nullptr, usedArg);
    if (usedDefault != nullptr) *usedDefault = used != FALSE;
    return out;
}

Bytes EncodeIn(const Encoding &e, const std::wstring &text) {
    // The platform's conversion functions do not accept code page 1200, so UTF-16 is copied
    // directly, relying on Windows' two-byte little-endian wchar_t: "ab" becomes 61 00 62 00.
    if (e.unit == 2) {
        Bytes out(text.size() * 2);
        std::memcpy(out.data(), text.data(), out.size());
        return out;
    }
    // Without WC_NO_BEST_FIT_CHARS the platform could substitute a look-alike character. UTF-8
    // rejects that flag, so it gets 0.
    return PlatformEncode(e.codePage, text, e.codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS);
}

std::wstring DecodeFrom(const Encoding &e, const Bytes &bytes) {
    if (e.unit == 2) {
        // The division drops an odd last byte: three bytes give one character, and only two are
        // copied.
        std::wstring out(bytes.size() / 2, L'\0');
        std::memcpy(out.data(), bytes.data(), out.size() * 2);
        return out;
    }
    return PlatformDecode(e.codePage, bytes);
}

// Stops at the first zero byte, so text with embedded zeros has to be built as Bytes directly.
Bytes Text(const char *s) { return Bytes(s, s + std::strlen(s)); }

Bytes WithTerminator(Bytes b, uint32_t unit) {
    b.insert(b.end(), unit, 0);
    return b;
}

std::string Hex(const Bytes &b) {
    std::string s;
    // Room for two digits, a space and the terminator.
    char two[4];
    for (uint8_t x : b) {
        std::snprintf(two, sizeof two, "%02x ", x);
        s += two;
    }
    return s;
}

Converted Convert(void *target, void *source, const Bytes &text, uint32_t targetUnit,
                  uint32_t length, uint32_t mode) {
    Bytes source0 = WithTerminator(text, 2);  // terminated in either unit size
    // One source byte can need three in UTF-8, as 0xFF does when replaced by U+FFFD (EF BF BD).
    // Five bytes of text get 5 * 3 + 8 = 23.
    Guarded out(uint32_t(text.size()) * 3 + 8);
    Converted c;
    c.status = Csn().Convert(target, source, out.data(), source0.data(), length, mode);
    // The terminator is sought in whole target units, because in UTF-16 a single zero byte is
    // ordinary: 'a' is 61 00. The scan ends at the capacity if none was written.
    uint32_t n = 0;
    if (targetUnit == 1) {
        while (n < out.capacity() && out.data()[n] != 0) ++n;
    } else {
        while (n + 1 < out.capacity() && (out.data()[n] != 0 || out.data()[n + 1] != 0)) n += 2;
    }
    c.bytes = out.Prefix(n);
    c.intact = out.Untouched(n + targetUnit);
    return c;
}

// scratch_ is declared before path_ and so is constructed first, which this initializer depends
// on.
TempFolder::TempFolder(const std::string &leaf) : path_(scratch_ / leaf + "\\") {
    if (!CreateDirectoryA(path_.c_str(), nullptr)) ADD_FAILURE() << "could not make " << path_;
}

std::string TempFolder::Write(const std::string &name, const std::string &content) const {
    const std::string path = path_ + name;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // Starting at 0 lets the size check below report a failed open of non-empty content as well as
    // a short write.
    DWORD written = 0;
    if (file != INVALID_HANDLE_VALUE) {
        WriteFile(file, content.data(), DWORD(content.size()), &written, nullptr);
        // The file was opened without sharing, so it must be closed before anything else can open
        // it.
        CloseHandle(file);
    }
    if (written != content.size()) ADD_FAILURE() << "could not write " << path;
    return path;
}

uint32_t LoadTables(const std::vector<std::string> &paths) {
    std::vector<CsnDataFile> files;
    // The records point into the strings of `paths`. Iterating by reference matters: a copy would
    // be gone before LoadDataFiles reads its name.
    for (const std::string &p : paths) files.push_back({p.c_str(), 0});
    return Csn().LoadDataFiles(files.data(), uint32_t(files.size()));
}

}  // namespace csntest
