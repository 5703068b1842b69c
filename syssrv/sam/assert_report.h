// The assertion report of ORVSAMSimpleAssertFailure, with the caller
// choosing where it goes: the export reads ReportOutput on every call, the
// memory manager's error routine passes what its instance read when it was
// made (simple_assert.cpp).
#pragma once

#include "framework/report_output.h"

#include <cstdint>

namespace sam {

// The button chosen (3 Abort, 4 Retry, 5 Ignore); 5 when the report was
// written instead of shown, as the box's default button answers.
uint32_t AssertFailure(const char *message, const char *file, uint32_t line,
                       framework::ReportOutput output);

}  // namespace sam
