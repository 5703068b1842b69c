// zvshost heap-map: the picture read back as SVG and held against the
// heap's own walk, row by row and block by block; the colours checked per
// kind against the legend; a heap of ten thousand blocks kept to a bounded
// picture; and the refusals.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "host/live_host.h"
#include "host/svg_tree.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"

namespace {

const char *const kKinds[] = {"used", "free", "large", "guarded", "mixed", "unwalked"};

uint32_t Number(const std::string &text) { return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 0)); }

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(value));
    return text;
}

// The text a browser shows over an element: its <title> child.
std::string TitleOf(const SvgElement &element) {
    for (const SvgElement &child : element.children)
        if (child.name == "title") return child.text;
    return "";
}

int LineCount(const std::string &text) {
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

// The picture, parsed; the test fails when it is not well-formed SVG.
struct HeapPicture {
    SvgElement root;
    bool parsed = false;
    std::map<std::string, std::string> legend;  // kind -> colour

    explicit HeapPicture(const std::string &path) {
        std::string error;
        const std::string text = WholeFile(path);
        parsed = ParseSvg(text, root, error);
        EXPECT_TRUE(parsed) << path << ": " << error;
        EXPECT_EQ("svg", root.name);
        for (const SvgElement *item : root.WithClass("legend-item")) {
            EXPECT_FALSE(item->children.empty()) << "a legend item without its swatch";
            if (!item->children.empty()) legend[item->Get("data-kind")] = item->children.front().Get("fill");
        }
    }

    // The kind a block rectangle shows, checked against the legend's colour.
    std::string KindOf(const SvgElement &rect) const {
        for (const char *kind : kKinds)
            if (rect.HasClass(kind)) {
                auto colour = legend.find(kind);
                if (colour == legend.end())
                    ADD_FAILURE() << "no legend for " << kind;
                else
                    EXPECT_EQ(colour->second, rect.Get("fill")) << "a " << kind << " block in another colour";
                return kind;
            }
        ADD_FAILURE() << "a block of no kind: class \"" << rect.Get("class") << "\"";
        return "";
    }

    double Scale() const { return std::atof(root.Get("data-bytes-per-px").c_str()); }
};

// The legend names each kind once, each in a colour of its own.
void ExpectLegendOfDistinctColours(const HeapPicture &picture) {
    std::set<std::string> colours;
    for (const char *kind : kKinds) {
        auto found = picture.legend.find(kind);
        ASSERT_TRUE(found != picture.legend.end()) << "the legend lacks " << kind;
        EXPECT_TRUE(colours.insert(found->second).second) << kind << " shares its colour " << found->second;
    }
}

struct WalkedBlock {
    uint32_t block, size, segment;
    std::string kind;
};

std::vector<WalkedBlock> WalkLines(const std::string &out) {
    std::vector<WalkedBlock> blocks;
    std::regex line("  block (0x[0-9a-f]{8})  (used|free|large) +([0-9]+)  segment (0x[0-9a-f]{8})\n");
    for (std::sregex_iterator at(out.begin(), out.end(), line), end; at != end; ++at)
        blocks.push_back({Number((*at)[1]), Number((*at)[3]), Number((*at)[4]), (*at)[2]});
    return blocks;
}

// A 8192-byte root grown by one 4096-byte segment, used and free blocks
// between each other, and two large blocks.
const char kFragmentedHeap[] =
    "h=heap-create mapped 0 8192 4096\n"
    "a1=alloc $h 100\n" "a2=alloc $h 300\n" "a3=alloc $h 40\n" "a4=alloc $h 600\n"
    "a5=alloc $h 24\n" "a6=alloc $h 200\n" "a7=alloc $h 1500\n" "a8=alloc $h 64\n"
    "a9=alloc $h 900\n" "b1=alloc $h 3000\n" "b2=alloc $h 120\n" "b3=alloc $h 2000\n"
    "b4=alloc $h 8\n" "b5=alloc $h 400\n"
    "free $a2\n" "free $a4\n" "free $a6\n" "free $b1\n" "free $b4\n"
    "plain=alloc $h 70000\n"
    "guarded=alloc $h 100000\n"
    "size $guarded\n";

}  // namespace

