// Scratch folders for tests that touch the real file system.
#pragma once

#include <string>

namespace zvstest {

// A fresh folder under the platform's temporary folder, removed with all it
// holds (read-only entries included) at the end. The process's current
// directory is given back too, so a test may move into the folder.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    const std::string &path() const { return path_; }
    // path() + "\" + name
    std::string operator/(const std::string &name) const { return path_ + "\\" + name; }

  private:
    std::string path_;
    std::string previousDirectory_;
};

}  // namespace zvstest
