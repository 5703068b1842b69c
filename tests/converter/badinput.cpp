// Bad arguments to every entry that takes a converter: a handle that is
// no converter, and each pointer null in turn. The answer is 4 and
// nothing is written.
#include "converter/converter_test.h"

#include <functional>

using namespace csntest;

// Runs a table of calls with one wrong argument apiece and compares the outputs with their marker
// values after each of them. A new entry needs a row for its handle and for each pointer that must
// not be null.
TEST(ConverterBadInput, EveryEntryRefusesBadArgumentsAndWritesNothing) {
    Conv utf8(CSN_ID_UTF8), utf16(CSN_ID_UTF16);
    void *ok = utf8.get();
    // A byte-for-byte copy of a valid record at another address. Its contents, signature included,
    // match the real one, so it can be refused only if the library looks at more than what the
    // record holds. A block of zeros would be a weaker test.
    uint8_t notARecord[CSN_RECORD_SIZE] = {};
    std::memcpy(notARecord, ok, sizeof notARecord);
    void *bad = notARecord;
    const char *text = "text";
    // The size matches the capacity of 64 given in the buffer conversions, so the capacity is
    // never the reason for a refusal.
    Guarded out(64);
    // Marker values that the calls would not produce from these texts: a successful Length of
    // "text" would store 4 and a successful ToInt 12, so either would show up in the checks below.
    uint32_t u32 = 0xA5A5A5A5;
    int32_t i32 = 0x5A5A;
    int64_t i64 = 0x5A5A;
    int16_t i16 = 0x5A5A;
    double d = 4.5;
    const void *position = text;
    // Serves the case in which the address of the position is valid but the position stored there
    // is null, which has to be refused as well.
    const void *noPosition = nullptr;
    // A marker address for comparing and not for reading. Nothing may follow this pointer.
    const void *end = reinterpret_cast<const void *>(0x77);
    const uint32_t length = 4;
    const CsnConvertOptions options{0x4060, {}};
    CsnConvertResult result;
    // Fills the structure with 0xAB so that sourceRead starts as 0xABABABAB, the value expected
    // back after every call.
    std::memset(&result, 0xAB, sizeof result);
    const Library &l = Csn();
    // A valid start for the backward move, so that in the "1420 handle" case the handle is the
    // single wrong argument.
    const uintptr_t start = reinterpret_cast<uintptr_t>(text);
    struct Case {
        const char *what;
        // The calls differ in their arguments and types, and wrapping them lets one loop run them
        // all. The lambdas capture by reference, so they use the same locals that the loop
        // inspects, and these must live as long as the table.
        std::function<uint32_t()> call;
    };
    // The other arguments of a row are valid, so that a refusal can be traced to the one named in
    // its text. Conversions get separate rows for a bad target and a bad source. CharAt reports a
    // length and not a status, so its row turns the 0 of a refusal into CSN_BAD_ARGUMENT. Destroy
    // comes last and must leave the copied record alone, which lies on the stack and was not
    // allocated by the library.
    const Case cases[] = {
        {"1035 handle", [&] { return l.Identifier(bad, &u32); }},
        {"1035 out", [&] { return l.Identifier(ok, nullptr); }},
        {"1040 handle", [&] { return l.CodePage(bad, &u32); }},
        {"1050 handle", [&] { return l.MaxCharSize(bad, &u32); }},
        {"1060 handle", [&] { return l.Append(bad, out.data(), text); }},
        {"1060 text 1", [&] { return l.Append(ok, nullptr, text); }},
        {"1060 text 2", [&] { return l.Append(ok, out.data(), nullptr); }},
        {"1070 handle", [&] { return l.AppendN(bad, out.data(), text, 2); }},
        {"1070 text 2", [&] { return l.AppendN(ok, out.data(), nullptr, 2); }},
        {"1080 handle", [&] { return l.Copy(bad, out.data(), text); }},
        {"1080 destination", [&] { return l.Copy(ok, nullptr, text); }},
        {"1080 source", [&] { return l.Copy(ok, out.data(), nullptr); }},
        {"1090 handle", [&] { return l.CopyN(bad, out.data(), text, 2); }},
        {"1090 source", [&] { return l.CopyN(ok, out.data(), nullptr, 2); }},
        {"1100 handle", [&] { return l.CharCount(bad, text, &u32); }},
        {"1100 out", [&] { return l.CharCount(ok, text, nullptr); }},
        {"1120 target", [&] { return l.Convert(bad, ok, out.data(), text, CSN_TERMINATED, 2); }},
        {"1120 source", [&] { return l.Convert(ok, bad, out.data(), text, CSN_TERMINATED, 2); }},
        {"1120 destination", [&] { return l.Convert(ok, ok, nullptr, text, CSN_TERMINATED, 2); }},
        {"1120 text", [&] { return l.Convert(ok, ok, out.data(), nullptr, CSN_TERMINATED, 2); }},
        {"1150 handle", [&] { return l.Validate(bad, text, &u32); }},
        {"1160 handle", [&] { return l.MapN(bad, out.data(), 2, 1); }},
        {"1160 text", [&] { return l.MapN(ok, nullptr, 2, 1); }},
        {"1170 handle", [&] { return l.Map(bad, out.data(), text, 1); }},
        {"1170 destination", [&] { return l.Map(ok, nullptr, text, 1); }},
        {"1170 source", [&] { return l.Map(ok, out.data(), nullptr, 1); }},
        {"1240 handle", [&] { return l.ToInt(bad, "12", &i32); }},
        {"1240 text", [&] { return l.ToInt(ok, nullptr, &i32); }},
        {"1240 out", [&] { return l.ToInt(ok, "12", nullptr); }},
        {"1250 handle", [&] { return l.Width(bad, text, &u32); }},
        {"1260 handle", [&] { return l.ToDouble(bad, "1.5", &d, &end); }},
        {"1260 out", [&] { return l.ToDouble(ok, "1.5", nullptr, &end); }},
        {"1260 text", [&] { return l.ToDouble(ok, nullptr, &d, &end); }},
        {"1265 handle", [&] { return l.ToInt64(bad, "12", &i64); }},
        {"1290 handle", [&] { return l.Forward(bad, &position, 1); }},
        {"1290 position", [&] { return l.Forward(ok, nullptr, 1); }},
        {"1290 null position", [&] { return l.Forward(ok, &noPosition, 1); }},
        {"1300 start", [&] { return l.Back(ok, &position, 0); }},
        {"1330 handle", [&] { return l.FindChar(bad, text, 'x', &u32); }},
        {"1340 pattern", [&] { return l.FindText(ok, text, nullptr, &u32); }},
        {"1350 set", [&] { return l.SkipSet(ok, &position, 0); }},
        {"1360 handle", [&] { return l.Next(bad, &position); }},
        {"1370 handle", [&] { return l.SkipSpace(bad, &position); }},
        {"1380 handle", [&] { return l.ToChar(bad, &position, 'x'); }},
        {"1390 handle", [&] { return l.SkipWord(bad, &position); }},
        {"1400 handle", [&] { return l.ToEnd(bad, &position); }},
        {"1410 set", [&] { return l.ToSet(ok, &position, 0); }},
        {"1420 start", [&] { return l.WordStart(ok, &position, 0); }},
        {"1420 handle", [&] { return l.WordStart(bad, &position, start); }},
        {"1440 handle", [&] { return l.Compare(bad, text, text, CSN_TERMINATED, &i16); }},
        {"1440 text 2", [&] { return l.Compare(ok, text, nullptr, CSN_TERMINATED, &i16); }},
        {"1440 out", [&] { return l.Compare(ok, text, text, CSN_TERMINATED, nullptr); }},
        {"1471 handle", [&] { return l.CompareLocale(bad, text, text, 1, CSN_TERMINATED, &i16); }},
        {"1471 text 1", [&] { return l.CompareLocale(ok, nullptr, text, 1, CSN_TERMINATED, &i16); }},
        {"1480 handle", [&] { return l.Length(bad, text, &u32); }},
        {"1480 text", [&] { return l.Length(ok, nullptr, &u32); }},
        {"1490 handle", [&] { return l.Size(bad, text, &u32); }},
        {"1490 out", [&] { return l.Size(ok, text, nullptr); }},
        {"1500 handle", [&] { return l.CountChars(bad, text, text + 2, &u32); }},
        {"1500 position 2", [&] { return l.CountChars(ok, text, nullptr, &u32); }},
        {"1690 target", [&] { return l.ConvertBuffer(bad, ok, out.data(), 64, text, &length, &options, nullptr, &result); }},
        {"1690 source", [&] { return l.ConvertBuffer(ok, bad, out.data(), 64, text, &length, &options, nullptr, &result); }},
        {"1690 destination", [&] { return l.ConvertBuffer(ok, ok, nullptr, 64, text, &length, &options, nullptr, &result); }},
        {"1690 text", [&] { return l.ConvertBuffer(ok, ok, out.data(), 64, nullptr, &length, &options, nullptr, &result); }},
        {"1690 length", [&] { return l.ConvertBuffer(ok, ok, out.data(), 64, text, nullptr, &options, nullptr, &result); }},
        {"1690 options", [&] { return l.ConvertBuffer(ok, ok, out.data(), 64, text, &length, nullptr, nullptr, &result); }},
        {"1690 result", [&] { return l.ConvertBuffer(ok, ok, out.data(), 64, text, &length, &options, nullptr, nullptr); }},
        {"1255 handle", [&] { return l.CharAt(bad, text, &u32, 0) == 0 ? CSN_BAD_ARGUMENT : CSN_OK; }},
        {"1520 handle", [&] { return l.IsLetter(bad, text); }},
        {"3 handle", [&] { return l.Destroy(bad); }},
    };
    // The markers are set once and not renewed between rows. The first row that fails a check
    // therefore names the call that wrote, and later rows may fail just because of it.
    for (const Case &c : cases) {
        EXPECT_EQ(CSN_BAD_ARGUMENT, c.call()) << c.what;
        // Covers the buffer from its first byte: even a terminator written before the refusal
        // would count as a failure.
        EXPECT_TRUE(out.Untouched(0)) << c.what;
        EXPECT_EQ(0xA5A5A5A5u, u32) << c.what;
        EXPECT_EQ(0x5A5A, i32) << c.what;
        EXPECT_EQ(0x5A5A, i64) << c.what;
        EXPECT_EQ(0x5A5A, i16) << c.what;
        EXPECT_EQ(4.5, d) << c.what;
        // The moves take the position by address and update it in place, so a refused move has to
        // leave it at the start of the text.
        EXPECT_EQ(static_cast<const void *>(text), position) << c.what;
        EXPECT_EQ(reinterpret_cast<const void *>(0x77), end) << c.what;
        EXPECT_EQ(0xABABABABu, result.sourceRead) << c.what;
    }
    EXPECT_STREQ("text", text);
}
