// Helpers of the module-location tests: the fixture modules and what they
// report, the default services a lookup loads through, and a service
// manager record made in the test whose registry and module-path slots are
// the library's own operations.
#pragma once

#include <windows.h>

#include <zvssn31.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fixtures/locate/module_report.h"
#include "support/fixture_paths.h"
#include "support/registry_guard.h"

namespace loctest {

// The fixture modules (tests/fixtures/locate, built beside the programs
// unless said otherwise).
constexpr const char *kService = "loc_service.dll";      // answers only the name LOC
constexpr uint32_t kServiceVersion = 0x10003;
constexpr const char *kExtension = "loc_extension.dll";  // answers any name
constexpr uint32_t kExtensionVersion = 0x20000;
constexpr const char *kTwin = "loc_twin.dll";  // only in build/loc-a (0xA) and build/loc-b (0xB)
constexpr const char *kNoEntry = "dlib_ordinals_no1.dll";  // no export 1
constexpr const char *kFailing = "dlib_failing.dll";       // its DllMain refuses
constexpr uint32_t kLoc = ORV_ID('L', 'O', 'C', ' ');

inline std::string TwinFolder(char which) { return zvstest::BuildFolder(std::string("loc-") + which); }

inline const std::string kServiceKey = zvstest::kComponentRoot + "SystemServices\\3.1";
inline const std::string kExtensionKey = zvstest::kComponentRoot + "OrvelExtensions\\2.0";
// The root itself, where the directory values are (no trailing backslash).
inline const std::string kRootKey = "Software\\Tarvik\\Components";

inline bool IsLoaded(const char *module) { return GetModuleHandleA(module) != nullptr; }

// What a loaded fixture module saw, or null when it is not loaded.
inline const ModuleReportRecord *ReportOf(const char *module) {
    HMODULE handle = GetModuleHandleA(module);
    if (handle == nullptr) return nullptr;
    auto report = reinterpret_cast<ModuleReportProc>(GetProcAddress(handle, "ModuleReport"));
    return report != nullptr ? report() : nullptr;
}

// The version a message procedure answers on message 1.
inline uint32_t VersionOf(MessageProc proc) {
    VersionRecord record = {0x5A5A5A5A, 0};
    proc(MsgGetVersion, reinterpret_cast<uint32_t>(&record), 0);
    return record.version;
}

// The file a message procedure's code lies in.
inline std::string ModuleFileOf(MessageProc proc) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(proc), &module))
        return "";
    return zvstest::ModuleFile(module);
}

using zvstest::SamePath;

// The services a lookup needs, entered for the test's life: modules load
// through the default "DLIB"; its exceptions would go to "SAM ".
class Services {
  public:
    Services() {
        sam_ = ORVServiceInit(ORV_ID_SAM);
        dlib_ = ORVServiceInit(ORV_ID_DLIB);
        mem_ = ORVServiceGetPtr(ORV_ID_MEM);
    }
    ~Services() {
        if (dlib_ != nullptr) ORVServiceTerm(ORV_ID_DLIB);
        if (sam_ != nullptr) ORVServiceTerm(ORV_ID_SAM);
    }
    Services(const Services &) = delete;
    Services &operator=(const Services &) = delete;
    bool ok() const { return sam_ != nullptr && dlib_ != nullptr && mem_ != nullptr; }
    void *mem() const { return mem_; }
    // Used blocks of the memory service's internal heap.
    uint32_t InternalBlocks() const {
        return ORVMMHeapInfo(mem_, HEAP_INTERNAL, HEAPINFO_USED_BLOCKS, nullptr, 0);
    }

  private:
    void *sam_ = nullptr;
    void *dlib_ = nullptr;
    void *mem_ = nullptr;
};

// A ServiceManager record whose slots 12-19, 30 and 31 are the library's
// exported slot operations (the others are null: nothing here calls
// them). Install() puts it in the context's manager word, as a started
// manager is; the destructor takes it out again and gives its module
// paths back.
class TestManager {
  public:
    explicit TestManager(void *mem) : record_{&kSlots, mem, 1, 4, nullptr} {}
    ~TestManager() {
        Uninstall();
        while (ModulePathNode *node = record_.modulePaths)
            ORVSrvMgrSetModulePath(&record_, node->identifier, nullptr);
    }
    TestManager(const TestManager &) = delete;
    TestManager &operator=(const TestManager &) = delete;

    void Install() { ORVServiceGetContext()->manager = &record_; }
    void Uninstall() {
        ServiceContext *ctx = ORVServiceGetContext();
        if (ctx != nullptr && ctx->manager == &record_) ctx->manager = nullptr;
    }
    ServiceManager *get() { return &record_; }
    const ServiceManagerSlots &slots() const { return kSlots; }

  private:
    static ServiceManagerSlots MakeSlots() {
        ServiceManagerSlots slots = {};
        slots.RegQueryString = ORVSrvMgrRegQueryString;
        slots.RegSetString = ORVSrvMgrRegSetString;
        slots.WriteModuleValue = ORVSrvMgrWriteModuleValue;
        slots.ReadModuleValue = ORVSrvMgrReadModuleValue;
        slots.RegEnumOpen = ORVSrvMgrRegEnumOpen;
        slots.EnumModuleValues = ORVSrvMgrEnumModuleValues;
        slots.RegEnumNext = ORVSrvMgrRegEnumNext;
        slots.RegEnumClose = ORVSrvMgrRegEnumClose;
        slots.SetModulePath = ORVSrvMgrSetModulePath;
        slots.GetModulePath = ORVSrvMgrGetModulePath;
        return slots;
    }
    static inline const ServiceManagerSlots kSlots = MakeSlots();
    ServiceManager record_;
};

using zvstest::PaddedPath;

}  // namespace loctest
