// The leak report: when a heap with the leak setting goes (HeapDestroy, or
// the instance's end for the heaps still alive), every block still in use
// is written to the debugger output and the standard error with its first
// bytes and, for a guarded block, where it was allocated; then one closing
// line with the count. The heap names the manager keeps in the internal
// heap are its own, not the caller's, and are left out.
#include "mm/guard/guard.h"

#include <windows.h>

#include <cstring>

namespace mm {

namespace {

constexpr uint32_t kShownBytes = 16;
constexpr size_t kShownNameLength = 99;

struct LeakWalk {
    MemService *ms;
    char name[kShownNameLength + 1];
    uint32_t blocks;
    uint32_t bytes;
};

bool IsHeapName(const MemService *ms, uint32_t block) {
    for (const SegmentHeader *h = ms->internalHeap; h != nullptr; h = AsSegment(h->nextHeap))
        if (h->name == block) return true;
    return false;
}

void AppendBytes(char *text, uint32_t size, const uint8_t *bytes, uint32_t count) {
    AppendText(text, size, " ");
    for (uint32_t i = 0; i < count; ++i) AppendText(text, size, " %02x", bytes[i]);
    for (uint32_t i = count; i < kShownBytes; ++i) AppendText(text, size, "   ");
    char shown[kShownBytes + 1];
    for (uint32_t i = 0; i < count; ++i)
        shown[i] = bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
    shown[count] = '\0';
    AppendText(text, size, "  %s\n", shown);
}

uint32_t ORVAPI ReportLeak(void *segment, uint32_t size, uint32_t type, void *block,
                           uint32_t parameter) {
    (void)segment;
    auto *walk = reinterpret_cast<LeakWalk *>(parameter);
    if (type != BLK_USED && type != BLK_LARGE) return 1;
    if (IsHeapName(walk->ms, Addr(block))) return 1;
    ++walk->blocks;
    walk->bytes += size;
    char text[1024];
    text[0] = '\0';
    AppendText(text, sizeof text, "zvssn31: leak: heap \"%s\" block 0x%08x size %u\n", walk->name,
               Addr(block), size);
    AppendBytes(text, sizeof text, static_cast<const uint8_t *>(block),
                size < kShownBytes ? size : kShownBytes);
    const GuardSlot *slot = GuardedBlockAt(walk->ms, block);
    if (slot != nullptr) {
        AppendText(text, sizeof text, "  allocated at");
        AppendStack(text, sizeof text, &slot->allocated);
        AppendText(text, sizeof text, "\n");
    }
    WriteDiagnostic(text);
    return 1;
}

}  // namespace

void LeakReport(MemService *ms, SegmentHeader *root) {
    LeakWalk walk = {ms, {}, 0, 0};
    if (root->name != 0) {
        std::strncpy(walk.name, reinterpret_cast<const char *>(root->name), kShownNameLength);
        walk.name[kShownNameLength] = '\0';
    }
    HeapWalk(ms, Addr(root), ReportLeak, reinterpret_cast<uint32_t>(&walk));
    char text[256];
    text[0] = '\0';
    AppendText(text, sizeof text, "zvssn31: %u %s, %u bytes still in use in heap \"%s\"\n",
               walk.blocks, walk.blocks == 1 ? "block" : "blocks", walk.bytes, walk.name);
    WriteDiagnostic(text);
}

}  // namespace mm
