// The message box of the script runtime: no owner, task-modal unless the
// caller asks for a system-modal one.
#include "framework/platform.h"
#include "plat/plat.h"

namespace plat {

uint32_t ORVAPI MsgBox(void *, const char *text, uint16_t style, const char *title) {
    UINT shown = style;
    if (!(shown & MB_SYSTEMMODAL)) shown |= MB_TASKMODAL;
    return static_cast<uint32_t>(framework::ShowMessageBox(text, title, shown));
}

}  // namespace plat
