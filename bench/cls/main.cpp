// zvsclsbench: the cost of the character services' forwarding. The same
// conversion of the same text, once through the "CLS " slots (Convert,
// ConvertBuf) and once by calling the converter's entry (1120, 1690)
// directly with the converters the slot would choose, in one run: ANSI
// and UTF-16 to UTF-8 on a 64-byte and a 64-KB text. It prints nanoseconds
// per conversion and the ratios; it asserts no time.
#include <windows.h>

#include <zvscsn10.h>
#include <zvssn31.h>

#include "timing.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The instance and its locale state, as their layout gives them: the
// converters of the sets a slot forwards to.
struct Pair {
    uint32_t identifier;
    void *handle;
};
struct State {
    int32_t referenceCount;
    uint32_t dbcsFlag;
    Pair pairs[CLS_SET_COUNT];
};
struct Instance {
    const ClsServiceSlots *slots;
    void *mem;
    uint32_t referenceCount;
    uint32_t charSet;
    uint32_t reserved;
    State *state;
    uint32_t lastStatus;
};

// `bytes` bytes (about) of the sample repeated, in the set's encoding.
std::string MakeText(uint32_t set, const std::wstring &sample, size_t bytes) {
    std::wstring wide;
    const size_t unit = set == 1 ? 2 : 1;
    while (wide.size() * unit < bytes) wide += sample;
    if (set == 1) {
        wide.resize(bytes / 2);
        if (!wide.empty() && IS_HIGH_SURROGATE(wide.back())) wide.pop_back();
        return std::string(reinterpret_cast<const char *>(wide.c_str()), wide.size() * 2 + 2);
    }
    const int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(size_t(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, text.data(), n, nullptr, nullptr);
    // Cut after a whole character near the wanted size.
    size_t cut = 0;
    for (size_t i = 0; i < text.size() - 1;) {
        const size_t len = IsDBCSLeadByte(uint8_t(text[i])) ? 2 : 1;
        if (i + len > bytes) break;
        i += len;
        cut = i;
    }
    text.resize(cut);
    text.push_back('\0');
    return text;
}

struct Case {
    const char *name;
    uint32_t fromSet;
    size_t bytes;
};

}  // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    if (runs < 1) {
        std::fprintf(stderr, "usage: zvsclsbench [runs]   (each figure is the best of the runs)\n");
        return 2;
    }
    if (ORVServiceInit(ORV_ID_MEM) == nullptr) return 1;
    ServiceContext *ctx = ORVServiceGetContext();
    void *cls = reinterpret_cast<void *>(
        CLS_MessageProc(MsgCreateInstance, reinterpret_cast<uint32_t>(ctx->mem), 0));
    if (cls == nullptr) {
        std::fprintf(stderr, "zvsclsbench: no \"CLS \" instance (is zvscsn10.dll beside zvssn31.dll?)\n");
        return 1;
    }
    const ClsServiceSlots &slots = *static_cast<Instance *>(cls)->slots;
    slots.AddRef(cls);
    const State &state = *static_cast<Instance *>(cls)->state;
    HMODULE module = GetModuleHandleA(CSN_LIBRARY_NAME);
    auto convert = reinterpret_cast<CsnConvertProc>(
        reinterpret_cast<void *>(GetProcAddress(module, MAKEINTRESOURCEA(CSN_ORD_CONVERT))));
    auto convertBuffer = reinterpret_cast<CsnConvertBufferProc>(
        reinterpret_cast<void *>(GetProcAddress(module, MAKEINTRESOURCEA(CSN_ORD_CONVERTBUFFER))));
    if (convert == nullptr || convertBuffer == nullptr) return 1;

    const std::wstring sample = L"Gr\u00fc\u00dfe aus K\u00f6ln \u2013 caf\u00e9, na\u00efve "
                                L"r\u00e9sum\u00e9\u2026 \u201cQuoted\u201d text, 100 \u20ac. ";
    const Case cases[] = {
        {"set 0 -> 2, 64 B", 0, 64},
        {"set 0 -> 2, 64 KB", 0, 65536},
        {"set 1 -> 2, 64 B", 1, 64},
        {"set 1 -> 2, 64 KB", 1, 65536},
    };
    std::printf("zvsclsbench: code page %u, best of %d runs, nanoseconds per conversion\n\n",
                GetACP(), runs);
    std::printf("%-20s %9s %9s %8s | %9s %9s %8s\n", "conversion", "1120", "Convert", "ratio",
                "1690", "ConvBuf", "ratio");
    int status = 0;
    double worst = 0;
    for (const Case &c : cases) {
        const std::string text = MakeText(c.fromSet, sample, c.bytes);
        const uint32_t length = uint32_t(text.size() - (c.fromSet == 1 ? 2 : 1));
        // The target pair the slot chooses: 14 from wide text, else 2.
        void *target = state.pairs[c.fromSet == 1 ? 14 : 2].handle;
        void *source = state.pairs[c.fromSet].handle;
        const uint32_t capacity = 3 * length + 4;
        std::vector<char> direct(capacity), forwarded(capacity);
        slots.SetCharSet(cls, c.fromSet);
        const CsnConvertOptions options{0x4060, {}};
        CsnConvertResult result{};
        uint32_t zero = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
        auto entry1120 = [&] {
            s1 = convert(target, source, direct.data(), text.data(), CSN_TERMINATED, 2);
        };
        auto slotConvert = [&] { s2 = slots.Convert(cls, text.data(), forwarded.data(), 2); };
        auto entry1690 = [&] {
            uint32_t n = length;
            s3 = convertBuffer(target, source, direct.data(), capacity, text.data(), &n, &options,
                               &zero, &result);
        };
        auto slotBuffer = [&] {
            s4 = slots.ConvertBuf(cls, text.data(), forwarded.data(), length, capacity, 2);
        };
        // Alternated rounds, the best of each, so that drift of the machine
        // weighs on both sides alike.
        double t1120 = 1e30, tConvert = 1e30, t1690 = 1e30, tBuffer = 1e30;
        for (int round = 0; round < 3; ++round) {
            t1120 = std::min(t1120, bench::Time(runs, entry1120));
            tConvert = std::min(tConvert, bench::Time(runs, slotConvert));
            t1690 = std::min(t1690, bench::Time(runs, entry1690));
            tBuffer = std::min(tBuffer, bench::Time(runs, slotBuffer));
        }
        // The same bytes, or the figures mean nothing.
        entry1120();
        slotConvert();
        if (s1 != 0 || s2 != 0 || std::strcmp(direct.data(), forwarded.data()) != 0) status = 1;
        entry1690();
        slotBuffer();
        if (s3 != 0 || s4 != 0 || std::memcmp(direct.data(), forwarded.data(), result.written) != 0)
            status = 1;
        if (status != 0) std::fprintf(stderr, "zvsclsbench: %s: the outputs differ\n", c.name);
        std::printf("%-20s %9.0f %9.0f %8.3f | %9.0f %9.0f %8.3f\n", c.name, t1120, tConvert,
                    tConvert / t1120, t1690, tBuffer, tBuffer / t1690);
        worst = std::max({worst, tConvert / t1120, tBuffer / t1690});
    }
    std::printf("\n1120, 1690: the converter's entries called directly with the converters the\n"
                "slot chooses; Convert, ConvertBuf: the same through the \"CLS \" slots.\n"
                "Ratio: the slot's time divided by the entry's (goal: at most 1.05); worst %.3f.\n",
                worst);
    slots.Release(cls);
    ORVServiceTerm(ORV_ID_MEM);
    return status;
}
