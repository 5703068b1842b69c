// A seeded random run through the conversions: random texts (valid
// characters and garbage) in every covered encoding, to every other, with
// random capacities and options. Whatever happens: nothing past a
// capacity, nothing after what is reported, whole characters of valid
// target text, never more than three bytes per UTF-16 unit of the source
// plus the terminator. ZVS_CONVERTER_SEED and ZVS_CONVERTER_OPS choose
// another seed and more rounds.
#include "converter/converter_test.h"

#include <cstdio>
#include <cstdlib>
#include <random>

using namespace csntest;

namespace {

uint32_t FromEnvironment(const char *name, uint32_t otherwise) {
    const char *value = std::getenv(name);
    return value != nullptr && *value != 0 ? uint32_t(std::strtoul(value, nullptr, 0)) : otherwise;
}

const std::wstring kPool[] = {
    L"a", L"Z", L"0", L" ", L"~", L"\u00e9", L"\u00fc", L"\u00ff", L"\u20ac", L"\u201c",
    L"\u2026", L"\u3042", L"\u30a2", L"\uff71", L"\u65e5", L"\u672c", L"\uac00", L"\u0416",
    L"\xD83D\xDE00", L"\xD842\xDF9F", L"\ufffd", L"\u0101",
};

Bytes RandomText(std::mt19937 &rng, const Encoding &e) {
    Bytes text;
    // Now and then a long one, past the stack buffers of the library.
    const uint32_t chars = rng() % 20 == 0 ? rng() % 3000 : rng() % 40;
    for (uint32_t i = 0; i < chars; ++i) {
        if (rng() % 100 < 85) {
            const std::wstring &ch = kPool[rng() % (sizeof kPool / sizeof kPool[0])];
            bool used = false;
            Bytes b = e.unit == 2 || e.codePage == CP_UTF8 ? EncodeIn(e, ch)
                      : e.identifier == CSN_ID_ASCII      ? (ch[0] < 0x80 ? EncodeIn(kUtf8, ch) : Bytes())
                          : PlatformEncode(e.codePage, ch, WC_NO_BEST_FIT_CHARS, &used);
            if (!used) text.insert(text.end(), b.begin(), b.end());
        } else {
            // Garbage: one to three bytes, never zero.
            for (uint32_t n = 1 + rng() % 3; n > 0; --n) text.push_back(uint8_t(1 + rng() % 255));
        }
    }
    // A whole number of units, none of them zero.
    if (e.unit == 2) {
        if (text.size() % 2) text.push_back(0x4E);
        for (size_t i = 0; i < text.size(); i += 2)
            if (text[i] == 0 && text[i + 1] == 0) text[i] = 'x';
    }
    return text;
}

// Whether bytes are whole, valid characters of the encoding.
bool ValidIn(const Encoding &e, const Bytes &b) {
    if (b.empty()) return true;
    if (e.identifier == CSN_ID_ASCII) {
        for (uint8_t x : b)
            if (x >= 0x80) return false;
        return true;
    }
    if (e.unit == 2) {
        if (b.size() % 2) return false;
        const std::wstring w = DecodeFrom(e, b);
        for (size_t i = 0; i < w.size(); ++i) {
            if (w[i] >= 0xD800 && w[i] <= 0xDBFF) {
                if (i + 1 == w.size() || w[i + 1] < 0xDC00 || w[i + 1] > 0xDFFF) return false;
                ++i;
            } else if (w[i] >= 0xDC00 && w[i] <= 0xDFFF) {
                return false;
            }
        }
        return true;
    }
    bool failed;
    PlatformDecodeStrict(e.codePage, b, &failed);
    return !failed;
}

}  // namespace

