// Double-byte characters in key strings, on a double-byte code page (932):
// two character events for a lead and a trail byte, trail bytes that look
// like the syntax's own characters taken as part of their character, and
// the input driver's one Unicode character for the pair.
#include "ipc_test.h"

namespace {

using namespace ipctest;

class IpcKeysDbcs : public JournalTest {
  protected:
    void SetUp() override {
        JournalTest::SetUp();
        if (!GetSystemMetrics(SM_DBCSENABLED)) GTEST_SKIP() << "not a double-byte code page";
        ASSERT_EQ(932u, GetACP());
    }
};

TEST_F(IpcKeysDbcs, ADoubleByteCharacterIsTwoCharacterEvents) {
    const struct {
        const char *keys;
        const char *events;
    } cases[] = {
        {"\x93\xFA", "c93 cFA"},                        // U+65E5
        {"\x96\x7B", "c96 c7B"},                        // U+672C, trail byte '{'
        {"\x81\x7D", "c81 c7D"},                        // U+00B1, trail byte '}'
        {"\x81\x7E", "c81 c7E"},                        // U+00D7, trail byte '~'
        {"\x83\x5E", "c83 c5E"},                        // U+30BF, trail byte '^'
        {"a\x93\xFA" "b", "d41 u41 c93 cFA d42 u42"},
        {"+(\x93\xFA\x96\x7B)", "d10 c93 cFA c96 c7B u10"},
        {"+\x93\xFA" "a", "d10 c93 cFA u10 d41 u41"},  // the modifier takes the whole character
        {"{\x93\xFA}", "c93 cFA"},                      // one character in braces
        {"{\x96\x7B 2}", "c96 c7B c96 c7B"},
        {"{\x81\x7D}", "c81 c7D"},                      // its trail byte does not close the brace
        {"{\x83\x7D 3 \x81\x7D}", "c83 c7D c83 c7D c83 c7D"},
        {"\xB1", "cB1"},                                // a single-byte katakana
        {"\x93", "c93"},                                // a lead byte that ends the string
    };
    for (const auto &c : cases) EXPECT_EQ(c.events, Play(c.keys)) << "keys " << c.keys;
}

TEST_F(IpcKeysDbcs, TwoDoubleByteCharactersInBracesNameNoKey) {
    EXPECT_EQ(SENDKEYS_BAD_KEYS, SendGuarded("{\x93\xFA\x96\x7B}", 1));
    EXPECT_EQ(SENDKEYS_BAD_KEYS, SendGuarded("{\x93\xFA", 1)) << "a brace left open";
    EXPECT_FALSE(FakeHook::Installed());
}

// The input driver: the two character events of a double-byte character
// are one Unicode character, pressed and released.
TEST_F(IpcKeysDbcs, TheInputDriverTypesTheUnicodeCharacter) {
    InputRecorder input;
    ASSERT_TRUE(input.ok());
    setting_.Set("input");
    ClearCompletions();
    ASSERT_EQ(SENDKEYS_QUEUED, Send("\x93\xFA" "a\x96\x7B\xB1", 1));
    ASSERT_TRUE(PumpUntil([] { return completions.size() == 1; }, 5000));
    EXPECT_EQ("c65E5 C65E5 d41 u41 c672C C672C cFF71 CFF71", Join(DescribeInputs()));
}

}  // namespace
