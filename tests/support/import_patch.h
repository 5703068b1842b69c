// Stand-ins for the platform calls of zvssn31.dll, inside the test process
// only: the library's import address table entry is replaced, so the
// product holds nothing test-only.
#pragma once

#include <vector>

namespace zvstest {

// Replaces a loaded module's import of one function from `dll` (every
// import slot that names it) for the patch's lifetime; the module is
// zvssn31.dll unless another is named.
class ImportPatch {
  public:
    ImportPatch(const char *dll, const char *function, void *replacement,
                const char *module = "zvssn31.dll");
    ~ImportPatch();
    ImportPatch(const ImportPatch &) = delete;
    ImportPatch &operator=(const ImportPatch &) = delete;
    bool ok() const { return !slots_.empty(); }
    void *original() const { return original_; }

  private:
    std::vector<void **> slots_;
    void *original_ = nullptr;
};

}  // namespace zvstest
