#include "cls/cls_test.h"

#include <cstring>

namespace clstest {

std::string FixtureFolder(const char *folder) {
    // The folder lies beside the program's, hence the step up, which GetFullPathNameA then
    // resolves away.
    const std::string relative = ProgramFolder() + "..\\" + folder;
    char full[MAX_PATH] = {};
    GetFullPathNameA(relative.c_str(), sizeof full, full, nullptr);
    return full;
}

namespace {

StandinState *StateOf(HMODULE module) {
    void *get = reinterpret_cast<void *>(GetProcAddress(module, "StandinGetState"));
    return get != nullptr ? reinterpret_cast<StandinGetStateProc>(get)() : nullptr;
}

}  // namespace

StandinState *Standin() {
    HMODULE module = GetModuleHandleA(CLS_CONVERTER_FILE);
    return module != nullptr ? StateOf(module) : nullptr;
}

HeldStandin::HeldStandin(const std::string &folder) {
    module_ = LoadLibraryA((folder + "\\" + CLS_CONVERTER_FILE).c_str());
    if (module_ == nullptr) return;
    state_ = StateOf(module_);
    if (state_ == nullptr) return;
    // A library that stayed loaded keeps its old records, so they are cleared; the file name is
    // set afterwards because clearing would wipe it.
    std::memset(state_, 0, sizeof *state_);
    std::strcpy(state_->dataFileName, "standin.tbl");
}

HeldStandin::~HeldStandin() {
    if (module_ != nullptr) FreeLibrary(module_);
}

std::vector<StandinCall> CallsOf(const StandinState *s, uint32_t ordinal) {
    std::vector<StandinCall> calls;
    // The second bound keeps reads inside the array when callCount has passed STANDIN_MAX_CALLS.
    for (uint32_t i = 0; i < s->callCount && i < STANDIN_MAX_CALLS; ++i)
        if (s->calls[i].ordinal == ordinal) calls.push_back(s->calls[i]);
    return calls;
}

MemFigures Figures() {
    return {ORVMMHeapInfo(nullptr, HEAP_INTERNAL, HEAPINFO_USED_BLOCKS, nullptr, 0),
            ORVMMHeapInfo(nullptr, HEAP_GENERAL, HEAPINFO_USED_BLOCKS, nullptr, 0)};
}

void *MakeInstance() {
    ServiceContext *ctx = ORVServiceGetContext();
    if (ctx == nullptr || ctx->mem == nullptr) return nullptr;
    return reinterpret_cast<void *>(
        CLS_MessageProc(MsgCreateInstance, reinterpret_cast<uint32_t>(ctx->mem), 0));
}

namespace {

// The library manager's object, as its layout gives it.
struct DlibFields {
    const DlibServiceSlots *slots;
    void *mem;
    uint32_t referenceCount;
    LibEntry *table;
    uint16_t capacity;
};

}  // namespace

uint32_t LibraryReferences(uint32_t handle) {
    void *dlib = ORVServiceGetPtr(ORV_ID_DLIB);
    if (dlib == nullptr || handle == 0) return 0;
    const DlibFields &d = *static_cast<const DlibFields *>(dlib);
    for (uint16_t i = 0; i < d.capacity && d.table != nullptr; ++i)
        if (d.table[i].handle == handle) return d.table[i].referenceCount;
    return 0;
}

uint32_t ConverterHandle() {
    void *dlib = ORVServiceGetPtr(ORV_ID_DLIB);
    HMODULE module = GetModuleHandleA(CLS_CONVERTER_FILE);
    if (dlib == nullptr || module == nullptr) return 0;
    const DlibFields &d = *static_cast<const DlibFields *>(dlib);
    // Entries with a count of 0 are skipped, even if their module field still matches.
    for (uint16_t i = 0; i < d.capacity && d.table != nullptr; ++i)
        if (d.table[i].referenceCount != 0 &&
            d.table[i].module == reinterpret_cast<uint32_t>(module))
            return d.table[i].handle;
    return 0;
}

}  // namespace clstest
