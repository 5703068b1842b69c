/*
 * Answers registry, module-value, module-path, message-procedure and ORVESTR calls with a fixed
 * zero or null, reading no argument and keeping no state, so the calls need no order.
 */
#include "framework/manager.h"
namespace framework {
// The output buffer stays untouched, not even terminated, so after the 0 it holds only what the
// caller put there.
uint32_t ORVAPI ManagerRegQueryString(void *, const char *, const char *, const char *, char *, uint32_t) { return 0; }
uint32_t ORVAPI ManagerRegSetString(void *, const char *, const char *, const char *) { return 0; }
uint32_t ORVAPI ManagerWriteModuleValue(void *, uint32_t, const char *, const char *) { return 0; }
uint32_t ORVAPI ManagerReadModuleValue(void *, uint32_t, const char *, const char *, char *, uint32_t) { return 0; }
RegEnum *ORVAPI ManagerRegEnumOpen(void *, const char *) { return nullptr; }
RegEnum *ORVAPI ManagerEnumModuleValues(void *, uint32_t) { return nullptr; }
// The entry is not written, whichever enumeration is passed, including the null both opening
// functions return.
uint32_t ORVAPI ManagerRegEnumNext(void *, RegEnum *, RegEnumEntry *) { return 0; }
void ORVAPI ManagerRegEnumClose(void *, RegEnum *) {}
void ORVAPI ManagerSetModulePath(void *, uint32_t, const char *) {}
uint32_t ORVAPI ManagerGetModulePath(void *, uint32_t, char *, uint32_t) { return 0; }
}
extern "C" {
// The word behind the pointer is not set; a caller reading it after the null sees its own earlier
// value.
MessageProc ORVAPI ORVServiceGetMsgProc(uint32_t, uint32_t *) { return nullptr; }
MessageProc ORVAPI ORVServiceGetMsgProcByName(const char *, const char *, uint32_t *) { return nullptr; }
MessageProc ORVAPI ORVServiceMsgProcFromLibEntry(void *, const char *) { return nullptr; }
MessageProc ORVAPI ORVORXGetMsgProc(const char *, uint32_t *) { return nullptr; }
uint32_t ORVAPI ORVESTRResourceOpen() { return 0; }
uint32_t ORVAPI ORVESTRResourceClose() { return 0; }
uint32_t ORVAPI ORVESTRGetString() { return 0; }
}
