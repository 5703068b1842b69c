// The service model shared by every service of the library: the context
// record and its default-instance words, service-object allocation through
// the memory service, the slots every service has in common, the message
// procedures of the standard services and the service table.
//
// Map of the framework's state (all of it process-wide, one thread at a time):
//   contextRecord     (context.cpp) the ServiceContext; words 0-9 cache the
//                     defaults, `table`/`capacity` describe the service table.
//   contextPointer    (context.cpp) &contextRecord while a service lives,
//                     else null.
//   service table     (table.cpp) calloc'ed array of ServiceEntry; a free
//                     position has a null service and is all zero. It exists
//                     exactly while some position holds a service.
//   liveServiceCount  (table.cpp) entries given their first reference by
//                     Init / InitByName or made by Override, less the entries
//                     cleared; the context is let go when it falls to 0.
//   memoryOfLastStop  (context.cpp) the memory service a manager's last stop
//                     keeps alive until its module paths are back, else null.
//   moduleHandle      (module.cpp) this library's module, as DllMain was
//                     given it.
//   lastFailure       (start_failure.cpp) why the last service start that
//                     failed did, as the service said it.
#pragma once

#include <zvssn31.h>

#include <cstddef>
#include <cstdint>

static_assert(sizeof(void *) == 4, "zvssn31 is a 32-bit library");
static_assert(offsetof(ServiceContext, table) == 40);
static_assert(offsetof(ServiceContext, size) == 48);
static_assert(offsetof(ServiceContext, version) == 50);
static_assert(offsetof(ServiceContext, capacity) == 52);
static_assert(offsetof(ServiceEntry, name) == 8);
static_assert(offsetof(ServiceEntry, identifier) == 40);

