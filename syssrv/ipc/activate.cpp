// AppActivate: brings to the foreground the top-level window whose title
// begins with the given text and is the shortest of those that do.
#include "ipc/ipc.h"
#include "ipc/platform.h"

#include <cstring>

namespace ipc {

namespace {

// Room for a title this much longer than the one given.
constexpr uint32_t kTitleRoom = 257;

}  // namespace

int16_t AppActivate(IpcService *ipc, const char *title) {
    if (title == nullptr) return 0;
    const size_t length = std::strlen(title);
    const uint32_t size = static_cast<uint32_t>(length) + kTitleRoom;
    const MemServiceSlots *mem = framework::SlotsOf<MemServiceSlots>(ipc->mem);
    char *buffer = static_cast<char *>(mem->BlkAlloc(ipc->mem, HEAP_INTERNAL, size, 0));
    if (buffer == nullptr) return 0;
    HWND best = nullptr;
    size_t bestLength = 0;
    for (HWND window = platform::FirstTopLevelWindow(); window != nullptr;
         window = platform::NextWindow(window)) {
        platform::WindowTitle(window, buffer, static_cast<int>(size - 1));
        const size_t titleLength = std::strlen(buffer);
        if (titleLength < length || _strnicmp(buffer, title, length) != 0) continue;
        // The shortest title wins; of equal ones, the first met.
        if (best == nullptr || titleLength < bestLength) {
            best = window;
            bestLength = titleLength;
        }
        if (titleLength == length) break;
    }
    mem->BlkFree(ipc->mem, buffer);
    if (best == nullptr) return 0;
    platform::BringToForeground(best);
    return 1;
}

}  // namespace ipc
