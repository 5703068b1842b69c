// Why a service did not start: the service that fails says what failed and
// the Win32 error of it, and whoever started it (the service manager) tells
// the host. One note at a time, bounded, cleared before each start.
#include "framework/service.h"

#include <cstring>

namespace framework {

namespace {

StartFailure lastFailure = {{}, 0};

}  // namespace

void NoteStartFailure(const char *reason, uint32_t error) {
    std::strncpy(lastFailure.reason, reason, sizeof lastFailure.reason - 1);
    lastFailure.reason[sizeof lastFailure.reason - 1] = '\0';
    lastFailure.error = error;
}

void ClearStartFailure() { lastFailure = {{}, 0}; }

const StartFailure &LastStartFailure() { return lastFailure; }

}  // namespace framework
