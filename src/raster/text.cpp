#include <algorithm>
#include <cmath>

#include "raster/render_p.h"
#include "text/text.h"

namespace raster {

namespace {

// Whether the glyph's ink box, placed by `m`, can touch the canvas. Bands see the whole page's
// text, and a long label runs far off the page: culling here keeps each band to its own glyphs.
bool may_touch(const text::GlyphBox& b, const core::Affine& m, const Canvas& canvas) {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const auto& [x, y] : {std::pair{b.x0, b.y0}, {b.x1, b.y0}, {b.x0, b.y1}, {b.x1, b.y1}}) {
        const double dx = m.a * x + m.c * y + m.e, dy = m.b * x + m.d * y + m.f;
        x0 = std::min(x0, dx), x1 = std::max(x1, dx);
        y0 = std::min(y0, dy), y1 = std::max(y1, dy);
    }
    // NaN fails every comparison and is culled; convert_path would refuse it anyway.
    // Geometry is in page rows; the band covers rows origin_y .. origin_y + height.
    return x1 >= -1 && y1 >= canvas.origin_y - 1 && x0 <= canvas.width + 1.0 &&
           y0 <= canvas.origin_y + canvas.height + 1.0;
}

}  // namespace

// Each glyph's unhinted outline (font units, y up) is scaled by size / units-per-em, flipped and
// placed at its origin, then filled like any path under the current transform and mask.
void render_text(Canvas& canvas, const core::TextNode& node, const core::Affine& t,
                 const Mask* mask) {
    for (const core::GlyphRun& run : node.runs) {
        if (run.glyphs.empty()) continue;
        const text::OutlineFace face = text::open_outline_face(run.font);
        const double k = double(run.size) / face.units_per_em;
        for (const core::PositionedGlyph& g : run.glyphs) {
            const auto box = text::glyph_box(face, g.glyph_id);
            if (!box) continue;  // blank glyphs have no ink box and no outline
            const core::Affine m =
                compose(t, core::Affine{k, 0, 0, -k, node.x + g.x, node.y + g.y});
            if (!may_touch(*box, m, canvas)) continue;
            const core::Path outline = text::glyph_outline(face, g.glyph_id);
            if (outline.size() < 2) continue;
            const agg::trans_affine mtx = to_agg(m);
            auto path = convert_path(outline, mtx);
            if (!path) continue;
            fill_device(canvas, device_fill(*path, mtx, canvas.page_height),
                        core::FillRule::NonZero, node.color, mask);
        }
    }
}

}  // namespace raster
