// Helpers of the assertion-service tests: an instance made on a recording
// memory service (support/recording_mem.h), a mirror of the object's
// fields, and release procedures that log the order they are called in.
#pragma once

#include <zvssn31.h>

#include <gtest/gtest.h>

#include "support/recording_mem.h"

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

// A "SAM " instance made by message 2 on a recording memory service,
// holding one reference that the destructor gives back.
class Services {
  public:
    Services() : made_(SAM_MessageProc) {}
    Services(const Services &) = delete;
    Services &operator=(const Services &) = delete;

    void *sam() const { return made_.get(); }
    void *mem() const { return made_.mem(); }
    // What the instance asked of its memory service.
    zvstest::RecordingMem &recording() { return made_.recording(); }
    const AssertionServiceSlots &slots() const {
        return **static_cast<const AssertionServiceSlots *const *>(sam());
    }
    const MemServiceSlots &memSlots() const {
        return **static_cast<const MemServiceSlots *const *>(mem());
    }
    const ServiceFields &fields() const { return *static_cast<const ServiceFields *>(sam()); }
    uint16_t count() const { return fields().assetCount; }
    // The internal heap's used blocks: the stack's array is one of them.
    uint32_t InternalBlocks() const {
        return memSlots().HeapInfo(mem(), HEAP_INTERNAL, HEAPINFO_USED_BLOCKS, nullptr, 0);
    }

  private:
    zvstest::ServiceOnRecordingMem made_;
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

// The flags of the calls of one kind since the log was last started afresh.
inline std::vector<uint32_t> FlagsOf(const zvstest::RecordingMem &mem, zvstest::MemOp op) {
    std::vector<uint32_t> flags;
    for (const zvstest::MemCall &call : mem.CallsOf(op)) flags.push_back(call.flags);
    return flags;
}

}  // namespace samtest
