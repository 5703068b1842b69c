#pragma once

namespace zvshost {

// Makes an unhandled exception print one error line and exit with status 3.
void InstallFaultGuard();

}  // namespace zvshost