// Each segment of the walk is one row, its blocks the row's cells in
// address order with their offsets, sizes and kinds, tiling it to scale. The
// test puts a no-access page at the end of one large block's region, as a
// guard page is put: that block alone is drawn guarded, the other as large.
TEST(DemoHostHeapMap, RowsFollowTheWalkAndAGuardPageMakesALargeBlockGuarded) {
    zvstest::ScratchDir scratch;
    const std::string picturePath = scratch / "heap.svg";
    LiveHost host(scratch.path());
    ASSERT_TRUE(host.started()) << host.failure();
    ASSERT_TRUE(host.Send(kFragmentedHeap));
    ASSERT_TRUE(host.WaitForOutput("\nsize 100000\n")) << "the heap was not made:\n" << host.Output();
    const std::string made = host.Output();
    const std::string guardedText = made.substr(made.rfind("\nblock 0x") + 7, 10);
    const uint32_t guarded = Number(guardedText);

    // The last page of the block's region: no access from here on.
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const uint32_t lastPage = (guarded + 100000 - 1) & ~(system.dwPageSize - 1);
    DWORD was = 0;
    ASSERT_TRUE(VirtualProtectEx(host.process(), reinterpret_cast<void *>(static_cast<uintptr_t>(lastPage)),
                                 system.dwPageSize, PAGE_NOACCESS, &was))
        << "error " << GetLastError();

    ASSERT_TRUE(host.Send("heap-map $h " + picturePath + "\nwalk $h\n"));
    zvstest::ProgramRun run = host.Finish();
    ASSERT_TRUE(run.finished) << run.failure;
    EXPECT_EQ(0u, run.status) << run.err;
    EXPECT_EQ("", run.err);

    // The walk, by segment in the order it visits them.
    std::vector<WalkedBlock> walked = WalkLines(run.out);
    std::vector<uint32_t> segmentOrder;
    std::map<uint32_t, std::vector<WalkedBlock>> bySegment;
    std::vector<WalkedBlock> large;
    for (const WalkedBlock &block : walked) {
        if (block.kind == "large") {
            large.push_back(block);
            continue;
        }
        if (bySegment[block.segment].empty()) segmentOrder.push_back(block.segment);
        bySegment[block.segment].push_back(block);
    }
    ASSERT_EQ(2u, segmentOrder.size()) << run.out;
    ASSERT_EQ(2u, large.size()) << run.out;

    HeapPicture picture(picturePath);
    ASSERT_TRUE(picture.parsed);
    ExpectLegendOfDistinctColours(picture);
    EXPECT_NE(std::string::npos, picture.root.children.front().text.find("heap \"mapped\" 0x"))
        << "the title names the heap";
    const double scale = picture.Scale();
    EXPECT_EQ(8.0, scale) << "the 8192-byte root spans the 1024-pixel row";

    std::vector<const SvgElement *> rows = picture.root.WithClass("segment");
    ASSERT_EQ(segmentOrder.size(), rows.size());
    std::set<std::string> kindsSeen;
    for (size_t r = 0; r < rows.size(); ++r) {
        const SvgElement &row = *rows[r];
        const uint32_t segment = segmentOrder[r];
        SCOPED_TRACE("segment row " + row.Get("data-address"));
        EXPECT_EQ(segment, Number(row.Get("data-address")));
        const uint32_t bytes = Number(row.Get("data-bytes"));
        EXPECT_EQ(r == 0 ? 8192u : 4096u, bytes) << "the root first, then the added segment";

        std::vector<const SvgElement *> header = row.WithClass("segment-header");
        ASSERT_EQ(1u, header.size());
        EXPECT_EQ("56", header[0]->Get("data-bytes"));
        std::vector<const SvgElement *> cells = row.WithClass("block");
        const std::vector<WalkedBlock> &blocks = bySegment[segment];
        ASSERT_EQ(blocks.size(), cells.size()) << "every block is wide enough for a cell of its own";
        EXPECT_EQ(std::to_string(cells.size()), row.Get("data-cells"));
        uint32_t end = 56;
        double width = std::atof(header[0]->Get("width").c_str());
        for (size_t c = 0; c < cells.size(); ++c) {
            const SvgElement &cell = *cells[c];
            const WalkedBlock &block = blocks[c];
            const uint32_t cellBytes = Number(cell.Get("data-bytes"));
            EXPECT_EQ(block.kind, picture.KindOf(cell)) << "block " << c;
            EXPECT_EQ(block.block, Number(cell.Get("data-address"))) << "block " << c;
            EXPECT_EQ(block.block - 8 - segment, Number(cell.Get("data-offset"))) << "block " << c;
            EXPECT_EQ(end, Number(cell.Get("data-offset"))) << "block " << c << " does not follow its neighbour";
            EXPECT_EQ(block.size + 8, cellBytes) << "block " << c << ": its header and payload";
            EXPECT_EQ("1", cell.Get("data-blocks"));
            EXPECT_EQ(block.kind + " block " + Hex(block.block) + ", " + std::to_string(block.size) + " bytes",
                      TitleOf(cell))
                << "block " << c << ": shown on hover";
            EXPECT_NEAR(cellBytes / scale, std::atof(cell.Get("width").c_str()), 0.01) << "block " << c;
            kindsSeen.insert(block.kind);
            end += cellBytes;
            width += std::atof(cell.Get("width").c_str());
        }
        EXPECT_EQ(bytes, end) << "the cells tile the segment";
        EXPECT_NEAR(bytes / scale, width, 0.05) << "the row is as wide as its segment, to scale";
    }
    EXPECT_EQ((std::set<std::string>{"used", "free"}), kindsSeen);

    // Offset ticks at a round step along the rows, from 0 to the widest.
    std::vector<const SvgElement *> ticks = picture.root.WithClass("tick");
    ASSERT_GE(ticks.size(), 2u);
    const uint32_t step = Number(ticks[1]->Get("data-offset"));
    EXPECT_EQ(1024u, step) << "8192 bytes in about eight steps";
    for (size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_EQ(i * step, Number(ticks[i]->Get("data-offset")));
        ASSERT_FALSE(ticks[i]->children.empty());
        EXPECT_NEAR(200 + i * step / scale, std::atof(ticks[i]->children.front().Get("x1").c_str()), 0.01)
            << "tick " << i << " lies at its offset, to the rows' scale";
    }
    EXPECT_EQ(8192u, Number(ticks.back()->Get("data-offset")));
    std::vector<const SvgElement *> order = picture.root.WithClass("order");
    ASSERT_EQ(1u, order.size());
    EXPECT_NE(std::string::npos, order[0]->text.find("list order")) << order[0]->text;

    // Large blocks: a row each, newest first, as the walk gives them.
    std::vector<const SvgElement *> largeRows = picture.root.WithClass("large-block");
    ASSERT_EQ(2u, largeRows.size());
    const char *expectedKinds[] = {"guarded", "large"};
    for (size_t i = 0; i < largeRows.size(); ++i) {
        const SvgElement &row = *largeRows[i];
        EXPECT_EQ(large[i].block, Number(row.Get("data-address")));
        EXPECT_EQ(large[i].size, Number(row.Get("data-bytes")));
        std::vector<const SvgElement *> bar = row.WithClass("block");
        ASSERT_EQ(1u, bar.size());
        EXPECT_EQ(expectedKinds[i], picture.KindOf(*bar[0])) << row.Get("data-address");
    }
    EXPECT_EQ(guarded, Number(largeRows[0]->Get("data-address")));
    EXPECT_EQ("after", largeRows[0]->Get("data-guard"));
    EXPECT_EQ("", largeRows[1]->Get("data-guard")) << "an ordinary large block has no guard page";
}

