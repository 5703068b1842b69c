// Helpers of the platform service's tests: a "PLAT" instance made on a
// memory service of its own, the default services through the service
// table, a mirror of the object's fields, and registry values that are put
// back as they were when the test ends.
#pragma once

#include <windows.h>

#include <zvssn31.h>

#include <gtest/gtest.h>

#include "support/msgbox.h"
#include "support/recording_mem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plattest {

// The service object's fields, as every caller of its layout sees them.
struct ServiceFields {
    const PlatServiceSlots *slots;
    uint32_t immLibrary;
    void *getContext;
    void *releaseContext;
    void *getOpenStatus;
    void *setOpenStatus;
    void *getConversionStatus;
    void *setConversionStatus;
    void *mem;
    uint32_t referenceCount;
};
static_assert(sizeof(ServiceFields) == 40);

inline const ServiceFields &FieldsOf(void *plat) {
    return *static_cast<const ServiceFields *>(plat);
}
// True while none of the input-method procedures has been looked up.
inline bool NoInputMethodProcedures(const ServiceFields &f) {
    for (void *procedure : {f.getContext, f.releaseContext, f.getOpenStatus, f.setOpenStatus,
                            f.getConversionStatus, f.setConversionStatus})
        if (procedure != nullptr) return false;
    return true;
}

// A "PLAT" instance on a memory service of its own, entered nowhere.
class Instance {
  public:
    Instance() : service_(PLATMessageProc) {}
    void *plat() const { return service_.get(); }
    void *mem() const { return service_.mem(); }
    const PlatServiceSlots &slots() const {
        return **static_cast<const PlatServiceSlots *const *>(plat());
    }
    const ServiceFields &fields() const { return FieldsOf(plat()); }

  private:
    zvstest::ServiceOnRecordingMem service_;
};

// The default "DLIB" and "PLAT" instances (with "MEM "), entered through
// the service table for the test's life, as a host has them.
class DefaultServices {
  public:
    DefaultServices() {
        dlib_ = ORVServiceInit(ORV_ID_DLIB);
        plat_ = ORVServiceInit(ORV_ID_PLAT);
    }
    ~DefaultServices() {
        if (plat_ != nullptr) ORVServiceTerm(ORV_ID_PLAT);
        if (dlib_ != nullptr) ORVServiceTerm(ORV_ID_DLIB);
    }
    DefaultServices(const DefaultServices &) = delete;
    DefaultServices &operator=(const DefaultServices &) = delete;
    bool ok() const { return dlib_ != nullptr && plat_ != nullptr; }
    void *plat() const { return plat_; }
    void *dlib() const { return dlib_; }
    const ServiceFields &fields() const { return FieldsOf(plat_); }

  private:
    void *dlib_ = nullptr;
    void *plat_ = nullptr;
};

// The references the library manager's entry of a handle holds (0 when the
// handle names no library in use), read from its table: the table pointer
// at offset 12 and the capacity at 16 of the "DLIB" object.
inline uint32_t LibraryReferences(void *dlib, uint32_t handle) {
    const char *object = static_cast<const char *>(dlib);
    const LibEntry *table = *reinterpret_cast<const LibEntry *const *>(object + 12);
    const uint16_t capacity = *reinterpret_cast<const uint16_t *>(object + 16);
    const uint32_t index = (handle & 0xFFFF) - 1;
    if (table == nullptr || (handle & 0xFFFF) == 0 || index >= capacity) return 0;
    return table[index].handle == handle ? table[index].referenceCount : 0;
}
// True while the library manager holds no library at all.
inline bool HoldsNoLibrary(void *dlib) {
    const char *object = static_cast<const char *>(dlib);
    const LibEntry *table = *reinterpret_cast<const LibEntry *const *>(object + 12);
    const uint16_t capacity = *reinterpret_cast<const uint16_t *>(object + 16);
    for (uint16_t i = 0; table != nullptr && i < capacity; ++i)
        if (table[i].referenceCount != 0) return false;
    return true;
}

// A hidden top-level window of the test's own that has the keyboard focus
// of the calling thread, with the messages of getting it handled.
class FocusWindow {
  public:
    FocusWindow() { Focus(); }
    HWND get() const { return window_.get(); }
    // Gives the window the focus again; true when it has it.
    bool Focus() const;

  private:
    zvstest::ProbeWindow window_;
};

// Where the profile section "intl" lives: Windows and Wine map it to the
// current user's international settings in the registry.
constexpr const char *kProfileKey = "Control Panel\\International";
// The users' default settings, read before the profile for three indexes.
constexpr const char *kDefaultUserKey = ".DEFAULT\\Control Panel\\International";

// One registry value as it was when the object was made; the destructor
// puts it back, or removes it (and the keys made for it) if it was not
// there. Tests that change values give each one to an object first.
class SavedRegistryValue {
  public:
    SavedRegistryValue(HKEY root, const std::string &key, const std::string &name);
    ~SavedRegistryValue();
    SavedRegistryValue(const SavedRegistryValue &) = delete;
    SavedRegistryValue &operator=(const SavedRegistryValue &) = delete;

    // Writes the value (the key is made when missing).
    void Set(const std::string &text) const { SetRaw(REG_SZ, text.c_str(), text.size() + 1); }
    void SetRaw(DWORD type, const void *data, size_t size) const;
    void Remove() const;

  private:
    HKEY root_;
    std::string key_, name_;
    std::vector<std::string> madeKeys_;  // deepest last
    bool existed_ = false;
    DWORD type_ = 0;
    std::vector<BYTE> data_;
};

}  // namespace plattest
