// zvsconvbench: our converter zvscsn10.dll against the platform's own calls
// doing the same conversion, in one run. Code page 1252 and code page 932
// to UTF-8, on a 64-byte and a 64-KB text, through entry 1690 (a buffer of
// given length) and entry 1120 (a terminated text). The platform converts
// with MultiByteToWideChar and WideCharToMultiByte into buffers made
// beforehand: given the length, given the terminated text (-1), and given
// the length while refusing invalid input, as the converter does for code
// pages that have invalid input. It prints nanoseconds per conversion and
// the ratios; it asserts no time.
#include <windows.h>

#include <zvscsn10.h>

#include "timing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The converter's entries, found by ordinal at run time. They stay valid until the process ends,
// as the module is never unloaded.
struct Entries {
    CsnCreateProc Create;
    CsnDestroyProc Destroy;
    CsnConvertProc Convert;
    CsnConvertBufferProc ConvertBuffer;
};

template <typename T>
void Resolve(HMODULE module, uint32_t ordinal, T &proc) {
    // GetProcAddress takes the ordinal in place of a name pointer. The step through void * lets
    // one function pointer type become another without a compiler warning.
    proc = reinterpret_cast<T>(reinterpret_cast<void *>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal))));
}

bool Load(Entries &e) {
    HMODULE module = LoadLibraryA(CSN_LIBRARY_NAME);
    if (module == nullptr) return false;
    Resolve(module, CSN_ORD_CREATE, e.Create);
    Resolve(module, CSN_ORD_DESTROY, e.Destroy);
    Resolve(module, CSN_ORD_CONVERT, e.Convert);
    Resolve(module, CSN_ORD_CONVERTBUFFER, e.ConvertBuffer);
    // One missing entry fails the whole load, so the code after it calls all four without testing
    // them.
    return e.Create && e.Destroy && e.Convert && e.ConvertBuffer;
}

// A text of about `bytes` bytes in the code page, cut after a whole
// character, from a sample repeated.
std::string MakeText(UINT codePage, const wchar_t *sample, size_t bytes) {
    std::string text;
    // With -1 the count includes the terminator; taking 1 off keeps zero bytes out of the middle
    // of the repeated text.
    const int n = WideCharToMultiByte(codePage, 0, sample, -1, nullptr, 0, nullptr, nullptr) - 1;
    std::string one(size_t(n), '\0');
    WideCharToMultiByte(codePage, 0, sample, -1, one.data(), n, nullptr, nullptr);
    while (text.size() < bytes) text += one;
    // The scan has to start at the beginning, because a trail byte can have the value of a lead
    // byte. If a two-byte character starts at offset 63 and 64 bytes are wanted, 63 + 2 exceeds 64
    // and the text is cut at 63.
    size_t cut = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t len = IsDBCSLeadByteEx(codePage, uint8_t(text[i])) ? 2 : 1;
        if (i + len > bytes) break;
        i += len;
        cut = i;
    }
    text.resize(cut);
    return text;
}

struct Case {
    const char *name;
    UINT codePage;
    std::string text;
};

}  // namespace

