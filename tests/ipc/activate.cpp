// AppActivate over the real top-level windows of the desktop: windows of
// this test with titles no other window has, the choice seen through a
// stand-in for SetForegroundWindow inside this process (nothing changes
// the real foreground), and the window list read as the system gives it.
#include "ipc_test.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

using namespace ipctest;

struct ActivateCalls {
    static inline std::vector<HWND> activated;
    static inline std::vector<HWND> read;  // windows whose title was read
    static inline void *realGetText = nullptr;
    static BOOL WINAPI Activate(HWND window) {
        activated.push_back(window);
        return FALSE;  // whatever it reports, AppActivate answers 1
    }
    static int WINAPI GetText(HWND window, LPSTR buffer, int size) {
        read.push_back(window);
        return reinterpret_cast<int(WINAPI *)(HWND, LPSTR, int)>(realGetText)(window, buffer, size);
    }
};

// A hidden top-level window of this thread, destroyed at the end.
class TitledWindow {
  public:
    explicit TitledWindow(const std::string &title)
        : window_(CreateWindowExA(0, "STATIC", title.c_str(), WS_POPUP, 0, 0, 10, 10, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr)) {}
    ~TitledWindow() { DestroyWindow(window_); }
    TitledWindow(const TitledWindow &) = delete;
    TitledWindow &operator=(const TitledWindow &) = delete;
    HWND get() const { return window_; }
    void ToTop() const {
        SetWindowPos(window_, HWND_TOP, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
    }

  private:
    HWND window_;
};

// The top-level windows in the order the system walks them.
std::vector<HWND> Walk() {
    std::vector<HWND> windows;
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w != nullptr; w = GetWindow(w, GW_HWNDNEXT))
        windows.push_back(w);
    return windows;
}

