#include <algorithm>
#include <cmath>

#include "raster/render_p.h"
#include "text/text.h"

namespace raster {

namespace {

// Whether the glyph's ink box, placed by `m`, can touch rows [row0, row1) of a target `width`
// px wide (page rows). Bands see the whole page's text, and a long label runs far off the page.
bool may_touch(const text::GlyphBox& b, const core::Affine& m, double width, double row0,
               double row1) {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const auto& [x, y] : {std::pair{b.x0, b.y0}, {b.x1, b.y0}, {b.x0, b.y1}, {b.x1, b.y1}}) {
        const double dx = m.a * x + m.c * y + m.e, dy = m.b * x + m.d * y + m.f;
        x0 = std::min(x0, dx), x1 = std::max(x1, dx);
        y0 = std::min(y0, dy), y1 = std::max(y1, dy);
    }
    // NaN fails every comparison and is culled; convert_path would refuse it anyway.
    return x1 >= -1 && y1 >= row0 - 1 && x0 <= width + 1.0 && y0 <= row1 + 1.0;
}

core::Affine glyph_matrix(const core::Affine& t, const core::TextNode& node, double k,
                          const core::PositionedGlyph& g) {
    return compose(t, core::Affine{k, 0, 0, -k, node.x + g.x, node.y + g.y});
}

}  // namespace

std::vector<GlyphRef> glyphs_on_page(const core::TextNode& node, const core::Affine& t,
                                     double width, double height) {
    std::vector<GlyphRef> out;
    for (uint32_t r = 0; r < node.runs.size(); ++r) {
        const core::GlyphRun& run = node.runs[r];
        if (run.glyphs.empty()) continue;
        const text::OutlineFace face = text::open_outline_face(run.font);
        const double k = double(run.size) / face.units_per_em;
        for (uint32_t i = 0; i < run.glyphs.size(); ++i) {
            const auto box = text::glyph_box(face, run.glyphs[i].glyph_id);
            if (box && may_touch(*box, glyph_matrix(t, node, k, run.glyphs[i]), width, 0, height))
                out.push_back({r, i});
        }
    }
    return out;
}

// Each glyph's unhinted outline (font units, y up) is scaled by size / units-per-em, flipped and
// placed at its origin, then filled like any path under the current transform and mask. A
// banded render passes the glyphs found on the page once, so each band checks only those.
void render_text(Canvas& canvas, const core::TextNode& node, const core::Affine& t,
                 const Mask* mask, const std::vector<GlyphRef>* on_page) {
    auto draw = [&](const text::OutlineFace& face, const core::GlyphRun& run,
                    const core::PositionedGlyph& g) {
        const auto box = text::glyph_box(face, g.glyph_id);
        if (!box) return;  // blank glyphs have no ink box and no outline
        const core::Affine m = glyph_matrix(t, node, double(run.size) / face.units_per_em, g);
        if (!may_touch(*box, m, canvas.width, canvas.origin_y, canvas.origin_y + canvas.height))
            return;
        const core::Path outline = text::glyph_outline(face, g.glyph_id);
        if (outline.size() < 2) return;
        const agg::trans_affine mtx = to_agg(m);
        auto path = convert_path(outline, mtx);
        if (!path) return;
        fill_device(canvas, device_fill(*path, mtx, canvas.page_height), core::FillRule::NonZero,
                    node.color, mask);
    };
    if (on_page) {
        std::optional<uint32_t> open_run;
        text::OutlineFace face;
        for (const GlyphRef& ref : *on_page) {
            const core::GlyphRun& run = node.runs[ref.run];
            if (open_run != ref.run) {
                face = text::open_outline_face(run.font);
                open_run = ref.run;
            }
            draw(face, run, run.glyphs[ref.glyph]);
        }
        return;
    }
    for (const core::GlyphRun& run : node.runs) {
        if (run.glyphs.empty()) continue;
        const text::OutlineFace face = text::open_outline_face(run.font);
        for (const core::PositionedGlyph& g : run.glyphs) draw(face, run, g);
    }
}

}  // namespace raster
