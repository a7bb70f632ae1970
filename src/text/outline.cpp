// Unhinted glyph outlines (TrueType and CFF alike) for the renderers.
#include <algorithm>

#include "text/hb_p.h"
#include "text/text.h"

namespace text {

namespace {

// The opaque draw data is the core::Path that glyph_outline passes to hb_font_get_glyph_shape.
core::Path& sink(void* data) {
    return *static_cast<core::Path*>(data);
}

// The callbacks append segments in the order HarfBuzz emits them; the draw state is not used.
void move_to(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
    sink(d).push_back(core::PathSegment::move(x, y));
}
void line_to(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
    sink(d).push_back(core::PathSegment::line(x, y));
}
void quad_to(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float cx, float cy, float x, float y,
             void*) {
    sink(d).push_back(core::PathSegment::quad({cx, cy}, {x, y}));
}
void cubic_to(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float c1x, float c1y, float c2x,
              float c2y, float x, float y, void*) {
    sink(d).push_back(core::PathSegment::cubic({c1x, c1y}, {c2x, c2y}, {x, y}));
}
void close_path(hb_draw_funcs_t*, void* d, hb_draw_state_t*, void*) {
    sink(d).push_back(core::PathSegment::close());
}

// Made immutable once; HarfBuzz objects are safe to share across threads after that.
hb_draw_funcs_t* draw_funcs() {
    // The function-local static is initialised once, with thread-safe initialisation, and is never
    // destroyed.
    static hb_draw_funcs_t* funcs = [] {
        hb_draw_funcs_t* f = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func(f, move_to, nullptr, nullptr);
        hb_draw_funcs_set_line_to_func(f, line_to, nullptr, nullptr);
        hb_draw_funcs_set_quadratic_to_func(f, quad_to, nullptr, nullptr);
        hb_draw_funcs_set_cubic_to_func(f, cubic_to, nullptr, nullptr);
        hb_draw_funcs_set_close_path_func(f, close_path, nullptr, nullptr);
        // All five callbacks must be set before this call, since an immutable funcs object accepts
        // no further changes.
        hb_draw_funcs_make_immutable(f);
        return f;
    }();
    return funcs;
}

}  // namespace

OutlineFace open_outline_face(const core::FontData& face) {
    const auto hb = cached_hb_or_fault(face);
    OutlineFace out;
    out.units_per_em = static_cast<float>(hb->upem);
    // This aliasing pointer keeps the cached handles alive for as long as the outline face lives.
    out.font = std::shared_ptr<const void>(hb, hb->font.get());
    return out;
}

core::Path glyph_outline(const OutlineFace& face, uint16_t glyph_id) {
    core::Path path;
    // A default OutlineFace has no font and yields an empty path.
    if (!face.font) return path;
    auto* font = const_cast<hb_font_t*>(static_cast<const hb_font_t*>(face.font.get()));
    // TrueType glyphs arrive through quad_to and CFF glyphs through cubic_to.
    hb_font_get_glyph_shape(font, glyph_id, draw_funcs(), &path);
    return path;
}

std::optional<GlyphBox> glyph_box(const OutlineFace& face, uint16_t glyph_id) {
    if (!face.font) return std::nullopt;
    auto* font = const_cast<hb_font_t*>(static_cast<const hb_font_t*>(face.font.get()));
    hb_glyph_extents_t e{};
    // Blank glyphs such as a space have zero width or height, so they get no box.
    if (!hb_font_get_glyph_extents(font, glyph_id, &e) || e.width == 0 || e.height == 0)
        return std::nullopt;
    // HarfBuzz gives the top-left bearing and a negative height for y-up fonts.
    const float xa = float(e.x_bearing), xb = float(e.x_bearing + e.width);
    // For example, y_bearing 700 with height -710 gives ya = 700 and yb = -10. After the min and
    // max below, the box spans y from -10 to 700.
    const float ya = float(e.y_bearing), yb = float(e.y_bearing + e.height);
    return GlyphBox{std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb)};
}

}  // namespace text
