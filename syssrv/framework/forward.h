// How every exported wrapper reaches its service: it takes the instance it
// is given (or the service's default), calls one slot of that instance's
// table with the remaining arguments, and passes the slot's result back
// unchanged. With no instance to call, the wrapper answers the failure
// value it names. A replacement entered with ORVServiceOverride is reached
// through its own table, since the table is read from the object itself.
//
//   int16_t ORVAPI ORVFMClose(void *file, int32_t handle) {
//       return framework::Forward<&ServiceContext::file>(
//           file, &FileServiceSlots::Close, FM_ERR_FAILED, handle);
//   }
//
// A service whose default is found another way resolves the instance
// itself and calls CallSlot.
#pragma once

#include "framework/service.h"

#include <utility>

namespace framework {

// Calls `slot` of `target`'s table with `target` first, or answers `failure`
// (converted to the slot's result type: 0 serves as the null pointer) when
// there is no target.
template <typename Slots, typename Fn, typename Failure, typename... Args>
inline auto CallSlot(void *target, Fn Slots::*slot, Failure failure, Args... args)
    -> decltype((std::declval<const Slots &>().*slot)(target, args...)) {
    using Result = decltype((std::declval<const Slots &>().*slot)(target, args...));
    if (target == nullptr) return (Result)failure;
    return (SlotsOf<Slots>(target)->*slot)(target, args...);
}

// CallSlot on the given instance, or on the default in context word `Word`
// (&ServiceContext::mem, &ServiceContext::file, ...).
template <void *ServiceContext::*Word, typename Slots, typename Fn, typename Failure,
          typename... Args>
inline auto Forward(void *instance, Fn Slots::*slot, Failure failure, Args... args)
    -> decltype(CallSlot(instance, slot, failure, args...)) {
    return CallSlot(InstanceOrDefault(instance, Word), slot, failure, args...);
}

}  // namespace framework
