// Arguments drawn from what the host holds. Handles the library checks
// (heaps, libraries, files) come live, destroyed, stale and made up; block
// pointers come only live; texts and paths come at their limits.
#include "chaos.h"

#include <cstring>

namespace chaos {

namespace {

Model &model = host.model;
Rng &rng() { return host.rng; }

char texts[4][kTextBuffer];

// Garbage that is no handle of anything: odd, high, or near a real one.
uint32_t MadeUpHandle() {
    // None can be a live library handle: generation 0xFFFF is never
    // reached, index 0 means no entry.
    static const uint32_t kMadeUp[] = {0xFFFFFFFFu, 0x80000000u, 0xFFFF0001u, 0x7FFE0000u,
                                       0x00010000u, 0xDEADBE00u};
    return rng().Pick(kMadeUp);
}

void Fill(char *to, char c, size_t length) {
    std::memset(to, c, length);
    to[length] = '\0';
}

// `base` + a tail of `length` characters in all: ".\" steps in front of
// the last component so that the path still names the same thing.
const char *Padded(int slot, const std::string &folder, const char *name, size_t length) {
    char *out = texts[slot];
    std::string path = folder + "\\";
    const size_t tail = std::strlen(name);
    while (path.size() + tail + 2 <= length) path += ".\\";
    if (path.size() + tail < length) path += "\\";  // a doubled separator
    path += name;
    std::strncpy(out, path.c_str(), kTextBuffer - 1);
    out[kTextBuffer - 1] = '\0';
    return out;
}

const char *kNames[] = {"a.txt", "b.dat", "sub", "sub\\c.txt", "missing\\x.txt", "long name.text",
                        "d", "a.txt.bak", "UPPER.TXT"};

}  // namespace

char *TextBuffer(int slot) { return texts[slot]; }

HeapHandle DrawHeap() {
    switch (rng().Below(8)) {
    case 0: return HEAP_GENERAL;
    case 1: return HEAP_INTERNAL;
    case 2: return MadeUpHandle();
    case 3:
    case 4: {  // destroyed, or of an earlier memory instance
        if (model.heaps.empty()) return MadeUpHandle();
        const HeapRec &rec = model.heaps[rng().Below(model.heaps.size())];
        if (HasPendingRecord(nullptr, rec.handle)) return HEAP_GENERAL;
        // A destroyed heap's address may be a live heap of someone else
        // now (the handle names that heap then): not the host's to touch.
        if (FindHeap(rec.handle) == nullptr && NamesLiveHeap(rec.handle)) return HEAP_GENERAL;
        return rec.handle;
    }
    default: return DrawLiveHeap();
    }
}

HeapHandle DrawLiveHeap() {
    std::vector<HeapHandle> live;
    for (const HeapRec &heap : model.heaps)
        if (heap.live && heap.memGen == model.memGen && !heap.headerless) live.push_back(heap.handle);
    for (size_t i = live.size(); i-- > 0;)
        if (HasPendingRecord(nullptr, live[i])) live.erase(live.begin() + i);
    if (live.empty() || rng().Chance(25)) return rng().Chance(70) ? HEAP_GENERAL : HEAP_INTERNAL;
    return live[rng().Below(live.size())];
}

BlockRec *DrawBlock() {
    if (model.blocks.empty()) return nullptr;
    BlockRec *block = &model.blocks[rng().Below(model.blocks.size())];
    // A block an asset record will free is the record's until then.
    return HasPendingRecord(block->address, 0) ? nullptr : block;
}

uint32_t DrawSize() {
    static const uint32_t kSizes[] = {0,     1,     7,     8,     16,    100,   1000,
                                      4096,  32767, 32768, 65439, 65440, 65441, 65535,
                                      65536, 70000, 200000};
    if (rng().Chance(40)) return 1 + rng().Below(300);
    return rng().Pick(kSizes);
}

uint32_t DrawLibHandle(bool toFree) {
    switch (rng().Below(6)) {
    case 0: return 0;
    case 1: return MadeUpHandle();
    default: {
        if (model.libs.empty()) return MadeUpHandle();
        const LibRec &rec = model.libs[rng().Below(model.libs.size())];
        // A handle is one per loaded file, shared by all who loaded it: a
        // freed one may still be valid for another holder, and an earlier
        // manager's may be a live one of the new manager (each counts its
        // own generations). Those are looked up, never freed.
        if (toFree && (!rec.live || rec.dlibGen != model.dlibGen)) return MadeUpHandle();
        return rec.handle;
    }
    }
}

bool NamesLiveHeap(HeapHandle heap) {
    if (model.mem == nullptr) return false;
    HeapEnumRec record = {};
    HeapHandle previous = 0;
    for (int i = 0; i < 4096 && (ORVMMHeapEnum(model.mem, previous, &record) & 0xFFFF) != 0; ++i) {
        if (record.heap == heap) return true;
        previous = record.heap;
    }
    return false;
}

int32_t DrawFileHandle() {
    switch (rng().Below(6)) {
    case 0: return -1;
    // Never 0 to 2: those are the host's own streams.
    case 1: return static_cast<int32_t>(rng().Pick({2047u, 4096u, 99999u, 0x7FFFFFFFu}));
    default:
        if (model.files.empty()) return 40;
        return model.files[rng().Below(model.files.size())].handle;
    }
}

void *DrawInstance(uint32_t identifier) {
    if (rng().Chance(70)) return nullptr;
    return ORVServiceGetPtr(identifier);
}

const char *DrawText(int slot, bool allowNull) {
    char *out = texts[slot];
    switch (rng().Below(9)) {
    case 0:
        if (allowNull) return nullptr;
        out[0] = '\0';
        return out;
    case 1: out[0] = '\0'; return out;
    case 2: Fill(out, 'x', 31); return out;
    case 3: Fill(out, 'y', 32); return out;
    case 4: Fill(out, 'z', 259); return out;
    case 5: Fill(out, 'w', 260); return out;
    case 6: Fill(out, 'v', 511 + rng().Below(3)); return out;
    case 7: std::strcpy(out, "\x82\xa0\x82\xa2 \x93\xfa"); return out;  // double-byte text
    default: std::strcpy(out, rng().Pick({"chaos", "CHX", "FILE", "CLS ", "MEM ", "x y"})); return out;
    }
}

const char *DrawKeyName(int slot, bool allowNull) {
    char *out = texts[slot];
    switch (rng().Below(7)) {
    case 0:
        if (allowNull) return nullptr;
        out[0] = '\0';
        return out;
    case 1: out[0] = '\0'; return out;  // the root itself
    case 2:  // a key name that reaches the 512-byte limit with the root
        std::strcpy(out, "ChaosHost\\");
        Fill(out + 10, 'k', 470 + rng().Below(40));
        return out;
    case 3: std::strcpy(out, "ChaosHost\\Missing\\Deeper"); return out;
    default: std::strcpy(out, "ChaosHost"); return out;
    }
}

const char *DrawPath(int slot, bool allowNull) {
    char *out = texts[slot];
    switch (rng().Below(10)) {
    case 0:
        if (allowNull) return nullptr;
        out[0] = '\0';
        return out;
    case 1: out[0] = '\0'; return out;
    case 2: return Padded(slot, host.scratch, rng().Pick(kNames), 255 + rng().Below(7));
    case 3: std::strcpy(out, rng().Pick({"a.txt", ".", "..", "sub", "*.*", "C:", "C:\\", "\\\\",
                                         "Q:\\x", "a.txt\\", "nul", "con"}));
        return out;
    case 4: Fill(out, 'p', 300 + rng().Below(400)); return out;
    default: return DrawWritablePath(slot);
    }
}

const char *DrawWritablePath(int slot) {
    const char *name = rng().Pick(kNames);
    if (rng().Chance(15)) return Padded(slot, host.scratch, name, 250 + rng().Below(12));
    std::string path = host.scratch + "\\" + name;
    std::strcpy(texts[slot], path.c_str());
    return texts[slot];
}

const char *DrawPattern(int slot) {
    std::string pattern = host.scratch + "\\" +
                          rng().Pick({"*.*", "*.txt", "sub\\*", "missing\\*", "?.*", "a.txt"});
    if (rng().Chance(10)) return DrawPath(slot, true);
    std::strcpy(texts[slot], pattern.c_str());
    return texts[slot];
}

char *Guarded::Prepare(size_t n) {
    if (n > sizeof bytes - kGuard) n = sizeof bytes - kGuard;
    size = n;
    std::memset(bytes, 0x5C, sizeof bytes);
    return bytes;
}

bool Guarded::Intact() const {
    for (size_t i = size; i < size + kGuard; ++i)
        if (bytes[i] != 0x5C) return false;
    return true;
}

}  // namespace chaos
