// The box model: placing boxes, joining atoms with TeX's inter-atom spacing, script sizes and
// script attachment.
#pragma once

#include <optional>
#include <vector>

#include "math/glyphs_p.h"

namespace math {

enum class AtomClass : uint8_t { Ord, Op, Bin, Rel, Open, Close, Punct, Inner };

enum class Limits : uint8_t { Never = 0, Always = 1, Auto = 2 };

// One atom of a horizontal list.
struct Item {
    Layout layout;
    bool kern = false;  // pure horizontal space
    Limits limits = Limits::Auto;
    AtomClass cls = AtomClass::Ord;
    uint32_t script_chain = 0;  // scripts attached on top of scripts (x^a^b^c ...)
};

// Appends the child's draws moved by (dx, dy).
void place(Layout& into, Layout&& child, float dx, float dy);
void place(Layout& into, const Layout& child, float dx, float dy);

core::Path rect_path(float x0, float y0, float x1, float y1);
Draw fill_draw(core::Path path);
Draw stroke_poly(std::initializer_list<core::Point> points, float width);

// One box for a horizontal list; Bin atoms in the wrong place become Ord.
Layout assemble(std::vector<Item>& items, int level, float size);

// Level and size of a script, a numerator or a denominator of content at (level, size).
struct ScriptStyle {
    int level;
    float size;
};
ScriptStyle script_style(const Faces& f, int level, float size);
// Level and size for a radical index.
ScriptStyle script_child(const Faces& f, int level, float size);

// The base with its superscript and/or subscript, at the side or as limits.
Item attach_scripts(const Faces& f, Item base, std::optional<Layout> sup,
                    std::optional<Layout> sub, float size, bool display);

}  // namespace math
