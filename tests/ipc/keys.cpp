// Key strings as the player gives them to the system: each string queued
// with the journal driver and played by calling the hook procedure as the
// system does, the events compared with what the key-string syntax says.
#include "ipc_test.h"

#include <cstdio>
#include <cstring>

namespace {

using namespace ipctest;

// The keys and the events they play.
struct KeyCase {
    const char *keys;
    std::string events;
};

class IpcKeys : public JournalTest {};

std::string Hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

TEST_F(IpcKeys, TextBracesGroupsAndModifiersPlayTheirEvents) {
    const KeyCase cases[] = {
        {"abc", "d41 u41 d42 u42 d43 u43"},
        {"Abc", "d10 d41 u41 u10 d42 u42 d43 u43"},
        {"+abc", "d10 d41 u41 u10 d42 u42 d43 u43"},
        {"+(abc)", "d10 d41 u41 d42 u42 d43 u43 u10"},
        {"^{F4}", "d11 d73 u73 u11"},
        {"{ENTER}", "d0D u0D"},
        {"{enter}", "d0D u0D"},
        {"~", "d0D u0D"},
        {"{TAB 3}", "d09 u09 d09 u09 d09 u09"},
        {"{TAB 3 and the rest}", "d09 u09 d09 u09 d09 u09"},
        {"{}}", KeyEvents('}')},
        {"{CLEAR}", "d0C u0C"},
        {"{BREAK}", "d03 u03"},
        {"%", "sd12 su12"},
        {"%f", "sd12 sd46 su46 u12"},
        {"^%a", "d11 d12 d41 u41 u12 u11"},
        {"+", "d10 u10"},
        {"a+", "d41 u41 d10 u10"},
        {"(+)", "d10 u10"},
        {"()x", "d58 u58"},
        {"+(a^(b%c))d", "d10 d41 u41 d11 d42 u42 d12 d43 u43 u12 u11 u10 d44 u44"},
        {"%(ab)", "sd12 sd41 su41 sd42 su42 u12"},
        {"+^%{DEL}", "d10 d11 d12 d2E u2E u12 u11 u10"},
        {"1 2", "d31 u31 " + KeyEvents(' ') + " d32 u32"},
        {")", KeyEvents(')')},
        {"}", KeyEvents('}')},
        {"{+}", KeyEvents('+')},
        {"{^}", KeyEvents('^')},
        {"{%}", KeyEvents('%')},
        {"{~}", KeyEvents('~')},
        {"{(}", KeyEvents('(')},
        {"{)}", KeyEvents(')')},
        {"{{}", KeyEvents('{')},
        {"{a 2}{Z}", "d41 u41 d41 u41 d10 d5A u5A u10"},
    };
    for (const KeyCase &c : cases) EXPECT_EQ(c.events, Play(c.keys)) << "keys " << c.keys;
}

// A brace count repeats the key inside one pair of shift events.
TEST_F(IpcKeys, BraceCountsRepeatTheKeyInsideOneShift) {
    const std::string close = Hex2(VkKeyScanA('}') & 0xFF);
    const bool shifted = (VkKeyScanA('}') & 0x100) != 0;
    const std::string twice = "d" + close + " u" + close + " d" + close + " u" + close;
    EXPECT_EQ(shifted ? "d10 " + twice + " u10" : twice, Play("{} 2}"));
    EXPECT_EQ("d10 d41 u41 d41 u41 d41 u41 u10", Play("{A 3}"));
    // The count is a 16-bit number: 65,538 is 2.
    EXPECT_EQ("d42 u42 d42 u42", Play("{b 65538}"));
}

// The names, each with the platform's own constant for its key (not a copy
// of the library's table), typed in three spellings.
TEST_F(IpcKeys, EveryKeyNameInAnyCase) {
    struct Key { std::vector<std::string> names; unsigned code; };
    std::vector<Key> keys = {
        {{"BACKSPACE", "BS", "BKSP"}, VK_BACK}, {{"BREAK"}, VK_CANCEL},
        {{"CAPSLOCK"}, VK_CAPITAL},             {{"CLEAR"}, VK_CLEAR},
        {{"DELETE", "DEL"}, VK_DELETE},         {{"DOWN"}, VK_DOWN},
        {{"END"}, VK_END},                      {{"ENTER"}, VK_RETURN},
        {{"ESCAPE", "ESC"}, VK_ESCAPE},         {{"HELP"}, VK_HELP},
        {{"HOME"}, VK_HOME},                    {{"INSERT"}, VK_INSERT},
        {{"LEFT"}, VK_LEFT},                    {{"NUMLOCK"}, VK_NUMLOCK},
        {{"PGDN"}, VK_NEXT},                    {{"PGUP"}, VK_PRIOR},
        {{"PRTSC"}, VK_SNAPSHOT},               {{"RIGHT"}, VK_RIGHT},
        {{"SCROLLLOCK"}, VK_SCROLL},            {{"TAB"}, VK_TAB},
        {{"UP"}, VK_UP},
    };
    for (unsigned i = 0; i < 16; ++i) keys.push_back({{"F" + std::to_string(i + 1)}, VK_F1 + i});
    ASSERT_EQ(unsigned{VK_F16}, keys.back().code);
    size_t names = 0;
    for (const Key &key : keys) {
        const std::string code = Hex2(key.code);
        const std::string expected = "d" + code + " u" + code;
        for (const std::string &name : key.names) {
            ++names;
            std::string lower = name;
            for (char &c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
            std::string mixed = lower;
            mixed[0] = static_cast<char>(toupper(static_cast<unsigned char>(mixed[0])));
            for (const std::string &spelling : {name, lower, mixed})
                EXPECT_EQ(expected, Play("{" + spelling + "}")) << spelling;
        }
    }
    ASSERT_EQ(41u, names);
}

// A name matches whole: one cut short, run on or one past the function
// keys names no key.
TEST_F(IpcKeys, NamesNearAKeyNameAreRefused) {
    for (const char *keys : {"{ENTE}", "{ENTERS}", "{F0}", "{F17}", "{F1X}", "{BACK}", "{ES}",
                             "{DELETEX 2}"}) {
        ClearCompletions();
        EXPECT_EQ(SENDKEYS_BAD_KEYS, SendGuarded(keys, 1)) << keys;
        EXPECT_TRUE(completions.empty()) << keys;
        EXPECT_FALSE(FakeHook::Installed()) << keys << ": nothing queued";
    }
}

// What the hook fills in besides the message and the key.
TEST_F(IpcKeys, EventRecordsCarryTheScanCodeACountOfOneAndTheTime) {
    completions.clear();
    ASSERT_EQ(SENDKEYS_QUEUED, Send("q%w", 1));
    HWND untouched = reinterpret_cast<HWND>(0x1234);
    // "q%w" is six events; a player that never ends its list fails here.
    for (int fetches = 0; completions.empty(); ++fetches) {
        ASSERT_LT(fetches, 20) << "the list was not played to its end within 20 events";
        EVENTMSG event = {};
        event.hwnd = untouched;
        const DWORD before = GetTickCount();
        ASSERT_EQ(0, SendKeysPlaybackHook(HC_GETNEXT, 0, reinterpret_cast<int32_t>(&event)));
        const DWORD after = GetTickCount();
        const unsigned code = event.paramL & 0xFF;
        EXPECT_EQ(MapVirtualKeyA(code, 0) & 0xFF, (event.paramL >> 8) & 0xFF) << Describe(event);
        EXPECT_EQ(0u, event.paramL >> 16) << Describe(event);
        EXPECT_EQ(1u, event.paramH) << Describe(event);
        EXPECT_GE(event.time, before);
        EXPECT_LE(event.time, after);
        EXPECT_EQ(untouched, event.hwnd) << "the window field is left alone";
        ASSERT_EQ(0, SendKeysPlaybackHook(HC_SKIP, 0, 0));
    }
}

// Characters of 0x80 and above are character events, one byte each.
TEST_F(IpcKeys, BytesAboveAsciiAreCharacterEvents) {
    if (GetSystemMetrics(SM_DBCSENABLED)) GTEST_SKIP() << "a double-byte code page";
    EXPECT_EQ("cE9", Play("\xE9"));
    EXPECT_EQ("d10 cE9 cFC u10", Play("+(\xE9\xFC)"));
    EXPECT_EQ("cE9 cE9 cE9", Play("{\xE9 3}"));
}

}  // namespace

namespace {

// A character no key of the layout types (VkKeyScanA answers -1), or one
// whose key code would read as another event, still reaches the program
// as a character event, and leaves no modifier toggled.
struct ScanStandIn {
    static inline void *real = nullptr;
    static inline SHORT answerForQ = -1;
    static SHORT WINAPI Scan(CHAR c) {
        if (c == 'q') return answerForQ;
        return reinterpret_cast<SHORT(WINAPI *)(CHAR)>(real)(c);
    }
};

TEST_F(IpcKeys, ACharacterNoKeyTypesIsACharacterEvent) {
    zvstest::ImportPatch scan("user32.dll", "VkKeyScanA", reinterpret_cast<void *>(ScanStandIn::Scan));
    ASSERT_TRUE(scan.ok());
    ScanStandIn::real = scan.original();
    for (SHORT answer : {SHORT(-1), SHORT(0x0110), SHORT(0x0012), SHORT(0x00FF), SHORT(0x0100)}) {
        ScanStandIn::answerForQ = answer;
        EXPECT_EQ("d10 d41 u41 c71 u10 d42 u42", Play("+(aq)b")) << "VkKeyScanA answer " << answer;
        EXPECT_EQ("c71 c71", Play("{q 2}")) << "VkKeyScanA answer " << answer;
    }
}

}  // namespace
