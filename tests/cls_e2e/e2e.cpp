/*
 * Makes a service instance on the real converter, runs conversions into guarded memory and has
 * Windows compute the expected results independently. Cls takes the memory service first and
 * creates its instance on that, so a failed step leaves the instance null for the fixture to
 * notice. ConvertGuarded selects the source set, asks for the size and only then converts, which
 * changes the instance's current set for later calls.
 */
#include "cls_e2e/e2e.h"

#include "support/guarded_buffer.h"

#include <cstring>
#include <vector>

namespace e2e {

Cls::Cls() : mem_(ORVServiceInit(ORV_ID_MEM)) {
    if (mem_ == nullptr) return;
    ServiceContext *ctx = ORVServiceGetContext();
    if (ctx == nullptr || ctx->mem == nullptr) return;
    cls_ = reinterpret_cast<void *>(
        CLS_MessageProc(MsgCreateInstance, reinterpret_cast<uint32_t>(ctx->mem), 0));
    // This is the reference that the destructor gives back.
    if (cls_ != nullptr) slots().AddRef(cls_);
}

Cls::~Cls() {
    // The instance goes first because it was created on the memory service ended next.
    if (cls_ != nullptr) slots().Release(cls_);
    if (mem_ != nullptr) ORVServiceTerm(ORV_ID_MEM);
}

void *ConverterEntry(uint32_t ordinal) {
    HMODULE module = GetModuleHandleA(CSN_LIBRARY_NAME);
    if (module == nullptr) return nullptr;
    return reinterpret_cast<void *>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)));
}

// The first call only counts the units, the second writes them. The length is passed explicitly,
// so no terminator is counted, and an empty text returns early because the platform call fails on
// a length of zero.
std::wstring Decoded(uint32_t codePage, const std::string &bytes) {
    if (bytes.empty()) return {};
    const int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()),
                                      nullptr, 0);
    std::wstring text(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
    return text;
}

std::string Encoded(uint32_t codePage, const std::wstring &text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n,
                        nullptr, nullptr);
    return bytes;
}

std::string BytesOf(const std::wstring &text) {
    return std::string(reinterpret_cast<const char *>(text.data()), text.size() * 2);
}

std::string Terminated(const std::string &bytes, uint32_t set) {
    return bytes + std::string(TerminatorOf(set), '\0');
}

Conversion ConvertGuarded(const Cls &cls, uint32_t from, uint32_t to, const std::string &text) {
    const std::string source = Terminated(text, from);
    cls.SetCharSet(from);
    Conversion c{};
    c.announced = cls.slots().ConvertedSize(cls.get(), source.data(), to);
    const uint32_t terminator = TerminatorOf(to);
    // Exactly the announced size plus a terminator, so a conversion that writes more than it
    // announced runs into the guard.
    zvstest::GuardedBuffer destination(c.announced + terminator);
    // A nonzero fill keeps untouched bytes from passing for a terminator.
    std::memset(destination.data(), 0x55, destination.size());
    c.status = cls.slots().Convert(cls.get(), source.data(), destination.data(), to);
    // The text ends at its first whole terminator within the block.
    const char *d = destination.data();
    size_t end = 0;
    // Steps by whole units: for set 1 the bytes 61 00 00 00 end at offset 2, whereas a bytewise
    // search would stop at 1.
    while (end + terminator <= destination.size() &&
           std::memcmp(d + end, "\0\0", terminator) != 0)
        end += terminator;
    c.terminated = end + terminator <= destination.size();
    c.bytes.assign(d, c.terminated ? end : destination.size());
    return c;
}

std::wstring Mapped(uint32_t locale, uint32_t flags, const std::wstring &text) {
    // The extra unit keeps the buffer from being empty, since a destination size of zero would
    // turn the call into a size query.
    std::vector<wchar_t> out(text.size() * 3 + 1);
    const int n = LCMapStringW(locale, flags, text.data(), static_cast<int>(text.size()),
                               out.data(), static_cast<int>(out.size()));
    return std::wstring(out.data(), n > 0 ? static_cast<size_t>(n) : 0);
}

// CSTR_EQUAL is 2, so the platform's 1, 2 and 3 become -1, 0 and 1; a failed call gives -2 and
// matches none of them.
int32_t Compared(uint32_t locale, uint32_t flags, const std::wstring &a, const std::wstring &b) {
    return CompareStringW(locale, flags, a.data(), static_cast<int>(a.size()), b.data(),
                          static_cast<int>(b.size())) - CSTR_EQUAL;
}

}  // namespace e2e
