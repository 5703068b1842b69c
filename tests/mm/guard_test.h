// Helpers of the guard-page tests: how a guarded block looks from outside,
// a heap with a guard mode, and the standard error of this process caught
// in a file.
#pragma once

#include "mm/mm_test.h"
#include "support/scratch_dir.h"

#include <fstream>
#include <sstream>

namespace mmtest {

constexpr uint32_t kPage = 4096;

inline uint32_t PageOf(uint32_t address) { return address & ~(kPage - 1); }

inline bool NoAccess(uint32_t address) {
    MEMORY_BASIC_INFORMATION info = {};
    if (VirtualQuery(reinterpret_cast<void *>(address), &info, sizeof info) == 0) return true;
    return info.State != MEM_COMMIT || (info.Protect & (PAGE_NOACCESS | PAGE_GUARD)) != 0;
}

// A guarded block has the large-block shape seen from its pointer, and the
// accessible pages it lies in are followed by a no-access page in the same
// reservation (a large block's region ends where the system's reservation
// ends). Its size is not read from memory: in before mode the header in
// front of the block is only its last 8 bytes.
inline bool IsGuarded(const void *block) {
    if (HeaderOf(block)->type != BLK_LARGE || HeaderOf(block)->size != 0) return false;
    MEMORY_BASIC_INFORMATION own = {}, next = {};
    if (VirtualQuery(block, &own, sizeof own) == 0) return false;
    // A fast-profile large block starts 32 bytes into a reservation of its
    // own, whose uncommitted tail is room to grow, not a guard page.
    if (Addr(own.AllocationBase) + 32 == Addr(block)) return false;
    const uint32_t after = Addr(own.BaseAddress) + own.RegionSize;
    if (VirtualQuery(reinterpret_cast<void *>(after), &next, sizeof next) == 0) return false;
    return next.State != MEM_FREE && next.AllocationBase == own.AllocationBase && NoAccess(after);
}

// After mode: the block ends at most 7 bytes before a no-access page.
inline bool EndsBeforeNoAccessPage(const void *block) {
    const uint32_t end = Addr(block) + LargeHeaderOf(block)->size;
    const uint32_t next = (end + 7) & ~7u;
    return next % kPage == 0 && NoAccess(next) && !NoAccess(next - 1);
}

// Before mode: the block's 8-byte header starts its page, and the page
// before it is no-access.
inline bool StartsAfterNoAccessPage(const void *block) {
    const uint32_t header = Addr(block) - sizeof(BlockHeader);
    return header % kPage == 0 && NoAccess(header - 1) && !NoAccess(header);
}

inline HeapHandle GuardedHeap(const Instance &mm, const char *name, uint32_t mode,
                              uint32_t every = 1000) {
    HeapHandle heap = mm.Create(name);
    mm.Param(MMPARAM_GUARD, mode, MMPARAM_HEAP, heap);
    mm.Param(MMPARAM_GUARD_SAMPLE, every, MMPARAM_HEAP, heap);
    return heap;
}

// Points this process's standard error (the Win32 handle, which the library
// writes to) at a file while it lives; text() is what was written.
class StderrCapture {
  public:
    StderrCapture() : path_(dir_ / "stderr.txt") {
        previous_ = GetStdHandle(STD_ERROR_HANDLE);
        file_ = CreateFileA(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        SetStdHandle(STD_ERROR_HANDLE, file_);
    }
    ~StderrCapture() { Stop(); }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;
    bool ok() const { return file_ != INVALID_HANDLE_VALUE; }
    void Stop() {
        if (file_ == INVALID_HANDLE_VALUE) return;
        SetStdHandle(STD_ERROR_HANDLE, previous_);
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
    }
    std::string text() {
        Stop();
        std::ifstream in(path_, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

  private:
    zvstest::ScratchDir dir_;
    std::string path_;
    HANDLE previous_ = nullptr;
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

inline std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

inline std::string Hex8(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(value));
    return text;
}

}  // namespace mmtest
