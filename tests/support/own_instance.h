// A service object of the tests' own: a "MEM " instance made by its message
// procedure, and the service made on it by the service's message procedure
// (message 2), each holding one reference that the destructor gives back.
// Nothing is entered in the service table.
#pragma once

#include <zvssn31.h>

namespace zvstest {

template <typename Slots>
class OwnInstance {
  public:
    explicit OwnInstance(MessageProc messageProc) {
        mem_ = reinterpret_cast<void *>(MEM_MessageProc(MsgCreateInstance, 0, 0));
        if (mem_ == nullptr) return;
        MemSlots().AddRef(mem_);
        object_ = reinterpret_cast<void *>(
            messageProc(MsgCreateInstance, reinterpret_cast<uint32_t>(mem_), 0));
        if (object_ != nullptr) slots().AddRef(object_);
    }
    ~OwnInstance() {
        if (object_ != nullptr) slots().Release(object_);
        if (mem_ != nullptr) MemSlots().Release(mem_);
    }
    OwnInstance(const OwnInstance &) = delete;
    OwnInstance &operator=(const OwnInstance &) = delete;

    void *object() const { return object_; }
    void *mem() const { return mem_; }
    const Slots &slots() const { return **static_cast<const Slots *const *>(object_); }

  private:
    const MemServiceSlots &MemSlots() const {
        return **static_cast<const MemServiceSlots *const *>(mem_);
    }
    void *mem_ = nullptr;
    void *object_ = nullptr;
};

}  // namespace zvstest
