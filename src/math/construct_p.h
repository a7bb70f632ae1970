// The geometric constructions: fractions, radicals, big operators, stretchy delimiters, accents,
// grids and colour. Each takes boxes already laid out and returns a new one.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "math/box_p.h"

namespace math {

// With `rule` false the stack has no bar and its own gaps (a binomial).
Layout make_fraction(const Faces& f, Layout num, Layout den, float size, bool rule);

Layout make_radical(const Faces& f, Layout radicand, std::optional<Layout> index, float size);

Layout op_glyph(const Faces& f, char32_t c, bool display, float size);

// One delimiter glyph at least `min_height` tall (as far as the face allows), centred on the
// axis `axis`.
Layout stretchy_delim(const Faces& f, char32_t c, float size, float min_height, float axis);

// NULL_DELIM draws nothing and takes no space.
inline constexpr char32_t NULL_DELIM = 0;
Layout make_delim(const Faces& f, Layout inner, char32_t left, char32_t right, float size);

enum class Accent : uint8_t {
    Hat, Check, Tilde, Acute, Grave, Dot, Ddot, Breve, Bar, Vec, WideHat, WideTilde, Overline
};
Layout make_accent(Accent kind, Layout base, float size);

// Rows of cells; `left_align` sets cells at their column's start instead of centring them.
Layout make_grid(const Faces& f, std::vector<std::vector<Layout>> rows, bool left_align,
                 float size);

// Every draw without a colour takes c; coloured draws keep theirs.
void apply_color(Layout& box, core::Color c);
// A filled rectangle of colour c beneath the box, overhanging without taking space.
Layout color_box(Layout box, core::Color c, float size);

// "#rgb", "rgba", "rrggbb", "rrggbbaa" with an optional '#', white space trimmed.
std::optional<core::Color> parse_hex_color(std::u32string_view spec);

}  // namespace math