namespace framework {

constexpr uint16_t kContextVersion = 2;

// ---- context.cpp ------------------------------------------------------------

// The process-wide context, or null while no service is entered.
ServiceContext *CurrentContext();
// The context, made zeroed (size 56, the given version) when there is none.
ServiceContext *MakeContext(uint16_t version);
// Called when liveServiceCount falls back to 0: the next operation that
// needs a context starts from a zeroed record.
void LetGoOfContext();

// The instance an exported wrapper calls: the given one, or the default in
// the context word (&ServiceContext::mem, ...). The word is read through
// the context pointer: once the last service has left, the record's words
// name objects that are gone. Null when there is neither.
inline void *InstanceOrDefault(void *instance, void *ServiceContext::*word) {
    if (instance != nullptr) return instance;
    ServiceContext *ctx = CurrentContext();
    return ctx != nullptr ? ctx->*word : nullptr;
}

// The default-instance rule: false while the service manager is entered in
// the context and the object is one of the cached defaults (words 1 to 9),
// and for the memory service a manager's last stop still gives back to.
bool ServiceMayBeDestroyed(const void *object);

// The memory service of a manager in its last stop, from the moment its
// count reaches 0 until its module paths are given back (null after): it
// may not be destroyed meanwhile.
void KeepForLastStop(void *mem);
bool KeptByLastStop(const void *object);

// ---- start_failure.cpp --------------------------------------------------------

// What a service that fails to start leaves for the one that started it.
struct StartFailure {
    char reason[160];  // "" when the service said nothing
    uint32_t error;    // the Win32 error of what failed
};
void NoteStartFailure(const char *reason, uint32_t error);
void ClearStartFailure();
const StartFailure &LastStartFailure();

// ---- module.cpp ---------------------------------------------------------------

// The library's own module handle (an HINSTANCE), as DllMain was given it
// (library/entry_points.cpp sets it).
void *ModuleHandle();
void SetModuleHandle(void *module);

// ---- object.cpp -------------------------------------------------------------

// Service objects live in the memory service's internal heap, zero-filled,
// with the memory service's address in a hidden word in front. A size whose
// 16-bit block length (size + 4) would wrap is refused with null.
void *AllocServiceObject(uint16_t size, void *mem);
void FreeServiceObject(void *object);

// Slot 2 of a standard service: gives back one of `count`'s references.
// True when that was the last one and the object must now be destroyed
// (the default-instance rule may keep it at 1; otherwise the object is
// forgotten, as below); *answer is what Release returns. A count already at
// 0 stays 0: there is nothing to give back.
bool ReleaseReference(uint32_t &count, const void *object, uint32_t *answer);
// Clears the table entry and the default word that name an object about to
// destroy itself. Whichever release brings it to 0 (a Term, or another
// service giving back the reference it held), nothing may name it after.
void ForgetServiceObject(const void *object);
// The end of a destroyed service object: its memory goes back, then the
// reference it held on its memory service.
void DiscardServiceObject(void *object, void *mem);

// Slot 0 of every service: no service answers any interface query.
uint32_t ORVAPI ServiceQueryInterface(void *self, const void *iid, void **out);

// Messages 0 and 1, answered alike by every standard service: true with
// *result set when the message is one of them.
bool AnswerVersionMessage(uint32_t message, uint32_t arg, uint32_t version,
                          uint32_t *result);

// The whole message protocol of a service made on a memory service:
// messages 0 and 1 from its version, message 2 a new object made by
// `create` on the memory service in arg (none without one), anything else
// ORV_MSG_UNKNOWN.
template <typename Object>
inline uint32_t AnswerServiceMessage(uint32_t message, uint32_t arg, uint32_t version,
                                     Object *(*create)(void *mem)) {
    uint32_t answer;
    if (AnswerVersionMessage(message, arg, version, &answer)) return answer;
    if (message != MsgCreateInstance) return ORV_MSG_UNKNOWN;
    void *mem = reinterpret_cast<void *>(arg);
    return mem != nullptr ? reinterpret_cast<uint32_t>(create(mem)) : 0;
}

// Exception 1 (a lookup that found nothing) on the default assertion
// service, unless flags hold NoRaise.
inline void RaiseLookupUnlessNoRaise(uint32_t flags) {
    if (!(flags & NoRaise)) ORVSAMException(nullptr, ORV_EXCEPTION_LOOKUP);
}

// ---- library/msgprocs.cpp: the standard services' table, kept with the
// library's top, which knows every service it holds ---------------------------

// True for the eight standard identifiers ("SRV " is not one: it has no
// message procedure).
bool IsStandardIdentifier(uint32_t identifier);
// The message procedure of one of the eight standard identifiers, or null
// (also for standard services this build does not contain yet).
MessageProc StandardMessageProc(uint32_t identifier);

// ---- locate.cpp -------------------------------------------------------------

// The message procedure for an identifier or a name; *library (when given)
// receives the handle of a module loaded for it, 0 for a built-in service.
MessageProc ServiceGetMsgProc(uint32_t identifier, uint32_t *library);
MessageProc ServiceGetMsgProcByName(const char *name, const char *modulePath,
                                    uint32_t *library);
// Gives the handle of the module that supplied `proc` to the caller's out
// library; without one the module's code is kept loaded for good.
void HandOutLibrary(MessageProc proc, uint32_t handle, uint32_t *library);

// ---- module_call.cpp -----------------------------------------------------------

// call(context), a call into the module of `library` (0: a built-in
// service) that may raise an exception: when the exception jumps to a
// handler frame, the library is given back on the way.
void CallIntoModule(void (*call)(void *context), void *context, uint32_t library);

// ---- table.cpp: the service table ---------------------------------------------

// A name that fits an entry: at most 31 characters and the terminating zero.
constexpr size_t kMaxServiceName = sizeof(ServiceEntry::name) - 1;
// Positions added each time the table is full (also its first size).
constexpr uint16_t kTableGrowth = 32;

extern uint16_t liveServiceCount;

// True for a non-null name of at most kMaxServiceName characters.
bool FitsServiceName(const char *name);

// The context word that caches the default of a standard identifier ("SRV "
// names the manager word), or null for any other identifier.
void **StandardContextWord(ServiceContext *ctx, uint32_t identifier);

// Enter an object in the lowest free position, growing the table when it is
// full. Entering by identifier also sets the identifier's context word.
// Null (nothing entered, nothing changed) when the C runtime cannot give the
// table, or for a name that does not fit. There must be a context. The
// pointer is valid until the next entry is made.
ServiceEntry *EnterByIdentifier(uint32_t identifier, uint32_t library, void *object);
ServiceEntry *EnterByName(const char *name, uint32_t library, void *object);

// Positions holding a service only; identifier 0 (what entries made by name
// carry) finds nothing. Null when there is none or no context.
ServiceEntry *FindByIdentifier(uint32_t identifier);
ServiceEntry *FindByName(const char *name);
ServiceEntry *FindByObject(const void *object);

// Empties the position (its module is handed back), frees the table when no
// position holds a service any more, and counts the service out of
// liveServiceCount, letting the context go when that reaches 0.
void ClearEntry(ServiceEntry *entry);
// Nulls the first of context words 1 to 9 that holds the object.
void ClearDefaultWord(const void *object);

// Gives back the module handle an entry held for the service it supplied.
void ReleaseEntryLibrary(uint32_t library);
// Puts another module handle into an entry (0 for none); the old one is
// not given back, it is the caller's now. An entry that keeps a handle
// holds the library manager that gave it, from its Enter to its Clear.
void ReplaceEntryLibrary(ServiceEntry *entry, uint32_t library);

// ---- slots 1 and 2 of any service object ------------------------------------

// A service object's slot table, as the table type of its service.
template <typename Slots = ServiceSlots>
inline const Slots *SlotsOf(const void *object) {
    return static_cast<const Slots *>(static_cast<const ServiceObject *>(object)->slots);
}
inline uint32_t AddRefService(void *object) { return SlotsOf(object)->AddRef(object); }
inline uint32_t ReleaseService(void *object) { return SlotsOf(object)->Release(object); }

}  // namespace framework
