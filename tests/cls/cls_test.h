// Helpers of the character-service tests: the stand-in converter's folders
// and state, mirrors of the instance and the locale state as their layout
// gives them, the default services a test runs on, and the memory figures
// that show what was given back.
#pragma once

#include <windows.h>

#include <zvssn31.h>

#include "standin.h"
#include "support/cls_fields.h"
#include "support/fixture_paths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace clstest {

// The folder of the test program, with a trailing backslash.
inline std::string ProgramFolder() { return zvstest::ProgramFolder() + "\\"; }
// The full path of a stand-in's folder beside the program's ("cls-standin",
// "cls-standin-no1650", "cls-standin-nodata"), without a trailing backslash.
std::string FixtureFolder(const char *folder);
inline std::string StandinFolder() { return FixtureFolder("cls-standin"); }

// While it lives, the bare name zvscsn10.dll finds the converter in
// `folder` (the system's DLL directory).
class BareNameFinds {
  public:
    explicit BareNameFinds(const std::string &folder) { SetDllDirectoryA(folder.c_str()); }
    ~BareNameFinds() { SetDllDirectoryA(nullptr); }
    BareNameFinds(const BareNameFinds &) = delete;
    BareNameFinds &operator=(const BareNameFinds &) = delete;
};

// The file the loaded zvscsn10.dll came from, or "" when none is loaded.
inline std::string LoadedConverterPath() {
    return zvstest::LoadedModuleFile(CLS_CONVERTER_FILE);
}
// The stand-in's state, or null when no stand-in is loaded.
StandinState *Standin();

// Keeps the stand-in of `folder` loaded for the test's life (its state
// outlives the library manager's reference) and clears its state.
class HeldStandin {
  public:
    explicit HeldStandin(const std::string &folder);
    ~HeldStandin();
    HeldStandin(const HeldStandin &) = delete;
    HeldStandin &operator=(const HeldStandin &) = delete;
    StandinState *state() const { return state_; }

  private:
    HMODULE module_ = nullptr;
    StandinState *state_ = nullptr;
};

// The calls of one ordinal, in order.
std::vector<StandinCall> CallsOf(const StandinState *s, uint32_t ordinal);

// The locale state and the instance, with the stand-in's records as the
// converters' handles.
using Pair = zvstest::ClsPairFields<StandinRecord>;
using StateFields = zvstest::ClsStateFields<StandinRecord>;
using InstanceFields = zvstest::ClsInstanceFields<StandinRecord>;

inline InstanceFields &FieldsOf(void *cls) { return *static_cast<InstanceFields *>(cls); }
inline const ClsServiceSlots &Slots(void *cls) { return *FieldsOf(cls).slots; }

// The default "MEM " for the test's life: the memory every service of the
// test comes from.
class DefaultMem {
  public:
    DefaultMem() : mem_(ORVServiceInit(ORV_ID_MEM)) {}
    ~DefaultMem() {
        if (mem_ != nullptr) ORVServiceTerm(ORV_ID_MEM);
    }
    DefaultMem(const DefaultMem &) = delete;
    DefaultMem &operator=(const DefaultMem &) = delete;
    void *get() const { return mem_; }

  private:
    void *mem_;
};

// What most tests run on: the default "MEM ", the complete stand-in kept
// loaded with a fresh state, and the bare name finding it.
class OnStandin {
  public:
    explicit OnStandin(const std::string &folder = StandinFolder())
        : held_(folder), search_(folder) {}
    bool ok() const { return mem_.get() != nullptr && held_.state() != nullptr; }
    StandinState *standin() const { return held_.state(); }

  private:
    DefaultMem mem_;
    HeldStandin held_;
    BareNameFinds search_;
};

// The blocks in use in the default memory service's two heaps.
struct MemFigures {
    uint32_t internalBlocks;
    uint32_t generalBlocks;
    bool operator==(const MemFigures &) const = default;
};
MemFigures Figures();

// Message 2 on the default memory service: the new instance (count 0) or
// null.
void *MakeInstance();

// An instance of message 2 on the default memory service, with one
// reference that the destructor gives back.
class Instance {
  public:
    Instance() : cls_(MakeInstance()) {
        if (cls_ != nullptr) Slots(cls_).AddRef(cls_);
    }
    ~Instance() { Release(); }
    Instance(const Instance &) = delete;
    Instance &operator=(const Instance &) = delete;
    void *get() const { return cls_; }
    const ClsServiceSlots &slots() const { return Slots(cls_); }
    InstanceFields &fields() const { return FieldsOf(cls_); }
    StateFields &state() const { return *FieldsOf(cls_).state; }
    StandinRecord *converter(uint32_t set) const { return state().pairs[set].handle; }
    void Release() {
        if (cls_ != nullptr) Slots(cls_).Release(cls_);
        cls_ = nullptr;
    }

  private:
    void *cls_;
};

// The reference count of the "DLIB" service's entry for a library handle,
// or 0 when there is no such entry.
uint32_t LibraryReferences(uint32_t handle);
// The handle of the library manager's entry for the loaded zvscsn10.dll, or 0.
uint32_t ConverterHandle();

}  // namespace clstest
