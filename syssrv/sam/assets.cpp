// The asset stack: pushing records, undoing them, and looking at them.
#include "sam/sam.h"

namespace sam {

namespace {

// The record is already off the stack. A release procedure may record
// assets of its own, which land in this very slot, so the resource's value
// is cleared before the procedure runs, not after.
void Undo(AssertionService *s, AssetRecord *record) {
    const uint32_t value = record->value;
    const uint32_t proc = record->proc;
    void *address = reinterpret_cast<void *>(proc);
    switch (record->kind) {
    case ASSET_KIND_RESOURCE:
        record->value = 0;
        if (proc == ASSET_PROC_BLOCK) {
            if (value != 0) MemOf(s)->BlkFree(s->mem, reinterpret_cast<void *>(value));
        } else if (proc == ASSET_PROC_HEAP) {
            if (value != 0) MemOf(s)->HeapDestroy(s->mem, value);
        } else if (proc > ASSET_PROC_HEAP) {
            reinterpret_cast<AssetReleaseProc>(proc)(value);
        }
        break;
    case ASSET_KIND_BYTE:
        *static_cast<uint8_t *>(address) = static_cast<uint8_t>(value);
        break;
    case ASSET_KIND_WORD:
        *static_cast<uint16_t *>(address) = static_cast<uint16_t>(value);
        break;
    case ASSET_KIND_LONG:
        *static_cast<uint32_t *>(address) = value;
        break;
    default:
        break;
    }
}

// Gives the stack room for one more record; false when it may not grow.
bool MakeRoom(AssertionService *s) {
    if (s->assetCount < s->assetCapacity) return true;
    const uint32_t bytes = kRecordBytes * (s->assetCapacity + kGrowth);
    if (bytes > MM_MAX_SMALL) return false;
    void *grown = MemOf(s)->BlkResize(s->mem, s->assets, bytes, MM_ZERO_FILL);
    if (grown == nullptr) return false;
    s->assets = static_cast<AssetRecord *>(grown);
    s->assetCapacity = static_cast<uint16_t>(s->assetCapacity + kGrowth);
    return true;
}

}  // namespace

void AssetSave(AssertionService *s, uint32_t value, uint32_t proc, uint16_t flags) {
    const auto type = static_cast<uint8_t>(flags & kTypeMask);
    if (type == ASSET_TYPE_NONE || s->assets == nullptr || !MakeRoom(s)) return;
    AssetRecord &record = s->assets[s->assetCount];
    record.type = type;
    record.kind = static_cast<uint8_t>(flags & kKindMask);
    record.reserved = 0;
    record.value = value;
    record.proc = proc;
    ++s->assetCount;
}

uint32_t Unwind(AssertionService *s, UnwindMode mode) {
    if (s->assets == nullptr) return 0;
    while (s->assetCount != 0) {
        AssetRecord *record = &s->assets[--s->assetCount];
        if (record->type == ASSET_TYPE_MARKER) {
            const bool handler = record->proc == kMarkerHandler;
            if (mode == UnwindMode::scopeEnd) {
                if (handler && s->frame != nullptr) {
                    s->frameBase = s->frame->savedBase;
                    s->frame = s->frame->next;
                }
                return record->value;
            }
            if (handler) {
                ++s->assetCount;  // the frame's marker stays for its HandlerEnd
                return record->value;
            }
            continue;  // an exception passes through save scopes
        }
        const bool undo = record->type == ASSET_TYPE_ALWAYS ||
                          (mode == UnwindMode::exception && record->type != ASSET_TYPE_DONE);
        if (undo) {
            record->type = ASSET_TYPE_DONE;
            Undo(s, record);
        }
    }
    return 0;
}

void AssetUpdate(AssertionService *s, uint32_t oldValue, uint32_t newValue, uint32_t proc) {
    for (uint32_t i = s->assetCount; i-- > 0;) {
        AssetRecord &record = s->assets[i];
        if (record.value != oldValue || record.proc != proc) continue;
        record.value = newValue;
        if (newValue == 0) record.type = ASSET_TYPE_DONE;
        return;
    }
}

uint32_t GetAsset(const AssertionService *s, uint32_t depth, uint32_t *proc, uint32_t *type) {
    if (depth >= s->assetCount) return 0;
    const AssetRecord &record = s->assets[s->assetCount - 1 - depth];
    if (proc != nullptr) *proc = record.proc;
    if (type != nullptr) *type = record.type;
    return record.value;
}

}  // namespace sam
