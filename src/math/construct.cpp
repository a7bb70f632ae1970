// Fractions, radicals, big operators, stretchy delimiters, accents, grids and colour.
#include <algorithm>
#include <cmath>

#include "math/construct_p.h"

namespace math {

using text::MathConstant;

namespace {

// Axis height at this size; fractions, radicals, stretchy delimiters, big operators and grids all
// centre on it. Without a MATH table `math_constant` falls back to a quarter of the size.
float axis(const Faces& f, float size) {
    return math_constant(f, MathConstant::AxisHeight, size);
}

// The outline of `glyph` in points, y down, with the font's origin at (ox, oy).
core::Path glyph_path(const MathFont& font, uint16_t glyph, float size, double ox, double oy,
                      core::Path into = {}) {
    // With no face, the path passed in comes back untouched, so callers that chain parts through
    // `into` keep what they already have.
    if (!font.face) return into;
    // Font units become points through size/upem, and y is negated because outlines are y up while
    // layouts are y down. For example, upem 1000 and size 10 give k = 0.01, so an outline point
    // (500, 700) with origin (0, 0) lands at (5, -7).
    const double k = size / font.upem;
    for (core::PathSegment seg : text::glyph_outline(font.face->outline, glyph)) {
        // All three points of every segment are mapped, whatever the segment kind.
        for (core::Point* p : {&seg.c1, &seg.c2, &seg.p}) *p = {ox + p->x * k, oy - p->y * k};
        into.push_back(seg);
    }
    return into;
}

// The first variant of `glyph` at least `min_height` tall, else the largest; the glyph itself
// when it has no variants.
uint16_t vertical_variant(const MathFont& font, uint16_t glyph, float size, float min_height) {
    if (!font.face) return glyph;
    // Each variant's advance is its vertical height in font units. For example, with s = 0.01 and
    // advances 1000, 1500 and 2400, the heights are 10, 15 and 24. A min_height of 12 picks the
    // second, and 30 falls through to the last.
    const auto variants = text::math_vertical_variants(*font.face, glyph);
    if (variants.empty()) return glyph;
    const float s = size / font.upem;
    for (const auto& v : variants)
        if (v.advance_funits * s >= min_height) return v.glyph;
    return variants.back().glyph;
}

// Height of the last listed variant in points, or 0 with no face or no variants. Callers compare
// min_height with it to decide whether to try a glyph assembly.
float variant_height(const MathFont& font, uint16_t glyph, float size) {
    if (!font.face) return 0;
    const auto variants = text::math_vertical_variants(*font.face, glyph);
    return variants.empty() ? 0 : variants.back().advance_funits * size / font.upem;
}

// A glyph drawn from `font`: the glyph itself as a run when it is the character's own glyph,
// otherwise its outline; centred on the axis.
Layout centred_glyph(const MathFont& font, uint16_t g, uint16_t drawn, char32_t c, float size,
                     float a) {
    const GlyphMetrics m = glyph_metrics(font, drawn, size);
    // Shift that moves the ink's vertical centre onto the axis. For example, with y_min -2, y_max
    // 8 and a 2.5, the centre is 3 and the shift is 0.5. That gives ascent 7.5 and depth 2.5,
    // whose midpoint sits 2.5 above the baseline, on the axis.
    const float shift = (m.y_min + m.y_max) / 2 - a;
    Layout l;
    l.width = m.advance;
    // Clamped so that ink lying wholly above or below the baseline does not give a negative
    // extent.
    l.ascent = std::max(m.y_max - shift, 0.0f);
    l.depth = std::max(shift - m.y_min, 0.0f);
    // The character's own glyph stays text, keeping its character. A substituted variant has no
    // character of its own, so it is drawn as a filled outline.
    if (drawn == g) {
        l.draws.push_back(
            Draw{GlyphsShape{single_glyph_run(font, g, c, m.advance, size)}, 0, shift, {}});
    } else {
        l.draws.push_back(fill_draw(glyph_path(font, drawn, size, 0, shift)));
    }
    return l;
}

// Glyph assemblies stop growing here: past it a delimiter stays shorter than absurdly tall
// content instead of drawing an unbounded number of pieces.
constexpr int MAX_EXTENDER_REPEATS = 256;

// The face's glyph assembly for g stretched to at least `min_height`, centred on the axis;
// nothing when g has no assembly.
std::optional<Layout> assembled_delim(const MathFont& font, uint16_t g, float size,
                                      float min_height, float a) {
    // No face or no assembly gives nullopt, and the callers then fall back to a single variant.
    if (!font.face) return std::nullopt;
    const text::MathAssembly asmb = text::math_vertical_assembly(*font.face, g);
    if (asmb.parts.empty()) return std::nullopt;
    const float s = size / font.upem;
    // target is the wanted height in font units, and o_min is the least overlap allowed at each
    // join.
    const float target = min_height / s, o_min = font.face->min_connector_overlap_funits;
    // Tally the extenders separately: only they repeat, while every other part appears once.
    int ext = 0;
    float fixed = 0, ext_adv = 0;
    for (const auto& p : asmb.parts) {
        if (p.extender) {
            ++ext;
            ext_adv += p.full_advance_funits;
        } else {
            fixed += p.full_advance_funits;
        }
    }
    // Fewest extender repeats whose tightest stack (overlaps at their minimum) is tall enough.
    int reps = 0;
    // Part count when each extender appears r times. For example, five parts of which two are
    // extenders, at r = 3, give 5 - 2 + 6 = 9.
    const auto count = [&](int r) { return static_cast<int>(asmb.parts.size()) - ext + r * ext; };
    // Height with every join at the minimum overlap, the tallest this many parts can stand.
    const auto natural = [&](int r) { return fixed + r * ext_adv - (count(r) - 1) * o_min; };
    // reps starts at 0, so an assembly whose fixed parts already reach the target drops its
    // extenders. For example, fixed 1500, ext_adv 600, o_min 50 and target 3000 give heights 1400,
    // 1900, 2400, 2900 and then 3400, so reps is 4 with 11 parts.
    if (ext > 0)
        while (reps < MAX_EXTENDER_REPEATS && natural(reps) < target) ++reps;
    std::vector<text::MathPart> parts;
    // Extenders are repeated in place, keeping the face's part order.
    for (const auto& p : asmb.parts) {
        const int n = p.extender ? reps : 1;
        for (int i = 0; i < n; ++i) parts.push_back(p);
    }
    // An assembly made only of extenders with reps 0 has nothing to draw.
    if (parts.empty()) return std::nullopt;
    // Spread the spare height evenly over the joins, within what the connectors allow.
    float o = o_min;
    // Overlap that makes the stack exactly the target: the spare height divided over the joins,
    // kept within o_min and the shortest connector pair. Continuing the example, total 3900 over
    // 10 joins gives (3900 - 3000) / 10 = 90, so the stack is 3000 tall when the connectors allow
    // 90. At the repeat cap the spare is negative, o clamps to o_min and the stack stays short.
    if (parts.size() > 1) {
        float total = 0, o_max = 1e30f;
        for (size_t i = 0; i < parts.size(); ++i) {
            total += parts[i].full_advance_funits;
            if (i > 0)
                o_max = std::min(o_max, std::min(parts[i - 1].end_connector_funits,
                                                 parts[i].start_connector_funits));
        }
        o = std::clamp((total - target) / static_cast<float>(parts.size() - 1), o_min,
                       std::max(o_min, o_max));
    }
    core::Path path;
    float y = 0, y_lo = 1e30f, y_hi = -1e30f, width = 0;
    std::vector<float> bases;
    // bases[i] is each part's origin in font units, measured up from the first part's origin. y_lo
    // and y_hi track the ink's extent, and the width is the widest advance.
    for (const auto& p : parts) {
        bases.push_back(y);
        if (const auto box = text::glyph_box(font.face->outline, p.glyph)) {
            y_lo = std::min(y_lo, y + box->y0);
            y_hi = std::max(y_hi, y + box->y1);
        }
        width = std::max(width, text::glyph_advance_funits(*font.face, p.glyph));
        y += p.full_advance_funits - o;
    }
    // No part had an ink box, so there is nothing to centre.
    if (y_lo > y_hi) return std::nullopt;
    // Font units, y up; the ink's middle goes to the axis.
    const float mid = (y_lo + y_hi) / 2;
    // Each origin goes to -a - (base - mid)·s in y-down points, which puts the ink's middle at -a,
    // the axis line.
    for (size_t i = 0; i < parts.size(); ++i)
        path = glyph_path(font, parts[i].glyph, size, 0, -a - (bases[i] - mid) * s,
                          std::move(path));
    Layout l;
    l.width = width * s;
    // Ascent and depth are the ink's reach above and below the baseline once centred, clamped at
    // 0.
    l.ascent = std::max((y_hi - mid) * s + a, 0.0f);
    l.depth = std::max((mid - y_lo) * s - a, 0.0f);
    l.draws.push_back(fill_draw(std::move(path)));
    return l;
}

}  // namespace

Layout make_fraction(const Faces& f, Layout num, Layout den, float size, bool rule) {
    const auto C = [&](MathConstant c) { return math_constant(f, c, size); };
    const float a = axis(f, size);
    // Without a rule the thickness is 0 and both gaps become 0.05·size, ignoring the face's
    // fraction gaps.
    const float t = rule ? C(MathConstant::FractionRuleThickness) : 0;
    const float gn = rule ? C(MathConstant::FractionNumeratorGapMin) : 0.05f * size;
    const float gd = rule ? C(MathConstant::FractionDenominatorGapMin) : 0.05f * size;
    // u raises the numerator's baseline: the face's shift, or more if needed for the numerator's
    // bottom to clear the bar's top by gn. At size 10 with no MATH table, a = 2.5, t = 0.4 and gn
    // = 0.4. A numerator depth of 0.5 needs 3.6, so the 4.0 shift wins.
    const float u = std::max(C(MathConstant::FractionNumeratorShiftUp), num.depth + a + t / 2 + gn);
    // v lowers the denominator's baseline in the same way. A denominator ascent of 7 needs 7 - 2.5
    // + 0.2 + 0.4 = 5.1, which beats the 4.0 shift.
    const float v =
        std::max(C(MathConstant::FractionDenominatorShiftDown), den.ascent - a + t / 2 + gd);
    const float pad = 0.12f * size;
    const float w = std::max(num.width, den.width);
    Layout out;
    out.width = w + 2 * pad;
    out.ascent = u + num.ascent;
    out.depth = v + den.depth;
    const float wn = num.width, wd = den.width;
    // Both parts are centred within the wider one plus the side padding; a negative dy raises,
    // since y points down.
    place(out, std::move(num), pad + (w - wn) / 2, -u);
    place(out, std::move(den), pad + (w - wd) / 2, v);
    // The bar is centred on the axis with thickness t and stops pad/4 short of each outer edge.
    if (rule)
        out.draws.push_back(
            fill_draw(rect_path(pad / 4, -a - t / 2, w + 2 * pad - pad / 4, -a + t / 2)));
    return out;
}

Layout make_radical(const Faces& f, Layout radicand, std::optional<Layout> index, float size) {
    const auto C = [&](MathConstant c) { return math_constant(f, c, size); };
    const float A = radicand.ascent, D = radicand.depth, W = radicand.width;
    const float t = C(MathConstant::RadicalRuleThickness);
    const float g = C(MathConstant::RadicalVerticalGap);
    const float e = C(MathConstant::RadicalExtraAscender);
    const MathFont& font = symbol_face(f, 0x221A);
    const uint16_t sign = font.glyph(0x221A).value_or(0);
    const float wi = index ? index->width : 0;
    // Room kept for the index: its width plus both kerns, floored at 0. With fallback constants at
    // size 10 and an index 3 wide, this is 3 + 0.5 - 1 = 2.5.
    const float offset =
        index ? std::max(wi + C(MathConstant::RadicalKernBeforeDegree) +
                             C(MathConstant::RadicalKernAfterDegree),
                         0.0f)
              : 0.0f;
    // top is the bar's upper edge above the baseline; need is the sign's height from there down to
    // the radicand's bottom.
    const float top = A + g + t;
    const float need = A + D + g + t;
    // The sign: its first variant tall enough, else the face's assembly, else the largest
    // variant. The sign's top meets the bar.
    Layout out;
    float adv = 0, ink = 0;
    std::optional<Layout> built;
    // The assembly is built with axis 0, so its ink is centred on the baseline. Placing it at
    // ascent - top then moves its ink top to -top, the bar's upper edge.
    if (need > variant_height(font, sign, size)) built = assembled_delim(font, sign, size, need, 0);
    if (built) {
        adv = built->width;
        ink = built->ascent + built->depth;
        const float ascent = built->ascent;
        place(out, std::move(*built), offset, ascent - top);
    } else {
        // With an origin at y_max - top, the variant's ink top, y_max above its origin, lands on
        // -top.
        const uint16_t v = vertical_variant(font, sign, size, need);
        const GlyphMetrics m = glyph_metrics(font, v, size);
        adv = m.advance;
        ink = m.y_max - m.y_min;
        out.draws.push_back(fill_draw(glyph_path(font, v, size, offset, m.y_max - top)));
    }
    // The bar starts where the sign ends, covers the radicand's width and is t thick, between -top
    // and -(A + g).
    out.draws.push_back(fill_draw(rect_path(offset + adv, -top, offset + adv + W, -(A + g))));
    place(out, std::move(radicand), offset + adv, 0);
    if (index) {
        // The raise is 0 when the face's constants end before it, 0.6 without a MATH table.
        const float r = math_constant(f, MathConstant::RadicalDegreeBottomRaisePercent, size);
        // Only a positive kern-after pulls the index left. With the fallback -1 at size 10 the
        // index starts at offset - wi, here max(2.5 - 3, 0) = 0.
        const float x =
            std::max(offset - std::max(C(MathConstant::RadicalKernAfterDegree), 0.0f) - wi, 0.0f);
        const float di = index->depth;
        // The index's bottom (its baseline plus depth) is raised r·top above the baseline.
        place(out, std::move(*index), x, -(r * top + di));
    }
    out.width = offset + adv + W;
    // The box reaches the extra ascender above the bar, and below the baseline as far as the
    // sign's ink goes.
    out.ascent = top + e;
    out.depth = std::max(D, ink - top);
    return out;
}

Layout op_glyph(const Faces& f, char32_t c, bool display, float size) {
    const MathFont& font = symbol_face(f, c);
    const uint16_t g = font.glyph(c).value_or(0);
    uint16_t drawn = g;
    if (display) {
        // A height that is not positive, such as a zero constant or NaN, falls back to 1.4·size.
        float h = math_constant(f, MathConstant::DisplayOperatorMinHeight, size);
        if (!(h > 0)) h = 1.4f * size;
        drawn = vertical_variant(font, g, size, h);
    }
    Layout l = centred_glyph(font, g, drawn, c, size, axis(f, size));
    // Italic correction comes from the face's MATH italics for the glyph actually drawn.
    if (font.face) l.italic = text::math_italics_funits(*font.face, drawn) * size / font.upem;
    // Glyph references are set only for the character's own glyph from the math face. Variants and
    // STIX glyphs leave them at their defaults.
    if (drawn == g && &font == &f.math) l.first_glyph = l.last_glyph = GlyphRef{g, size};
    return l;
}

Layout stretchy_delim(const Faces& f, char32_t c, float size, float min_height, float a) {
    const MathFont& font = symbol_face(f, c);
    const uint16_t g = font.glyph(c).value_or(0);
    // Taller than the largest variant: the face's assembly, beyond which nothing grows.
    if (min_height > variant_height(font, g, size) && min_height > 0)
        if (auto l = assembled_delim(font, g, size, min_height, a)) return std::move(*l);
    return centred_glyph(font, g, vertical_variant(font, g, size, min_height), c, size, a);
}

Layout make_delim(const Faces& f, Layout inner, char32_t left, char32_t right, float size) {
    const float a = axis(f, size);
    // Twice the larger distance of the content from the axis, so a delimiter centred on the axis
    // covers both ends. For example, a = 2.5, ascent 8 and depth 1 give max(5.5, 3.5) = 5.5 and h
    // = 11. That spans from 8 above to 3 below the baseline.
    const float h = 2 * std::max({inner.ascent - a, inner.depth + a, 0.0f});
    const float gap = 0.05f * size;
    Layout out;
    float x = 0;
    // Each piece goes on the baseline at the pen, grows the box's extents and advances the pen by
    // its width.
    const auto add = [&](Layout&& box) {
        out.ascent = std::max(out.ascent, box.ascent);
        out.depth = std::max(out.depth, box.depth);
        const float w = box.width;
        place(out, std::move(box), x, 0);
        x += w;
    };
    // A null delimiter adds no box and no gap, and the content's edge glyph and italic correction
    // pass through. With a real delimiter they stay at their defaults.
    if (left != NULL_DELIM) {
        add(stretchy_delim(f, left, size, h, a));
        x += gap;
    } else {
        out.first_glyph = inner.first_glyph;
    }
    if (right == NULL_DELIM) {
        out.last_glyph = inner.last_glyph;
        out.italic = inner.italic;
    }
    add(std::move(inner));
    if (right != NULL_DELIM) {
        x += gap;
        add(stretchy_delim(f, right, size, h, a));
    }
    out.width = x;
    return out;
}

Layout make_accent(Accent kind, Layout base, float size) {
    const float W = base.width, A = base.ascent;
    // Accents are stroked geometry rather than glyphs; the stroke width is 0.055·size but never
    // under 0.7.
    const float w = std::max(0.055f * size, 0.7f);
    // y0 is 0.05·size above the base's ink and y1 is 0.16·size higher, so the 0.21·size added to
    // the ascent reaches y1.
    const float y0 = -(A + 0.05f * size), y1 = y0 - 0.16f * size, ym = (y0 + y1) / 2;
    const float cx = W / 2;
    const bool wide =
        kind == Accent::WideHat || kind == Accent::WideTilde || kind == Accent::Overline;
    // Wide accents span at least the base's width. Others take 90% of it, clamped to
    // 0.3–0.66·size; at size 10 a base 2 wide gets 3, and one 10 wide gets 6.6.
    const float aw = wide ? std::max(W, 0.4f * size)
                          : std::min(std::max(0.9f * W, 0.3f * size), 0.66f * size);
    const float x0 = cx - aw / 2, x1 = cx + aw / 2;
    Layout out;
    // Width stays the base's, so a wide accent may overhang without taking space.
    out.width = W;
    out.ascent = A + 0.21f * size;
    out.depth = base.depth;
    place(out, std::move(base), 0, 0);
    // A dot is a filled square of half-side 1.1 times the stroke width.
    const auto square = [&](float x, float y) {
        const float h = 1.1f * w;
        out.draws.push_back(fill_draw(rect_path(x - h, y - h, x + h, y + h)));
    };
    switch (kind) {
        case Accent::Hat:
        case Accent::WideHat:
            out.draws.push_back(stroke_poly({{x0, y0}, {cx, y1}, {x1, y0}}, w));
            break;
        case Accent::Check:
            out.draws.push_back(stroke_poly({{x0, y1}, {cx, y0}, {x1, y1}}, w));
            break;
        case Accent::Tilde:
        case Accent::WideTilde:
            out.draws.push_back(stroke_poly(
                {{x0, ym}, {x0 + aw / 4, y1}, {cx, ym}, {x1 - aw / 4, y0}, {x1, ym}}, w));
            break;
        case Accent::Breve:
            out.draws.push_back(stroke_poly(
                {{x0, y1}, {x0 + 0.22f * aw, y0}, {x1 - 0.22f * aw, y0}, {x1, y1}}, w));
            break;
        case Accent::Acute:
            out.draws.push_back(stroke_poly({{cx - 0.28f * aw, y0}, {cx + 0.28f * aw, y1}}, w));
            break;
        case Accent::Grave:
            out.draws.push_back(stroke_poly({{cx - 0.28f * aw, y1}, {cx + 0.28f * aw, y0}}, w));
            break;
        case Accent::Bar:
        case Accent::Overline:
            out.draws.push_back(stroke_poly({{x0, y0}, {x1, y0}}, w));
            break;
        case Accent::Vec: {
            // k is the arrowhead's length, capped at 0.22·size, and h is its half-height either
            // side of the shaft.
            const float k = std::min(0.34f * aw, 0.22f * size), h = 0.088f * size;
            out.draws.push_back(stroke_poly({{x0, ym}, {x1, ym}}, w));
            out.draws.push_back(stroke_poly({{x1 - k, ym - h}, {x1, ym}, {x1 - k, ym + h}}, w));
            break;
        }
        case Accent::Dot:
            square(cx, ym);
            break;
        case Accent::Ddot:
            square(cx - 0.26f * aw, ym);
            square(cx + 0.26f * aw, ym);
            break;
    }
    return out;
}

Layout make_grid(const Faces& f, std::vector<std::vector<Layout>> rows, bool left_align,
                 float size) {
    Layout out;
    // No rows gives an empty box with zero extents.
    if (rows.empty()) return out;
    size_t m = 0;
    // Columns follow the longest row; shorter rows leave their trailing cells empty.
    for (const auto& row : rows) m = std::max(m, row.size());
    std::vector<float> cw(m, 0.0f), ra(rows.size(), 0.0f), rd(rows.size(), 0.0f);
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t j = 0; j < rows[i].size(); ++j) {
            cw[j] = std::max(cw[j], rows[i][j].width);
            ra[i] = std::max(ra[i], rows[i][j].ascent);
            rd[i] = std::max(rd[i], rows[i][j].depth);
        }
    const float colgap = 0.6f * size, rowgap = 0.35f * size, pad = 0.16f * size;
    const float a = axis(f, size);
    // Total height: every row's ascent plus depth, and a gap between each pair of rows.
    double total = static_cast<double>(rows.size() - 1) * rowgap;
    for (size_t i = 0; i < rows.size(); ++i) total += ra[i] + rd[i];
    const float T = static_cast<float>(total);
    std::vector<float> col_x(m, pad);
    for (size_t j = 1; j < m; ++j) col_x[j] = col_x[j - 1] + cw[j - 1] + colgap;
    // The grid's top edge is set so its vertical middle lies on the axis.
    float top = -a - T / 2;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Each row's baseline sits its ascent below the row's top, and the next row starts after
        // its depth plus the gap. For example, at size 10 with two rows of ascent 7 and depth 2, T
        // = 21.5 and the baselines fall at -6.25 and 6.25.
        const float baseline = top + ra[i];
        for (size_t j = 0; j < rows[i].size(); ++j) {
            Layout& cell = rows[i][j];
            // Cells are centred within their column's widest cell unless left_align is set.
            const float x = left_align ? col_x[j] : col_x[j] + (cw[j] - cell.width) / 2;
            place(out, std::move(cell), x, baseline);
        }
        top = baseline + rd[i] + rowgap;
    }
    float widths = 0;
    for (const float w : cw) widths += w;
    out.width = 2 * pad + static_cast<float>(m - 1) * colgap + widths;
    // The box extends T/2 above and below the axis.
    out.ascent = a + T / 2;
    out.depth = std::max(T / 2 - a, 0.0f);
    return out;
}

