// The error routine every report of the memory manager goes through.
#include "mm/mm.h"
#include "sam/assert_report.h"

namespace mm {

void Report(MemService *ms, const char *message, const void *block, const SegmentHeader *heap) {
    // Silent unless someone asked to hear: an error procedure (1 included)
    // or a general heap with checking switched on.
    const bool on = ms->errorProc != nullptr ||
                    (ms->generalHeap != nullptr && ms->generalHeap->checkLevel != 0);
    if (!on) return;
    if (ms->errorProc != nullptr && ms->errorProc != MM_ERRORPROC_ASSERT) {
        ms->errorProc(Addr(heap), const_cast<void *>(block), message);
        return;
    }
    // The default routine: the assertion report, routed as the instance's
    // ReportOutput said when it was made.
    sam::AssertFailure(message, kReportSource, kReportLine, ms->reportOutput);
}

}  // namespace mm
