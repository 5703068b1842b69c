// Faults on guarded blocks, in a second process: the access faults at the
// very instruction, the library's handler writes its report to the standard
// error and lets the exception go on, so the child's own filter still sees
// it with the code and the address of the access.
#include "mm/guard_test.h"
#include "support/child_process.h"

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
        {"the first byte before a block's page", "underflow", MM_GUARD_BEFORE, 40, -25,
         "heap-buffer-underflow"},
        {"well before a block", "underflow", MM_GUARD_BEFORE, 40, -300,
         "heap-buffer-underflow"},
        {"past a sampled block", "overflow", MM_GUARD_SAMPLE, 24, 31, "heap-buffer-overflow"},
        {"a read after free", "use-after-free", MM_GUARD_AFTER, 100, 0, "heap-use-after-free"},
        {"a read after free in before mode", "use-after-free", MM_GUARD_BEFORE, 3000, 2999,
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
        EXPECT_TRUE(FirstFrameIn(lines[2], "  allocated at ", child.allocSite))
            << lines[2] << " (allocation site +0x" << std::hex << child.allocSite << ")";
        const bool afterFree = std::strcmp(c.action, "use-after-free") == 0;
        if (afterFree) {
            ASSERT_GE(lines.size(), 4u) << child.run.err;
            EXPECT_TRUE(FirstFrameIn(lines[3], "  freed at ", child.freeSite))
                << lines[3] << " (free site +0x" << std::hex << child.freeSite << ")";
        } else {
            EXPECT_TRUE(lines.size() < 4 || lines[3].rfind("  freed at", 0) != 0) << lines[3];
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
