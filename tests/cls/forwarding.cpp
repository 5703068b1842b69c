// The slots that forward one call to the converter of the current set:
// which entry, with which arguments, what they answer (an out variable's
// value or its preset, the text, the moved position) and whether the
// entry's result is kept as the last status.
#include "cls/cls_test.h"

#include <cstring>
#include <functional>

using clstest::Instance;

namespace {

// Stand-ins for texts, positions and arguments: the forwarding entries do
// not read them.
const void *const kText1 = reinterpret_cast<const void *>(0x11110000);
// The fake addresses lie far apart, so a slot that swaps its texts or mistakes the destination for
// the source fails the argument check, and 0x11110003 can be recognised as kText1 moved by three.
const void *const kText2 = reinterpret_cast<const void *>(0x22220000);
void *const kMutable = reinterpret_cast<void *>(0x33330000);
constexpr uint32_t kLength = 17;
// Differs from kLength (0x15 is 21, not 17), so a slot that hands over length and options in the
// wrong order is noticed.
constexpr uint32_t kOptions = 0x15;
constexpr uint32_t kArgument = 0x4242;
constexpr uint32_t kArgument2 = 0x4343;
constexpr uint32_t kArgument3 = 0x4444;

// Expected-argument markers.
constexpr uint32_t kConv = 0xC0C0C0C0;  // the converter of the current set
// The address of such a variable cannot be known beforehand, so the check for this marker asks
// just for a non-null argument.
constexpr uint32_t kOut = 0x0B0B0B0B;   // an out variable of the slot's frame
// Put into lastStatus before each call of the table: if it is still there afterwards, the slot did
// not record the entry's result.
constexpr uint32_t kUnrecorded = 0x5A5A5A5A;

// How the answer follows from what the entry did: Out32 and Out16 read an out variable preset to 0
// or -1, Mutable is the destination handed in, Moved is a position the entry advanced, Yes
// compares the result with CLS_YES, and Passed is the entry's result itself.
enum class Answer { Out32, Out16, Double, Text1, Mutable, Moved, Yes, Passed };

// One slot with the single entry call it must make. The expected arguments are compared by index
// from 0, so their order is the entry's, which may differ from the slot's.
struct Case {
    const char *slot;
    uint32_t ordinal;
    std::function<uint32_t(const ClsServiceSlots &, void *)> call;
    // May hold kConv and kOut in place of real values; both are resolved at the comparison,
    // because the converter changes with the set of the round.
    std::vector<uint32_t> args;
    Answer answer;
    // False where the entry's result is itself the basis of the answer, as in CharAt and the
    // classifying slots; lastStatus must then stay untouched.
    bool recorded = true;
};

uint32_t U(const void *p) { return reinterpret_cast<uint32_t>(p); }

// Carries the StrToDouble answer past the table's call type, which returns uint32_t and could not
// hold it.
double lastDouble = 0.0;

// Builds the table anew at each call. The converter is left as a marker, so the same rows serve
// whichever set is current.
std::vector<Case> Cases() {
    using S = const ClsServiceSlots &;
    // Several slots share an entry and differ in a fixed argument: the comparisons without a
    // length pass 0xFFFFFFFF for it, CompareOpt1 fixes the options at 1, and the four Map slots
    // use 1170 with flags 1, 2, 4 and 8, giving the same pointer as source and destination.
    std::vector<Case> cases = {
        {"Compare", 1440, [](S s, void *c) { return (uint32_t)s.Compare(c, kText1, kText2); },
         {kConv, U(kText1), U(kText2), 0xFFFFFFFF, kOut}, Answer::Out16},
        {"CompareN", 1440,
         [](S s, void *c) { return (uint32_t)s.CompareN(c, kText1, kText2, kLength); },
         {kConv, U(kText1), U(kText2), kLength, kOut}, Answer::Out16},
        {"CompareOpt1", 1471,
         [](S s, void *c) { return (uint32_t)s.CompareOpt1(c, kText1, kText2); },
         {kConv, U(kText1), U(kText2), 1, 0xFFFFFFFF, kOut}, Answer::Out16},
        {"CompareOpt1N", 1471,
         [](S s, void *c) { return (uint32_t)s.CompareOpt1N(c, kText1, kText2, kLength); },
         {kConv, U(kText1), U(kText2), 1, kLength, kOut}, Answer::Out16},
        {"CompareOpt", 1471,
         [](S s, void *c) { return (uint32_t)s.CompareOpt(c, kText1, kText2, kOptions); },
         {kConv, U(kText1), U(kText2), kOptions, 0xFFFFFFFF, kOut}, Answer::Out16},
        {"CompareOptN", 1471,
         [](S s, void *c) {
             // The slot takes the length before the options while the entry takes the options
             // first, so the expected arguments below are in the opposite order.
             return (uint32_t)s.CompareOptN(c, kText1, kText2, kLength, kOptions);
         },
         {kConv, U(kText1), U(kText2), kOptions, kLength, kOut}, Answer::Out16},
        {"MapUpper", 1170, [](S s, void *c) { return U(s.MapUpper(c, kMutable)); },
         {kConv, U(kMutable), U(kMutable), 1}, Answer::Mutable},
        {"MapLower", 1170, [](S s, void *c) { return U(s.MapLower(c, kMutable)); },
         {kConv, U(kMutable), U(kMutable), 2}, Answer::Mutable},
        {"MapHiragana", 1170, [](S s, void *c) { return U(s.MapHiragana(c, kMutable)); },
         {kConv, U(kMutable), U(kMutable), 4}, Answer::Mutable},
        {"MapKatakana", 1170, [](S s, void *c) { return U(s.MapKatakana(c, kMutable)); },
         {kConv, U(kMutable), U(kMutable), 8}, Answer::Mutable},
        {"Copy", 1080, [](S s, void *c) { return U(s.Copy(c, kMutable, kText1)); },
         {kConv, U(kMutable), U(kText1)}, Answer::Mutable},
        {"CopyN", 1090, [](S s, void *c) { return U(s.CopyN(c, kMutable, kText1, kLength)); },
         {kConv, U(kMutable), U(kText1), kLength}, Answer::Mutable},
        {"Append", 1060, [](S s, void *c) { return U(s.Append(c, kMutable, kText2)); },
         {kConv, U(kMutable), U(kText2)}, Answer::Mutable},
        {"AppendN", 1070, [](S s, void *c) { return U(s.AppendN(c, kMutable, kText2, kLength)); },
         {kConv, U(kMutable), U(kText2), kLength}, Answer::Mutable},
        {"Length", 1480, [](S s, void *c) { return s.Length(c, kText1); },
         {kConv, U(kText1), kOut}, Answer::Out32},
        {"Size", 1490, [](S s, void *c) { return s.Size(c, kText1); },
         {kConv, U(kText1), kOut}, Answer::Out32},
        {"ToInt", 1240, [](S s, void *c) { return s.ToInt(c, kText1); },
         {kConv, U(kText1), kOut}, Answer::Out32},
        {"Width", 1250, [](S s, void *c) { return s.Width(c, kText1); },
         {kConv, U(kText1), kOut}, Answer::Out32},
        {"FindChar", 1330, [](S s, void *c) { return s.FindChar(c, kArgument, kArgument2); },
         {kConv, kArgument, kArgument2, kOut}, Answer::Out32},
        {"FindText", 1340, [](S s, void *c) { return s.FindText(c, kArgument, kArgument2); },
         {kConv, kArgument, kArgument2, kOut}, Answer::Out32},
        {"CountChars", 1500, [](S s, void *c) { return s.CountChars(c, kArgument, kArgument2); },
         {kConv, kArgument, kArgument2, kOut}, Answer::Out32},
        {"StrToDouble", 1260,
         [](S s, void *c) {
             // The answer is left in lastDouble and the returned 0 is not looked at. The entry
             // gets its out variable before kArgument.
             lastDouble = s.StrToDouble(c, kText1, kArgument);
             return 0u;
         },
         {kConv, U(kText1), kOut, kArgument}, Answer::Double},
        {"CharAt", 1255,
         [](S s, void *c) { return s.CharAt(c, kArgument, kArgument2, kArgument3); },
         {kConv, kArgument, kArgument2, kArgument3}, Answer::Passed, false},
    };
    // A row fills exactly one of the two member pointers, depending on whether the slot takes an
    // argument besides the position; the other is null and the loop below chooses by that.
    struct Move { const char *slot; uint32_t ordinal; const void *(ORVAPI *ClsServiceSlots::*one)(void *, const void *);
                  const void *(ORVAPI *ClsServiceSlots::*two)(void *, const void *, uint32_t); };
    const Move moves[] = {
        {"Next", 1360, &ClsServiceSlots::Next, nullptr},
        {"SkipSpace", 1370, &ClsServiceSlots::SkipSpace, nullptr},
        {"SkipWord", 1390, &ClsServiceSlots::SkipWord, nullptr},
        {"ToEnd", 1400, &ClsServiceSlots::ToEnd, nullptr},
        {"Forward", 1290, nullptr, &ClsServiceSlots::Forward},
        {"Back", 1300, nullptr, &ClsServiceSlots::Back},
        {"SkipChars", 1350, nullptr, &ClsServiceSlots::SkipChars},
        {"ToChar", 1380, nullptr, &ClsServiceSlots::ToChar},
        {"ToCharOf", 1410, nullptr, &ClsServiceSlots::ToCharOf},
        {"WordStart", 1420, nullptr, &ClsServiceSlots::WordStart},
    };
    for (const Move &m : moves) {
        if (m.one != nullptr) {
            // Copied so that the lambda can capture it by value: the cases outlive this function,
            // and a reference into the local array would dangle once it returns.
            auto one = m.one;
            cases.push_back({m.slot, m.ordinal,
                             [one](S s, void *c) { return U((s.*one)(c, kText1)); },
                             {kConv, kOut}, Answer::Moved});
        } else {
            auto two = m.two;
            cases.push_back({m.slot, m.ordinal,
                             [two](S s, void *c) { return U((s.*two)(c, kText1, kArgument)); },
                             {kConv, kOut, kArgument}, Answer::Moved});
        }
    }
    // These slots share one signature, so a member pointer is enough to tell them apart and the
    // loop can build their cases.
    struct Is { const char *slot; uint32_t ordinal; uint32_t (ORVAPI *ClsServiceSlots::*is)(void *, const void *); };
    const Is classifications[] = {
        {"IsLetter", 1520, &ClsServiceSlots::IsLetter}, {"IsDigit", 1530, &ClsServiceSlots::IsDigit},
        {"IsSpace", 1550, &ClsServiceSlots::IsSpace}, {"IsUpper", 1570, &ClsServiceSlots::IsUpper},
        {"IsLower", 1580, &ClsServiceSlots::IsLower}, {"IsPunct", 1590, &ClsServiceSlots::IsPunct},
        {"IsAlnum", 1600, &ClsServiceSlots::IsAlnum}, {"IsHexDigit", 1610, &ClsServiceSlots::IsHexDigit},
        {"IsControl", 1630, &ClsServiceSlots::IsControl}, {"IsWide", 1640, &ClsServiceSlots::IsWide},
    };
    for (const Is &i : classifications) {
        // Captured by value for the same reason as the move pointers: the array is gone when the
        // case runs.
        auto is = i.is;
        cases.push_back({i.slot, i.ordinal, [is](S s, void *c) { return (s.*is)(c, kText1); },
                         {kConv, U(kText1)}, Answer::Yes, false});
    }
    return cases;
}

class Forwarding : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(on_.ok());
        ASSERT_NE(nullptr, cls_.get());
    }
    StandinState *standin() const { return on_.standin(); }
    // Must be declared before cls_: the instance needs the memory service and the findable
    // converter while it is made, and members are destroyed in reverse order, so it is released
    // while both are still there.
    clstest::OnStandin on_;
    Instance cls_;
};

}  // namespace

