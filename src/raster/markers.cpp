#include <algorithm>

#include "raster/render_p.h"

namespace raster {

namespace {

// Curve segments all copies of one marker set may flatten into together.
constexpr size_t MARKER_SET_SEGMENTS = size_t(1) << 24;

}  // namespace

void render_markers(Canvas& canvas, const core::MarkersNode& node, const core::Affine& t,
                    const Mask* mask, const RenderCache* cache) {
    if (node.positions.empty()) return;
    // The shape is converted once under the linear part; copies differ only by translation.
    // Every copy pays for every vertex, so a many-copy set shares one budget among its copies.
    agg::trans_affine mtx = to_agg({t.a, t.b, t.c, t.d, 0, 0});
    const size_t budget = std::clamp<size_t>(MARKER_SET_SEGMENTS / node.positions.size(), 256,
                                             CURVE_SEGMENT_BUDGET);
    auto shape = convert_path(node.marker, mtx, budget);
    if (!shape) return;
    // Large sets are composited from pre-rendered tiles: from the cache in banded renders,
    // built for this call otherwise (no cache, or a set the cache had no room for).
    if (node.positions.size() >= STAMP_MIN_POSITIONS) {
        if (cache) {
            if (auto it = cache->stamps.find(&node); it != cache->stamps.end()) {
                stamp_markers(canvas, node, mask, it->second);
                return;
            }
        }
        if (auto tiles = build_stamp_tiles(node, t)) {
            stamp_markers(canvas, node, mask, *tiles);
            return;
        }
    }
    // Vertical reach of one copy around its anchor, to skip copies that miss this canvas.
    const DevicePath at_origin = node.stroke
                                     ? device_stroke(*shape, mtx, *node.stroke, canvas.page_height)
                                     : device_fill(*shape, mtx, canvas.page_height);
    const DevicePath body = device_fill(*shape, mtx, canvas.page_height);
    const double up = std::min(at_origin.y_min, body.y_min) - 2;
    const double down = std::max(at_origin.y_max, body.y_max) + 2;
    for (size_t i = 0; i < node.positions.size(); ++i) {
        const core::Point p = node.positions[i];
        const double x = t.a * p.x + t.c * p.y + t.e;
        const double y = t.b * p.x + t.d * p.y + t.f;
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        const double row = double(float(y)) - canvas.origin_y;
        if (row + down < 0 || row + up > canvas.height) continue;
        mtx.tx = float(x);
        mtx.ty = float(y);
        std::optional<core::Color> fill = node.fill;
        if (node.colors) {
            fill.reset();
            if (i < node.colors->size()) fill = (*node.colors)[i];
        }
        if (fill)
            fill_device(canvas, device_fill(*shape, mtx, canvas.page_height), node.fill_rule, *fill,
                        mask);
        if (node.stroke)
            fill_device(canvas, device_stroke(*shape, mtx, *node.stroke, canvas.page_height),
                        core::FillRule::NonZero, node.stroke->color, mask);
    }
}

}  // namespace raster
