// Laying a heap's shape out as rows of cells and writing them as SVG.
#include "heap_map.h"

#include <algorithm>
#include <string>
#include <vector>

#include "args.h"
#include "page_guard.h"

namespace zvshost {

namespace {

// Draws a heap's shape as an SVG page: a bar per segment, then a bar per large block, with figures
// and a legend above. Tallied sums the shape and SvgWriter fixes the scales and row limits before
// any output, because the page height goes into the opening tag. Each segment then passes through
// SegmentCells, which cuts it into gapless pieces, and RowCells, which gathers the pieces too
// narrow to draw. The cells end as rectangles, and the caller's counts grow as things are written.
// Large blocks skip the cells and use a scale of their own.
enum Paint { kUsed, kFree, kLarge, kGuarded, kMixed, kUnwalked, kHeader, kGuardPage, kPaintCount };

// The kind and legend texts go into the SVG as they are, without escaping, so they must stay free
// of markup characters.
struct PaintStyle {
    const char *kind;    // the class after "block ", and the legend's data-kind
    const char *colour;
    const char *legend;
};

// Indexed by Paint, so the rows must keep the enum's order; a new paint needs its entry at the
// same position.
const PaintStyle kPaints[kPaintCount] = {
    {"used", "#3f6fb5", "used"},
    {"free", "#cfe8bb", "free"},
    {"large", "#b07a3a", "large"},
    {"guarded", "#d1362f", "guarded (guard page)"},
    {"mixed", "#8e7cc3", "mixed (tiny blocks)"},
    {"unwalked", "#9a9a9a", "not in the walk"},
    {"header", "#404040", "segment header"},
    {"guard-page", "#5a0f0c", "guard page (no access)"},
};

// The switch has no default; a value outside the four kinds falls through to the mixed paint
// instead of reading past kPaints.
Paint PaintOf(BlockKind kind) {
    switch (kind) {
        case BlockKind::Used: return kUsed;
        case BlockKind::Free: return kFree;
        case BlockKind::Large: return kLarge;
        case BlockKind::Guarded: return kGuarded;
    }
    return kMixed;
}

// Page layout, in pixels.
constexpr double kLeft = 10, kBarsX = 200, kRight = 10;
// A 14 px bar in a 20 px pitch leaves 6 px between rows. Row labels sit on a baseline 11 px below
// the bar's top.
constexpr double kBarHeight = 14, kRowPitch = 20;
// Between the legend and the first bar at 126 come the order line (106), the heading (120) and the
// tick marks (122 to 125), each placed relative to kSegmentsY.
constexpr double kLegendY = 70, kSegmentsY = 126;
// A guarded block's guard page beside its bar: one page to the large
// blocks' scale, but never thinner than this.
constexpr double kMinGuardPx = 3;
constexpr uint32_t kPageBytes = 4096;
// The left 200 px hold the row labels, and the bars start after them.
constexpr double kWidth = kBarsX + kRowWidthPx + kRight;
// Offset ticks along the segment rows: about this many, at a round step.
constexpr uint32_t kTicks = 8;

// One rectangle of a segment row: a block, or tiny neighbours gathered.
struct Cell {
    // Zero bytes marks an empty pending cell in RowCells. Zero blocks means the bytes belong to no
    // walked block.
    uint32_t offset = 0, bytes = 0, blocks = 0;
    uint32_t address = 0;  // the caller's pointer when the cell is one block
    Paint paint = kUnwalked;
};

// Builds one row's cells left to right; a piece narrower than the smallest
// cell waits in `pending` until enough of them make one.
class RowCells {
  public:
    explicit RowCells(double minCellBytes) : minCellBytes_(minCellBytes) {}

    // Pieces must come left to right with no gap between them, because a gathered cell keeps only
    // its first offset and a byte sum. With a minimum of 100 bytes, three pieces of 40 become one
    // cell of 120.
    void Place(uint32_t offset, uint32_t bytes, Paint paint, uint32_t blocks, uint32_t address) {
        if (bytes >= minCellBytes_) {
            // Whatever is waiting lies to the left of this piece, so it goes out first, even if it
            // is still narrower than the minimum.
            Flush();
            cells_.push_back({offset, bytes, blocks, address, paint});
            return;
        }
        if (pending_.bytes == 0) {
            pending_ = {offset, bytes, blocks, address, paint};
        } else {
            pending_.bytes += bytes;
            pending_.blocks += blocks;
            // A gathered cell has no single address. The zero also marks a block merged with an
            // unwalked gap, where the block count is still 1.
            pending_.address = 0;
            // Once mixed, the cell stays mixed until it is flushed: a used and a free piece make
            // it mixed, and a further used piece does not change it back.
            if (pending_.paint != paint) pending_.paint = kMixed;
        }
        if (pending_.bytes >= minCellBytes_) Flush();
    }

