#include "raster/render_p.h"
#include "text/text.h"

namespace raster {

// Each glyph's unhinted outline (font units, y up) is scaled by size / units-per-em, flipped and
// placed at its origin, then filled like any path under the current transform and mask.
void render_text(Canvas& canvas, const core::TextNode& node, const core::Affine& t,
                 const Mask* mask) {
    for (const core::GlyphRun& run : node.runs) {
        if (run.glyphs.empty()) continue;
        const text::OutlineFace face = text::open_outline_face(run.font);
        const double k = double(run.size) / face.units_per_em;
        for (const core::PositionedGlyph& g : run.glyphs) {
            const core::Path outline = text::glyph_outline(face, g.glyph_id);
            if (outline.size() < 2) continue;
            const core::Affine place{k, 0, 0, -k, node.x + g.x, node.y + g.y};
            const agg::trans_affine mtx = to_agg(compose(t, place));
            auto path = convert_path(outline, mtx);
            if (!path) continue;
            fill_path(canvas, *path, mtx, core::FillRule::NonZero, node.color, mask);
        }
    }
}

}  // namespace raster