int main(int argc, char **argv) {
    // atoi gives 0 for text that is no number, so such an argument ends in the usage message too.
    int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    if (runs < 1) {
        std::fprintf(stderr, "usage: zvsconvbench [runs]   (each figure is the best of the runs)\n");
        return 2;
    }
    Entries csn;
    if (!Load(csn)) {
        std::fprintf(stderr, "zvsconvbench: zvscsn10.dll or one of its entries is missing\n");
        return 1;
    }
    // The dashes, curly quotes, ellipsis and euro sign take one byte in code page 1252 but three
    // in UTF-8, so the output grows unevenly.
    const wchar_t *latin = L"Gr\u00fc\u00dfe aus K\u00f6ln \u2013 caf\u00e9, na\u00efve r\u00e9sum\u00e9\u2026 "
                           L"\u201cQuoted\u201d text, 100 \u20ac. ";
    // Full-width characters take two bytes in code page 932, while the half-width katakana and the
    // ASCII take one, so both lengths occur in the text.
    const wchar_t *japanese = L"\u65e5\u672c\u8a9e\u306e\u6587\u7ae0\u3067\u3059\u3002"
                              L"\u30ab\u30bf\u30ab\u30ca\u3068 ASCII text, \uff76\uff85 123\u3001";
    const Case cases[] = {
        {"cp1252 -> UTF-8, 64 B", 1252, MakeText(1252, latin, 64)},
        {"cp1252 -> UTF-8, 64 KB", 1252, MakeText(1252, latin, 65536)},
        {"cp932 -> UTF-8, 64 B", 932, MakeText(932, japanese, 64)},
        {"cp932 -> UTF-8, 64 KB", 932, MakeText(932, japanese, 65536)},
    };

    std::printf("zvsconvbench: best of %d runs, nanoseconds per conversion\n\n", runs);
    std::printf("%-24s %9s %9s %9s %9s %9s | %7s %7s %7s\n", "conversion", "platform",
                "-1", "checking", "1690", "1120", "1690/p", "1120/-1", "1690/c");
    const uint32_t wildcard = CSN_WILDCARD;
    void *utf8 = nullptr;
    // The UTF-8 converter is the target of every case, so it is made once; the source converter is
    // made anew for each code page.
    if (csn.Create(&utf8, &wildcard, "**", CSN_ID_UTF8) != CSN_OK) return 1;
    int status = 0;
    for (const Case &c : cases) {
        void *source = nullptr;
        if (csn.Create(&source, &wildcard, "**", CSN_ID_CODEPAGE(c.codePage)) != CSN_OK) return 1;
        const uint32_t length = uint32_t(c.text.size());
        // One source byte gives at most three UTF-8 bytes: the euro sign and a half-width katakana
        // do so from a single byte. For 64 bytes this makes 196, which leaves room for the
        // terminator.
        const uint32_t capacity = 3 * length + 4;
        // A source byte gives at most one UTF-16 unit in these code pages; the extra unit holds
        // the terminator when the length is given as -1.
        std::vector<wchar_t> pivot(length + 1);
        std::vector<char> platformOut(capacity), ours(capacity), buffer(capacity);
        const char *text = c.text.c_str();
        int platformBytes = 0;
        // With -1, units and platformBytes both count the terminator; with a length they do not.
        // The comparison further down needs the count without it, so platform runs once more with
        // the length before the check.
        auto platform = [&](DWORD flags, int given) {
            const int units = MultiByteToWideChar(c.codePage, flags, text, given, pivot.data(),
                                                  int(length) + 1);
            platformBytes = WideCharToMultiByte(CP_UTF8, 0, pivot.data(), units, platformOut.data(),
                                                int(capacity), nullptr, nullptr);
        };
        const CsnConvertOptions options{0x4060, {}};
        CsnConvertResult result{};
        uint32_t convertStatus = 0, bufferStatus = 0;
        const double plain = bench::Time(runs, [&] { platform(0, int(length)); });
        const double terminated = bench::Time(runs, [&] { platform(0, -1); });
        // These texts hold only valid characters, so the flag adds the cost of checking without
        // making the conversion fail.
        const double checking = bench::Time(runs, [&] { platform(MB_ERR_INVALID_CHARS, int(length)); });
        const double whole = bench::Time(runs, [&] {
            convertStatus = csn.Convert(utf8, source, ours.data(), text, CSN_TERMINATED, 2);
        });
        const double buffered = bench::Time(runs, [&] {
            bufferStatus = csn.ConvertBuffer(utf8, source, buffer.data(), capacity, text, &length,
                                             &options, nullptr, &result);
        });
        // The same bytes, or the figures mean nothing.
        platform(0, int(length));
        // The converter must have read the whole source and written as many bytes as the platform.
        // Entry 1120 reports no length here, so its end is checked by the zero that must follow
        // the last byte.
        if (convertStatus != CSN_OK || bufferStatus != CSN_OK || result.sourceRead != length ||
            int(result.written) != platformBytes ||
            std::memcmp(buffer.data(), platformOut.data(), size_t(platformBytes)) != 0 ||
            std::memcmp(ours.data(), platformOut.data(), size_t(platformBytes)) != 0 ||
            ours[size_t(platformBytes)] != 0) {
            // A difference makes the program return 1, but the row is still printed and the
            // remaining cases still run.
            std::fprintf(stderr, "zvsconvbench: %s: the converter's output differs\n", c.name);
            status = 1;
        }
        // Each ratio sets like against like: 1690 against the calls given a length, 1120 against
        // those that look for the terminator, and 1690 again against those that refuse invalid
        // input.
        std::printf("%-24s %9.0f %9.0f %9.0f %9.0f %9.0f | %7.2f %7.2f %7.2f\n", c.name, plain,
                    terminated, checking, buffered, whole, buffered / plain, whole / terminated,
                    buffered / checking);
        csn.Destroy(source);
    }
    csn.Destroy(utf8);
    std::printf("\nplatform: MultiByteToWideChar + WideCharToMultiByte, buffers made beforehand;\n"
                "-1: the same on the terminated text; checking: with MB_ERR_INVALID_CHARS, the\n"
                "check the converter makes where a code page has invalid input (932, not 1252).\n"
                "Ratios: the converter's time divided by the platform's (goal: at most 1.2).\n");
    return status;
}
