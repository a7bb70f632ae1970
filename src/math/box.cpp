// Boxes, the inter-atom spacing table and script attachment.
#include <algorithm>

#include "math/box_p.h"

namespace math {

using text::MathConstant;

// Two paths are used. If the target has no draws yet and the offset is zero, it takes the child's
// whole draw list with no per-draw loop. Otherwise each child draw has its dx and dy shifted and
// is moved onto the end. Either way the child's draws are left moved-from. Width, ascent, depth
// and glyph fields of the target are not touched here, so callers set them themselves.
void place(Layout& into, Layout&& child, float dx, float dy) {
    if (into.draws.empty() && dx == 0 && dy == 0) {
        into.draws = std::move(child.draws);
        return;
    }
    // Geometric growth: an exact reserve per placed box would copy the list every time.
    const size_t need = into.draws.size() + child.draws.size();
    // Example: capacity 8 holding 8 draws plus a child of 3 gives need 11, and the reserve asks
    // for 16, not 11.
    if (into.draws.capacity() < need) into.draws.reserve(std::max(need, 2 * into.draws.capacity()));
    for (Draw& d : child.draws) {
        d.dx += dx;
        d.dy += dy;
        into.draws.push_back(std::move(d));
    }
}

// The copy absorbs the moves, so the caller's child keeps its draws at their original offsets.
void place(Layout& into, const Layout& child, float dx, float dy) {
    Layout copy = child;
    place(into, std::move(copy), dx, dy);
}

// Five segments: a move to (x0, y0), three lines through (x1, y0), (x1, y1) and (x0, y1), then a
// close back to the start.
core::Path rect_path(float x0, float y0, float x1, float y1) {
    return {core::PathSegment::move(x0, y0), core::PathSegment::line(x1, y0),
            core::PathSegment::line(x1, y1), core::PathSegment::line(x0, y1),
            core::PathSegment::close()};
}

Draw fill_draw(core::Path path) {
    return Draw{FillShape{std::move(path)}, 0, 0, std::nullopt};
}

// The first point opens the path with a move and every later point adds a line. Nothing closes the
// path, so the stroke stays open. An empty list gives an empty path.
Draw stroke_poly(std::initializer_list<core::Point> points, float width) {
    core::Path path;
    path.reserve(points.size());
    for (const core::Point& p : points)
        path.push_back(path.empty() ? core::PathSegment::move(p.x, p.y)
                                    : core::PathSegment::line(p.x, p.y));
    return Draw{StrokeShape{std::move(path), width}, 0, 0, std::nullopt};
}

namespace {

// Inter-atom space in eighteenths of the size; negative entries apply only at level 0.
constexpr int8_t SPACING[8][8] = {
    // Ord Op  Bin Rel Open Close Punct Inner
    {0, 3, -4, -5, 0, 0, 0, -3},     // Ord
    {3, 3, 0, -5, 0, 0, 0, -3},      // Op
    {-4, -4, 0, 0, -4, 0, 0, -4},    // Bin
    {-5, -5, 0, 0, -5, 0, 0, -5},    // Rel
    {0, 0, 0, 0, 0, 0, 0, 0},        // Open
    {0, 3, -4, -5, 0, 0, 0, -3},     // Close
    {-3, -3, 0, -3, -3, -3, -3, -3}, // Punct
    {-3, 3, -4, -5, -3, 0, -3, -3},  // Inner
};

// Example at size 18: Ord then Rel has entry -5, giving 5 at level 0 and 0 at level 1 or deeper.
// Op then Ord has entry 3, giving 3 at every level. The casts index rows and columns by the enum
// order Ord through Inner, which must match the table's order.
float spacing(AtomClass left, AtomClass right, int level, float size) {
    const int e = SPACING[static_cast<int>(left)][static_cast<int>(right)];
    if (e < 0 && level > 0) return 0;
    return static_cast<float>(e < 0 ? -e : e) / 18.0f * size;
}

// A Bin whose previous non-kern atom has one of these classes cannot stay binary.
bool ends_bin_before(AtomClass c) {
    return c == AtomClass::Op || c == AtomClass::Bin || c == AtomClass::Rel ||
           c == AtomClass::Open || c == AtomClass::Punct;
}
// A Bin whose next non-kern atom has one of these classes cannot stay binary.
bool ends_bin_after(AtomClass c) {
    return c == AtomClass::Rel || c == AtomClass::Close || c == AtomClass::Punct;
}

}  // namespace

Layout assemble(std::vector<Item>& items, int level, float size) {
    Layout out;
    if (items.empty()) return out;
    // Bin -> Ord. One forward pass: the earlier neighbour's class is already final, and the
    // next non-kern item is found by a forward index kept in step, so the pass stays linear.
    const size_t n = items.size();
    std::optional<size_t> prev;
    size_t next = 0;
    for (size_t i = 0; i < n; ++i) {
        if (items[i].kern) continue;
        if (items[i].cls == AtomClass::Bin) {
            // next only advances while handling Bin items, so it can fall behind i. Restarting it
            // just past i keeps every item scanned a bounded number of times.
            if (next <= i) next = i + 1;
            while (next < n && items[next].kern) ++next;
            // Example "a + + b": the first + has prev Ord and next Bin, so it stays Bin. The
            // second + then sees prev as Bin, so it becomes Ord. A Bin that opens or closes the
            // list also becomes Ord.
            if (!prev || ends_bin_before(items[*prev].cls) || next >= n ||
                ends_bin_after(items[next].cls))
                items[i].cls = AtomClass::Ord;
        }
        prev = i;
    }

    // This second pass adds class spacing only between adjacent non-kern atoms. A kern clears
    // prev_cls, so no class spacing is added across it.
    float pen = 0;
    std::optional<AtomClass> prev_cls;
    bool first = true;
    for (Item& it : items) {
        if (!it.kern) {
            if (prev_cls) pen += spacing(*prev_cls, it.cls, level, size);
            prev_cls = it.cls;
        } else {
            prev_cls.reset();
        }
        out.ascent = std::max(out.ascent, it.layout.ascent);
        out.depth = std::max(out.depth, it.layout.depth);
        // first_glyph comes from the first item even if it is a kern. last_glyph and italic come
        // from the last item, whatever it is.
        if (first) out.first_glyph = it.layout.first_glyph;
        first = false;
        out.last_glyph = it.layout.last_glyph;
        out.italic = it.layout.italic;
        // The width is read before the layout is moved out. The caller's items keep their
        // rewritten classes and end with moved-from layouts.
        const float w = it.layout.width;
        place(out, std::move(it.layout), pen, 0);
        pen += w;
    }
    out.width = pen;
    return out;
}

namespace {

// p and q: the two scale-downs as fractions, 0.7 and 0.5 when absent or not positive.
std::pair<float, float> scale_downs(const Faces& f) {
    // The test !(p > 0) also catches NaN, so a missing, zero, negative or NaN constant falls back
    // to the default.
    float p = math_constant(f, MathConstant::ScriptPercentScaleDown, 1);
    float q = math_constant(f, MathConstant::ScriptScriptPercentScaleDown, 1);
    if (!(p > 0)) p = 0.7f;
    if (!(q > 0)) q = 0.5f;
    return {p, q};
}

}  // namespace

ScriptStyle script_style(const Faces& f, int level, float size) {
    const auto [p, q] = scale_downs(f);
    // Example with base 10, p 0.7, q 0.5: level 0 gives 7. From 7, level 1 gives 7 * 0.5 / 0.7 =
    // 5. From 5, level 2 stays 5. The level stops at 2 and the size never drops below 4.
    const float k = level <= 0 ? p : level == 1 ? q / p : 1.0f;
    return {std::min(level + 1, 2), std::max(k * size, 4.0f)};
}

ScriptStyle script_child(const Faces& f, int level, float size) {
    const auto [p, q] = scale_downs(f);
    // Unlike script_style, level 0 keeps the size unchanged; only level 1 is scaled by q / p.
    const float k = level == 1 ? q / p : 1.0f;
    return {std::min(level + 1, 2), std::max(k * size, 4.0f)};
}

namespace {

float kern(const Faces& f, const std::optional<GlyphRef>& ref, text::MathCorner corner,
           float height) {
    if (!ref || !f.math.face) return 0;
    // The height is divided by s (size per font unit) to get font units for the kern lookup, and
    // the result is multiplied by s to scale back. There is no kern when the glyph or the math
    // face is absent.
    const float s = ref->size / f.math.upem;
    return text::math_kern_funits(*f.math.face, ref->glyph, corner, height / s) * s;
}

}  // namespace

Item attach_scripts(const Faces& f, Item base, std::optional<Layout> sup,
                    std::optional<Layout> sub, float size, bool display) {
    const auto C = [&](MathConstant c) { return math_constant(f, c, size); };
    const Layout& b = base.layout;
    const float ab = b.ascent, db = b.depth, wb = b.width;
    // Limits::Never never stacks. Auto stacks only Op atoms in display mode.
    const bool limits = base.limits == Limits::Always ||
                        (base.cls == AtomClass::Op && base.limits == Limits::Auto && display);
    Item out;
    out.cls = base.cls;
    out.limits = Limits::Auto;
    out.script_chain = base.script_chain + 1;
    Layout& r = out.layout;

    if (limits) {
        float w = wb;
        if (sup) w = std::max(w, sup->width);
        if (sub) w = std::max(w, sub->width);
        r.width = w;
        r.ascent = ab;
        r.depth = db;
        place(r, std::move(base.layout), (w - wb) / 2, 0);
        if (sup) {
            // Example: base ascent 10, gap 2, superscript depth 1 gives 13. A rise minimum of 5
            // gives 15, so u is 15. A negative dy moves up, hence -u.
            const float u = std::max(ab + C(MathConstant::UpperLimitGapMin) + sup->depth,
                                     ab + C(MathConstant::UpperLimitBaselineRiseMin));
            r.ascent = std::max(r.ascent, sup->ascent + u);
            const float sw = sup->width;
            place(r, std::move(*sup), (w - sw) / 2, -u);
        }
        if (sub) {
            const float v = std::max(db + C(MathConstant::LowerLimitGapMin) + sub->ascent,
                                     db + C(MathConstant::LowerLimitBaselineDropMin));
            r.depth = std::max(r.depth, sub->depth + v);
            const float sw = sub->width;
            place(r, std::move(*sub), (w - sw) / 2, v);
        }
        // The stacked result keeps no glyph or italic fields and adds no SpaceAfterScript.
        return out;
    }

    float u = 0, v = 0;
    if (sup)
        u = std::max({C(MathConstant::SuperscriptShiftUp),
                      ab - C(MathConstant::SuperscriptBaselineDropMax),
                      C(MathConstant::SuperscriptBottomMin) + sup->depth});
    if (sub && !sup)
        v = std::max({C(MathConstant::SubscriptShiftDown),
                      db + C(MathConstant::SubscriptBaselineDropMin),
                      sub->ascent - C(MathConstant::SubscriptTopMax)});
    // With both scripts present, the subscript's own top limit is skipped. Instead the gap between
    // the superscript's bottom (u - sup depth) and the subscript's top (sub ascent - v) is
    // enforced.
    if (sub && sup) {
        v = std::max(C(MathConstant::SubscriptShiftDown),
                     db + C(MathConstant::SubscriptBaselineDropMin));
        const float gap = (u - sup->depth) - (sub->ascent - v);
        const float gap_min = C(MathConstant::SubSuperscriptGapMin);
        // Example: gap 2 against a minimum of 4 pushes v down by 2. If the superscript's bottom is
        // still below SuperscriptBottomMaxWithSubscript by d, both scripts rise by d, so the gap
        // is kept.
        if (gap < gap_min) {
            v += gap_min - gap;
            const float d = C(MathConstant::SuperscriptBottomMaxWithSubscript) - (u - sup->depth);
            if (d > 0) {
                u += d;
                v -= d;
            }
        }
    }
    r.first_glyph = b.first_glyph;
    r.last_glyph = b.last_glyph;
    r.italic = b.italic;
    r.ascent = std::max(0.0f, ab);
    r.depth = std::max(0.0f, db);
    float right = 0;
    // Saved first because the base layout is moved into r on the next line.
    const std::optional<GlyphRef> base_last = b.last_glyph;
    const float base_italic = b.italic;
    place(r, std::move(base.layout), 0, 0);
    if (sup) {
        // Only the superscript gets the base's italic correction. Kerns are looked up at height u
        // for the superscript and -v for the subscript.
        const float x = wb + base_italic + kern(f, base_last, text::MathCorner::TopRight, u) +
                        kern(f, sup->first_glyph, text::MathCorner::BottomLeft, u);
        right = std::max(right, x + sup->width);
        r.ascent = std::max(r.ascent, sup->ascent + u);
        place(r, std::move(*sup), x, -u);
    }
    if (sub) {
        const float x = wb + kern(f, base_last, text::MathCorner::BottomRight, -v) +
                        kern(f, sub->first_glyph, text::MathCorner::TopLeft, -v);
        right = std::max(right, x + sub->width);
        r.depth = std::max(r.depth, sub->depth + v);
        place(r, std::move(*sub), x, v);
    }
    // right starts at 0, so with neither script the width is just SpaceAfterScript.
    r.width = right + C(MathConstant::SpaceAfterScript);
    return out;
}

}  // namespace math
