// FileCopy: the bytes of one file into another, through the instance's own
// slots and a buffer from its memory service.
#include "file/file.h"

namespace fm {

namespace {

constexpr uint16_t kCopyBuffer = 512;
constexpr uint16_t kSourceMode = FM_OPEN_READ | FM_SHARE_DENY_WRITE;  // 0x20
constexpr uint16_t kDestinationMode = FM_OPEN_CREATE | FM_OPEN_WRITE; // 5
constexpr uint16_t kTransferFailed = 0xFFFF;

const MemServiceSlots *MemSlotsOf(void *mem) {
    return framework::SlotsOf<MemServiceSlots>(mem);
}

}  // namespace

int16_t ORVAPI FileCopy(void *self, const char *source, const char *destination) {
    FileService *fs = Self(self);
    const FileServiceSlots *slots = fs->slots;
    const int32_t from = slots->Open(fs, source, kSourceMode);
    if (from < 0) return static_cast<int16_t>(from);
    const int32_t to = slots->Open(fs, destination, kDestinationMode);
    if (to < 0) {
        slots->Close(fs, from);
        return static_cast<int16_t>(to);
    }
    void *buffer = MemSlotsOf(fs->mem)->BlkAlloc(fs->mem, HEAP_INTERNAL, kCopyBuffer, MM_ZERO_FILL);
    if (buffer == nullptr) {
        slots->Close(fs, from);
        slots->Close(fs, to);
        return FM_ERR_NO_MEMORY;
    }
    // A failed read ends the copy (its count is not written), and so does a
    // write that did not take all it was given: the copy is then reported
    // as failed rather than as a shorter file.
    int16_t result = 0;
    for (;;) {
        const uint16_t got = slots->Read(fs, from, buffer, kCopyBuffer);
        if (got == 0) break;
        if (got == kTransferFailed || slots->Write(fs, to, buffer, got) != got) {
            result = FM_ERR_FAILED;
            break;
        }
    }
    MemSlotsOf(fs->mem)->BlkFree(fs->mem, buffer);
    slots->Close(fs, from);
    slots->Close(fs, to);
    return result;
}

}  // namespace fm
