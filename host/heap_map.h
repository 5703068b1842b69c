// The heap map: a heap drawn as an SVG picture, one row per segment to
// scale, its blocks coloured by kind, its large blocks in a band of their
// own, with a legend and the heap's figures in the title.
//
// The picture is plain SVG whose structure can be read back by a program:
//   <g class="segment" data-address data-bytes data-flags data-cells>
//     <rect class="segment-header" .../>
//     <rect class="block KIND" data-offset data-bytes data-blocks
//           [data-address] fill .../>      one per cell, tiling the row
//   <g class="large-block" data-address data-bytes [data-guard]>
//     <rect class="block large|guarded" .../>
//   <g class="legend-item" data-kind="KIND"> with the kind's swatch
// KIND is used, free, large, guarded, mixed or unwalked. A block narrower
// than kMinCellPx is gathered with its tiny neighbours into one cell of
// their kind, or "mixed" when they differ, so a row holds at most one cell
// per block and per kMinCellPx pixels.
#pragma once

#include <cstdint>
#include <cstdio>

#include "command.h"
#include "heap_shape.h"

namespace zvshost {

constexpr double kRowWidthPx = 1024;  // the largest segment's row
constexpr double kMinCellPx = 2;
constexpr size_t kMostSegmentRows = 2048;  // further ones are counted, not drawn
constexpr size_t kMostLargeRows = 256;

// What was drawn: rows, and the segment blocks in their cells.
struct HeapMapCounts {
    size_t segmentRows = 0, largeRows = 0, cells = 0, blocks = 0;
};

// Writes the picture; false when the file could not be written.
bool WriteHeapMap(std::FILE *file, const HeapShape &shape, HeapMapCounts &counts);

// The command: heap-map H FILE.svg.
Status HeapMapCommand(Session &session, const Args &args);

}  // namespace zvshost