    // Call this last: it sends out the final narrow piece, which no later neighbour can widen, and
    // then moves the cells away.
    std::vector<Cell> Take() {
        Flush();
        return std::move(cells_);
    }

  private:
    void Flush() {
        if (pending_.bytes != 0) cells_.push_back(pending_);
        // Resetting to a default cell puts the bytes back to 0, which is how Place knows that
        // nothing is waiting.
        pending_ = Cell{};
    }

    double minCellBytes_;
    Cell pending_;
    std::vector<Cell> cells_;
};

// Covers the segment from 0 to its last byte without gaps or overlaps, the order RowCells depends
// on. Blocks are expected by rising offset; one that lies wholly before the cursor is dropped.
std::vector<Cell> SegmentCells(const ShapeSegment &segment, double minCellBytes) {
    // The header is cut to the segment's size, so a segment smaller than a header still gives a
    // cell inside the row.
    const uint32_t headerBytes = std::min<uint32_t>(sizeof(SegmentHeader), segment.bytes);
    // The header is added directly, not through the row, so tiny blocks next to it are never
    // merged into it.
    std::vector<Cell> cells = {{0, headerBytes, 0, 0, kHeader}};
    RowCells row(minCellBytes);
    // The cursor is the first byte not yet drawn. If it stands at 200 and a block covers 180 to
    // 240, only 200 to 240 is drawn for that block.
    uint32_t cursor = headerBytes;
    for (const ShapeBlock &block : segment.blocks) {
        // A damaged walk may give overlapping blocks or a size past the
        // segment's end: each byte is drawn once, inside the row.
        uint32_t start = std::max(block.offset, cursor);
        // If offset plus size wraps past 32 bits, the sum is smaller than the offset, so the test
        // below skips the block and its space shows as not in the walk.
        uint32_t end = std::min(block.offset + block.bytes, segment.bytes);
        if (end <= start) continue;
        // Bytes between two blocks get a piece of their own with no block count, which keeps the
        // row gapless.
        if (start > cursor) row.Place(cursor, start - cursor, kUnwalked, 0, 0);
        row.Place(start, end - start, PaintOf(block.kind), 1, block.address);
        cursor = end;
    }
    // The rest after the last block; for a segment with no blocks this is everything behind the
    // header.
    if (cursor < segment.bytes) row.Place(cursor, segment.bytes - cursor, kUnwalked, 0, 0);
    std::vector<Cell> blocks = row.Take();
    cells.insert(cells.end(), blocks.begin(), blocks.end());
    return cells;
}

// Text for an SVG attribute or element: markup escaped, bytes outside
// printable ASCII as character references (a heap name is in the ANSI code
// page, not UTF-8).
std::string Escaped(const std::string &text) {
    std::string out;
    // The unsigned type matters: as signed chars, bytes from 0x80 up would be negative and be
    // caught by the control character test.
    for (unsigned char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else if (c < 0x20) out += '?';
        else if (c < 0x7F) out += static_cast<char>(c);
        else {
            // The longest result, such as &#xE9;, takes six characters and the terminator, which
            // fits.
            char reference[8];
            std::snprintf(reference, sizeof reference, "&#x%02X;", static_cast<unsigned>(c));
            out += reference;
        }
    }
    return out;
}

// Only 1 takes the singular, so zero reads as "0 blocks".
std::string Plural(uint64_t count, const char *one, const char *many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The sums are 64-bit because many 32-bit sizes are added up.
struct Tally {
    uint64_t blocks = 0, bytes = 0;
};

// For segments, the tally's block field counts the segments themselves. Used and free come from
// blocks inside segments, large and guarded from the separate large list.
struct Figures {
    Tally segments, used, free, large, guarded;
};

Figures Tallied(const HeapShape &shape) {
    Figures f;
    for (const ShapeSegment &segment : shape.segments) {
        ++f.segments.blocks;
        f.segments.bytes += segment.bytes;
        for (const ShapeBlock &block : segment.blocks) {
            // Every kind except Free counts as used here.
            Tally &t = block.kind == BlockKind::Free ? f.free : f.used;
            ++t.blocks;
            // Segment blocks count 8 bytes less than they occupy, so 100 becomes 92, the same
            // figure CellTitle shows. Large blocks below are counted whole.
            t.bytes += block.bytes - 8;
        }
    }
    for (const ShapeBlock &block : shape.large) {
        Tally &t = block.kind == BlockKind::Guarded ? f.guarded : f.large;
        ++t.blocks;
        t.bytes += block.bytes;
    }
    return f;
}

// Keeps references to the shape and the counts, so both must outlive it, and it never closes the
// file.
class SvgWriter {
  public:
    SvgWriter(std::FILE *file, const HeapShape &shape, HeapMapCounts &counts)
        : file_(file), shape_(shape), counts_(counts), figures_(Tallied(shape)) {
        uint32_t widestSegment = 0, widestLarge = 0;
        for (const ShapeSegment &segment : shape.segments) widestSegment = std::max(widestSegment, segment.bytes);
        for (const ShapeBlock &block : shape.large) widestLarge = std::max(widestLarge, block.bytes);
        // The widest segment fills the row exactly and the others are drawn in proportion. If the
        // row were 1000 px wide, a widest segment of 64000 bytes would give 64 bytes per px. The
        // fallback of 1 avoids a later division by zero.
        bytesPerPx_ = widestSegment == 0 ? 1 : widestSegment / kRowWidthPx;
        largeBytesPerPx_ = widestLarge == 0 ? 1 : widestLarge / kRowWidthPx;
        // These limits are used both for the page height and for the drawing loops, so the two
        // agree.
        segmentRows_ = std::min(shape.segments.size(), kMostSegmentRows);
        largeRows_ = std::min(shape.large.size(), kMostLargeRows);
    }

    bool Write() {
        Head();
        Legend();
        Segments();
        LargeBlocks();
        std::fprintf(file_, "</svg>\n");
        // A stream's error flag stays set once raised, so this one test covers the earlier prints
        // too. Nothing is flushed here, so output still in the buffer is not covered.
        return std::ferror(file_) == 0;
    }

  private:
    // Top of the first large row. Three segments, all drawn, give 126 + 8 + 60 + 24 = 218; if some
    // were left out, another 20 px makes room for the line that counts them.
    double LargeBandY() const {
        return kSegmentsY + 8 + segmentRows_ * kRowPitch + (segmentRows_ < shape_.segments.size() ? kRowPitch : 0) +
               24;
    }

    // Must follow what LargeBlocks draws, or the page cuts off rows. With the band at 218 and two
    // large rows, all drawn, it is 218 + 8 + 40 + 10 = 276.
    double Height() const {
        if (shape_.large.empty()) return LargeBandY();
        return LargeBandY() + 8 + largeRows_ * kRowPitch + (largeRows_ < shape_.large.size() ? kRowPitch : 0) + 10;
    }

    // Escapes the text itself, so callers pass it raw; escaping beforehand would show the entities
    // on the page.
    void Text(double x, double y, const char *cls, const std::string &text) {
        std::fprintf(file_, "<text class=\"%s\" x=\"%.0f\" y=\"%.0f\">%s</text>\n", cls, x, y, Escaped(text).c_str());
    }

    void Head() {
        const std::string name = shape_.name.empty() ? "(no name)" : shape_.name;
        // Left raw here and escaped at both places where it is written, since neither goes through
        // Text.
        const std::string title = "heap \"" + name + "\" " + Hex(shape_.heap);
        std::fprintf(file_,
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                     "viewBox=\"0 0 %.0f %.0f\" font-family=\"monospace\" font-size=\"10\" "
                     "data-heap=\"%s\" data-bytes-per-px=\"%g\" data-large-bytes-per-px=\"%g\">\n"
                     "<title>%s</title>\n"
                     "<rect class=\"background\" width=\"100%%\" height=\"100%%\" fill=\"#ffffff\"/>\n",
                     kWidth, Height(), kWidth, Height(), Hex(shape_.heap).c_str(), bytesPerPx_, largeBytesPerPx_,
                     Escaped(title).c_str());
        std::fprintf(file_, "<text class=\"title\" x=\"%.0f\" y=\"22\" font-size=\"15\" font-weight=\"bold\">%s</text>\n",
                     kLeft, Escaped(title).c_str());
        const Figures &f = figures_;
        // Used and free bytes do not add up to the segment bytes, because the headers, the 8 bytes
        // per block and unwalked space are left out. The large figure includes the guarded blocks,
        // whose number is then repeated on its own.
        std::string line = Plural(f.segments.blocks, "segment", "segments") + " (" +
                           std::to_string(f.segments.bytes) + " bytes); used " +
                           Plural(f.used.blocks, "block", "blocks") + " (" + std::to_string(f.used.bytes) +
                           " bytes), free " + Plural(f.free.blocks, "block", "blocks") + " (" +
                           std::to_string(f.free.bytes) + " bytes), large " +
                           Plural(f.large.blocks + f.guarded.blocks, "block", "blocks") + " (" +
                           std::to_string(f.large.bytes + f.guarded.bytes) + " bytes, " +
                           std::to_string(f.guarded.blocks) + " guarded); " + std::to_string(shape_.totalBytes) +
                           " bytes from the system";
        Text(kLeft, 40, "figures", line);
        char note[256];
        std::snprintf(note, sizeof note,
                      "one row per segment, to scale: 1 px = %g bytes; blocks under %g px are drawn together, "
                      "one cell of their kind or mixed",
                      bytesPerPx_, kMinCellPx);
        std::string noteLine = note;
        if (shape_.cut) noteLine += "; the walk was cut after " + std::to_string(kMostWalkedBlocks) + " blocks";
        Text(kLeft, 56, "note", noteLine);
    }

    void Legend() {
        std::fprintf(file_, "<g class=\"legend\">\n");
        double x = kLeft;
        for (const PaintStyle &paint : kPaints) {
            std::fprintf(file_,
                         "<g class=\"legend-item\" data-kind=\"%s\"><rect x=\"%.0f\" y=\"%.0f\" width=\"12\" "
                         "height=\"12\" fill=\"%s\" stroke=\"#000000\" stroke-width=\"0.5\"/>"
                         "<text x=\"%.0f\" y=\"%.0f\">%s</text></g>\n",
                         paint.kind, x, kLegendY, paint.colour, x + 16, kLegendY + 10, paint.legend);
            // Items start at x = 10, 160, 310 and so on, so a longer legend text has to fit the
            // 150 px step.
            x += 150;
        }
        std::fprintf(file_, "</g>\n");
    }

    std::string SegmentLabel(const ShapeSegment &segment) {
        std::string label = Hex(segment.address) + " " + std::to_string(segment.bytes);
        // The flags are tested independently, so one label can carry several of these words.
        if (segment.flags & SEG_SMALLBLOCK) label += " small-block";
        if (segment.flags & SEG_DEDICATED) label += " dedicated";
        if (segment.flags & SEG_NOOVERHEAD) label += " nooverhead";
        if (segment.flags & SEG_CORRUPT) label += " corrupt";
        return label;
    }

    // The byte offsets along the rows, at a round step to the rows' scale.
    void OffsetTicks() {
        uint32_t widest = 0;
        for (const ShapeSegment &segment : shape_.segments) widest = std::max(widest, segment.bytes);
        // With no segments, or only empty ones, there is no scale to mark.
        if (widest == 0) return;
        // The step is a power of two. For a widest row of 65536 bytes it becomes 8192, as 8192 * 8
        // is no longer below 65536, which gives nine ticks from 0 to 65536.
        uint32_t step = 1;
        while (step * kTicks < widest) step *= 2;
        std::fprintf(file_, "<g class=\"offset-ticks\" data-step=\"%u\">\n", static_cast<unsigned>(step));
        for (uint32_t offset = 0; offset <= widest; offset += step) {
            // The same scale and origin as Rect uses, so a tick stands exactly over the byte it
            // names.
            const double x = kBarsX + offset / bytesPerPx_;
            std::fprintf(file_,
                         "<g class=\"tick\" data-offset=\"%u\"><line x1=\"%.2f\" y1=\"%.0f\" x2=\"%.2f\" "
                         "y2=\"%.0f\" stroke=\"#000000\" stroke-width=\"0.5\"/>"
                         "<text x=\"%.2f\" y=\"%.0f\" font-size=\"8\">%u</text></g>\n",
                         static_cast<unsigned>(offset), x, kSegmentsY - 4, x, kSegmentsY - 1, x + 1,
                         kSegmentsY - 5, static_cast<unsigned>(offset));
            // Adding the step here would wrap the offset round to a small value and the loop would
            // start over.
            if (offset > UINT32_MAX - step) break;
        }
        std::fprintf(file_, "</g>\n");
    }

    void Segments() {
        Text(kLeft, kSegmentsY - 20, "order",
             "rows in list order: the heap's ordinary segments, then its small-block segments");
        Text(kLeft, kSegmentsY - 6, "heading", "segments");
        OffsetTicks();
        for (size_t i = 0; i < segmentRows_; ++i) {
            const ShapeSegment &segment = shape_.segments[i];
            const double y = kSegmentsY + i * kRowPitch;
            // Turns the smallest cell width from pixels into bytes at the current scale, since the
            // cells are gathered by size before they are placed.
            std::vector<Cell> cells = SegmentCells(segment, kMinCellPx * bytesPerPx_);
            std::fprintf(file_,
                         "<g class=\"segment\" data-address=\"%s\" data-bytes=\"%u\" data-flags=\"0x%04x\" "
                         "data-cells=\"%u\">\n",
                         Hex(segment.address).c_str(), static_cast<unsigned>(segment.bytes),
                         static_cast<unsigned>(segment.flags), static_cast<unsigned>(cells.size() - 1));
            Text(kLeft, y + 11, "label", SegmentLabel(segment));
            for (const Cell &cell : cells) Rect(cell, y);
            std::fprintf(file_, "</g>\n");
            ++counts_.segmentRows;
        }
        NotDrawn(shape_.segments, segmentRows_, kSegmentsY + segmentRows_ * kRowPitch + 11, "more segment",
                 "more segments");
    }

    // The line under a band that counts the rows past its limit.
    template <typename Row>
    void NotDrawn(const std::vector<Row> &rows, size_t drawn, double y, const char *one, const char *many) {
        if (drawn == rows.size()) return;
        uint64_t bytes = 0;
        for (size_t i = drawn; i < rows.size(); ++i) bytes += rows[i].bytes;
        Text(kLeft, y, "not-drawn",
             Plural(rows.size() - drawn, one, many) + " (" + std::to_string(bytes) + " bytes) not drawn");
    }

    // What a browser shows over a cell: its kind, address and size.
    static std::string CellTitle(const Cell &cell) {
        const PaintStyle &paint = kPaints[cell.paint];
        // Both tests are needed: a lone block gathered with an unwalked gap has a count of 1 but
        // no address, and must get the general text at the end.
        if (cell.blocks == 1 && cell.address != 0)
            return std::string(paint.kind) + " block " + Hex(cell.address) + ", " +
                   std::to_string(cell.bytes - 8) + " bytes";
        // Only unwalked space gets here, as Rect returns for the header before it asks for a
        // title.
        if (cell.blocks == 0) return std::string(paint.legend) + ", " + std::to_string(cell.bytes) + " bytes";
        return std::string(paint.kind) + ": " + Plural(cell.blocks, "block", "blocks") + ", " +
               std::to_string(cell.bytes) + " bytes at offset " + std::to_string(cell.offset);
    }

    void Rect(const Cell &cell, double y) {
        const PaintStyle &paint = kPaints[cell.paint];
        const double x = kBarsX + cell.offset / bytesPerPx_, width = cell.bytes / bytesPerPx_;
        // The header has its own class and no title, and it leaves before the counts, so it is not
        // reported as a cell.
        if (cell.paint == kHeader) {
            std::fprintf(file_,
                         "<rect class=\"segment-header\" x=\"%.2f\" y=\"%.0f\" width=\"%.2f\" height=\"%.0f\" "
                         "fill=\"%s\" data-bytes=\"%u\"/>\n",
                         x, y, width, kBarHeight, paint.colour, static_cast<unsigned>(cell.bytes));
            return;
        }
        std::fprintf(file_,
                     "<rect class=\"block %s\" x=\"%.2f\" y=\"%.0f\" width=\"%.2f\" height=\"%.0f\" fill=\"%s\" "
                     "stroke=\"#ffffff\" stroke-width=\"0.3\" data-offset=\"%u\" data-bytes=\"%u\" "
                     "data-blocks=\"%u\"",
                     paint.kind, x, y, width, kBarHeight, paint.colour, static_cast<unsigned>(cell.offset),
                     static_cast<unsigned>(cell.bytes), static_cast<unsigned>(cell.blocks));
        if (cell.blocks == 1 && cell.address != 0)
            std::fprintf(file_, " data-address=\"%s\"", Hex(cell.address).c_str());
        std::fprintf(file_, "><title>%s</title></rect>\n", Escaped(CellTitle(cell)).c_str());
        ++counts_.cells;
        // A gathered cell adds all its blocks, so the total is the number of blocks drawn, not of
        // rectangles.
        counts_.blocks += cell.blocks;
    }

    void LargeBlocks() {
        // Height makes the same test, so a heap with no large blocks gets neither the band nor
        // space for it.
        if (shape_.large.empty()) return;
        const double top = LargeBandY();
        char heading[160];
        std::snprintf(heading, sizeof heading,
                      "large blocks in list order, newest first, each a region of its own: to their own scale, "
                      "1 px = %g bytes",
                      largeBytesPerPx_);
        Text(kLeft, top - 6, "heading", heading);
        std::fprintf(file_, "<g class=\"large-blocks\">\n");
        for (size_t i = 0; i < largeRows_; ++i) LargeRow(shape_.large[i], top + i * kRowPitch);
        std::fprintf(file_, "</g>\n");
        NotDrawn(shape_.large, largeRows_, top + largeRows_ * kRowPitch + 11, "more large block",
                 "more large blocks");
    }

    void GuardPage(double x, double y, double width, const char *side) {
        const PaintStyle &paint = kPaints[kGuardPage];
        std::fprintf(file_,
                     "<rect class=\"guard-page\" x=\"%.2f\" y=\"%.0f\" width=\"%.2f\" height=\"%.0f\" "
                     "fill=\"%s\" data-side=\"%s\"><title>guard page %s the block: no access</title></rect>\n",
                     x, y, width, kBarHeight, paint.colour, side, side);
    }

    // Adds only to the large row count; the cell and block counts cover segments alone.
    void LargeRow(const ShapeBlock &block, double y) {
        const PaintStyle &paint = kPaints[PaintOf(block.kind)];
        const char *guard = GuardSideText(block.guard);
        std::fprintf(file_, "<g class=\"large-block\" data-address=\"%s\" data-bytes=\"%u\"",
                     Hex(block.address).c_str(), static_cast<unsigned>(block.bytes));
        if (*guard) std::fprintf(file_, " data-guard=\"%s\"", guard);
        std::fprintf(file_, ">\n");
        std::string label = Hex(block.address) + " " + std::to_string(block.bytes);
        if (*guard) label += std::string(" guarded ") + guard;
        Text(kLeft, y + 11, "label", label);
        // A block tiny beside the largest one still gets a visible bar, so below this width the
        // bar is no longer to scale.
        const double width = std::max(kMinCellPx, block.bytes / largeBytesPerPx_);
        // The guard page on the side it bounds: before the bar, or after it.
        const double guardWidth = std::max(kMinGuardPx, kPageBytes / largeBytesPerPx_);
        // A guard page in front takes the row's start and pushes the bar right, for example from
        // 200 to 204 for a 4 px page.
        const double barX = (block.guard & kGuardedBefore) ? kBarsX + guardWidth : kBarsX;
        if (block.guard & kGuardedBefore) GuardPage(kBarsX, y, guardWidth, "before");
        std::string title = std::string(block.kind == BlockKind::Guarded ? "guarded" : "large") + " block " +
                            Hex(block.address) + ", " + std::to_string(block.bytes) + " bytes";
        if (*guard) title += std::string(", guard page ") + guard;
        std::fprintf(file_,
                     "<rect class=\"block %s\" x=\"%.2f\" y=\"%.0f\" width=\"%.2f\" height=\"%.0f\" fill=\"%s\" "
                     "data-bytes=\"%u\" data-blocks=\"1\" data-address=\"%s\"><title>%s</title></rect>\n",
                     paint.kind, barX, y, width, kBarHeight, paint.colour, static_cast<unsigned>(block.bytes),
                     Hex(block.address).c_str(), Escaped(title).c_str());
        // The two sides are separate bits, so this does not depend on whether a page was drawn in
        // front.
        if (block.guard & kGuardedAfter) GuardPage(barX + width, y, guardWidth, "after");
        std::fprintf(file_, "</g>\n");
        ++counts_.largeRows;
    }

    std::FILE *file_;
    const HeapShape &shape_;
    HeapMapCounts &counts_;
    Figures figures_;
    // Set in the constructor body from the widest rows and never zero, since both are used as
    // divisors.
    double bytesPerPx_, largeBytesPerPx_;
    size_t segmentRows_, largeRows_;
};

}  // namespace

// Returns false if the stream has an error. The counts are added to, not reset, so the caller
// decides their starting values, and the file stays open.
bool WriteHeapMap(std::FILE *file, const HeapShape &shape, HeapMapCounts &counts) {
    return SvgWriter(file, shape, counts).Write();
}

}  // namespace zvshost
