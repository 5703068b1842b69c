// Save scopes, handler scopes and the exception that ends them.
#include "sam/sam.h"

#include <csetjmp>

namespace sam {

void HandlerBegin(AssertionService *s, HandlerFrame *frame) {
    frame->next = s->frame;
    frame->savedBase = s->frameBase;
    s->frame = frame;
    s->frameBase = s->assetCount;
    AssetSave(s, reinterpret_cast<uint32_t>(frame), kMarkerHandler, ASSET_TYPE_MARKER);
}

void Exception(AssertionService *s, uint32_t code) {
    Unwind(s, UnwindMode::exception);
    HandlerFrame *frame = s->frame;
    if (frame == nullptr) return;  // everything is undone; the caller goes on
    frame->code = code;
    std::longjmp(reinterpret_cast<int *>(ORV_FRAME_JUMP_BUFFER(frame)), 1);
}

}  // namespace sam