// The library's own guard pages: a block guarded after is drawn against
// the page after it, one guarded before against the page before it; the
// walk shows both as large blocks (type 0xBB).
TEST(DemoHostHeapMap, GuardedBlocksAreDrawnWithTheSideTheirGuardPageIsOn) {
    zvstest::ScratchDir scratch;
    struct Case { const char *mode; const char *side; };
    const Case cases[] = {{"1", "after"}, {"2", "before"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.side);
        const std::string picturePath = scratch / (std::string(c.side) + ".svg");
        const std::string script = std::string("h=heap-create guarded\n") + "param 5 $h " + c.mode +
                                   "\n" + "a=alloc $h 100\n" + "heap-map $h " + picturePath +
                                   "\nwalk $h\n";
        zvstest::ProgramRun run = zvstest::RunProgram(
            "\"" + zvstest::BesideThisProgram("zvshost.exe") + "\" -", script.c_str(), 60000);
        ASSERT_TRUE(run.finished) << run.failure;
        EXPECT_EQ(0u, run.status) << run.err;
        std::vector<WalkedBlock> large;
        for (const WalkedBlock &block : WalkLines(run.out))
            if (block.kind == "large") large.push_back(block);
        ASSERT_EQ(1u, large.size()) << run.out;
        EXPECT_EQ(100u, large[0].size);

        HeapPicture picture(picturePath);
        ASSERT_TRUE(picture.parsed);
        std::vector<const SvgElement *> rows = picture.root.WithClass("large-block");
        ASSERT_EQ(1u, rows.size());
        EXPECT_EQ(large[0].block, Number(rows[0]->Get("data-address")));
        EXPECT_EQ(c.side, rows[0]->Get("data-guard"));
        std::vector<const SvgElement *> bar = rows[0]->WithClass("block");
        ASSERT_EQ(1u, bar.size());
        EXPECT_EQ("guarded", picture.KindOf(*bar[0]));
        EXPECT_EQ("guarded block " + Hex(large[0].block) + ", 100 bytes, guard page " + c.side,
                  TitleOf(*bar[0]));
        // The guard page is drawn on its side of the bar, touching it.
        std::vector<const SvgElement *> page = rows[0]->WithClass("guard-page");
        ASSERT_EQ(1u, page.size());
        EXPECT_EQ(c.side, page[0]->Get("data-side"));
        const double barX = std::atof(bar[0]->Get("x").c_str());
        const double barEnd = barX + std::atof(bar[0]->Get("width").c_str());
        const double pageX = std::atof(page[0]->Get("x").c_str());
        const double pageEnd = pageX + std::atof(page[0]->Get("width").c_str());
        if (std::string(c.side) == "after")
            EXPECT_NEAR(barEnd, pageX, 0.01);
        else
            EXPECT_NEAR(pageEnd, barX, 0.01);
        EXPECT_EQ(picture.legend["guard-page"], page[0]->Get("fill"));
    }
}

