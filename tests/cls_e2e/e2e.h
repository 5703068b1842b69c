// Helpers of the end-to-end tests of the character services: an instance
// bound to the real zvscsn10.dll beside the program, a view of the fields
// its layout gives, and the platform's own conversions to compare with.
#pragma once

#include <windows.h>

#include <zvscsn10.h>
#include <zvssn31.h>

#include "support/cls_fields.h"
#include "support/fixture_paths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace e2e {

// The instance and its locale state; the converters' handles stay opaque.
using StateFields = zvstest::ClsStateFields<void>;
using InstanceFields = zvstest::ClsInstanceFields<void>;

// The default "MEM " and one instance of message 2 on it, with one
// reference, for the scope's life.
class Cls {
  public:
    Cls();
    ~Cls();
    Cls(const Cls &) = delete;
    Cls &operator=(const Cls &) = delete;
    void *get() const { return cls_; }
    const ClsServiceSlots &slots() const { return *fields().slots; }
    InstanceFields &fields() const { return *static_cast<InstanceFields *>(cls_); }
    const CsnConverter &converter(uint32_t set) const {
        return *static_cast<const CsnConverter *>(fields().state->pairs[set].handle);
    }
    uint32_t lastStatus() const { return fields().lastStatus; }
    void SetCharSet(uint32_t set) const { slots().SetCharSet(cls_, set); }

  private:
    void *mem_;
    void *cls_ = nullptr;
};

// The fixture of the tests of one pass: its ANSI code page and an
// instance on the real converter.
template <uint32_t AnsiCodePage>
class OnConverter : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(AnsiCodePage, GetACP()) << "runs under the ANSI code page " << AnsiCodePage;
        ASSERT_NE(nullptr, cls_.get()) << "message 2 binds the converter beside the program";
    }
    const ClsServiceSlots &slots() const { return cls_.slots(); }
    void *cls() const { return cls_.get(); }
    Cls cls_;
};

// The folder of the test program, with a trailing backslash.
inline std::string ProgramFolder() { return zvstest::ProgramFolder() + "\\"; }
// An entry of the loaded zvscsn10.dll by ordinal, or null.
void *ConverterEntry(uint32_t ordinal);

// The platform's conversions.
std::wstring Decoded(uint32_t codePage, const std::string &bytes);
std::string Encoded(uint32_t codePage, const std::wstring &text);
// A wide text's bytes (little-endian units, no terminator).
std::string BytesOf(const std::wstring &text);
// Texts as the converter of a set takes them: the bytes and a whole
// terminator (two zero bytes for set 1).
std::string Terminated(const std::string &bytes, uint32_t set);
inline uint32_t TerminatorOf(uint32_t set) { return set == 1 ? 2 : 1; }

// Convert from `from` to `to` into a guarded destination of exactly the
// size ConvertedSize announces plus the terminator: the bytes before the
// terminator, with the status and the announced size.
struct Conversion {
    uint32_t status;
    uint32_t announced;
    std::string bytes;
    bool terminated;
};
Conversion ConvertGuarded(const Cls &cls, uint32_t from, uint32_t to, const std::string &text);

// The platform's mappings and comparison, in a converter's locale.
std::wstring Mapped(uint32_t locale, uint32_t flags, const std::wstring &text);
int32_t Compared(uint32_t locale, uint32_t flags, const std::wstring &a, const std::wstring &b);

}  // namespace e2e
