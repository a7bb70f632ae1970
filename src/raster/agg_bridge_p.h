// The AGG side of the renderer: pixel formats, the rasterizer, and the conversions from scene
// records to AGG vertex sources. Only src/raster includes this.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include <agg_alpha_mask_u8.h>
#include <agg_basics.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_amask_adaptor.h>
#include <agg_pixfmt_gray.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_p.h>
#include <agg_trans_affine.h>

#include "core/geometry.h"
#include "core/scene.h"

namespace raster {

// ras_conv_dbl with floor(v + 0.5) rounding instead of AGG's iround, which rounds halves away
// from zero and so is not invariant under the integer row shift of a band. With it, a band
// sees exactly the cells a single-band render makes for its rows.
struct ShiftInvariantConv {
    using coord_type = double;
    static double mul_div(double a, double b, double c) { return a * b / c; }
    static int xi(double v) { return int(std::floor(v * double(agg::poly_subpixel_scale) + 0.5)); }
    static int yi(double v) { return int(std::floor(v * double(agg::poly_subpixel_scale) + 0.5)); }
    static double upscale(double v) { return v; }
    static double downscale(int v) { return v / double(agg::poly_subpixel_scale); }
};

using PixFmt = agg::pixfmt_rgba32_pre;
using RenBase = agg::renderer_base<PixFmt>;
using MaskedPixFmt = agg::pixfmt_amask_adaptor<PixFmt, agg::alpha_mask_gray8>;
using MaskedRenBase = agg::renderer_base<MaskedPixFmt>;
// AGG's cells are 24.8 fixed point and overflow beyond +-2^23 px. The clip box makes
// rasterizer_sl_clip_dbl clip in double first, so far-away geometry is safe.
using Rasterizer = agg::rasterizer_scanline_aa<agg::rasterizer_sl_clip<ShiftInvariantConv>>;
// Packed scanlines hand solid interior runs to the blender as one span.
using Scanline = agg::scanline_p8;

// Targets larger than this in either direction are only drawn up to it: the clip box must stay
// inside the rasterizer's fixed-point range. Taller pages are banded, so only absurd widths
// (a page over 4 million pixels wide) lose anything.
inline constexpr uint32_t MAX_TARGET_EXTENT = 1u << 22;

// An 8-bit coverage buffer the size of the target it clips.
struct Mask {
    std::vector<uint8_t> coverage;
    uint32_t width = 0, height = 0;
};

// A premultiplied RGBA8 surface: a band of the output, or a layer the size of one. All geometry
// arrives in page device coordinates; the band's first row `origin_y` is subtracted from every
// vertex as the very last step, which is exact, so a band sees precisely the vertices a
// single-band render sees, shifted. The clip box spans the whole page for the same reason
// (clipping at a band edge would move vertices); geometry that cannot reach the band's rows is
// culled instead (see draw.cpp).
struct Canvas {
    uint8_t* data = nullptr;
    uint32_t width = 0, height = 0;
    double origin_y = 0, page_height = 0;
    agg::rendering_buffer rbuf;
    PixFmt pixf;
    Rasterizer ras;
    Scanline sl;

    Canvas(uint8_t* px, uint32_t w, uint32_t h, double origin, double page_h)
        : data(px),
          width(w),
          height(h),
          origin_y(origin),
          page_height(page_h),
          rbuf(px, w, h, int(w) * 4),
          pixf(rbuf) {
        const double lim = MAX_TARGET_EXTENT;
        ras.clip_box(0, std::max(-origin, -lim), std::min<double>(w, lim),
                     std::min(page_h - origin, lim));
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
};

// A point on the rasterizer's grid (1/256 px), in page rows.
struct GridPoint {
    int64_t x, y;
};

// Flattened geometry on the page, ready for any band: what a path, a stroke outline or a clip
// becomes once, so that bands only trim and rasterize. Points are rounded to the grid with a
// rounding that commutes with the whole-row shift of a band, and slanted edges taller than a
// few rows are already split (see draw.cpp), the same way whichever band draws them.
struct DevicePath {
    struct Subpath {
        uint32_t begin = 0, end = 0;  // into pts; the outline closes back to pts[begin]
        int64_t y_min = 0, y_max = 0;
    };
    // Vertical extent of pts[BLOCK * k, BLOCK * (k + 1)): lets a band pass over the stretches
    // of a long outline that lie wholly above or below its rows.
    static constexpr size_t BLOCK = 32;
    struct Block {
        int64_t y_min, y_max;
    };
    std::vector<GridPoint> pts;
    std::vector<Subpath> subpaths;
    std::vector<Block> blocks;  // empty for short paths
    double y_min = INFINITY, y_max = -INFINITY;  // px
    bool empty() const { return subpaths.empty(); }
    size_t bytes() const {
        return pts.size() * sizeof(GridPoint) + subpaths.size() * sizeof(Subpath) +
               blocks.size() * sizeof(Block);
    }
};

// Narrowed to 32-bit floats, as the rasterizer sees it.
inline agg::trans_affine to_agg(const core::Affine& t) {
    return agg::trans_affine(float(t.a), float(t.b), float(t.c), float(t.d), float(t.e),
                             float(t.f));
}

using core::compose;

// Segments the curves of one path may flatten into together. A circle of radius 1e30 is 65,536
// cubics, each wanting thousands of segments; past the budget every curve gets its share. At
// that point the curves are either far below a pixel each or so large that only a near straight
// stretch of them can be on the page.
inline constexpr size_t CURVE_SEGMENT_BUDGET = 1 << 20;

// A scene path as AGG line segments in local coordinates (curves flattened finely enough for
// `mtx`, which only decides the tolerance, within `budget`), or nothing when it has no drawable
// segment or its device bounds are not finite.
std::optional<agg::path_storage> convert_path(const core::Path& path, const agg::trans_affine& mtx,
                                              size_t budget = CURVE_SEGMENT_BUDGET);

// The path under `mtx` (non-finite vertices dropped) on a page `page_height` px tall.
DevicePath device_fill(agg::path_storage& path, const agg::trans_affine& mtx, double page_height);

// The stroke outline, stroked in local units (so non-uniform transforms shape the pen) and
// dashed when the dash list is usable; empty when the stroke draws nothing.
DevicePath device_stroke(agg::path_storage& path, const agg::trans_affine& mtx,
                         const core::Stroke& stroke, double page_height);

// Fills device geometry with a straight-alpha colour under the mask, if any.
void fill_device(Canvas& canvas, const DevicePath& path, core::FillRule rule, core::Color color,
                 const Mask* mask);

// The clip's coverage: a zeroed mask of the canvas size with the path rasterized into it.
Mask rasterize_clip(Canvas& canvas, const DevicePath& path, core::FillRule rule);

// Whether every one of `count` RGBA pixels has alpha 255.
bool all_opaque(const uint8_t* rgba, size_t count);

// Draws premultiplied pixels (pw x ph) mapped to page device space by `mtx`, nearest-neighbour.
void draw_pixels(Canvas& canvas, const uint8_t* px, uint32_t pw, uint32_t ph,
                 const agg::trans_affine& mtx, const Mask* mask);

}  // namespace raster
