// Where a service's message procedure comes from: the library itself for
// the standard identifiers, a separate module for every other identifier
// and for every name.
#include "framework/service.h"

namespace framework {

MessageProc ServiceGetMsgProc(uint32_t identifier, uint32_t *library) {
    if (library != nullptr) *library = 0;
    if (IsStandardIdentifier(identifier)) return StandardMessageProc(identifier);
    // Services of separate modules are not located yet: such an identifier
    // has no procedure.
    return nullptr;
}

MessageProc ServiceGetMsgProcByName(const char *name, const char *modulePath,
                                    uint32_t *library) {
    (void)name;
    (void)modulePath;
    if (library != nullptr) *library = 0;
    // A name always means a separate module; none is located yet.
    return nullptr;
}

}  // namespace framework
