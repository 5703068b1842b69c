// The message procedures of the standard services, by identifier.
#include "framework/service.h"

namespace framework {

bool IsStandardIdentifier(uint32_t identifier) {
    switch (identifier) {
    case ORV_ID_MEM:
    case ORV_ID_SAM:
    case ORV_ID_FILE:
    case ORV_ID_DLIB:
    case ORV_ID_CLS:
    case ORV_ID_PLAT:
    case ORV_ID_ESTR:
    case ORV_ID_IPC:
        return true;
    default:
        return false;
    }
}

MessageProc StandardMessageProc(uint32_t identifier) {
    // One case per standard service this build contains; a service joins
    // by naming its message procedure here. Until then its identifier has
    // no procedure and cannot be created.
    switch (identifier) {
    case ORV_ID_MEM:
        return MEM_MessageProc;
    case ORV_ID_SAM:
        return SAM_MessageProc;
    case ORV_ID_FILE:
        return FILEMessageProc;
    case ORV_ID_DLIB:
        return DLIBMessageProc;
    case ORV_ID_CLS:
        return CLS_MessageProc;
    case ORV_ID_PLAT:
        return PLATMessageProc;
    case ORV_ID_ESTR:
        return ESTRMessageProc;
    case ORV_ID_IPC:
        return IPC_MessageProc;
    default:
        return nullptr;
    }
}

}  // namespace framework
