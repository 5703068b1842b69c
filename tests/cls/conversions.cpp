// Conversions: the target pair the current and target sets choose, the
// copy entries for equal sets, sizing through a worst-case block, and the
// buffer conversions with their same-set shortcut.
#include "cls/cls_test.h"

#include "support/guarded_buffer.h"

#include <cstring>

using clstest::Instance;

namespace {

uint32_t U(const void *p) { return reinterpret_cast<uint32_t>(p); }

const char kSource[] = "source text";
char destination[64];

class Conversions : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(on_.ok());
        ASSERT_NE(nullptr, cls_.get());
        // Each entry answers with its own ordinal, so a returned or stored status also tells which
        // entry ran: 1080 and 1090 copy, 1120 converts, 1690 is the buffer conversion.
        for (uint32_t ordinal : {1080u, 1090u, 1120u, 1690u}) s()->results[ordinal] = ordinal;
    }
    StandinState *s() const { return on_.standin(); }
    uint32_t conv(uint32_t set) const { return U(cls_.converter(set)); }
    const ClsServiceSlots &slots() const { return cls_.slots(); }
    void *cls() const { return cls_.get(); }
    // The one call of the last operation.
    const StandinCall &OnlyCall() const {
        EXPECT_EQ(1u, s()->callCount);
        return s()->calls[0];
    }
    clstest::OnStandin on_;
    Instance cls_;
};

// Refused the service's scratch blocks, or records their sizes.
std::vector<uint32_t> requested;
bool refuse = false;
// The size is noted before the answer is chosen, so a refused request is in the list too.
// Answering 0 refuses the operation and 1 lets it go on.
uint32_t ORVAPI NoteSizes(uint32_t operation, uint32_t, uint32_t size, uint32_t) {
    if (operation == WOOF_ALLOC) requested.push_back(size);
    return refuse ? 0 : 1;
}

}  // namespace

TEST_F(Conversions, ConvertTakesTheTargetPairByTheRuleAndTheCopyEntryForEqualSets) {
    struct Case { uint32_t current; uint32_t target; uint32_t pair; };
    // Only some pairs have a converter of their own: 1 to 2 takes 14, 1 to 5 takes 13, and 2 or 5
    // to 1 takes 15. The other rows take the target's plain converter, so 0 to 1 gives 1 and not
    // 15, and 2 to 5 gives 5 and not 13.
    const Case cases[] = {
        {1, 2, 14}, {2, 1, 15}, {1, 5, 13}, {5, 1, 15}, {3, 5, 5},
        {0, 1, 1},  {1, 0, 0},  {1, 4, 4},  {2, 5, 5},  {5, 2, 2},
    };
    for (const Case &c : cases) {
        slots().SetCharSet(cls(), c.current);
        const std::string name = std::to_string(c.current) + " to " + std::to_string(c.target);
        s()->callCount = 0;
        EXPECT_EQ(1120u, slots().Convert(cls(), kSource, destination, c.target)) << name;
        StandinCall call = OnlyCall();
        EXPECT_EQ(1120u, call.ordinal) << name;
        EXPECT_EQ(conv(c.pair), call.args[0]) << name << ": target";
        EXPECT_EQ(conv(c.current), call.args[1]) << name << ": source";
        EXPECT_EQ(U(destination), call.args[2]) << name;
        EXPECT_EQ(U(kSource), call.args[3]) << name;
        EXPECT_EQ(0xFFFFFFFFu, call.args[4]) << name;
        EXPECT_EQ(2u, call.args[5]) << name << ": mode 2 for a terminated source";

        s()->callCount = 0;
        EXPECT_EQ(1120u, slots().ConvertN(cls(), kSource, destination, 6, c.target)) << name;
        call = OnlyCall();
        EXPECT_EQ(conv(c.pair), call.args[0]) << name << ": target";
        EXPECT_EQ(conv(c.current), call.args[1]) << name << ": source";
        EXPECT_EQ(6u, call.args[4]) << name;
        EXPECT_EQ(0u, call.args[5]) << name << ": mode 0 with a length";
        EXPECT_EQ(1120u, cls_.fields().lastStatus) << name;
        EXPECT_EQ(c.current, slots().GetCharSet(cls())) << name;
    }
    // With equal sets the copy entries get a single converter, so the later arguments move down by
    // one: the length of ConvertN is argument 3 here and argument 4 in the conversions above.
    for (uint32_t set : {1u, 2u, 4u}) {
        slots().SetCharSet(cls(), set);
        s()->callCount = 0;
        EXPECT_EQ(1080u, slots().Convert(cls(), kSource, destination, set));
        StandinCall call = OnlyCall();
        EXPECT_EQ(1080u, call.ordinal);
        EXPECT_EQ(conv(set), call.args[0]);
        EXPECT_EQ(U(destination), call.args[1]);
        EXPECT_EQ(U(kSource), call.args[2]);
        s()->callCount = 0;
        EXPECT_EQ(1090u, slots().ConvertN(cls(), kSource, destination, 6, set));
        call = OnlyCall();
        EXPECT_EQ(1090u, call.ordinal);
        EXPECT_EQ(conv(set), call.args[0]);
        EXPECT_EQ(6u, call.args[3]);
        EXPECT_EQ(1090u, cls_.fields().lastStatus);
    }
}

