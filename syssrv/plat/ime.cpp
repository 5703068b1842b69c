// The input method's state: open or closed, and its conversion mode, as one
// status code. The input-method library is loaded through the default
// library manager on the first call that needs it (never on a system
// without double-byte characters), and its procedures are looked up one by
// one as calls need them; a failed load or lookup is tried again next time.
#include "plat/plat.h"

namespace plat {

namespace {

constexpr char kLibrary[] = "IMM32.DLL";

// The conversion flags of the input-method interface.
constexpr DWORD kNative = 0x01;
constexpr DWORD kKatakana = 0x02;
constexpr DWORD kFullShape = 0x08;
constexpr DWORD kHanjaConvert = 0x40;
constexpr DWORD kModeFlags = kNative | kKatakana | kFullShape | kHanjaConvert;

// The library, loaded when there is none yet. False on a system without
// double-byte characters, or when it cannot be loaded.
bool ReachLibrary(PlatService *p) {
    if (GetSystemMetrics(SM_DBCSENABLED) == 0) return false;
    if (p->immLibrary == 0) p->immLibrary = ORVLMLoadLib(nullptr, kLibrary, NoRaise);
    return p->immLibrary != 0;
}

// One procedure, looked up when its field is still empty.
template <typename Proc>
bool Need(PlatService *p, Proc &field, const char *name) {
    if (field == nullptr)
        field = reinterpret_cast<Proc>(ORVLMGetProcByName(nullptr, p->immLibrary, name, NoRaise));
    return field != nullptr;
}

int16_t StatusOf(DWORD conversion) {
    if (conversion & kHanjaConvert) return PF_IME_FULL_KATAKANA;
    if (conversion & kFullShape) {
        if (conversion & kKatakana) return PF_IME_FULL_KATAKANA;
        return (conversion & kNative) ? PF_IME_NATIVE : PF_IME_FULL_ALPHANUM;
    }
    if (conversion & kKatakana) return PF_IME_HALF_KATAKANA;
    return (conversion & kNative) ? PF_IME_NATIVE : PF_IME_HALF_ALPHANUM;
}

// The flags a mode adds once the mode flags are cleared.
DWORD FlagsOf(uint16_t mode, uint16_t country) {
    switch (mode) {
    case PF_IME_NATIVE:
        return kNative | kFullShape;
    case PF_IME_FULL_KATAKANA:
        return country == PF_COUNTRY_KOREA ? kHanjaConvert : kKatakana | kFullShape;
    case PF_IME_FULL_ALPHANUM:
        return kFullShape;
    case PF_IME_HALF_KATAKANA:
        return kKatakana;
    default:
        return 0;
    }
}

}  // namespace

int16_t ORVAPI IMEStatus(void *self, uint32_t) {
    PlatService *p = Self(self);
    if (!ReachLibrary(p) || !Need(p, p->getContext, "ImmGetContext") ||
        !Need(p, p->getOpenStatus, "ImmGetOpenStatus") ||
        !Need(p, p->getConversionStatus, "ImmGetConversionStatus") ||
        !Need(p, p->releaseContext, "ImmReleaseContext"))
        return PF_IME_NONE;
    const HWND focus = GetFocus();
    const HIMC context = p->getContext(focus);
    if (context == nullptr) return PF_IME_NONE;
    int16_t status = PF_IME_CLOSED;
    if (p->getOpenStatus(context)) {
        DWORD conversion = 0, sentence = 0;
        p->getConversionStatus(context, &conversion, &sentence);
        status = StatusOf(conversion);
    }
    p->releaseContext(focus, context);
    return status;
}

int16_t ORVAPI IMESetMode(void *self, uint16_t mode, uint16_t country) {
    PlatService *p = Self(self);
    if (!ReachLibrary(p) || !Need(p, p->getContext, "ImmGetContext") ||
        !Need(p, p->setOpenStatus, "ImmSetOpenStatus") ||
        !Need(p, p->getConversionStatus, "ImmGetConversionStatus") ||
        !Need(p, p->setConversionStatus, "ImmSetConversionStatus") ||
        !Need(p, p->releaseContext, "ImmReleaseContext"))
        return 0;
    const HWND focus = GetFocus();
    const HIMC context = p->getContext(focus);
    // Nothing to change without an input context; the input method exists.
    if (context == nullptr) return 1;
    if (mode == PF_IME_CLOSED) {
        p->setOpenStatus(context, FALSE);
    } else {
        p->setOpenStatus(context, TRUE);
        // Zero when the flags cannot be read: nothing undefined is written.
        DWORD conversion = 0, sentence = 0;
        p->getConversionStatus(context, &conversion, &sentence);
        conversion = (conversion & ~kModeFlags) | FlagsOf(mode, country);
        p->setConversionStatus(context, conversion, sentence);
    }
    p->releaseContext(focus, context);
    return 1;
}

void FreeInputMethod(PlatService *p) {
    if (p->immLibrary != 0) ORVLMFreeLib(nullptr, p->immLibrary);
    p->immLibrary = 0;
}

}  // namespace plat
