// This library's own module: the handle the loader gave DllMain, which the
// library's top hands down (library/entry_points.cpp) so that the services
// below find their own file without reaching up to it.
#include "framework/service.h"

namespace framework {

namespace {
void *moduleHandle = nullptr;
}  // namespace

void *ModuleHandle() { return moduleHandle; }

void SetModuleHandle(void *module) { moduleHandle = module; }

}  // namespace framework