// Ten thousand 8-byte blocks, every other one freed, in 64 KB segments:
// 16-byte blocks are a quarter of a pixel wide, so neighbours share cells,
// and the picture stays bounded by the rows' pixels, not the blocks.
TEST(DemoHostHeapMap, TenThousandTinyBlocksAreGatheredIntoBoundedCells) {
    zvstest::ScratchDir scratch;
    const std::string picturePath = scratch / "many.svg";
    std::string script = "h=heap-create many 0 65535 65535\n";
    const int kBlocks = 10000;
    for (int i = 0; i < kBlocks; ++i) script += "b" + std::to_string(i) + "=alloc $h 8\n";
    for (int i = 0; i < kBlocks; i += 2) script += "free $b" + std::to_string(i) + "\n";
    script += "heap-map $h " + picturePath + "\nwalk $h\n";
    zvstest::ProgramRun run = zvstest::RunProgram(
        "\"" + zvstest::BesideThisProgram("zvshost.exe") + "\" -", script.c_str(), 110000);
    ASSERT_TRUE(run.finished) << run.failure;
    ASSERT_EQ(0u, run.status) << run.err;

    std::smatch tally;
    ASSERT_TRUE(std::regex_search(run.out, tally, std::regex("\n([0-9]+) used \\([0-9]+ bytes\\), 0 large "
                                                              "\\(0 bytes\\), ([0-9]+) free")))
        << run.out.substr(run.out.size() > 400 ? run.out.size() - 400 : 0);
    EXPECT_EQ(kBlocks / 2, std::stoi(tally[1]));
    const uint32_t walkedBlocks = std::stoul(tally[1]) + std::stoul(tally[2]);

    HeapPicture picture(picturePath);
    ASSERT_TRUE(picture.parsed);
    EXPECT_EQ(64.0, picture.Scale());
    std::vector<const SvgElement *> rows = picture.root.WithClass("segment");
    ASSERT_EQ(3u, rows.size()) << "160,000 bytes of blocks fill three 64 KB segments";
    uint32_t drawnBlocks = 0;
    size_t cellCount = 0, mixed = 0;
    for (const SvgElement *row : rows) {
        std::vector<const SvgElement *> cells = row->WithClass("block");
        // Every cell but the last of a run of tiny ones is at least 2 pixels.
        EXPECT_LE(cells.size(), 1024u / 2 * 2 + 1) << row->Get("data-address");
        uint32_t end = 56;
        for (const SvgElement *cell : cells) {
            EXPECT_EQ(end, Number(cell->Get("data-offset")));
            end += Number(cell->Get("data-bytes"));
            drawnBlocks += Number(cell->Get("data-blocks"));
            if (picture.KindOf(*cell) == "mixed") ++mixed;
        }
        EXPECT_EQ(Number(row->Get("data-bytes")), end) << "the cells tile the segment";
        cellCount += cells.size();
    }
    EXPECT_EQ(walkedBlocks, drawnBlocks) << "every block is in one cell";
    EXPECT_GT(mixed, 1000u) << "used and free blocks alternate: their cells are mixed";
    EXPECT_LT(cellCount, walkedBlocks / 4) << "tiny blocks share cells";
    EXPECT_LT(WholeFile(picturePath).size(), 400000u);
}

