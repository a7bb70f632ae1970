#include "raster/render_p.h"

namespace raster {

void render_markers(Canvas& canvas, const core::MarkersNode& node, const core::Affine& t,
                    const Mask* mask, const RenderCache* cache) {
    if (node.positions.empty()) return;
    // The shape is converted once under the linear part; copies differ only by translation.
    agg::trans_affine mtx = to_agg({t.a, t.b, t.c, t.d, 0, 0});
    auto shape = convert_path(node.marker, mtx);
    if (!shape) return;
    // Large sets are composited from pre-rendered tiles: from the cache in banded renders,
    // built for this call otherwise.
    if (node.positions.size() >= STAMP_MIN_POSITIONS) {
        if (cache) {
            if (auto it = cache->stamps.find(&node); it != cache->stamps.end()) {
                stamp_markers(canvas, node, t, mask, it->second);
                return;
            }
        } else if (auto tiles = build_stamp_tiles(node, t)) {
            stamp_markers(canvas, node, t, mask, *tiles);
            return;
        }
    }
    for (size_t i = 0; i < node.positions.size(); ++i) {
        const core::Point p = node.positions[i];
        const double x = t.a * p.x + t.c * p.y + t.e;
        const double y = t.b * p.x + t.d * p.y + t.f;
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        mtx.tx = float(x);
        mtx.ty = float(y);
        std::optional<core::Color> fill = node.fill;
        if (node.colors) {
            fill.reset();
            if (i < node.colors->size()) fill = (*node.colors)[i];
        }
        if (fill) fill_path(canvas, *shape, mtx, node.fill_rule, *fill, mask);
        if (node.stroke) stroke_path(canvas, *shape, mtx, *node.stroke, mask);
    }
}

}  // namespace raster
