// Recording a host's workload: when the registry value HeapTrace under the
// component root names a file, an instance writes every allocation, resize
// and free of its heaps to it, in the trace format that zvsbench replays
// (bench/traces/README.md). The recording slots are installed only then:
// an instance without the value keeps its own slot table and pays nothing.
#pragma once

#include "mm/mm.h"

namespace mm {

// Reads HeapTrace; when it names a file that can be made, the instance
// records from now on through slots of its own that call the ones it had.
// Anything else (no value, a path that cannot be opened, no memory) leaves
// the instance as it was: a trace never keeps an instance from starting.
void StartTraceIfAsked(MemService *ms);

// For an instance that records: the slots it records through become
// `slots` (guard pages switched on later), and true. False for one that
// does not record.
bool RecordThrough(MemService *ms, const MemServiceSlots *slots);

// Frees every block still recorded (the instance's end takes them), writes
// the counts into the header and closes the file. Nothing for an instance
// that does not record.
void EndTrace(MemService *ms);

}  // namespace mm
