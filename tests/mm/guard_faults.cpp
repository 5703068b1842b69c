// Faults on guarded blocks, in a second process: the access faults at the
// very instruction, the library's handler writes its report to the standard
// error and lets the exception go on, so the child's own filter still sees
// it with the code and the address of the access.
#include "mm/guard_test.h"
#include "support/child_process.h"

#include <algorithm>
#include <cinttypes>

using namespace mmtest;

namespace {

constexpr uint32_t kAccessViolation = 0xC0000005u;
// The return address of the allocation lies this close to its function's
// start.
constexpr uint32_t kSiteReach = 0x100;

struct ChildRun {
    zvstest::ProgramRun run;
    uint32_t block = 0;
    uint32_t allocSite = 0;
    uint32_t freeSite = 0;
    bool faulted = false;
    uint32_t code = 0;
    uint32_t address = 0;
};

ChildRun RunChild(const char *action, uint32_t mode, uint32_t size, long offset) {
    ChildRun child;
    char line[160];
    std::snprintf(line, sizeof line, "\"%s\" %s %u %u %ld",
                  zvstest::BesideThisProgram("mm_guard_child.exe").c_str(), action,
                  static_cast<unsigned>(mode), static_cast<unsigned>(size), offset);
    child.run = zvstest::RunProgram(line, nullptr, 60000);
    for (const std::string &text : Lines(child.run.out)) {
        unsigned block = 0, alloc = 0, freed = 0, code = 0, address = 0;
        if (std::sscanf(text.c_str(), "block 0x%x alloc-site 0x%x free-site 0x%x", &block, &alloc,
                        &freed) == 3) {
            child.block = block;
            child.allocSite = alloc;
            child.freeSite = freed;
        }
        if (std::sscanf(text.c_str(), "fault 0x%x at 0x%x", &code, &address) == 2) {
            child.faulted = true;
            child.code = code;
            child.address = address;
        }
    }
    return child;
}

// The report's frames: "NAME+0xOFFSET" items after the line's prefix.
std::vector<std::pair<std::string, uint32_t>> Frames(const std::string &line,
                                                     const std::string &prefix) {
    std::vector<std::pair<std::string, uint32_t>> frames;
    if (line.rfind(prefix, 0) != 0) return frames;
    std::istringstream in(line.substr(prefix.size()));
    for (std::string item; in >> item;) {
        const size_t plus = item.rfind("+0x");
        if (plus == std::string::npos) continue;
        frames.emplace_back(item.substr(0, plus),
                            static_cast<uint32_t>(std::strtoul(item.c_str() + plus + 3, nullptr, 16)));
    }
    return frames;
}

// The image base a module file asks for (its PE optional header), as
// addr2line and the linker's map count addresses.
uint32_t PreferredBase(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    uint32_t peAt = 0, base = 0;
    file.seekg(0x3C);
    file.read(reinterpret_cast<char *>(&peAt), 4);
    file.seekg(peAt + 0x34);  // signature 4, file header 20, ImageBase at 28
    file.read(reinterpret_cast<char *>(&base), 4);
    return file ? base : 0;
}

// The address printed in brackets after a frame's module and offset.
uint32_t BracketedAddress(const std::string &line) {
    const size_t open = line.find(" (0x");
    return open == std::string::npos ? 0 : std::strtoul(line.c_str() + open + 4, nullptr, 16);
}

bool FirstFrameIn(const std::string &line, const std::string &prefix, uint32_t site) {
    const auto frames = Frames(line, prefix);
    return !frames.empty() && frames[0].first == "mm_guard_child.exe" &&
           frames[0].second > site && frames[0].second < site + kSiteReach;
}

}  // namespace

