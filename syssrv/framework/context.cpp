// The process-wide ServiceContext: made on demand by the operations that
// may enter a service, let go when the last entry leaves the table.
#include "framework/service.h"

#include <cstring>

namespace framework {

namespace {
ServiceContext contextRecord;
ServiceContext *contextPointer = nullptr;
void *memoryOfLastStop = nullptr;
}  // namespace

void KeepForLastStop(void *mem) { memoryOfLastStop = mem; }

bool KeptByLastStop(const void *object) {
    return object != nullptr && object == memoryOfLastStop;
}

ServiceContext *CurrentContext() { return contextPointer; }

ServiceContext *MakeContext(uint16_t version) {
    if (contextPointer == nullptr) {
        std::memset(&contextRecord, 0, sizeof contextRecord);
        contextRecord.size = sizeof(ServiceContext);
        contextRecord.version = version;
        contextPointer = &contextRecord;
    }
    return contextPointer;
}

void LetGoOfContext() { contextPointer = nullptr; }

bool ServiceMayBeDestroyed(const void *object) {
    if (KeptByLastStop(object)) return false;
    const ServiceContext *ctx = contextPointer;
    if (ctx == nullptr || ctx->manager == nullptr || object == nullptr) return true;
    void *const defaults[] = {ctx->mem,  ctx->sam,       ctx->dlib,
                              ctx->file, ctx->cls,       ctx->clsSecond,
                              ctx->plat, ctx->estr,      ctx->ipc};
    for (void *word : defaults)
        if (word == object) return false;
    return true;
}

}  // namespace framework

extern "C" ServiceContext *ORVAPI ORVServiceGetContext(void) {
    return framework::CurrentContext();
}
