// Sequences that reach a fault whose fix is still on its way. While a flag
// is true the draws keep its sequence out; once the fix is in, the flag
// goes and the host draws the sequence like any other.
#pragma once

namespace chaos {

// Deleting a created object at count 0.
constexpr bool kAvoidDeleteAtCountZero = true;
// A stray term or release of "MEM " before the manager's stop.
constexpr bool kAvoidStrayMemTerm = true;
// Ending the default "DLIB" while a module's service or procedure is held.
constexpr bool kAvoidModuleUnderService = true;
// A completion that queues keys again every time it is called, cancelled.
constexpr bool kAvoidRepeatUntilCancelled = true;
// Ending the last keystroke service with lists still queued.
constexpr bool kAvoidKeysOutliving = true;
// SetModulePath given the path string of the node it replaces; a module
// entry that raises.
constexpr bool kAvoidSmallOnes = true;

}  // namespace chaos