TEST(ConverterRandom, SeededConversionsStayInTheirBounds) {
    const uint32_t seed = FromEnvironment("ZVS_CONVERTER_SEED", 20240601);
    const uint32_t rounds = FromEnvironment("ZVS_CONVERTER_OPS", 10000);
    std::mt19937 rng(seed);
    std::printf("seed %u, %u rounds\n", seed, rounds);
    const std::vector<Encoding> &all = CoveredEncodings();
    std::vector<std::unique_ptr<Conv>> convs;
    for (const Encoding &e : all) convs.push_back(std::make_unique<Conv>(e.identifier));
    Conv utf16(CSN_ID_UTF16);
    const uint32_t flagChoices[] = {0x4060, 0x2060, 0x0060, 0x0040, 0x0020, 0x0000, 0x4000};
    uint32_t noRoom = 0, invalid = 0, replaced = 0;

    for (uint32_t round = 0; round < rounds; ++round) {
        const size_t s = rng() % all.size(), t = rng() % all.size();
        const Encoding &from = all[s], &to = all[t];
        void *source = convs[s]->get(), *target = convs[t]->get();
        const Bytes text = RandomText(rng, from);
        const uint32_t length = uint32_t(text.size());
        const uint32_t capacity = rng() % (3 * length + 5);
        const uint32_t flags = flagChoices[rng() % (sizeof flagChoices / sizeof flagChoices[0])];
        const std::string where = "seed " + std::to_string(seed) + " round " +
                                  std::to_string(round) + ": " + from.name + " to " + to.name +
                                  ", capacity " + std::to_string(capacity) + ", flags " +
                                  std::to_string(flags) + ", source " + Hex(text);

        Guarded out(capacity);
        const CsnConvertOptions options{flags, {}};
        CsnConvertResult result;
        const uint32_t status = Csn().ConvertBuffer(target, source, out.data(), capacity,
                                                    text.data(), &length, &options, nullptr, &result);
        ASSERT_LE(status, CSN_INVALID) << where;
        ASSERT_EQ(status, result.status) << where;
        ASSERT_LE(result.written, capacity) << where;
        ASSERT_LE(result.sourceRead, length) << where;
        ASSERT_TRUE(out.Untouched(result.written)) << where;
        const Bytes written = out.Prefix(result.written);
        ASSERT_TRUE(ValidIn(to, written)) << where << " wrote " << Hex(written);
        noRoom += status == CSN_NO_ROOM;
        invalid += status == CSN_INVALID;
        replaced += status == CSN_REPLACED;

        // The bytes read, converted again with room to spare, give the same.
        // (Without keeping a tail: what the first call read as an invalid
        // sequence may end the shorter source like an incomplete one.)
        const Bytes read(text.begin(), text.begin() + result.sourceRead);
        const uint32_t readLength = result.sourceRead;
        Guarded again(3 * readLength + 8);
        CsnConvertResult second;
        const CsnConvertOptions readOptions{flags & ~CSN_CONVERT_KEEP_TAIL, {}};
        Csn().ConvertBuffer(target, source, again.data(), again.capacity(), read.data(),
                            &readLength, &readOptions, nullptr, &second);
        ASSERT_EQ(written, again.Prefix(second.written)) << where;
        // At most three bytes per UTF-16 unit of what was read.
        Guarded wide(4 * readLength + 8);
        const CsnConvertOptions all60{0x2060, {}};
        CsnConvertResult units;
        Csn().ConvertBuffer(utf16.get(), source, wide.data(), wide.capacity(), read.data(),
                            &readLength, &all60, nullptr, &units);
        ASSERT_LE(result.written, 3 * (units.written / 2)) << where;

        // 1120 into exactly what 1480 says the text needs.
        const Bytes terminated = WithTerminator(text, from.unit);
        uint32_t textUnits = 0;
        Csn().Length(source, terminated.data(), &textUnits);
        Guarded bounded(3 * textUnits + to.unit);
        const uint32_t whole = Csn().Convert(target, source, bounded.data(), terminated.data(),
                                             CSN_TERMINATED, 2);
        ASSERT_TRUE(whole == CSN_OK || whole == CSN_REPLACED || whole == CSN_INVALID) << where;
        ASSERT_TRUE(bounded.Intact()) << where << ": past 3 bytes a unit";
        uint32_t n = 0;
        if (to.unit == 1) {
            while (n < bounded.capacity() && bounded.data()[n] != 0) ++n;
        } else {
            while (n + 1 < bounded.capacity() && (bounded.data()[n] | bounded.data()[n + 1]) != 0) n += 2;
        }
        ASSERT_TRUE(bounded.Untouched(n + to.unit)) << where << ": written after the terminator";
        ASSERT_TRUE(ValidIn(to, bounded.Prefix(n))) << where;
    }
    // The run meets every outcome.
    EXPECT_GT(noRoom, 0u);
    EXPECT_GT(invalid, 0u);
    EXPECT_GT(replaced, 0u);
}
