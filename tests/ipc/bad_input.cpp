// Key strings the parser refuses, lists at the limit of their 16-bit
// counts, allocation failures, and a seeded random run of key strings:
// nothing is queued for a refused string, nothing is read past the string
// or written past a list, and every accepted list plays to its end.
#include "ipc_test.h"

#include "support/guarded_buffer.h"

#include <cstring>

namespace {

using namespace ipctest;

class IpcBadInput : public JournalTest {
  protected:
    // Nothing was queued: no hook, and a list sent now plays alone.
    static void ExpectNothingQueued(const std::string &what) {
        EXPECT_FALSE(FakeHook::Installed()) << what;
        ClearCompletions();
        ASSERT_EQ(SENDKEYS_QUEUED, Send("q", 99)) << what;
        EXPECT_EQ("d51 u51", Join(PlayThroughHook(1))) << what;
        ASSERT_EQ(1u, completions.size()) << what;
        EXPECT_EQ(99u, completions[0].argument) << what;
    }
};

TEST_F(IpcBadInput, RefusedKeyStringsQueueNothing) {
    const struct {
        std::string keys;
        int16_t result;
    } cases[] = {
        {"", SENDKEYS_BAD_KEYS},
        {"()", SENDKEYS_BAD_KEYS},            // no event at all
        {"(ab", SENDKEYS_BAD_KEYS},           // a group left open
        {"+(a(b)", SENDKEYS_BAD_KEYS},
        {"{}", SENDKEYS_BAD_KEYS},            // the closing brace is the name
        {"{ENTER", SENDKEYS_BAD_KEYS},        // the string ends in the name
        {"{a 5", SENDKEYS_BAD_KEYS},          // a count no brace follows
        {"{a 0}", SENDKEYS_BAD_KEYS},         // count 0
        {"{a x}", SENDKEYS_BAD_KEYS},         // not a number: 0
        {"{a 65536}", SENDKEYS_BAD_KEYS},     // 0 in 16 bits
        {"{nosuchkey}", SENDKEYS_BAD_KEYS},   // not a name, not one character
        {"{ 3}", SENDKEYS_BAD_KEYS},          // an empty name
        {"{" + std::string(79, 'k') + "}", SENDKEYS_BAD_KEYS},
        {"{" + std::string(80, 'k') + "}", SENDKEYS_BAD_KEYS},
        {"{" + std::string(5000, 'k') + " 2}", SENDKEYS_BAD_KEYS},
        {"abc{a 0}", SENDKEYS_BAD_KEYS},      // an error anywhere discards all
        // More than 63,488 event bytes: refused, not wrapped.
        {"{a 63489}", SENDKEYS_NO_MEMORY},
        {"{a 65535}", SENDKEYS_NO_MEMORY},
        {"{a -1}", SENDKEYS_NO_MEMORY},       // 65,535 in 16 bits
        {"{A 63487}", SENDKEYS_NO_MEMORY},    // with shift: 63,489
        {"b{a 63488}", SENDKEYS_NO_MEMORY},
    };
    for (const auto &c : cases) {
        const std::string what = "keys " + c.keys.substr(0, 40);
        ClearCompletions();
        EXPECT_EQ(c.result, SendGuarded(c.keys, 1)) << what;
        EXPECT_TRUE(completions.empty()) << what;
        ExpectNothingQueued(what);
    }
    EXPECT_EQ(SENDKEYS_BAD_KEYS, ORVIPCSendKeys(nullptr, nullptr, LibraryModule(), nullptr, 0));
}

// A list holds at most 63,488 event bytes, all of them played.
TEST_F(IpcBadInput, AListAtItsLimitPlaysEveryEvent) {
    for (const char *keys : {"{a 63488}", "{A 63486}"}) {
        ClearCompletions();
        ASSERT_EQ(SENDKEYS_QUEUED, SendGuarded(keys, 1)) << keys;
        const std::vector<std::string> events = PlayThroughHook(1);
        ASSERT_EQ(1u, completions.size()) << keys;
        const size_t presses = keys[1] == 'a' ? 63488 : 63486;
        ASSERT_EQ(presses * 2 + (keys[1] == 'A' ? 2 : 0), events.size()) << keys;
        EXPECT_EQ("d41", events[keys[1] == 'A' ? 1 : 0]) << keys;
        EXPECT_EQ("u41", events[events.size() - (keys[1] == 'A' ? 2 : 1)]) << keys;
    }
}

// Key lists and the parser's work memory come from GlobalAlloc; when it
// fails at any of its calls the result is -2 and all that was taken is
// given back.
struct GlobalCalls {
    static inline int allocs = 0;
    static inline int frees = 0;
    static inline int failAt = 0;  // the call that fails, 1-based; 0 none
    static inline void *realAlloc = nullptr;
    static inline void *realFree = nullptr;
    static HGLOBAL WINAPI Alloc(UINT flags, SIZE_T bytes) {
        if (++allocs == failAt) return nullptr;
        return reinterpret_cast<HGLOBAL(WINAPI *)(UINT, SIZE_T)>(realAlloc)(flags, bytes);
    }
    static HGLOBAL WINAPI Free(HGLOBAL memory) {
        ++frees;
        return reinterpret_cast<HGLOBAL(WINAPI *)(HGLOBAL)>(realFree)(memory);
    }
};

TEST_F(IpcBadInput, AllocationFailuresReturnNoMemoryAndKeepNothing) {
    zvstest::ImportPatch alloc("kernel32.dll", "GlobalAlloc",
                               reinterpret_cast<void *>(GlobalCalls::Alloc));
    zvstest::ImportPatch free("kernel32.dll", "GlobalFree",
                              reinterpret_cast<void *>(GlobalCalls::Free));
    ASSERT_TRUE(alloc.ok() && free.ok());
    GlobalCalls::realAlloc = alloc.original();
    GlobalCalls::realFree = free.original();
    // 5,000 presses: the work memory, the first list, then two growths.
    const char *keys = "x{a 3000}{b 2000}";
    for (int failAt = 1; failAt <= 4; ++failAt) {
        GlobalCalls::allocs = GlobalCalls::frees = 0;
        GlobalCalls::failAt = failAt;
        EXPECT_EQ(SENDKEYS_NO_MEMORY, Send(keys, 1)) << "failing call " << failAt;
        EXPECT_EQ(failAt - 1, GlobalCalls::frees) << "failing call " << failAt;
        EXPECT_TRUE(completions.empty());
        EXPECT_FALSE(FakeHook::Installed());
    }
    GlobalCalls::allocs = GlobalCalls::frees = 0;
    GlobalCalls::failAt = 0;
    ASSERT_EQ(SENDKEYS_QUEUED, Send(keys, 2));
    EXPECT_EQ(4, GlobalCalls::allocs) << "the growths of a list are 2048 bytes apart";
    EXPECT_EQ(10002u, PlayThroughHook(1).size());
    EXPECT_EQ(GlobalCalls::allocs, GlobalCalls::frees) << "the list is given back";
}

// Deep nesting costs no stack: 20,000 groups and 20,000 modifiers.
TEST_F(IpcBadInput, DeepNestingIsParsedWithoutRecursion) {
    const std::string groups = std::string(20000, '(') + "a" + std::string(20000, ')');
    ASSERT_EQ(SENDKEYS_QUEUED, SendGuarded(groups, 1));
    EXPECT_EQ("d41 u41", Join(PlayThroughHook(1)));
    ClearCompletions();
    const std::string shifts = std::string(20000, '+') + "a";
    ASSERT_EQ(SENDKEYS_QUEUED, SendGuarded(shifts, 2));
    const std::vector<std::string> events = PlayThroughHook(1);
    ASSERT_EQ(40002u, events.size());
    EXPECT_EQ("d10", events[0]);
    EXPECT_EQ("u10", events[1]) << "the second shift toggles it up";
    EXPECT_EQ("d41", events[20000]);
    EXPECT_EQ("u10", events.back());
}

// Random key strings from the syntax's own pieces: each is refused with
// -1 or -2, or queued and played to its end with every modifier let go.
TEST_F(IpcBadInput, SeededRandomKeyStrings) {
    static const char *const pieces[] = {
        "a", "B", "1", " ", "+", "^", "%", "(", ")", "{", "}", "~", "{ENTER}", "{tab 3}",
        "{F16}", "{a 0}", "{a", "{}}", "{} 2}", "{nosuch}", "{+}", "{x 40000}", "\xE9", "{ 1}",
        "{bs 9}", "((", "))",
    };
    const size_t pieceCount = sizeof pieces / sizeof pieces[0];
    uint32_t seed = 20261224;
    auto next = [&seed](uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    int accepted = 0, refused = 0;
    for (int round = 0; round < 1500; ++round) {
        std::string keys;
        const uint32_t length = next(12);
        for (uint32_t i = 0; i < length; ++i) keys += pieces[next(pieceCount)];
        ClearCompletions();
        const int16_t result = SendGuarded(keys, round);
        if (result != SENDKEYS_QUEUED) {
            ++refused;
            EXPECT_TRUE(result == SENDKEYS_BAD_KEYS || result == SENDKEYS_NO_MEMORY) << keys;
            EXPECT_FALSE(FakeHook::Installed()) << keys;
            continue;
        }
        ++accepted;
        const std::vector<std::string> events = PlayThroughHook(1, 2 * 63488 + 16);
        ASSERT_EQ(1u, completions.size()) << "keys " << keys << " did not play to their end";
        EXPECT_FALSE(FakeHook::Installed()) << keys;
        // Every modifier pressed is released again.
        int held[3] = {0, 0, 0};
        for (const std::string &event : events) {
            for (int m = 0; m < 3; ++m) {
                const std::string code = m == 0 ? "10" : m == 1 ? "11" : "12";
                if (event == "d" + code || event == "sd" + code) ++held[m];
                if (event == "u" + code || event == "su" + code) --held[m];
            }
        }
        EXPECT_EQ(0, held[0] | held[1] | held[2]) << keys;
    }
    EXPECT_GT(accepted, 100);
    EXPECT_GT(refused, 100);
}

}  // namespace