TEST_F(Conversions, TheFromOperationsConvertFromTheirSetAndPutTheCurrentOneBack) {
    // Set 3 is neither source nor target in the calls below, so a slot that used the current set,
    // or left its own behind, would show up in the converter arguments or in GetCharSet.
    slots().SetCharSet(cls(), 3);
    s()->callCount = 0;
    EXPECT_EQ(1120u, slots().ConvertFrom(cls(), kSource, destination, 1, 2));
    EXPECT_EQ(conv(14), OnlyCall().args[0]);
    EXPECT_EQ(conv(1), OnlyCall().args[1]);
    EXPECT_EQ(3u, slots().GetCharSet(cls()));
    s()->callCount = 0;
    EXPECT_EQ(1120u, slots().ConvertNFrom(cls(), kSource, destination, 4, 5, 1));
    EXPECT_EQ(conv(15), OnlyCall().args[0]);
    EXPECT_EQ(4u, OnlyCall().args[4]);
    EXPECT_EQ(3u, slots().GetCharSet(cls()));
    s()->callCount = 0;
    EXPECT_EQ(1690u, slots().ConvertBufFrom(cls(), kSource, destination, 5, 9, 1, 5));
    EXPECT_EQ(conv(13), OnlyCall().args[0]);
    EXPECT_EQ(3u, slots().GetCharSet(cls()));
    s()->callCount = 0;
    EXPECT_EQ(1690u, slots().ConvertBuf2From(cls(), kSource, destination, 5, 9, 2, 1));
    EXPECT_EQ(conv(15), OnlyCall().args[0]);
    EXPECT_EQ(conv(2), OnlyCall().args[1]);
    EXPECT_EQ(3u, slots().GetCharSet(cls()));
}

TEST_F(Conversions, ConvertedSizeConvertsIntoAWorstCaseBlockAndMeasuresIt) {
    struct Case { uint32_t length; uint32_t target; uint32_t block; };
    // The block is 3 * length + 3 rounded up to an even number: length 5 gives 18, length 4 gives
    // 15 and so 16, length 0 gives 3 and so 4, length 1 gives 6.
    const Case cases[] = {
        {5, 2, 18},  // 3 * 5 + 3
        {4, 2, 16},  // 3 * 4 + 4
        {4, 1, 16},  // into set 1: the copy entry, a two-byte terminator
        {0, 2, 4},
        {1, 5, 6},
    };
    s()->writeOut = 1;
    for (const Case &c : cases) {
        // The stand-in's Length and Size both answer the out value.
        slots().SetCharSet(cls(), 1);
        s()->outValue = c.length;
        s()->callCount = 0;
        requested.clear();
        refuse = false;
        ORVMMSetWoofProc(nullptr, NoteSizes, 0, 0);
        // Counted just before and just after the call, so a scratch block that was not freed would
        // raise the second figure.
        const uint32_t before = ORVMMHeapInfo(nullptr, HEAP_INTERNAL, HEAPINFO_USED_BLOCKS, nullptr, 0);
        const uint32_t answer = slots().ConvertedSize(cls(), kSource, c.target);
        ORVMMSetWoofProc(nullptr, nullptr, 0, 0);
        EXPECT_EQ(before, ORVMMHeapInfo(nullptr, HEAP_INTERNAL, HEAPINFO_USED_BLOCKS, nullptr, 0))
            << "the block is given back";
        ASSERT_EQ(1u, requested.size());
        EXPECT_EQ(c.block, requested[0]) << "length " << c.length;
        ASSERT_EQ(3u, s()->callCount);
        EXPECT_EQ(1480u, s()->calls[0].ordinal);
        EXPECT_EQ(conv(1), s()->calls[0].args[0]) << "measured in the current set";
        const StandinCall &convert = s()->calls[1];
        EXPECT_EQ(c.target == 1 ? 1080u : 1120u, convert.ordinal);
        const StandinCall &size = s()->calls[2];
        EXPECT_EQ(1490u, size.ordinal);
        EXPECT_EQ(conv(c.target), size.args[0]) << "measured in the target set";
        // The test cannot know the block's address, so it compares the two calls with each other.
        // The destination is argument 1 of the copy entry but argument 2 of the conversion entry,
        // which has a second converter before it.
        EXPECT_EQ(convert.args[c.target == 1 ? 1 : 2], size.args[1]) << "the block converted into";
        const uint32_t terminator = c.target == 1 ? 2 : 1;
        // The terminator is taken off the measured size without going below zero: 5 into set 2
        // answers 4, 4 into set 1 answers 2, and 1 into set 5 answers 0.
        EXPECT_EQ(c.length > terminator ? c.length - terminator : 0, answer);
        EXPECT_EQ(1u, slots().GetCharSet(cls()));
    }
    // No block to be had: the worst case is the answer.
    s()->outValue = 5;
    // The current set is still 1 from the loop. Length 5 gives the 18 bytes that would have been
    // asked for, and the single call left is the measuring one.
    s()->callCount = 0;
    refuse = true;
    ORVMMSetWoofProc(nullptr, NoteSizes, 0, 0);
    EXPECT_EQ(18u, slots().ConvertedSize(cls(), kSource, 2));
    ORVMMSetWoofProc(nullptr, nullptr, 0, 0);
    // The flag is shared by the whole file, so it is put back for whatever installs NoteSizes
    // next.
    refuse = false;
    EXPECT_EQ(1u, s()->callCount) << "nothing converted";
}