TEST(MemGuardFaults, AnAccessPastOrBeforeOrAfterFreeFaultsThereAndIsReported) {
    struct Case {
        const char *name;
        const char *action;
        uint32_t mode, size;
        long offset;
        const char *kind;
    };
    const Case cases[] = {
        {"one byte past a 24-byte block", "overflow", MM_GUARD_AFTER, 24, 24,
         "heap-buffer-overflow"},
        {"the first byte past the slack of a 13-byte block", "overflow", MM_GUARD_AFTER, 13, 16,
         "heap-buffer-overflow"},
        {"past a block of two pages", "overflow", MM_GUARD_AFTER, 5000, 5000,
         "heap-buffer-overflow"},
        {"far past a large block", "overflow", MM_GUARD_AFTER, 100000, 100100,
         "heap-buffer-overflow"},
        {"the byte in front of the 8-byte header", "underflow", MM_GUARD_BEFORE, 40, -9,
         "heap-buffer-underflow"},
        {"the large-block header's place", "underflow", MM_GUARD_BEFORE, 40, -20,
         "heap-buffer-underflow"},
        {"well before a block", "underflow", MM_GUARD_BEFORE, 40, -300,
         "heap-buffer-underflow"},
        {"past a sampled block", "overflow", MM_GUARD_SAMPLE, 24, 31, "heap-buffer-overflow"},
        {"a read after free", "use-after-free", MM_GUARD_AFTER, 100, 0, "heap-use-after-free"},
        {"a read after free in before mode", "use-after-free", MM_GUARD_BEFORE, 3000, 2999,
         "heap-use-after-free"},
        // Another heap's sampled pool makes room among its own slots only.
        {"a read after free past a full sampled pool", "sampled-pool", MM_GUARD_AFTER, 100, 0,
         "heap-use-after-free"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ChildRun child = RunChild(c.action, c.mode, c.size, c.offset);
        ASSERT_TRUE(child.run.finished) << child.run.failure;
        ASSERT_NE(0u, child.block) << child.run.out << child.run.err;
        EXPECT_TRUE(child.faulted) << child.run.out;
        EXPECT_EQ(kAccessViolation, child.code);
        EXPECT_EQ(kAccessViolation, child.run.status) << "the exception went on to the end";
        EXPECT_EQ(child.block + static_cast<uint32_t>(c.offset), child.address)
            << "the fault is the access itself";

        const std::vector<std::string> lines = Lines(child.run.err);
        ASSERT_GE(lines.size(), 3u) << child.run.err;
        EXPECT_EQ(std::string("zvssn31: ") + c.kind, lines[0]);
        char expected[160];
        std::snprintf(expected, sizeof expected,
                      "  heap \"child heap\" block %s size %u, access at offset %c%ld",
                      Hex8(child.block).c_str(), static_cast<unsigned>(c.size),
                      c.offset < 0 ? '-' : '+', c.offset < 0 ? -c.offset : c.offset);
        EXPECT_EQ(expected, lines[1]);
        // The faulting instruction is the child's own write or read.
        const auto at = Frames(lines[2], "  at ");
        ASSERT_EQ(1u, at.size()) << lines[2];
        EXPECT_EQ("mm_guard_child.exe", at[0].first) << lines[2];
        // addr2line -e mm_guard_child.exe ADDRESS takes the bracketed one.
        const uint32_t base = PreferredBase(zvstest::BesideThisProgram("mm_guard_child.exe"));
        ASSERT_NE(0u, base);
        EXPECT_EQ(base + at[0].second, BracketedAddress(lines[2])) << lines[2];
        ASSERT_GE(lines.size(), 4u) << child.run.err;
        EXPECT_TRUE(FirstFrameIn(lines[3], "  allocated at ", child.allocSite))
            << lines[3] << " (allocation site +0x" << std::hex << child.allocSite << ")";
        const bool afterFree = std::strcmp(c.action, "use-after-free") == 0 ||
                               std::strcmp(c.action, "sampled-pool") == 0;
        if (afterFree) {
            ASSERT_GE(lines.size(), 5u) << child.run.err;
            EXPECT_TRUE(FirstFrameIn(lines[4], "  freed at ", child.freeSite))
                << lines[4] << " (free site +0x" << std::hex << child.freeSite << ")";
        } else {
            EXPECT_TRUE(lines.size() < 5 || lines[4].rfind("  freed at", 0) != 0) << lines[4];
        }
        EXPECT_EQ(std::string::npos, child.run.out.find("no fault"));
    }
}

TEST(MemGuardFaults, AFaultAwayFromGuardedBlocksIsLeftAlone) {
    // Address 16: nothing of the library's there.
    const ChildRun child = RunChild("elsewhere", MM_GUARD_AFTER, 24, 16);
    ASSERT_TRUE(child.run.finished) << child.run.failure;
    EXPECT_TRUE(child.faulted) << child.run.out;
    EXPECT_EQ(kAccessViolation, child.code);
    EXPECT_EQ(16u, child.address);
    EXPECT_EQ(std::string::npos, child.run.err.find("zvssn31:")) << child.run.err;
}

TEST(MemGuardFaults, AfterTheInstanceEndsAFormerBlockIsNoReportOfOurs) {
    const ChildRun child = RunChild("after-end", MM_GUARD_AFTER, 24, 0);
    ASSERT_TRUE(child.run.finished) << child.run.failure;
    EXPECT_TRUE(child.faulted) << child.run.out << "the ranges went with the instance";
    EXPECT_EQ(child.block, child.address);
    EXPECT_EQ(std::string::npos, child.run.err.find("zvssn31:")) << child.run.err;
}

// A host that frees the library while a guarded block lives: the handler
// goes with the library, so a later fault anywhere reaches the host as it
// is instead of a call into the freed code.
TEST(MemGuardFaults, AFaultAfterTheLibraryIsFreedReachesTheHostAsItIs) {
    const zvstest::ProgramRun run = zvstest::RunProgram(
        "\"" + zvstest::BesideThisProgram("mm_guard_unload.exe") + "\"", nullptr, 60000);
    ASSERT_TRUE(run.finished) << run.failure;
    EXPECT_NE(std::string::npos, run.out.find("unloaded 1")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("fault 0xc0000005 at 0x00000010")) << run.out;
    EXPECT_EQ(kAccessViolation, run.status);
}

// A write over the header in front of a guarded block, in both modes: the
// library reads nothing of the block from there, so the walk, the other
// blocks and the heap's end go on as before; the free finds the write,
// puts the header right and reports it, whatever the check level.
TEST(MemGuardFaults, AWrittenHeaderIsReportedAtFreeAndNeverTrusted) {
    struct Case {
        const char *name;
        uint32_t mode;
        long offset;
    };
    const Case cases[] = {
        {"the large-block link in after mode", MM_GUARD_AFTER, -20},
        {"the size in after mode", MM_GUARD_AFTER, -12},
        {"the type and heap in before mode", MM_GUARD_BEFORE, -8},
        {"the heap in before mode", MM_GUARD_BEFORE, -4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ChildRun child = RunChild("header-written", c.mode, 40, c.offset);
        ASSERT_TRUE(child.run.finished) << child.run.failure;
        EXPECT_EQ(0u, child.run.status) << child.run.out << child.run.err;
        EXPECT_FALSE(child.faulted) << child.run.out;
        // The root's free block and the two large ones; then the free block.
        const std::vector<std::string> out = Lines(child.run.out);
        const auto said = [&out](const char *line) {
            return std::find(out.begin(), out.end(), line) != out.end();
        };
        EXPECT_TRUE(said("walk 3 blocks 2 large")) << child.run.out;
        EXPECT_TRUE(said("size 40")) << child.run.out;
        EXPECT_TRUE(said("after free walk 1 blocks 0 large")) << child.run.out;
        EXPECT_TRUE(said("destroyed")) << child.run.out;

        const std::vector<std::string> lines = Lines(child.run.err);
        ASSERT_EQ(4u, lines.size()) << child.run.err;
        EXPECT_EQ("zvssn31: heap-buffer-underflow (found when the block was freed)", lines[0]);
        char expected[160];
        std::snprintf(expected, sizeof expected,
                      "  heap \"child heap\" block %s size 40, access at offset -%ld",
                      Hex8(child.block).c_str(), -c.offset - 3);
        EXPECT_EQ(expected, lines[1]) << "the written byte nearest the block";
        EXPECT_TRUE(FirstFrameIn(lines[2], "  allocated at ", child.allocSite)) << lines[2];
        EXPECT_TRUE(FirstFrameIn(lines[3], "  freed at ", child.freeSite)) << lines[3];
    }
}

// An error procedure that asks about the block it is told of gets the
// true answers, and the report comes once: the header is put right first.
TEST(MemGuardFaults, AnErrorProcedureAskingAboutTheBlockGetsTheTruth) {
    for (uint32_t mode : {MM_GUARD_AFTER, MM_GUARD_BEFORE}) {
        SCOPED_TRACE(mode);
        const ChildRun child = RunChild("asked-in-report", mode, 40, -8);
        ASSERT_TRUE(child.run.finished) << child.run.failure;
        EXPECT_EQ(0u, child.run.status) << child.run.out << child.run.err;
        EXPECT_NE(std::string::npos, child.run.out.find("reports 1 asked size 40 heap right"))
            << child.run.out;
        EXPECT_NE(std::string::npos, child.run.out.find("destroyed")) << child.run.out;
    }
}
