// Destinations that fault on the first byte written past them.
#pragma once

#include <cstddef>

namespace zvstest {

// `size` writable bytes that end where an inaccessible page begins: a
// write one byte past them faults, and the test dies with it.
class GuardedBuffer {
  public:
    explicit GuardedBuffer(size_t size);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer &) = delete;
    GuardedBuffer &operator=(const GuardedBuffer &) = delete;
    char *data() const { return data_; }
    size_t size() const { return size_; }

  private:
    void *region_;
    size_t regionSize_;
    char *data_;
    size_t size_;
};

}  // namespace zvstest