TEST_F(Forwarding, EachSlotCallsItsEntryWithTheCurrentConverterAndKeepsItsStatus) {
    StandinState *s = standin();
    // Set once for all rounds, since a moving slot must answer kText1 + 3, that is 0x11110003,
    // whether or not the other out variables are written.
    s->moveStep = 3;
    // Written or not, an out variable decides the answer; the classifying
    // entries answer yes only with 1550.
    struct Round { uint32_t writeOut; uint32_t classified; uint32_t set; };
    // The second round's 1 is non-zero but not CLS_YES, so a slot that merely tests for non-zero
    // fails there. The set changes each round, so a slot that keeps using an earlier converter
    // fails too.
    const Round rounds[] = {{0, CLS_YES, 1}, {1, 1, 4}, {1, 0, 0}};
    for (const Round &r : rounds) {
        s->writeOut = r.writeOut;
        s->outValue = 0x7777;
        // A negative value shows the widening: -5 is 0xFFFB in 16 bits and must arrive as
        // 0xFFFFFFFB, not 0x0000FFFB.
        s->compareOut = -5;
        s->doubleOut = 2.5;
        ASSERT_EQ(0u, cls_.slots().SetCharSet(cls_.get(), r.set));
        const uint32_t conv = U(cls_.converter(r.set));
        for (const Case &c : Cases()) {
            const std::string name = std::string(c.slot) + " in set " + std::to_string(r.set) +
                                     (r.writeOut ? ", out written" : "");
            // Each entry gets a status of its own, for example 0x15A0 for 1440 (0x5A0), so a
            // status taken from another entry does not match. The classifying entries get the
            // round's result instead, as their answer depends on it.
            s->results[c.ordinal] = c.answer == Answer::Yes ? r.classified : 0x1000 + c.ordinal;
            cls_.fields().lastStatus = kUnrecorded;
            // Makes the call under test the first one recorded; otherwise calls[0] would still
            // describe an earlier case.
            s->callCount = 0;
            const uint32_t answer = c.call(cls_.slots(), cls_.get());
            // Fatal on purpose: calls[0] is meaningful just when a call was recorded. It also
            // rules out a slot that makes extra entry calls.
            ASSERT_EQ(1u, s->callCount) << name << ": one entry call";
            const StandinCall &call = s->calls[0];
            EXPECT_EQ(c.ordinal, call.ordinal) << name;
            for (size_t i = 0; i < c.args.size(); ++i) {
                const uint32_t want = c.args[i] == kConv ? conv : c.args[i];
                // Tested after kConv has been replaced, so what is compared below is a plain
                // value, a fake pointer or the real converter.
                if (want == kOut) {
                    EXPECT_NE(0u, call.args[i]) << name << ": an out variable at argument " << i;
                    continue;
                }
                EXPECT_EQ(want, call.args[i]) << name << ": argument " << i;
            }
            // The same check serves both kinds: a recording slot must have replaced the marker
            // with the entry's status, any other must have left it.
            EXPECT_EQ(c.recorded ? 0x1000 + c.ordinal : kUnrecorded, cls_.fields().lastStatus)
                << name;
            switch (c.answer) {
            case Answer::Out32:
                // The preset is what the out variable held when the entry was called. It is also
                // the answer when the entry writes nothing, as in the first round.
                EXPECT_EQ(0u, call.preset) << name << ": preset 0";
                EXPECT_EQ(r.writeOut ? 0x7777u : 0u, answer) << name;
                break;
            case Answer::Out16:
                EXPECT_EQ(0xFFFFFFFFu, call.preset) << name << ": preset -1";
                EXPECT_EQ(r.writeOut ? 0xFFFFFFFBu : 0xFFFFFFFFu, answer) << name << ": sign-extended";
                break;
            case Answer::Double: {
                double preset;
                // Takes the recorded bits as they are; a cast would convert the integer's value to
                // a double instead of reading its representation.
                std::memcpy(&preset, &call.preset, sizeof preset);
                EXPECT_EQ(0.0, preset) << name << ": preset 0.0";
                EXPECT_EQ(r.writeOut ? 2.5 : 0.0, lastDouble) << name;
                break;
            }
            case Answer::Text1:
                EXPECT_EQ(U(kText1), answer) << name;
                break;
            case Answer::Mutable:
                EXPECT_EQ(U(kMutable), answer) << name;
                break;
            case Answer::Moved:
                // The entry gets the address of a variable holding the position, not the position
                // itself, so the text pointer shows up as the preset.
                EXPECT_EQ(U(kText1), call.preset) << name << ": the position handed over";
                EXPECT_EQ(U(kText1) + 3, answer) << name << ": where the entry left it";
                break;
            case Answer::Yes:
                // Just the low 16 bits of the answer are compared, so the upper half is left open.
                EXPECT_EQ(r.classified == CLS_YES ? 1u : 0u, answer & 0xFFFF) << name;
                break;
            case Answer::Passed:
                EXPECT_EQ(0x1000 + c.ordinal, answer) << name;
                break;
            }
        }
    }
}