// Past the row limits the picture counts the rest: 2,049 segments of 1024
// bytes (one 900-byte block each) and 257 large blocks.
TEST(DemoHostHeapMap, RowsPastTheLimitsAreCountedNotDrawn) {
    zvstest::ScratchDir scratch;
    const std::string picturePath = scratch / "rows.svg";
    std::string script = "h=heap-create rows 0 1 1\n";
    for (int i = 0; i < 2049; ++i) script += "alloc $h 900\n";
    for (int i = 0; i < 257; ++i) script += "alloc $h 65441\n";
    script += "heap-map $h " + picturePath + "\n";
    zvstest::ProgramRun run = zvstest::RunProgram(
        "\"" + zvstest::BesideThisProgram("zvshost.exe") + "\" -", script.c_str(), 110000);
    ASSERT_TRUE(run.finished) << run.failure;
    ASSERT_EQ(0u, run.status) << run.err;

    HeapPicture picture(picturePath);
    ASSERT_TRUE(picture.parsed);
    EXPECT_EQ(2048u, picture.root.WithClass("segment").size());
    EXPECT_EQ(256u, picture.root.WithClass("large-block").size());
    std::vector<std::string> counted;
    for (const SvgElement *line : picture.root.WithClass("not-drawn")) counted.push_back(line->text);
    EXPECT_EQ((std::vector<std::string>{"1 more segment (1024 bytes) not drawn",
                                        "1 more large block (65441 bytes) not drawn"}),
              counted);
}

// A heap the library does not know, and a file that cannot be made: one
// error line, status 1, and no picture; a bad argument: status 2.
TEST(DemoHostHeapMap, RefusalsGetOneErrorLineAndLeaveNoPicture) {
    zvstest::ScratchDir scratch;
    const std::string picturePath = scratch / "refused.svg";
    struct Case {
        const char *name;
        std::string args;
        std::string input;  // the script for "-", else empty
        DWORD status;
        const char *error;  // part of the one error line, or null for none
    };
    const Case cases[] = {
        {"the general heap", "heap-map 0 " + picturePath, "", 0, nullptr},
        {"an address that is no heap", "heap-map 0x12340000 " + picturePath, "", 1,
         "zvshost: heap-map: 0x12340000 is not a heap of the memory service"},
        {"a destroyed heap", "-", "h=heap-create gone\nheap-destroy $h\nheap-map $h " + picturePath + "\n", 1,
         "zvshost: line 3: heap-map: 0x"},
        {"a folder that does not exist", "heap-map 0 " + (scratch / "missing\\heap.svg"), "", 1,
         "zvshost: heap-map: cannot write \""},
        {"not a heap argument", "heap-map nowhere " + picturePath, "", 2, "zvshost: heap-map: bad heap \"nowhere\""},
        {"no file", "heap-map 0", "", 2, "zvshost: heap-map: usage: heap-map H FILE.svg"},
    };
    for (const Case &c : cases) {
        DeleteFileA(picturePath.c_str());
        zvstest::ProgramRun run = zvstest::RunProgram(
            "\"" + zvstest::BesideThisProgram("zvshost.exe") + "\" " + c.args, c.input.empty() ? nullptr : c.input.c_str());
        ASSERT_TRUE(run.finished) << c.name << ": " << run.failure;
        EXPECT_EQ(c.status, run.status) << c.name << ": " << run.err;
        const bool pictured = GetFileAttributesA(picturePath.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (c.error == nullptr) {
            EXPECT_EQ("", run.err) << c.name;
            EXPECT_TRUE(pictured) << c.name;
            HeapPicture picture(picturePath);
            EXPECT_NE(std::string::npos, picture.root.children.front().text.find("heap \"General Heap\" 0x"))
                << c.name;
            continue;
        }
        EXPECT_FALSE(pictured) << c.name;
        EXPECT_EQ(1, LineCount(run.err)) << c.name << ": " << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.error)) << c.name << ": " << run.err;
    }
}
