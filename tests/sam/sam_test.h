// Helpers of the assertion-service tests: an instance made on a memory
// service of its own, a mirror of the object's fields, a memory service
// whose allocation slots record the flags they get, and release procedures
// that log the order they are called in.
#pragma once

#include <zvssn31.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace samtest {

// The service object's fields, as every caller of its layout sees them.
struct ServiceFields {
    const AssertionServiceSlots *slots;
    HandlerFrame *frame;
    AssetRecord *assets;
    void *mem;
    uint16_t assetCount;
    uint16_t frameBase;
    uint16_t assetCapacity;
    uint32_t referenceCount;
    uint16_t trapFlags;
};
static_assert(sizeof(ServiceFields) == 32);

// A "MEM " instance and a "SAM " instance made on it by message 2, each
// holding one reference that the destructor gives back.
class Services {
  public:
    Services() {
        mem_ = reinterpret_cast<void *>(MEM_MessageProc(MsgCreateInstance, 0, 0));
        if (mem_ == nullptr) return;
        memSlots().AddRef(mem_);
        sam_ = reinterpret_cast<void *>(
            SAM_MessageProc(MsgCreateInstance, reinterpret_cast<uint32_t>(mem_), 0));
        if (sam_ != nullptr) slots().AddRef(sam_);
    }
    ~Services() {
        if (sam_ != nullptr) slots().Release(sam_);
        if (mem_ != nullptr) memSlots().Release(mem_);
    }
    Services(const Services &) = delete;
    Services &operator=(const Services &) = delete;

    void *sam() const { return sam_; }
    void *mem() const { return mem_; }
    const AssertionServiceSlots &slots() const {
        return **static_cast<const AssertionServiceSlots *const *>(sam_);
    }
    const MemServiceSlots &memSlots() const {
        return **static_cast<const MemServiceSlots *const *>(mem_);
    }
    const ServiceFields &fields() const { return *static_cast<const ServiceFields *>(sam_); }
    uint16_t count() const { return fields().assetCount; }
    // The internal heap's used blocks: the stack's array is one of them.
    uint32_t InternalBlocks() const {
        return memSlots().HeapInfo(mem_, HEAP_INTERNAL, HEAPINFO_USED_BLOCKS, nullptr, 0);
    }

  private:
    void *mem_ = nullptr;
    void *sam_ = nullptr;
};

// Release procedures that log (tag, value) in call order.
struct ReleaseCall {
    int tag;
    uint32_t value;
};
inline std::vector<ReleaseCall> releaseCalls;
inline uint32_t ORVAPI ReleaseA(uint32_t value) {
    releaseCalls.push_back({1, value});
    return 0;
}
inline uint32_t ORVAPI ReleaseB(uint32_t value) {
    releaseCalls.push_back({2, value});
    return 0;
}
inline uint32_t ProcOf(AssetReleaseProc proc) { return reinterpret_cast<uint32_t>(proc); }

// Puts a copy of a memory instance's slot table in front of it whose
// BlkAlloc and BlkResize record the flags they are given and can be told
// to fail; the original table comes back with the destructor.
class FlagRecorder {
  public:
    explicit FlagRecorder(void *mem) : mem_(mem) {
        original_ = *static_cast<const MemServiceSlots **>(mem);
        patched_ = *original_;
        patched_.BlkAlloc = &Alloc;
        patched_.BlkResize = &Resize;
        active = this;
        *static_cast<const MemServiceSlots **>(mem) = &patched_;
    }
    ~FlagRecorder() {
        *static_cast<const MemServiceSlots **>(mem_) = original_;
        active = nullptr;
    }
    FlagRecorder(const FlagRecorder &) = delete;
    FlagRecorder &operator=(const FlagRecorder &) = delete;

    std::vector<uint32_t> allocFlags;
    std::vector<uint32_t> resizeFlags;
    bool refuse = false;

  private:
    static void *ORVAPI Alloc(void *self, HeapHandle heap, uint32_t size, uint32_t flags) {
        active->allocFlags.push_back(flags);
        if (active->refuse) return nullptr;
        return active->original_->BlkAlloc(self, heap, size, flags);
    }
    static void *ORVAPI Resize(void *self, void *block, uint32_t size, uint32_t flags) {
        active->resizeFlags.push_back(flags);
        if (active->refuse) return nullptr;
        return active->original_->BlkResize(self, block, size, flags);
    }
    static inline FlagRecorder *active = nullptr;
    void *mem_;
    const MemServiceSlots *original_;
    MemServiceSlots patched_;
};

}  // namespace samtest
