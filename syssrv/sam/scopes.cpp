// Save scopes, handler scopes and the exception that ends them.
#include "sam/sam.h"

#include <csetjmp>

namespace sam {

// The frame's buffer is the C runtime's jmp_buf, which setjmp fills and
// longjmp reads whole.
static_assert(sizeof(std::jmp_buf) == sizeof(HandlerFrame::jumpBuffer));

// A frame is linked only together with its marker: only the marker's
// removal unlinks it, so a frame linked without one (the stack full)
// would stay current after its function returned.
void HandlerBegin(AssertionService *s, HandlerFrame *frame) {
    frame->next = s->frame;
    frame->savedBase = s->frameBase;
    const uint16_t base = s->assetCount;
    AssetSave(s, reinterpret_cast<uint32_t>(frame), kMarkerHandler, ASSET_TYPE_MARKER);
    if (s->assetCount == base) return;  // exceptions go on to the enclosing frame
    s->frame = frame;
    s->frameBase = base;
}

void Exception(AssertionService *s, uint32_t code) {
    Unwind(s, UnwindMode::exception);
    HandlerFrame *frame = s->frame;
    if (frame == nullptr) return;  // everything is undone; the caller goes on
    frame->code = code;
    std::longjmp(reinterpret_cast<int *>(ORV_FRAME_JUMP_BUFFER(frame)), 1);
}

}  // namespace sam