TEST_F(Conversions, ConvertBufWithEqualSetsCopiesTheSmallerCountAndNothingElse) {
    const char source[] = "0123456789";
    zvstest::GuardedBuffer guarded(4);
    std::memset(guarded.data(), '#', 4);
    slots().SetCharSet(cls(), 2);
    // No entry answers 77 here, so finding it afterwards shows that the shortcut returns the
    // stored status and does not write it.
    cls_.fields().lastStatus = 77;
    s()->callCount = 0;
    EXPECT_EQ(77u, slots().ConvertBuf(cls(), source, guarded.data(), 10, 4, 2))
        << "the last status of the operation before";
    EXPECT_EQ(0, std::memcmp(guarded.data(), "0123", 4));
    EXPECT_EQ(0u, s()->callCount) << "no converter call";
    EXPECT_EQ(77u, cls_.fields().lastStatus);

    char wide[8] = "#######";
    EXPECT_EQ(77u, slots().ConvertBuf(cls(), source, wide, 3, 8, 2));
    EXPECT_EQ(0, std::memcmp(wide, "012####", 8)) << "no terminator appended";
    // A count of zero is accepted even with a null source. With 3 bytes to copy, a null pointer on
    // either side answers 4, and that 4 is not stored as the last status.
    EXPECT_EQ(77u, slots().ConvertBuf(cls(), nullptr, wide, 0, 8, 2)) << "nothing to copy";
    EXPECT_EQ(4u, slots().ConvertBuf(cls(), nullptr, wide, 3, 8, 2)) << "no source";
    EXPECT_EQ(4u, slots().ConvertBuf(cls(), source, nullptr, 3, 8, 2)) << "no destination";
    EXPECT_EQ(0, std::memcmp(wide, "012####", 8));
    EXPECT_EQ(77u, cls_.fields().lastStatus);
}

TEST_F(Conversions, TheBufferConversionsHandTheConverterTheirFrameVariables) {
    struct Case { bool second; uint32_t current; uint32_t target; uint32_t pair; uint32_t options; };
    // ConvertBuf2 differs in its options word and in having no shortcut: the row from 2 to 2 still
    // reaches entry 1690, with converter 2 on both sides.
    const Case cases[] = {
        {false, 1, 2, 14, 0x4060}, {false, 2, 1, 15, 0x4060}, {false, 1, 5, 13, 0x4060},
        {true, 1, 2, 14, 0x2060},  {true, 2, 2, 2, 0x2060},   {true, 5, 1, 15, 0x2060},
    };
    zvstest::GuardedBuffer guarded(16);
    for (const Case &c : cases) {
        const std::string name = std::string(c.second ? "ConvertBuf2 " : "ConvertBuf ") +
                                 std::to_string(c.current) + " to " + std::to_string(c.target);
        slots().SetCharSet(cls(), c.current);
        s()->callCount = 0;
        const uint32_t status =
            c.second ? slots().ConvertBuf2(cls(), kSource, guarded.data(), 11, 16, c.target)
                     : slots().ConvertBuf(cls(), kSource, guarded.data(), 11, 16, c.target);
        EXPECT_EQ(1690u, status) << name;
        EXPECT_EQ(1690u, cls_.fields().lastStatus) << name;
        const StandinCall &call = OnlyCall();
        EXPECT_EQ(conv(c.pair), call.args[0]) << name << ": target";
        EXPECT_EQ(conv(c.current), call.args[1]) << name << ": source";
        EXPECT_EQ(U(guarded.data()), call.args[2]) << name;
        EXPECT_EQ(16u, call.args[3]) << name << ": the capacity";
        EXPECT_EQ(U(kSource), call.args[4]) << name;
        EXPECT_EQ(11u, call.preset) << name << ": the source-length variable";
        uint32_t options[4];
        std::memcpy(options, call.text, sizeof options);
        EXPECT_EQ(c.options, options[0]) << name;
        // The OR is zero only if all three remaining words of the options record are zero, so one
        // check covers them.
        EXPECT_EQ(0u, options[1] | options[2] | options[3]) << name;
        EXPECT_EQ(0u, call.presetHigh) << name << ": the zero variable";
        EXPECT_NE(0u, call.args[8]) << name << ": a result record";
    }
}
