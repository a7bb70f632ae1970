// The engine's faces, the MATH constants in points with their fallbacks, styled alphabets and
// the boxes built from single glyphs.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "math/math.h"
#include "text/math_table.h"

namespace math {

// One parsed face; absent when its bytes do not parse.
struct MathFont {
    std::optional<text::MathFace> face;
    core::FontData data;
    float upem = 1;

    bool present() const { return face.has_value(); }
    std::optional<uint16_t> glyph(char32_t c) const {
        return face ? text::nominal_glyph(*face, c) : std::nullopt;
    }
};

MathFont open_math_font(const core::FontData& data);

// Everything a math segment is drawn with, opened once per label.
struct Faces {
    std::array<MathFont, 4> body;  // regular, italic, bold, bold italic
    MathFont symbol;               // the DejaVu subset
    MathFont math;                 // the active math face
    MathFont stix;                 // the secondary math face (only under "sans")
    bool want_bold = false, want_italic = false, stix_set = false;

    const MathFont& body_face() const { return body[2 * want_bold + want_italic]; }
};

Faces open_faces(const fonts::MathFonts& fonts);

// A MATH constant of the active math face in points at `size`, or its fallback when that face
// has no MATH table. The percentages come back as fractions (ScriptPercentScaleDown 70 -> 0.7).
float math_constant(const Faces& f, text::MathConstant c, float size);

// Ink and advance of one glyph in points (y up, as the font has it).
struct GlyphMetrics {
    float advance = 0;
    float x_max = 0, y_min = 0, y_max = 0;  // 0 for a glyph without outline
};
GlyphMetrics glyph_metrics(const MathFont& font, uint16_t glyph, float size);

// Font codes of the font commands.
enum FontCode : uint8_t {
    FONT_DEFAULT = 0,
    FONT_RM = 1,
    FONT_BF = 2,
    FONT_IT = 3,
    FONT_BFIT = 4,
    FONT_BB = 5,
    FONT_CAL = 6,
    FONT_FRAK = 7,
    FONT_SF = 8,
    FONT_SFBF = 9,
    FONT_TT = 10,
};

char32_t styled_char(char32_t c, uint8_t font_code);

// One glyph standing for the source character c (the letter a styled alphabet was mapped from);
// `placed` when the glyph is not what the face's character map gives for c.
core::GlyphRun single_glyph_run(const MathFont& font, uint16_t glyph, char32_t c, float advance,
                                float size, bool placed = false);
std::optional<Layout> plain_glyph_box(const MathFont& font, char32_t c, bool italic, float size);
// The glyph of c from the math faces; `source` is the character the run's text records (the
// unstyled letter), c itself by default.
Layout math_glyph_box(const Faces& f, char32_t c, float size, char32_t source = 0);
Layout styled_glyph_box(const Faces& f, char32_t c, uint8_t font_code, float size);

// Characters set upright one after another, no spacing or shaping.
Layout upright_run(const Faces& f, std::u32string_view text, float size);
// UTF-8 text shaped in the selected body face, without fallback.
Layout text_run(const Faces& f, std::string_view text, float size);

// The face that draws c as a big symbol: the active math face, or STIX when only it maps c.
const MathFont& symbol_face(const Faces& f, char32_t c);

}  // namespace math
