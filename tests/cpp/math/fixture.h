// Faces for both math font sets and a one-segment typesetter for the math tests.
#pragma once

#include <string_view>
#include <vector>

#include "fonts/fonts.h"
#include "math/parser_p.h"

namespace math::testing {

// Builds a font set whose four body faces come from embedded_body_face keyed by {bold, italic}.
// The math face comes from stix_math_font when stix is true and from fira_math_font otherwise; in
// the second case stix_math_font is also kept in m.stix, the face the glyph tests expect for
// characters the other set lacks.
inline fonts::MathFonts bundle(bool stix, bool bold = false, bool italic = false) {
    fonts::MathFonts m;
    m.regular = fonts::embedded_body_face({false, false});
    m.bold = fonts::embedded_body_face({true, false});
    m.italic = fonts::embedded_body_face({false, true});
    m.bold_italic = fonts::embedded_body_face({true, true});
    m.symbols = fonts::math_symbol_font();
    m.math = stix ? fonts::stix_math_font() : fonts::fira_math_font();
    if (!stix) m.stix = fonts::stix_math_font();
    m.want_bold = bold;
    m.want_italic = italic;
    m.stix_set = stix;
    return m;
}

// One math segment laid out at level 0, text style.
inline Layout typeset(const Faces& f, std::string_view segment, float size = 10,
                      std::vector<std::string>* unknown = nullptr) {
    // Parses the decoded segment from index 0 to its end as one item list at the given size, then
    // assembles it at level 0. When unknown is non-null, it receives the engine's unknown command
    // names after parsing.
    Engine e(f, decode(segment));
    std::vector<Item> items = e.parse_items(0, e.size(), State{0, 0, false, size, 0});
    if (unknown) *unknown = e.unknown();
    return assemble(items, 0, size);
}

// One glyph with the draw's dx and dy added to its position, plus the font it came from and its
// run's text.
struct PlacedGlyph {
    uint16_t glyph;
    float x, y;
    const core::FontData* font;
    std::string text;
};

// Collects glyphs from glyph runs in draw order, passing over fill and stroke draws, so tests can
// count and index them.
inline std::vector<PlacedGlyph> glyphs_of(const Layout& l) {
    std::vector<PlacedGlyph> out;
    for (const Draw& d : l.draws)
        if (const auto* g = std::get_if<GlyphsShape>(&d.shape))
            for (const auto& pg : g->run.glyphs)
                out.push_back({pg.glyph_id, d.dx + pg.x, d.dy + pg.y, &g->run.font, g->run.text});
    return out;
}

// Two font datas match when they share one byte buffer pointer and face index; byte contents are
// not compared.
inline bool same_face(const core::FontData& a, const core::FontData& b) {
    return a.bytes.get() == b.bytes.get() && a.face_index == b.face_index;
}

}  // namespace math::testing
