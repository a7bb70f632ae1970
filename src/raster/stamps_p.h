// Marker stamps: a marker shape rasterized once at 8 x 8 sub-pixel phases, then composited per
// copy with integer arithmetic. Private to src/raster.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/scene.h"

namespace raster {

// Columns [begin, end) of one tile row hold coverage; [solid_begin, solid_end) is its longest
// run of opaque pixels. The blit skips the transparent corners of round shapes and stores
// opaque runs whole.
struct TileRow {
    uint16_t begin = 0, end = 0, solid_begin = 0, solid_end = 0;
};

// Premultiplied RGBA8, width x height pixels.
struct Tile {
    std::vector<uint8_t> data;
    std::vector<TileRow> rows;
};

inline constexpr uint32_t STAMP_PHASES = 8;        // per pixel, in each direction
inline constexpr uint32_t MAX_TILE_EXTENT = 96;    // pixels, margins included
inline constexpr double TILE_MARGIN_PX = 1.5;      // room for anti-aliasing around the bounds
inline constexpr size_t STAMP_MIN_POSITIONS = 64;  // smaller sets are drawn copy by copy
// A banded render keeps the stamps of every large set for all its bands; past this many bytes
// (a page of hundreds of big-marker sets) further sets build their tiles band by band instead.
inline constexpr size_t STAMP_CACHE_BYTES = size_t{1} << 30;

// One copy's tile and the page device pixel of the tile's top-left corner.
struct PlacedCopy {
    int32_t x = 0, y = 0;
    uint32_t tile = 0;  // NO_TILE: the copy reaches no target
};
inline constexpr uint32_t NO_TILE = UINT32_MAX;

// Copies grouped by the 16-row strip their tile starts in, each strip in paint order, so
// that a band visits only the copies that can reach it.
struct CopyStrips {
    int64_t first_strip = 0;      // strip of start[0]
    std::vector<uint32_t> start;  // strip s holds items[start[s] .. start[s + 1])
    std::vector<uint32_t> items;  // copy indices
};
inline constexpr int STRIP_SHIFT = 4;

struct StampTiles {
    std::vector<PlacedCopy> copies;  // one per position, placed once for every band
    CopyStrips strips;
    std::vector<Tile> fill_tiles;    // index p + 8 q for x phase p, y phase q
    std::vector<Tile> stroke_tiles;  // 0 or 64: per-copy colours with a common stroke
    uint32_t width = 0, height = 0;
    float offset_x = 0, offset_y = 0;  // the anchor inside a phase-0 tile
};

// Pixel box of a shape's tiles, its stroke included: origin (x0, y0) and size; nothing when the
// shape has no finite bounds or a side falls outside 1 ... 96.
struct TileBox {
    int64_t x0 = 0, y0 = 0;
    uint32_t width = 0, height = 0;
};
std::optional<TileBox> tile_box(const core::Path& shape, const core::Affine& linear,
                                const std::optional<core::Stroke>& stroke = std::nullopt);

// Fills in a tile's row spans from its pixels.
void index_tile(Tile& tile, uint32_t width, uint32_t height);

// Where the copy at device position (x, y) goes: the tile index and its integer origin, from
// the position narrowed to 32-bit floats. Nothing for positions no tile could reach a target
// from.
struct StampSpot {
    uint32_t tile = 0;
    int64_t x = 0, y = 0;
};
std::optional<StampSpot> stamp_spot(double x, double y, float offset_x, float offset_y);

// Columns [lo, hi) of one mask row that are all 255 (the longest such run).
struct FullRun {
    uint32_t lo = 0, hi = 0;
};

// A premultiplied RGBA8 target (band or layer) and its optional clip coverage of the same size.
struct BlitTarget {
    uint8_t* data = nullptr;
    uint32_t width = 0, height = 0;
    const uint8_t* mask = nullptr;  // width x height, or null
    const FullRun* full = nullptr;  // per mask row, or null: then every run is checked
};

// The longest all-255 run of every mask row: lets the blit store opaque runs whole inside a
// clip without looking at the mask bytes copy after copy.
std::vector<FullRun> full_runs(const uint8_t* mask, uint32_t width, uint32_t height);

// Composites the tile (width x height) with its top-left at (x, y); tile pixels outside the
// target are skipped. With a tint the tile is pure coverage coloured by the tint.
void blit_tile(const BlitTarget& target, const Tile& tile, uint32_t width, uint32_t height,
               int64_t x, int64_t y, const core::Color* tint);

// Memory held by a set's tiles and placements.
size_t stamp_bytes(const StampTiles& tiles);

struct Canvas;
struct Mask;

// The node's shape rasterized under the transform's linear part at every phase, and every copy
// placed; nothing when the shape does not convert or its tiles would pass 96 x 96 (such sets
// are drawn copy by copy).
std::optional<StampTiles> build_stamp_tiles(const core::MarkersNode& node,
                                            const core::Affine& transform);

// Composites every copy of the node from its tiles, in order, under the clip mask if any. The
// tiles must have been built under the transform the canvas draws with.
void stamp_markers(Canvas& canvas, const core::MarkersNode& node, const Mask* mask,
                   const StampTiles& tiles);

}  // namespace raster