std::string Lower(std::string text) {
    for (char &c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

class IpcActivate : public ::testing::Test {
  protected:
    zvstest::ImportPatch activate_{"user32.dll", "SetForegroundWindow",
                                   reinterpret_cast<void *>(ActivateCalls::Activate)};
    zvstest::ImportPatch getText_{"user32.dll", "GetWindowTextA",
                                  reinterpret_cast<void *>(ActivateCalls::GetText)};
    EnteredIpc ipc_;
    std::string prefix_ = UniqueTitle("");

    void SetUp() override {
        ASSERT_TRUE(activate_.ok());
        ASSERT_TRUE(getText_.ok());
        ActivateCalls::realGetText = getText_.original();
        ASSERT_NE(nullptr, ipc_.get());
    }
    // The window AppActivate chose for the title, or null.
    static HWND Chosen(const std::string &title) {
        ActivateCalls::activated.clear();
        ActivateCalls::read.clear();
        const int16_t answer = ORVIPCAppActivate(nullptr, title.c_str());
        EXPECT_LE(ActivateCalls::activated.size(), 1u) << title;
        if (ActivateCalls::activated.empty()) {
            EXPECT_EQ(0, answer) << title;
            return nullptr;
        }
        EXPECT_EQ(1, answer) << title;
        return ActivateCalls::activated[0];
    }
};

TEST_F(IpcActivate, TheShortestTitleThatBeginsWithTheTextWins) {
    TitledWindow editor(prefix_ + "Editor - a.txt"), edit(prefix_ + "Edit"),
        edits(prefix_ + "Edits"), shorter(prefix_ + "Edi");
    EXPECT_EQ(edit.get(), Chosen(Lower(prefix_) + "edit"));
    EXPECT_EQ(editor.get(), Chosen(Lower(prefix_) + "edito"));
    EXPECT_EQ(edits.get(), Chosen(prefix_ + "EDITS"));
    EXPECT_EQ(shorter.get(), Chosen(prefix_ + "e"));
    EXPECT_EQ(nullptr, Chosen(Lower(prefix_) + "xyz"));
    EXPECT_EQ(nullptr, Chosen(prefix_ + "Editor - a.txt and more"));
    EXPECT_EQ(nullptr, Chosen("dit")) << "the title must begin with the text";
}

// A title of exactly the given length ends the walk; otherwise every
// window is read.
TEST_F(IpcActivate, AnExactLengthStopsTheWalk) {
    TitledWindow edit(prefix_ + "Edit"), editor(prefix_ + "Editor");
    ASSERT_EQ(edit.get(), Chosen(prefix_ + "edit"));
    ASSERT_FALSE(ActivateCalls::read.empty());
    EXPECT_EQ(edit.get(), ActivateCalls::read.back()) << "no window is read after it";
    ASSERT_EQ(editor.get(), Chosen(prefix_ + "edito"));
    EXPECT_GE(ActivateCalls::read.size(), 2u);
    const std::vector<HWND> walk = Walk();
    EXPECT_EQ(walk.back(), ActivateCalls::read.back()) << "the walk goes to the last window";
    // Hidden windows are in the walk: the chosen one is.
    EXPECT_FALSE(IsWindowVisible(editor.get()));
}

// Of two titles of the same length, the one met first in the walk wins,
// whatever their case.
TEST_F(IpcActivate, OfEqualTitlesTheFirstMetWins) {
    TitledWindow lower(prefix_ + "Calc"), upper(prefix_ + "CALC");
    TitledWindow lower2(prefix_ + "Pad1"), upper2(prefix_ + "PAD2"), longer(prefix_ + "Pad12");
    for (int round = 0; round < 2; ++round) {
        const TitledWindow &first = round == 0 ? lower : upper;
        const TitledWindow &second = round == 0 ? upper : lower;
        second.ToTop();
        first.ToTop();
        const std::vector<HWND> walk = Walk();
        ASSERT_LT(std::find(walk.begin(), walk.end(), first.get()),
                  std::find(walk.begin(), walk.end(), second.get()));
        EXPECT_EQ(first.get(), Chosen(Lower(prefix_) + "calc")) << "round " << round;
        // No title of the text's own length: of the shortest, equally
        // long ones, still the first met.
        const TitledWindow &first2 = round == 0 ? upper2 : lower2;
        const TitledWindow &second2 = round == 0 ? lower2 : upper2;
        second2.ToTop();
        first2.ToTop();
        EXPECT_EQ(first2.get(), Chosen(prefix_ + "pad")) << "round " << round;
    }
}

// An empty title begins every title; the first window with an empty title
// has exactly its length.
TEST_F(IpcActivate, AnEmptyTitleChoosesTheFirstUntitledWindow) {
    TitledWindow untitled("");
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto firstUntitled = [] {
            for (HWND w : Walk()) {
                char title[8] = {};
                if (GetWindowTextA(w, title, sizeof title) == 0) return w;
            }
            return HWND(nullptr);
        };
        const HWND before = firstUntitled();
        const HWND chosen = Chosen("");
        if (before != firstUntitled()) continue;  // the desktop changed meanwhile
        EXPECT_EQ(before, chosen);
        EXPECT_EQ(chosen, ActivateCalls::read.back());
        return;
    }
    FAIL() << "the desktop's windows kept changing";
}

// The title buffer comes from the instance's memory service: the title's
// length and 257 bytes, given back at the end; with none, nothing is
// activated.
struct Woof {
    static inline std::vector<uint32_t> sizes;
    static inline bool refuse = false;
    static uint32_t ORVAPI Proc(uint32_t operation, uint32_t, uint32_t second, uint32_t) {
        if (operation != WOOF_ALLOC) return 1;
        sizes.push_back(second);
        return refuse ? 0 : 1;
    }
};

TEST_F(IpcActivate, TheTitleBufferComesFromTheMemoryService) {
    TitledWindow window(prefix_ + "Memory");
    void *mem = ORVServiceGetPtr(ORV_ID_MEM);
    ASSERT_NE(nullptr, mem);
    const uint32_t blocks = ORVMMHeapInfo(mem, HEAP_INTERNAL, HEAPINFO_USED_BLOCKS, nullptr, 0);
    ORVMMSetWoofProc(mem, Woof::Proc, 0, 0);
    const std::string title = prefix_ + "Mem";
    EXPECT_EQ(window.get(), Chosen(title));
    ASSERT_EQ(1u, Woof::sizes.size());
    EXPECT_EQ(title.size() + 257, Woof::sizes[0]);
    EXPECT_EQ(blocks, ORVMMHeapInfo(mem, HEAP_INTERNAL, HEAPINFO_USED_BLOCKS, nullptr, 0))
        << "the buffer is given back";
    Woof::refuse = true;
    EXPECT_EQ(nullptr, Chosen(title)) << "no memory: nothing activated";
    EXPECT_TRUE(ActivateCalls::read.empty()) << "and no window read";
    ORVMMSetWoofProc(mem, nullptr, 0, 0);
    EXPECT_EQ(0, ORVIPCAppActivate(nullptr, nullptr));
}

}  // namespace
