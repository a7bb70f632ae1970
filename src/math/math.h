// The math engine: TeX-like `$...$` spans in labels laid out with the OpenType MATH table and
// turned into scene nodes. Parsing and layout are one pass over each math segment; nothing here
// fails, however malformed the label.
//
//   box_p.h       Layout and Draw, placing boxes, the spacing table, scripts     box.cpp
//   glyphs_p.h    math faces, styled alphabets, face choice, glyph boxes         glyphs.cpp
//   parser_p.h    segments, the argument readers, the item loop, commands      parser.cpp
//                 command vocabulary                                          commands.cpp
//   construct_p.h fractions, radicals, operators, delimiters, accents, grids  construct.cpp
//   emit.cpp      whole labels (text and math segments) and scene nodes
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/scene.h"
#include "fonts/fonts.h"

namespace math {

// The first or last glyph of a box, when it came from the active math face: cut-in kerning
// reads it.
struct GlyphRef {
    uint16_t glyph = 0;
    float size = 0;
};

struct GlyphsShape {
    core::GlyphRun run;
};
struct FillShape {
    core::Path path;  // non-zero rule
};
struct StrokeShape {
    core::Path path;  // round caps and joins
    float width = 0;
};

// One drawing command. The shape sits at (dx, dy) in its box (points, y down), so placing a box
// inside another only moves offsets and never rewrites paths. No colour: the colour comes from
// outside (a colour command, finally the label colour).
struct Draw {
    std::variant<GlyphsShape, FillShape, StrokeShape> shape;
    float dx = 0, dy = 0;
    std::optional<core::Color> color;
};

// A box: origin at the left end of the baseline, ascent up, depth down.
struct Layout {
    std::vector<Draw> draws;
    std::optional<GlyphRef> first_glyph, last_glyph;
    float width = 0, ascent = 0, depth = 0;
    float italic = 0;  // italics correction of the last glyph
};

// A label cut at unescaped dollar signs: text, math, text, ...; an unclosed span runs to the end.
struct Segment {
    bool is_math = false;
    std::string text;
};
std::vector<Segment> split_segments(std::string_view text);

// The whole label on one baseline: text segments shaped with fallback, math segments typeset.
Layout build_layout(const fonts::MathFonts& fonts, std::string_view text, float size);

// Text shaped in `face` with per-character fallback, one draw per run.
Layout shaped_text_layout(const core::FontData& face, std::span<const core::FontData> fallbacks,
                          std::string_view text, float size);

// Every unknown command name met while laying out the label's math, in order, repeats kept.
std::vector<std::string> unknown_commands(const fonts::MathFonts& fonts, std::string_view text,
                                          float size);

// The layout's draws as scene nodes with the baseline's left end at (x, y); draws without a
// colour take `color`.
std::vector<core::Node> layout_nodes(const Layout& layout, double x, double y, core::Color color);

}  // namespace math
