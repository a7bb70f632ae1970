// Stamp geometry, tile indexing and the integer tile blit.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "raster/agg_bridge_p.h"
#include "raster/stamps_p.h"

namespace raster {

namespace {

// (v + 127) / 255 for v <= 255 * 255, the rounding every step of the blit uses.
inline uint32_t div255(uint32_t v) { return (v + 127) / 255; }

}  // namespace

std::optional<TileBox> tile_box(const core::Path& shape, const core::Affine& m) {
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    auto add = [&](core::Point p) {
        const double x = m.a * p.x + m.c * p.y, y = m.b * p.x + m.d * p.y;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    };
    for (const auto& seg : shape) {
        switch (seg.kind) {
            case core::SegmentKind::Cubic: add(seg.c2); [[fallthrough]];
            case core::SegmentKind::Quad: add(seg.c1); [[fallthrough]];
            case core::SegmentKind::Move:
            case core::SegmentKind::Line: add(seg.p); break;
            case core::SegmentKind::Close: break;
        }
    }
    // NaN never compares, so a NaN point leaves the bounds infinite or fails here.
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
        uint32_t begin = width, end = 0;
        for (uint32_t c = 0; c < width; ++c) {
            if (row[c * 4 + 3] != 0) {
                begin = std::min(begin, c);
                end = c + 1;
            }
        }
        TileRow span;
        if (begin < end) {
            span.begin = uint16_t(begin);
            span.end = uint16_t(end);
            // The longest opaque run; shapes are mostly convex, so one run covers the inside.
            uint32_t best_b = begin, best_e = begin;
            for (uint32_t c = begin; c < end;) {
                if (row[c * 4 + 3] != 255) {
                    ++c;
                    continue;
                }
                uint32_t e = c;
                while (e < end && row[e * 4 + 3] == 255) ++e;
                if (e - c > best_e - best_b) best_b = c, best_e = e;
                c = e;
            }
            span.solid_begin = uint16_t(best_b);
            span.solid_end = uint16_t(best_e);
        }
        tile.rows[r] = span;
    }
}

std::optional<StampSpot> stamp_spot(double x, double y, float offset_x, float offset_y) {
    // Phases come from the 64-bit position. Narrowed to 32 bits, a band-local y (page y minus
    // the band's first row) keeps more fraction bits than the page y, so a copy near a phase
    // boundary would land differently in banded and single-band renders.
    constexpr double FAR = 1073741824.0;  // 2^30 px: no tile reaches a target from there
    if (!(std::fabs(x) < FAR && std::fabs(y) < FAR)) return std::nullopt;
    const uint32_t p = uint32_t(std::round((x - std::floor(x)) * 8.0)) % STAMP_PHASES;
    const uint32_t q = uint32_t(std::round((y - std::floor(y)) * 8.0)) % STAMP_PHASES;
    const double tx = std::round(x - double(offset_x) - p / 8.0);
    const double ty = std::round(y - double(offset_y) - q / 8.0);
    return StampSpot{p + STAMP_PHASES * q, int64_t(tx), int64_t(ty)};
}

void blit_tile(const BlitTarget& target, const Tile& tile, uint32_t width, uint32_t height,
               int64_t x, int64_t y, const core::Color* tint) {
    const int64_t tw = target.width, th = target.height;
    if (x >= tw || y >= th || x + int64_t(width) <= 0 || y + int64_t(height) <= 0) return;
    const int64_t r_begin = std::max<int64_t>(0, -y), r_end = std::min<int64_t>(height, th - y);
    const int64_t c_lo = -x, c_hi = tw - x;  // tile columns that land inside the target
    const uint32_t ka = tint ? tint->a : 255;
    for (int64_t r = r_begin; r < r_end; ++r) {
        const TileRow& span = tile.rows[size_t(r)];
        const int64_t c0 = std::max<int64_t>(span.begin, c_lo);
        const int64_t c1 = std::min<int64_t>(span.end, c_hi);
        if (c0 >= c1) continue;
        const uint8_t* src = tile.data.data() + size_t(r) * width * 4;
        const size_t drow = size_t(y + r) * target.width;
        uint8_t* dst = target.data + drow * 4;
        const uint8_t* mrow = target.mask ? target.mask + drow : nullptr;
        int64_t c = c0;
        // Opaque runs without a mask need no arithmetic: a copy untinted, the tint's bytes
        // when it is opaque (a = (255 * 255 + 127) / 255 = 255 gives channel = K).
        const int64_t s0 = std::max<int64_t>(span.solid_begin, c0);
        const int64_t s1 = std::min<int64_t>(span.solid_end, c1);
        const bool fast = !mrow && s0 < s1 && (!tint || ka == 255);
        auto blend_one = [&](int64_t col) {
            const uint8_t* t = src + col * 4;
            uint8_t* d = dst + (x + col) * 4;
            const uint32_t ta = t[3];
            const uint32_t m = mrow ? mrow[x + col] : 255;
            if (ta == 0 || m == 0) return;
            if (!tint && ta == 255 && m == 255) {
                std::memcpy(d, t, 4);
                return;
            }
            uint32_t a, ch[3];
            if (tint) {
                a = ta * ka;
                if (a < 128) return;
                a = div255(a);
                ch[0] = div255(a * tint->r);
                ch[1] = div255(a * tint->g);
                ch[2] = div255(a * tint->b);
            } else {
                a = ta;
                ch[0] = t[0];
                ch[1] = t[1];
                ch[2] = t[2];
            }
            if (m < 255) {
                a = div255(m * a);
                for (uint32_t& v : ch) v = div255(m * v);
            }
            const uint32_t inv = 255 - a;
            const uint32_t da = std::min<uint32_t>(255, a + div255(d[3] * inv));
            for (int k = 0; k < 3; ++k) d[k] = uint8_t(std::min(da, ch[k] + div255(d[k] * inv)));
            d[3] = uint8_t(da);
        };
        if (fast) {
            for (; c < s0; ++c) blend_one(c);
            uint8_t* d = dst + (x + s0) * 4;
            if (!tint) {
                std::memcpy(d, src + s0 * 4, size_t(s1 - s0) * 4);
            } else {
                const uint8_t px[4] = {tint->r, tint->g, tint->b, 255};
                for (int64_t k = s0; k < s1; ++k, d += 4) std::memcpy(d, px, 4);
            }
            c = s1;
        }
        for (; c < c1; ++c) blend_one(c);
    }
}