// Set 2 is current while the calls name set 5, so the converter handed over tells which of the two
// was used.
TEST_F(Forwarding, TheSetArgumentOperationsRunInTheirSetAndPutTheCurrentOneBack) {
    StandinState *s = standin();
    s->writeOut = 1;
    s->outValue = 9;
    cls_.slots().SetCharSet(cls_.get(), 2);
    struct Case { const char *slot; uint32_t ordinal; std::function<uint32_t()> call; };
    void *c = cls_.get();
    const ClsServiceSlots &slots = cls_.slots();
    const Case cases[] = {
        {"LengthIn", 1480, [&] { return slots.LengthIn(c, kText1, 5); }},
        {"SizeIn", 1490, [&] { return slots.SizeIn(c, kText1, 5); }},
        {"CountCharsIn", 1500, [&] { return slots.CountCharsIn(c, kArgument, kArgument2, 5); }},
    };
    for (const Case &k : cases) {
        s->callCount = 0;
        EXPECT_EQ(9u, k.call()) << k.slot;
        // A single call means that switching to set 5 and back does not itself go through the
        // converter's entries.
        ASSERT_EQ(1u, s->callCount) << k.slot;
        EXPECT_EQ(k.ordinal, s->calls[0].ordinal) << k.slot;
        EXPECT_EQ(U(cls_.converter(5)), s->calls[0].args[0]) << k.slot << ": set 5's converter";
        // Checked after each operation, so one that leaves set 5 behind is named, rather than
        // hidden by the next.
        EXPECT_EQ(2u, slots.GetCharSet(c)) << k.slot << ": the current set is back";
    }
}

