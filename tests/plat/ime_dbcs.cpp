// The input method on Wine under the Japanese locale (code page 932, with
// double-byte characters), acting on a focused window of the test's own.
// The test reads and sets the same input context itself through IMM32 to
// see what the library changed and to prepare the state it reads.
//
// Wine keeps the open status and every conversion and sentence flag of a
// context as set, so each mode round-trips; it runs no conversion engine
// under the virtual display, so nothing is converted.
#include "plat/plat_test.h"

#include <imm.h>

#include <memory>

using plattest::DefaultServices;
using plattest::FocusWindow;
using plattest::Instance;

namespace {

constexpr DWORD kNative = IME_CMODE_NATIVE;          // 1
constexpr DWORD kKatakana = IME_CMODE_KATAKANA;      // 2
constexpr DWORD kFullShape = IME_CMODE_FULLSHAPE;    // 8
constexpr DWORD kHanja = IME_CMODE_HANJACONVERT;     // 0x40
constexpr DWORD kRoman = IME_CMODE_ROMAN;            // 0x10, no mode flag
static_assert(kNative == 1 && kKatakana == 2 && kFullShape == 8 && kHanja == 0x40);

struct State {
    bool open;
    DWORD conversion;
    DWORD sentence;
};

class InputMethod : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(0, GetSystemMetrics(SM_DBCSENABLED)) << "this pass runs under code page 932";
        ASSERT_TRUE(services.ok());
        ASSERT_TRUE(window.Focus()) << "the test's window has the focus";
    }
    State Read() const {
        State state = {};
        HIMC context = ImmGetContext(window.get());
        EXPECT_NE(nullptr, context) << "the window has an input context";
        if (context == nullptr) return state;
        state.open = ImmGetOpenStatus(context) != FALSE;
        ImmGetConversionStatus(context, &state.conversion, &state.sentence);
        ImmReleaseContext(window.get(), context);
        return state;
    }
    void Write(const State &state) const {
        HIMC context = ImmGetContext(window.get());
        ASSERT_NE(nullptr, context);
        ImmSetOpenStatus(context, state.open);
        ImmSetConversionStatus(context, state.conversion, state.sentence);
        ImmReleaseContext(window.get(), context);
        const State back = Read();
        ASSERT_EQ(state.open, back.open) << "Wine keeps the open status";
        ASSERT_EQ(state.conversion, back.conversion) << "Wine keeps the conversion flags";
    }

    DefaultServices services;
    FocusWindow window;
};

}  // namespace

// Each mode opens the input method (mode 2 closes it), replaces the four
// mode flags and keeps every other conversion flag and the sentence flags;
// the status read back names the mode.
TEST_F(InputMethod, SetsEachModeAndReadsItBack) {
    struct Case { uint16_t mode, country; bool open; DWORD flags; int16_t status; };
    const Case cases[] = {
        {PF_IME_NATIVE, 81, true, kNative | kFullShape, PF_IME_NATIVE},
        {PF_IME_FULL_KATAKANA, 81, true, kKatakana | kFullShape, PF_IME_FULL_KATAKANA},
        {PF_IME_FULL_KATAKANA, 82, true, kHanja, PF_IME_FULL_KATAKANA},
        {PF_IME_HALF_KATAKANA, 82, true, kKatakana, PF_IME_HALF_KATAKANA},
        {PF_IME_FULL_ALPHANUM, 81, true, kFullShape, PF_IME_FULL_ALPHANUM},
        {PF_IME_HALF_ALPHANUM, 81, true, 0, PF_IME_HALF_ALPHANUM},
        {3, 81, true, 0, PF_IME_HALF_ALPHANUM},
        {0xFFFF, 0, true, 0, PF_IME_HALF_ALPHANUM},
    };
    const State before = {false, kRoman | kNative | kKatakana | kHanja, IME_SMODE_AUTOMATIC};
    for (const Case &c : cases) {
        Write(before);
        EXPECT_EQ(1, ORVPFIMESetMode(nullptr, c.mode, c.country)) << c.mode << "/" << c.country;
        const State after = Read();
        EXPECT_EQ(c.open, after.open) << c.mode;
        EXPECT_EQ(kRoman | c.flags, after.conversion) << c.mode << "/" << c.country;
        EXPECT_EQ(before.sentence, after.sentence) << c.mode << ": the sentence flags stay";
        EXPECT_EQ(c.status, ORVPFIMEStatus(nullptr, 0)) << c.mode << "/" << c.country;
    }
    // Mode 2 closes it and leaves the flags alone.
    const State open = {true, kRoman | kNative | kFullShape, IME_SMODE_AUTOMATIC};
    Write(open);
    EXPECT_EQ(1, ORVPFIMESetMode(nullptr, PF_IME_CLOSED, 81));
    const State closed = Read();
    EXPECT_FALSE(closed.open);
    EXPECT_EQ(open.conversion, closed.conversion);
    EXPECT_EQ(PF_IME_CLOSED, ORVPFIMEStatus(nullptr, 0));
}