std::optional<StampTiles> build_stamp_tiles(const core::MarkersNode& node,
                                            const core::Affine& t) {
    const core::Affine linear{t.a, t.b, t.c, t.d, 0, 0};
    const auto shape = convert_path(node.marker, to_agg(linear));
    if (!shape) return std::nullopt;
    const auto box = tile_box(node.marker, linear);
    if (!box) return std::nullopt;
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
    agg::path_storage path = *shape;
    for (uint32_t q = 0; q < STAMP_PHASES; ++q) {
        for (uint32_t p = 0; p < STAMP_PHASES; ++p) {
            const size_t index = p + STAMP_PHASES * q;
            const core::Affine placed{t.a, t.b, t.c, t.d, p / 8.0 - double(box->x0),
                                      q / 8.0 - double(box->y0)};
            const agg::trans_affine mtx = to_agg(placed);
            Tile& tile = tiles.fill_tiles[index];
            tile.data.assign(bytes, 0);
            {
                Canvas canvas(tile.data.data(), box->width, box->height);
                if (fill) fill_path(canvas, path, mtx, node.fill_rule, *fill, nullptr);
                if (node.stroke && !separate_stroke)
                    stroke_path(canvas, path, mtx, *node.stroke, nullptr);
            }
            index_tile(tile, box->width, box->height);
            if (separate_stroke) {
                Tile& st = tiles.stroke_tiles[index];
                st.data.assign(bytes, 0);
                {
                    Canvas canvas(st.data.data(), box->width, box->height);
                    stroke_path(canvas, path, mtx, *node.stroke, nullptr);
                }
                index_tile(st, box->width, box->height);
            }
        }
    }
    return tiles;
}

void stamp_markers(Canvas& canvas, const core::MarkersNode& node, const core::Affine& t,
                   const Mask* mask, const StampTiles& tiles) {
    const BlitTarget target{canvas.data, canvas.width, canvas.height,
                            mask ? mask->coverage.data() : nullptr};
    const core::Color black{0, 0, 0, 255};
    const bool tinted = node.colors.has_value();
    const bool stroked = !tiles.stroke_tiles.empty();
    // Copies entirely above or below the target are skipped before any per-pixel work; with
    // thin bands that is most of them.
    const int64_t lo_y = -int64_t(tiles.height), hi_y = canvas.height;
    for (size_t i = 0; i < node.positions.size(); ++i) {
        const core::Point a = node.positions[i];
        const auto spot = stamp_spot(t.a * a.x + t.c * a.y + t.e, t.b * a.x + t.d * a.y + t.f,
                                     tiles.offset_x, tiles.offset_y);
        if (!spot || spot->y <= lo_y || spot->y >= hi_y) continue;
        const core::Color* tint = nullptr;
        if (tinted) tint = i < node.colors->size() ? &(*node.colors)[i] : &black;
        blit_tile(target, tiles.fill_tiles[spot->tile], tiles.width, tiles.height, spot->x,
                  spot->y, tint);
        if (stroked)
            blit_tile(target, tiles.stroke_tiles[spot->tile], tiles.width, tiles.height, spot->x,
                      spot->y, nullptr);
    }
}

}  // namespace raster
