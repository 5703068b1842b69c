// Calls into a module the framework has just loaded (its entry, its
// message 2), whose library no one but the framework holds yet. Should the
// module raise an exception into a handler frame, the jump would skip the
// framework's own release of the library: for the length of the call the
// library is recorded on the default assertion service's stack, so that
// the exception's unwinding gives it back, and the record is cancelled
// when the call returns. Without a current frame a raise returns to the
// module, which goes on, and nothing is recorded.
#include "framework/service.h"

namespace framework {

namespace {

// Records of the exception walk only, released with dtFreeLib.
constexpr uint16_t kOnExceptionOnly = 2;
// A handler scope's marker: type 4 with proc 1.
constexpr uint32_t kHandlerMarker = 1;

uint32_t FreeLibProc() { return reinterpret_cast<uint32_t>(&dtFreeLib); }

// A handler frame is current exactly while a handler marker is on the stack.
bool HandlerFrameCurrent() {
    for (uint32_t depth = 0;; ++depth) {
        uint32_t proc = 0, type = ASSET_TYPE_NONE;
        ORVSAMGetAsset(nullptr, depth, &proc, &type);
        if (type == ASSET_TYPE_NONE) return false;  // past the top: nothing written
        if (type == ASSET_TYPE_MARKER && proc == kHandlerMarker) return true;
    }
}

// Records the library; true when the record is the top one now (a full
// stack keeps nothing).
bool RecordLibrary(uint32_t library) {
    ORVSAMAssetSave(nullptr, library, FreeLibProc(), kOnExceptionOnly);
    uint32_t proc = 0, type = ASSET_TYPE_NONE;
    return ORVSAMGetAsset(nullptr, 0, &proc, &type) == library && proc == FreeLibProc() &&
           type == kOnExceptionOnly;
}

// Cancels the newest record of the library (ours: the call is over).
void CancelRecord(uint32_t library) {
    ServiceContext *ctx = CurrentContext();
    if (ctx == nullptr || ctx->sam == nullptr) return;
    SlotsOf<AssertionServiceSlots>(ctx->sam)->AssetUpdate(ctx->sam, library, 0, FreeLibProc());
}

}  // namespace

void CallIntoModule(void (*call)(void *context), void *context, uint32_t library) {
    const bool recorded = library != 0 && HandlerFrameCurrent() && RecordLibrary(library);
    call(context);
    if (recorded) CancelRecord(library);
}

}  // namespace framework