// The status decides in order: hanja conversion, then full shape with
// katakana or native, then half width with katakana or native.
TEST_F(InputMethod, ReadsTheStatusFromTheConversionFlags) {
    struct Case { DWORD conversion; int16_t status; };
    const Case cases[] = {
        {kHanja, 5}, {kHanja | kNative, 5}, {kHanja | kFullShape | kNative, 5},
        {kFullShape | kKatakana, 5}, {kFullShape | kKatakana | kNative, 5},
        {kFullShape | kNative, 4}, {kFullShape, 7}, {kFullShape | kRoman, 7},
        {kKatakana, 6}, {kKatakana | kNative, 6}, {kNative, 4}, {kNative | kRoman, 4},
        {0, 8}, {kRoman, 8},
    };
    for (const Case &c : cases) {
        Write({true, c.conversion, 0});
        EXPECT_EQ(c.status, ORVPFIMEStatus(nullptr, 0)) << std::hex << c.conversion;
    }
    Write({false, kFullShape | kNative, 0});
    EXPECT_EQ(PF_IME_CLOSED, ORVPFIMEStatus(nullptr, 0)) << "closed, whatever the flags";
}

// With no focus window there is no input context: no status, and a mode
// is answered with 1 while nothing changes.
TEST_F(InputMethod, WithoutAFocusWindowAnswersNoStatusAndChangesNothing) {
    const State before = {true, kFullShape, IME_SMODE_AUTOMATIC};
    Write(before);
    SetFocus(nullptr);
    ASSERT_EQ(nullptr, GetFocus());
    EXPECT_EQ(PF_IME_NONE, ORVPFIMEStatus(nullptr, 0));
    EXPECT_EQ(1, ORVPFIMESetMode(nullptr, PF_IME_CLOSED, 81));
    EXPECT_EQ(1, ORVPFIMESetMode(nullptr, PF_IME_NATIVE, 81));
    const State after = Read();
    EXPECT_TRUE(after.open);
    EXPECT_EQ(before.conversion, after.conversion);
}

// The library is loaded through the default library manager on the first
// call and kept, each operation's procedures are looked up when it first
// needs them, and the last Release hands the library back.
TEST(PlatInputMethodLibrary, IsLoadedOnceAndHandedBackOnTheLastRelease) {
    ASSERT_NE(0, GetSystemMetrics(SM_DBCSENABLED));
    void *dlib = ORVServiceInit(ORV_ID_DLIB);
    void *plat = ORVServiceInit(ORV_ID_PLAT);
    ASSERT_NE(nullptr, dlib);
    ASSERT_NE(nullptr, plat);
    FocusWindow window;
    ASSERT_TRUE(window.Focus());
    const plattest::ServiceFields &fields = plattest::FieldsOf(plat);
    HMODULE imm = GetModuleHandleA("imm32.dll");
    ASSERT_NE(nullptr, imm);
    const auto proc = [imm](const char *name) {
        return reinterpret_cast<void *>(GetProcAddress(imm, name));
    };

    ORVPFIMEStatus(plat, 0);
    const uint32_t library = fields.immLibrary;
    ASSERT_NE(0u, library);
    EXPECT_EQ(1u, plattest::LibraryReferences(dlib, library));
    EXPECT_EQ(proc("ImmGetContext"), fields.getContext);
    EXPECT_EQ(proc("ImmReleaseContext"), fields.releaseContext);
    EXPECT_EQ(proc("ImmGetOpenStatus"), fields.getOpenStatus);
    EXPECT_EQ(proc("ImmGetConversionStatus"), fields.getConversionStatus);
    EXPECT_EQ(nullptr, fields.setOpenStatus) << "not needed by IMEStatus";
    EXPECT_EQ(nullptr, fields.setConversionStatus);

    ORVPFIMESetMode(plat, PF_IME_HALF_ALPHANUM, 81);
    ORVPFIMEStatus(plat, 0);
    EXPECT_EQ(library, fields.immLibrary) << "kept";
    EXPECT_EQ(1u, plattest::LibraryReferences(dlib, library)) << "loaded once";
    EXPECT_EQ(proc("ImmSetOpenStatus"), fields.setOpenStatus);
    EXPECT_EQ(proc("ImmSetConversionStatus"), fields.setConversionStatus);

    ORVServiceTerm(ORV_ID_PLAT);
    EXPECT_EQ(0u, plattest::LibraryReferences(dlib, library)) << "handed back";
    EXPECT_TRUE(plattest::HoldsNoLibrary(dlib));
    ORVServiceTerm(ORV_ID_DLIB);
}

// Without a default library manager the library cannot be loaded: no
// status, no mode. The load is tried again on the next call, and works
// once a library manager is there.
TEST(PlatInputMethodLibrary, IsTriedAgainAfterAFailedLoad) {
    ASSERT_NE(0, GetSystemMetrics(SM_DBCSENABLED));
    auto instance = std::make_unique<Instance>();
    void *plat = instance->plat();
    ASSERT_NE(nullptr, plat);
    FocusWindow window;
    ASSERT_TRUE(window.Focus());
    EXPECT_EQ(PF_IME_NONE, ORVPFIMEStatus(plat, 0));
    EXPECT_EQ(0, ORVPFIMESetMode(plat, PF_IME_NATIVE, 81));
    EXPECT_EQ(0u, instance->fields().immLibrary);

    void *dlib = ORVServiceInit(ORV_ID_DLIB);
    ASSERT_NE(nullptr, dlib);
    EXPECT_EQ(1, ORVPFIMESetMode(plat, PF_IME_NATIVE, 81));
    EXPECT_EQ(PF_IME_NATIVE, ORVPFIMEStatus(plat, 0));
    const uint32_t library = instance->fields().immLibrary;
    EXPECT_EQ(1u, plattest::LibraryReferences(dlib, library));
    // The instance is in no table: its library goes back with its own last
    // Release, here while the library manager is still there.
    instance.reset();
    EXPECT_EQ(0u, plattest::LibraryReferences(dlib, library));
    ORVServiceTerm(ORV_ID_DLIB);
}
