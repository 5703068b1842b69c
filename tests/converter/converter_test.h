// Helpers of the converter tests: zvscsn10.dll loaded as its users load
// it (LoadLibrary, entries by ordinal), converters made and destroyed by
// scope, destinations guarded by canary bytes, sources that end at an
// inaccessible page, and the platform's own conversions to compare with.
#pragma once

#include <windows.h>

#include <zvscsn10.h>

#include <gtest/gtest.h>

#include "support/guarded_buffer.h"
#include "support/scratch_dir.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace csntest {

using Bytes = std::vector<uint8_t>;

// Every entry, resolved by ordinal from the real library.
struct Library {
    HMODULE module = nullptr;
    CsnCreateProc Create;
    CsnDestroyProc Destroy;
    CsnVersionProc Version;
    CsnQueryProc Identifier, CodePage, MaxCharSize;
    CsnIdentifierOfProc IdentifierOf;
    CsnAppendProc Append;
    CsnAppendNProc AppendN;
    CsnCopyProc Copy;
    CsnCopyNProc CopyN;
    CsnMeasureProc CharCount, Width, Length, Size;
    CsnValidateProc Validate;
    CsnConvertProc Convert;
    CsnConvertBufferProc ConvertBuffer;
    CsnMapNProc MapN;
    CsnMapProc Map;
    CsnToIntProc ToInt;
    CsnToDoubleProc ToDouble;
    CsnToInt64Proc ToInt64;
    CsnMoveExtraProc Forward, Back, SkipSet, ToChar, ToSet, WordStart;
    CsnMoveProc Next, SkipSpace, SkipWord, ToEnd;
    CsnFindCharProc FindChar;
    CsnFindTextProc FindText;
    CsnCountCharsProc CountChars;
    CsnCompareProc Compare;
    CsnCompareLocaleProc CompareLocale;
    CsnClassifyProc IsPrint, IsLetter, IsDigit, IsSpace, IsUpper, IsLower, IsPunct, IsAlnum,
        IsHexDigit, IsGraph, IsControl, IsWide, IsLeadUnit;
    CsnCharAtProc CharAt;
    CsnFallbackCountProc FallbackCount;
    CsnFallbackOfProc FallbackOf;
    CsnDataFileNameProc DataFileName;
    CsnLoadDataFilesProc LoadDataFiles;
};

// The library of this process, loaded on first use; every entry resolved
// (a test fails at once when one is missing).
const Library &Csn();
// The address of an entry by ordinal, or null.
void *Entry(uint32_t ordinal);
// The 56 ordinals the character services resolve.
const std::vector<uint32_t> &BoundOrdinals();

// The code pages the system lists (EnumSystemCodePages, CP_SUPPORTED).
std::vector<uint32_t> SystemCodePages();

// The folder of the test program (and of the library), with a backslash.
std::string ProgramFolder();

// A converter for the life of the scope; the wildcard locale unless given.
class Conv {
  public:
    explicit Conv(uint32_t identifier);
    Conv(uint32_t identifier, uint32_t country, const char *language);
    ~Conv();
    Conv(const Conv &) = delete;
    Conv &operator=(const Conv &) = delete;
    void *get() const { return handle_; }
    CsnConverter &record() const { return *static_cast<CsnConverter *>(handle_); }
    uint32_t status() const { return status_; }

  private:
    void *handle_ = nullptr;
    uint32_t status_;
};

// Identifiers of the encodings the tests cover, with the code page the
// platform knows them by and their unit size.
struct Encoding {
    const char *name;
    uint32_t identifier;
    uint32_t codePage;
    uint32_t unit;
};
extern const Encoding kAscii, kUtf16, kUtf8, kCp1252, kCp932;
const std::vector<Encoding> &CoveredEncodings();

// A destination of `capacity` bytes between two runs of canary bytes,
// pre-filled with the canary too; Intact() tells whether nothing was
// written outside [0, capacity), Untouched(from) whether nothing was
// written at or after `from`.
class Guarded {
  public:
    explicit Guarded(uint32_t capacity);
    uint8_t *data() { return buffer_.data() + kGuard; }
    uint32_t capacity() const { return capacity_; }
    bool Intact() const;
    bool Untouched(uint32_t from) const;
    Bytes Prefix(uint32_t n) const;
    static constexpr uint8_t kCanary = 0xCD;

  private:
    static constexpr uint32_t kGuard = 64;
    uint32_t capacity_;
    Bytes buffer_;
};

// Bytes placed so that the last one is the last byte before a page that
// cannot be read: a read past them faults.
class PageEnd {
  public:
    explicit PageEnd(const Bytes &bytes);
    const uint8_t *data() const { return reinterpret_cast<const uint8_t *>(buffer_.data()); }

  private:
    zvstest::GuardedBuffer buffer_;
};

// The platform's conversions, called directly.
std::wstring PlatformDecode(uint32_t codePage, const Bytes &bytes, DWORD flags = 0);
// Empty and *failed set when flags refuse the input.
std::wstring PlatformDecodeStrict(uint32_t codePage, const Bytes &bytes, bool *failed);
Bytes PlatformEncode(uint32_t codePage, const std::wstring &text, DWORD flags = 0,
                     bool *usedDefault = nullptr);
// Encodes in an Encoding (UTF-16 as little-endian bytes).
Bytes EncodeIn(const Encoding &e, const std::wstring &text);
std::wstring DecodeFrom(const Encoding &e, const Bytes &bytes);

Bytes Text(const char *s);
Bytes WithTerminator(Bytes b, uint32_t unit);
std::string Hex(const Bytes &b);

// 1120 into a guarded buffer: what it wrote up to its terminator and status.
struct Converted {
    uint32_t status;
    Bytes bytes;   // without the terminator
    bool intact;   // nothing written past the text and its terminator
};
Converted Convert(void *target, void *source, const Bytes &text, uint32_t targetUnit,
                  uint32_t length = CSN_TERMINATED, uint32_t mode = 2);

// A folder named `leaf` in a scratch folder of the test, removed with its
// files at the end.
class TempFolder {
  public:
    explicit TempFolder(const std::string &leaf = "csn");
    const std::string &path() const { return path_; }  // with a backslash
    std::string Write(const std::string &name, const std::string &content) const;

  private:
    zvstest::ScratchDir scratch_;
    std::string path_;
};

// Loads the given table files (paths), returning 1710's status.
uint32_t LoadTables(const std::vector<std::string> &paths);

}  // namespace csntest
