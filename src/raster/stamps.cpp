// Stamp geometry, tile indexing and the integer tile blit.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "raster/agg_bridge_p.h"
#include "raster/stamps_p.h"
#include "simd/simd.h"

namespace raster {

std::optional<TileBox> tile_box(const core::Path& shape, const core::Affine& m,
                                const std::optional<core::Stroke>& stroke) {
    // Tiles are placed by their integer offset: only the linear part shapes them.
    const core::Affine linear{m.a, m.b, m.c, m.d, 0, 0};
    const core::Bounds b = core::path_bounds(shape, linear);
    double left = b.x0, top = b.y0, right = b.x1, bottom = b.y1;
    // The pen reaches past the outline (half the width, more at miters and square caps): the
    // stroked outline's own bounds, so that no tile cuts a thick edge or a cap off.
    if (stroke && std::isfinite(left + right + top + bottom)) {
        const agg::trans_affine mtx = to_agg(linear);
        if (auto path = convert_path(shape, mtx)) {
            const DevicePath outline = device_stroke(*path, mtx, *stroke, MAX_TARGET_EXTENT);
            for (const GridPoint& g : outline.pts) {
                const double x = double(g.x) / double(agg::poly_subpixel_scale);
                const double y = double(g.y) / double(agg::poly_subpixel_scale);
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // min/max pass over NaN points; a shape with one does not convert and is never stamped.
    if (!(std::isfinite(left) && std::isfinite(right) && std::isfinite(top) &&
          std::isfinite(bottom)))
        return std::nullopt;
    const double x0 = std::floor(left - TILE_MARGIN_PX), y0 = std::floor(top - TILE_MARGIN_PX);
    const double w = std::ceil(right + TILE_MARGIN_PX) - x0;
    const double h = std::ceil(bottom + TILE_MARGIN_PX) - y0;
    if (!(w >= 1 && w <= MAX_TILE_EXTENT && h >= 1 && h <= MAX_TILE_EXTENT)) return std::nullopt;
    return TileBox{int64_t(x0), int64_t(y0), uint32_t(w), uint32_t(h)};
}

void index_tile(Tile& tile, uint32_t width, uint32_t height) {
    tile.rows.assign(height, TileRow{});
    for (uint32_t r = 0; r < height; ++r) {
        const uint8_t* row = tile.data.data() + size_t{r} * width * 4;
        uint32_t begin = 0, end = width;
        while (begin < end && row[begin * 4 + 3] == 0) ++begin;
        while (end > begin && row[(end - 1) * 4 + 3] == 0) --end;
        uint32_t best_b = begin, best_e = begin;
        for (uint32_t c = begin; c < end;) {
            uint32_t e = c;
            while (e < end && row[e * 4 + 3] == 255) ++e;
            if (e - c > best_e - best_b) best_b = c, best_e = e;
            c = e + 1;
        }
        tile.rows[r] = {uint16_t(begin), uint16_t(end), uint16_t(best_b), uint16_t(best_e)};
    }
}

std::optional<StampSpot> stamp_spot(double x64, double y64, float offset_x, float offset_y) {
    const float x = float(x64), y = float(y64);
    constexpr float FAR = 1073741824.0f;  // 2^30 px: no tile reaches a target from there
    if (!(std::fabs(x) < FAR && std::fabs(y) < FAR)) return std::nullopt;
    // Integer casts instead of floor/round: the libm calls were a third of a scatter's render
    // time when copies were placed in every band, and placing them is still per copy. The
    // arithmetic stays in 32-bit floats; widening a float to double for the cast is exact.
    auto floor_i = [](float v) {
        const int64_t i = int64_t(v);
        return float(i) > v ? i - 1 : i;
    };
    auto round_i = [](float v) {
        const double d = v;
        return d >= 0 ? int64_t(d + 0.5) : -int64_t(0.5 - d);
    };
    const uint32_t p = uint32_t(round_i((x - float(floor_i(x))) * 8.0f)) % STAMP_PHASES;
    const uint32_t q = uint32_t(round_i((y - float(floor_i(y))) * 8.0f)) % STAMP_PHASES;
    return StampSpot{p + STAMP_PHASES * q, round_i(x - offset_x - float(p) / 8.0f),
                     round_i(y - offset_y - float(q) / 8.0f)};
}

namespace {

// Stamp rows are short (a marker's edge pixels around its opaque run), and 64-byte vectors
// leave most of them to the remainder loop: on 1e5-marker scatters AVX-512 blending measured
// up to twice as slow as AVX2 (and plain blending slower on untinted sets), so it stops at AVX2.
const simd::Level BLEND_LEVEL = std::min(simd::best(), simd::Level::Avx2);

// Tile columns [c0, c1) of one row onto the target row; the vector home does the arithmetic.
template <bool MASKED, bool TINTED>
void blend(const uint8_t* src, uint8_t* dst_row, const uint8_t* mask_row, int64_t x, int64_t c0,
           int64_t c1, const core::Color* tint) {
    if (c0 >= c1) return;
    const uint8_t rgba[4] = {TINTED ? tint->r : uint8_t(0), TINTED ? tint->g : uint8_t(0),
                             TINTED ? tint->b : uint8_t(0), TINTED ? tint->a : uint8_t(0)};
    simd::blend_span(src + c0 * 4, dst_row + (x + c0) * 4, MASKED ? mask_row + x + c0 : nullptr,
                     size_t(c1 - c0), TINTED ? rgba : nullptr, BLEND_LEVEL);
}

// Whether mask bytes [c0, c1) are all 255, eight at a time.
bool full_coverage(const uint8_t* m, int64_t c0, int64_t c1) {
    int64_t c = c0;
    for (; c + 8 <= c1; c += 8) {
        uint64_t v;
        std::memcpy(&v, m + c, 8);
        if (v != ~uint64_t{0}) return false;
    }
    for (; c < c1; ++c)
        if (m[c] != 255) return false;
    return true;
}

// The row's opaque run is stored whole when nothing in it needs arithmetic (no tint or an
// opaque one, full mask); the rest goes pixel by pixel.
template <bool MASKED, bool TINTED>
void blit_row(const uint8_t* src, const TileRow& span, uint8_t* dst_row, const uint8_t* mask_row,
              const FullRun* full, int64_t x, int64_t c0, int64_t c1, const core::Color* tint) {
    // Inside a clip most rows of most copies lie where the mask is 255 throughout: such rows
    // are drawn as if there were no mask.
    if constexpr (MASKED) {
        if (full && x + c0 >= int64_t(full->lo) && x + c1 <= int64_t(full->hi)) {
            blit_row<false, TINTED>(src, span, dst_row, nullptr, nullptr, x, c0, c1, tint);
            return;
        }
    }
    const int64_t s0 = std::max<int64_t>(span.solid_begin, c0);
    const int64_t s1 = std::min<int64_t>(span.solid_end, c1);
    bool run = s1 - s0 >= 4 && (!TINTED || tint->a == 255);
    if (MASKED && run)
        run = full ? (x + s0 >= int64_t(full->lo) && x + s1 <= int64_t(full->hi))
                   : full_coverage(mask_row, x + s0, x + s1);
    if (!run) {
        blend<MASKED, TINTED>(src, dst_row, mask_row, x, c0, c1, tint);
        return;
    }
    blend<MASKED, TINTED>(src, dst_row, mask_row, x, c0, s0, tint);
    uint8_t* d = dst_row + (x + s0) * 4;
    if constexpr (TINTED) {
        const uint8_t px[4] = {tint->r, tint->g, tint->b, 255};
        for (int64_t c = s0; c < s1; ++c, d += 4) std::memcpy(d, px, 4);
    } else {
        std::memcpy(d, src + s0 * 4, size_t(s1 - s0) * 4);
    }
    blend<MASKED, TINTED>(src, dst_row, mask_row, x, s1, c1, tint);
}

}  // namespace

std::vector<FullRun> full_runs(const uint8_t* mask, uint32_t width, uint32_t height) {
    std::vector<FullRun> runs(height);
    for (uint32_t r = 0; r < height; ++r) {
        const uint8_t* m = mask + size_t{r} * width;
        FullRun best;
        for (uint32_t c = 0; c < width;) {
            if (m[c] != 255) {
                ++c;
                continue;
            }
            uint32_t e = c;
            while (e < width && m[e] == 255) ++e;
            if (e - c > best.hi - best.lo) best = {c, e};
            c = e;
        }
        runs[r] = best;
    }
    return runs;
}

void blit_tile(const BlitTarget& target, const Tile& tile, uint32_t width, uint32_t height,
               int64_t x, int64_t y, const core::Color* tint) {
    const int64_t tw = target.width, th = target.height;
    if (x >= tw || y >= th || x + int64_t(width) <= 0 || y + int64_t(height) <= 0) return;
    const int64_t r_begin = std::max<int64_t>(0, -y), r_end = std::min<int64_t>(height, th - y);
    const int64_t c_lo = -x, c_hi = tw - x;  // tile columns that land inside the target
    auto row_fn = target.mask ? (tint ? &blit_row<true, true> : &blit_row<true, false>)
                              : (tint ? &blit_row<false, true> : &blit_row<false, false>);
    for (int64_t r = r_begin; r < r_end; ++r) {
        const TileRow& span = tile.rows[size_t(r)];
        const int64_t c0 = std::max<int64_t>(span.begin, c_lo);
        const int64_t c1 = std::min<int64_t>(span.end, c_hi);
        if (c0 >= c1) continue;
        const size_t row = size_t(y + r) * target.width;
        row_fn(tile.data.data() + size_t(r) * width * 4, span, target.data + row * 4,
               target.mask ? target.mask + row : nullptr,
               target.full ? target.full + (y + r) : nullptr, x, c0, c1, tint);
    }
}

namespace {

// A counting sort by strip: stable, so each strip keeps paint order. Copies placed absurdly far
// away share the end strips (bands still test each copy's row).
CopyStrips group_by_strip(const std::vector<PlacedCopy>& copies) {
    constexpr int64_t MAX_STRIPS = 65536;
    CopyStrips out;
    int64_t lo = INT64_MAX, hi = INT64_MIN;
    for (const PlacedCopy& c : copies) {
        if (c.tile == NO_TILE) continue;
        lo = std::min<int64_t>(lo, c.y >> STRIP_SHIFT);
        hi = std::max<int64_t>(hi, c.y >> STRIP_SHIFT);
    }
    if (lo > hi) return out;
    const int64_t n = std::min(hi - lo + 1, MAX_STRIPS);
    out.first_strip = lo;
    auto key = [&](const PlacedCopy& c) {
        return size_t(std::clamp<int64_t>((c.y >> STRIP_SHIFT) - lo, 0, n - 1));
    };
    out.start.assign(size_t(n) + 1, 0);
    for (const PlacedCopy& c : copies)
        if (c.tile != NO_TILE) ++out.start[key(c) + 1];
    for (size_t s = 0; s < size_t(n); ++s) out.start[s + 1] += out.start[s];
    out.items.resize(out.start.back());
    std::vector<uint32_t> fill(out.start.begin(), out.start.end() - 1);
    for (size_t i = 0; i < copies.size(); ++i)
        if (copies[i].tile != NO_TILE) out.items[fill[key(copies[i])]++] = uint32_t(i);
    return out;
}

}  // namespace

size_t stamp_bytes(const StampTiles& tiles) {
    size_t n = tiles.copies.size() * sizeof(PlacedCopy) + tiles.strips.items.size() * 4 +
               tiles.strips.start.size() * 4;
    for (const auto* set : {&tiles.fill_tiles, &tiles.stroke_tiles})
        for (const Tile& t : *set) n += t.data.size() + t.rows.size() * sizeof(TileRow);
    return n;
}

std::optional<StampTiles> build_stamp_tiles(const core::MarkersNode& node, const core::Affine& t) {
    const core::Affine linear{t.a, t.b, t.c, t.d, 0, 0};
    // The box first: it is cheap, and bands ask again for sets that have no tiles.
    const auto box = tile_box(node.marker, linear, node.stroke);
    if (!box) return std::nullopt;
    const auto shape = convert_path(node.marker, to_agg(linear));
    if (!shape) return std::nullopt;
    const bool tinted = node.colors.has_value();
    // Per-copy colours: the tile holds pure coverage in white, tinted per copy, and the common
    // stroke goes to tiles of its own so that it stays on top of each copy's own fill.
    const std::optional<core::Color> fill =
        tinted ? std::optional<core::Color>(core::Color{255, 255, 255, 255}) : node.fill;
    const bool separate_stroke = tinted && node.stroke;
    StampTiles tiles;
    tiles.width = box->width;
    tiles.height = box->height;
    tiles.offset_x = float(-box->x0);
    tiles.offset_y = float(-box->y0);
    const size_t bytes = size_t{box->width} * box->height * 4;
    tiles.fill_tiles.resize(STAMP_PHASES * STAMP_PHASES);
    if (separate_stroke) tiles.stroke_tiles.resize(STAMP_PHASES * STAMP_PHASES);
    tiles.copies.reserve(node.positions.size());
    for (const core::Point a : node.positions) {
        const auto spot = stamp_spot(t.a * a.x + t.c * a.y + t.e, t.b * a.x + t.d * a.y + t.f,
                                     tiles.offset_x, tiles.offset_y);
        tiles.copies.push_back(spot ? PlacedCopy{int32_t(spot->x), int32_t(spot->y), spot->tile}
                                    : PlacedCopy{0, 0, NO_TILE});
    }
    tiles.strips = group_by_strip(tiles.copies);
    agg::path_storage path = *shape;
    for (uint32_t q = 0; q < STAMP_PHASES; ++q) {
        for (uint32_t p = 0; p < STAMP_PHASES; ++p) {
            const size_t index = p + STAMP_PHASES * q;
            const core::Affine placed{
                t.a, t.b, t.c, t.d, p / 8.0 - double(box->x0), q / 8.0 - double(box->y0)};
            const agg::trans_affine mtx = to_agg(placed);
            const DevicePath outline =
                node.stroke ? device_stroke(path, mtx, *node.stroke, box->height) : DevicePath{};
            Tile& tile = tiles.fill_tiles[index];
            tile.data.assign(bytes, 0);
            {
                Canvas canvas(tile.data.data(), box->width, box->height, 0, box->height);
                if (fill)
                    fill_device(canvas, device_fill(path, mtx, box->height), node.fill_rule, *fill,
                                nullptr);
                if (node.stroke && !separate_stroke)
                    fill_device(canvas, outline, core::FillRule::NonZero, node.stroke->color,
                                nullptr);
            }
            index_tile(tile, box->width, box->height);
            if (separate_stroke) {
                Tile& st = tiles.stroke_tiles[index];
                st.data.assign(bytes, 0);
                {
                    Canvas canvas(st.data.data(), box->width, box->height, 0, box->height);
                    fill_device(canvas, outline, core::FillRule::NonZero, node.stroke->color,
                                nullptr);
                }
                index_tile(st, box->width, box->height);
            }
        }
    }
    return tiles;
}

void stamp_markers(Canvas& canvas, const core::MarkersNode& node, const Mask* mask,
                   const StampTiles& tiles) {
    std::vector<FullRun> full;
    if (mask) full = full_runs(mask->coverage.data(), mask->width, mask->height);
    const BlitTarget target{canvas.data, canvas.width, canvas.height,
                            mask ? mask->coverage.data() : nullptr, mask ? full.data() : nullptr};
    const bool tinted = node.colors.has_value();
    const bool stroked = !tiles.stroke_tiles.empty();
    // Copies were placed in page device space, so a copy lands on the same pixels in every
    // band; the band's first row is a whole number and the shift is exact. Copies entirely
    // above or below the band are skipped before anything else: with thin bands that is
    // nearly all of them.
    const int64_t top = int64_t(canvas.origin_y);
    const int64_t above = top - int64_t(tiles.height), below = top + int64_t(canvas.height);
    // The strips a tile starting in rows (above, below) falls in, their copies back in paint
    // order: copies of different strips may overlap.
    const CopyStrips& strips = tiles.strips;
    if (strips.start.empty()) return;
    const int64_t last = int64_t(strips.start.size()) - 2;
    auto strip_of = [&](int64_t row) {
        return size_t(std::clamp((row >> STRIP_SHIFT) - strips.first_strip, int64_t{0}, last));
    };
    const size_t s0 = strip_of(above + 1), s1 = strip_of(below - 1);
    std::vector<uint32_t> visit(strips.items.begin() + strips.start[s0],
                                strips.items.begin() + strips.start[s1 + 1]);
    std::sort(visit.begin(), visit.end());
    for (const uint32_t i : visit) {
        const PlacedCopy c = tiles.copies[i];
        if (c.y <= above || c.y >= below) continue;
        // A copy past the end of the colour list is not filled, as when drawn one by one.
        const bool filled = !tinted || i < node.colors->size();
        if (filled)
            blit_tile(target, tiles.fill_tiles[c.tile], tiles.width, tiles.height, c.x, c.y - top,
                      tinted ? &(*node.colors)[i] : nullptr);
        if (stroked)
            blit_tile(target, tiles.stroke_tiles[c.tile], tiles.width, tiles.height, c.x, c.y - top,
                      nullptr);
    }
}

}  // namespace raster