TEST_F(Forwarding, IsLeadByteAsksThePlatformAboutTheFirstByteOnly) {
    standin()->callCount = 0;
    // Starts at 1 because 0 would make the text empty. The expectation comes from the platform at
    // run time, since lead bytes depend on the ANSI code page: 0x81 is one in 932 and none in
    // 1252.
    for (int byte = 1; byte < 256; ++byte) {
        const char text[3] = {static_cast<char>(byte), 'a', '\0'};
        EXPECT_EQ(IsDBCSLeadByte(static_cast<BYTE>(byte)) ? 1u : 0u,
                  cls_.slots().IsLeadByte(cls_.get(), text) & 0xFFFF)
            << "byte " << byte;
    }
    EXPECT_EQ(0u, cls_.slots().IsLeadByte(cls_.get(), nullptr)) << "no byte, no lead byte";
    // The count was cleared before the loop, so this covers the 255 byte values and the null text
    // together.
    EXPECT_EQ(0u, standin()->callCount) << "the converter is not asked";
}

TEST_F(Forwarding, ASetWithoutAConverterHandsTheConverterNone) {
    StandinState *s = standin();
    s->results[1440] = 4;  // what a converter answers for no converter record
    // Sets 6 and 12 lie below sets that do have converters, while 16 and 0xFFFFFFFF lie beyond the
    // pairs, where indexing without a range check would read foreign memory.
    for (uint32_t set : {6u, 12u, 16u, 0xFFFFFFFFu}) {
        cls_.slots().SetCharSet(cls_.get(), set);
        s->callCount = 0;
        EXPECT_EQ(-1, cls_.slots().Compare(cls_.get(), kText1, kText2)) << "set " << set;
        ASSERT_EQ(1u, s->callCount) << "set " << set;
        EXPECT_EQ(0u, s->calls[0].args[0]) << "set " << set << ": no converter, no read past the pairs";
        EXPECT_EQ(4u, cls_.fields().lastStatus) << "set " << set;
    }
}