void apply_color(Layout& box, core::Color c) {
    // Only this box's own draw list is visited.
    for (Draw& d : box.draws)
        if (!d.color) d.color = c;
}

Layout color_box(Layout box, core::Color c, float size) {
    Layout out;
    const float p = 0.1f * size;
    // The rectangle overhangs the box by 0.1·size on every side, while the box keeps the content's
    // metrics.
    Draw back = fill_draw(rect_path(-p, -(box.ascent + p), box.width + p, box.depth + p));
    back.color = c;
    out.draws.reserve(box.draws.size() + 1);
    // The background is pushed first so the content, appended afterwards by `place`, is drawn over
    // it.
    out.draws.push_back(std::move(back));
    out.width = box.width;
    out.ascent = box.ascent;
    out.depth = box.depth;
    // Edge glyphs and italic correction are copied before `box` is moved into `place`.
    out.first_glyph = box.first_glyph;
    out.last_glyph = box.last_glyph;
    out.italic = box.italic;
    place(out, std::move(box), 0, 0);
    return out;
}

std::optional<core::Color> parse_hex_color(std::u32string_view spec) {
    // White space here means ASCII space and tab through carriage return.
    const auto space = [](char32_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); };
    const auto trim = [&](std::u32string_view s) {
        while (!s.empty() && space(s.front())) s.remove_prefix(1);
        while (!s.empty() && space(s.back())) s.remove_suffix(1);
        return s;
    };
    spec = trim(spec);
    // After the optional '#' the rest is trimmed again, so "# fff" is accepted.
    if (!spec.empty() && spec.front() == '#') spec = trim(spec.substr(1));
    uint8_t d[8];
    // Anything longer than eight digits is rejected before filling the eight-slot digit array.
    if (spec.size() > 8) return std::nullopt;
    for (size_t i = 0; i < spec.size(); ++i) {
        const char32_t c = spec[i];
        if (c >= '0' && c <= '9') d[i] = static_cast<uint8_t>(c - '0');
        else if (c >= 'a' && c <= 'f') d[i] = static_cast<uint8_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d[i] = static_cast<uint8_t>(c - 'A' + 10);
        else return std::nullopt;
    }
    const auto pair = [&](size_t i) { return static_cast<uint8_t>(d[i] * 16 + d[i + 1]); };
    // A single digit is doubled by ×17: F becomes 255 and A becomes 170.
    const auto twice = [&](size_t i) { return static_cast<uint8_t>(d[i] * 17); };
    // Lengths other than 3, 4, 6 and 8 give nothing. For example, "#1a2B3c" becomes (26, 43, 60,
    // 255).
    switch (spec.size()) {
        case 3: return core::Color{twice(0), twice(1), twice(2), 255};
        case 4: return core::Color{twice(0), twice(1), twice(2), twice(3)};
        case 6: return core::Color{pair(0), pair(2), pair(4), 255};
        case 8: return core::Color{pair(0), pair(2), pair(4), pair(6)};
        default: return std::nullopt;
    }
}

}  // namespace math
