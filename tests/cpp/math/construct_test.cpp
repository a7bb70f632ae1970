#include <gtest/gtest.h>

#include "fixture.h"
#include "math/construct_p.h"
#include "text/math_table.h"

namespace math {
namespace {

using testing::bundle;
using testing::glyphs_of;
using testing::typeset;
using text::MathConstant;

size_t count_fills(const Layout& l) {
    size_t n = 0;
    for (const Draw& d : l.draws) n += std::holds_alternative<FillShape>(d.shape);
    return n;
}

// The x extent of a fill draw's path.
std::pair<double, double> x_extent(const Draw& d) {
    double lo = 1e30, hi = -1e30;
    for (const auto& s : std::get<FillShape>(d.shape).path)
        if (s.kind != core::SegmentKind::Close) lo = std::min(lo, s.p.x), hi = std::max(hi, s.p.x);
    return {lo + d.dx, hi + d.dx};
}

class Constructions : public ::testing::TestWithParam<bool> {
   protected:
    Faces f = open_faces(bundle(GetParam()));
    float C(MathConstant c, float size = 10) { return math_constant(f, c, size); }
};

TEST_P(Constructions, fractions) {
    const Layout frac = typeset(f, "\\frac{a}{b}"), dfrac = typeset(f, "\\dfrac{a}{b}");
    const Layout disp = typeset(f, "\\displaystyle\\frac{a}{b}");
    for (const Layout* l : {&dfrac, &disp}) {
        EXPECT_FLOAT_EQ(l->width, frac.width);
        EXPECT_FLOAT_EQ(l->ascent, frac.ascent);
        EXPECT_FLOAT_EQ(l->depth, frac.depth);
    }
    // The rule overhangs the wider part by pad - pad/4 = 0.09 size on each side.
    const Layout wide = typeset(f, "\\frac{a}{xyz}");
    const float wden = typeset(f, "{xyz}", 10).width;  // level-0 width; the denominator is smaller
    ASSERT_EQ(count_fills(wide), 1u);
    const auto [x0, x1] = x_extent(wide.draws.back());
    EXPECT_NEAR(x0, 0.3, 1e-5);
    EXPECT_NEAR(x1 - x0, wide.width - 0.6, 1e-5);
    EXPECT_LT(wide.width, wden + 2.4f);
    // \frac12 reads one-character arguments; \frac{1} has an empty denominator.
    EXPECT_EQ(glyphs_of(typeset(f, "\\frac12")).size(), 2u);
    EXPECT_EQ(glyphs_of(typeset(f, "\\frac{1}")).size(), 1u);
    // Depth: denominator shift plus the denominator's depth.
    const Layout half = typeset(f, "\\frac{1}{2}");
    const Layout two = typeset(f, "\\frac{}{2}");
    EXPECT_FLOAT_EQ(half.depth, two.depth);
    EXPECT_GE(half.depth, C(MathConstant::FractionDenominatorShiftDown));
}

TEST_P(Constructions, binomials_have_no_rule_and_parentheses) {
    const Layout b = typeset(f, "\\binom{n}{k}");
    std::string texts;
    for (const auto& g : glyphs_of(b)) texts += g.text;
    EXPECT_EQ(count_fills(b) + glyphs_of(b).size(), 4u) << texts;  // two letters, two parens
    const Layout stack = make_fraction(f, typeset(f, "n", 7.0f), typeset(f, "k", 7.0f), 10, false);
    const Layout paren_l = stretchy_delim(f, '(', 10, 0, C(MathConstant::AxisHeight));
    EXPECT_GE(b.width, stack.width + 2 * 0.5f);  // 0.05 size on each side plus the parens
    EXPECT_GT(paren_l.width, 0);
}

TEST_P(Constructions, radicals) {
    const Layout x = typeset(f, "\\sqrt{x}");
    ASSERT_GE(x.draws.size(), 3u);  // sign, bar, radicand
    EXPECT_NEAR(x_extent(x.draws[0]).first, 0, 1.0);  // the sign starts at 0 (within its bearing)
    const float t = C(MathConstant::RadicalRuleThickness), g = C(MathConstant::RadicalVerticalGap);
    const float a = typeset(f, "x").ascent;
    EXPECT_FLOAT_EQ(x.ascent, a + g + t + C(MathConstant::RadicalExtraAscender));
    // A wide index moves the sign right by its width plus the two degree kerns.
    const Layout wide = typeset(f, "\\sqrt[12345]{x}");
    const Layout idx = typeset(f, "{12345}", script_child(f, 1, 10).size);
    const float shift = idx.width + C(MathConstant::RadicalKernBeforeDegree) +
                        C(MathConstant::RadicalKernAfterDegree);
    EXPECT_NEAR(x_extent(wide.draws[0]).first - x_extent(x.draws[0]).first, shift, 1e-3);
    EXPECT_FLOAT_EQ(wide.width, x.width + shift);
    // Spaces before the index are skipped; the index never raises the ascent.
    const Layout spaced = typeset(f, "\\sqrt [ 3 ]{x}"), plain = typeset(f, "\\sqrt[3]{x}");
    EXPECT_FLOAT_EQ(spaced.width, plain.width);
    EXPECT_FLOAT_EQ(plain.ascent, x.ascent);
    // A radicand taller than the largest variant gets an assembled sign reaching its bottom.
    const char* rows = "\\begin{matrix}1\\\\2\\\\3\\\\4\\\\5\\\\6\\\\7\\\\8\\end{matrix}";
    const Layout tall = typeset(f, std::string("\\sqrt{") + rows + "}"), body = typeset(f, rows);
    double y_hi = -1e30;
    for (const auto& seg : std::get<FillShape>(tall.draws[0].shape).path)
        if (seg.kind != core::SegmentKind::Close) y_hi = std::max(y_hi, seg.p.y + tall.draws[0].dy);
    EXPECT_GE(y_hi, 0.98 * body.depth);
}

TEST_P(Constructions, delimiters) {
    const float axis = C(MathConstant::AxisHeight);
    const Layout frac = typeset(f, "\\frac{1}{2}");
    const float h = 2 * std::max(frac.ascent - axis, frac.depth + axis);
    const Layout l = typeset(f, "\\left( \\frac{1}{2} \\right)");
    const Layout paren = stretchy_delim(f, '(', 10, h, axis);
    EXPECT_GE(paren.ascent + paren.depth, h * 0.9f);  // variant heights are advances, ink is close
    EXPECT_FLOAT_EQ(l.width, 2 * paren.width + 2 * 0.5f + frac.width);
    // A null delimiter takes no space; only the bar is drawn.
    const Layout bar_only = typeset(f, "\\left. x \\right|");
    EXPECT_FLOAT_EQ(bar_only.width, typeset(f, "x").width + 0.5f + stretchy_delim(f, '|', 10,
        2 * std::max(typeset(f, "x").ascent - axis, axis), axis).width);
    // \left( without \right takes the rest as its body.
    const Layout open = typeset(f, "\\left( x + y");
    EXPECT_GT(open.width, typeset(f, "x+y").width);
    // A tall grid gets delimiters as tall as its content (assembled past the largest variant).
    const Layout tall = typeset(f, "\\left(\\begin{matrix}1\\\\2\\\\3\\\\4\\\\5\\\\6\\\\7\\\\8\\end{matrix}\\right)");
    const Layout grid = typeset(f, "\\begin{matrix}1\\\\2\\\\3\\\\4\\\\5\\\\6\\\\7\\\\8\\end{matrix}");
    const Layout big = stretchy_delim(f, '(', 10, grid.ascent + grid.depth, axis);
    EXPECT_GE(big.ascent + big.depth, 0.99f * (grid.ascent + grid.depth));
    EXPECT_GE(tall.ascent, grid.ascent);
}

TEST_P(Constructions, big_operators) {
    const Layout text_sum = typeset(f, "\\sum");
    const Layout disp_sum = typeset(f, "\\displaystyle\\sum");
    ASSERT_EQ(text_sum.draws.size(), 1u);
    ASSERT_EQ(disp_sum.draws.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<GlyphsShape>(text_sum.draws[0].shape));
    EXPECT_TRUE(std::holds_alternative<FillShape>(disp_sum.draws[0].shape));
    EXPECT_GT(disp_sum.ascent + disp_sum.depth, text_sum.ascent + text_sum.depth);
    // Centred on the axis.
    const float axis = C(MathConstant::AxisHeight);
    EXPECT_NEAR((text_sum.ascent - text_sum.depth) / 2, axis, 0.05);
}

TEST_P(Constructions, accents) {
    const Layout hat = typeset(f, "\\hat{x}");
    const auto& stroke = std::get<StrokeShape>(hat.draws.back().shape);
    EXPECT_NEAR(stroke.path.back().p.x - stroke.path.front().p.x,
                std::max(0.9f * typeset(f, "x").width, 3.0f), 1e-4);
    const Layout wide = typeset(f, "\\widehat{xyz}");
    const auto& ws = std::get<StrokeShape>(wide.draws.back().shape);
    EXPECT_NEAR(ws.path.back().p.x - ws.path.front().p.x, typeset(f, "{xyz}").width, 1e-4);
    EXPECT_FLOAT_EQ(hat.ascent, typeset(f, "x").ascent + 2.1f);
    // \hat\alpha accents the alpha: one glyph under one stroke.
    const Layout alpha = typeset(f, "\\hat\\alpha");
    EXPECT_EQ(glyphs_of(alpha).size(), 1u);
    EXPECT_EQ(alpha.draws.size(), 2u);
    EXPECT_EQ(count_fills(typeset(f, "\\ddot{x}")), 2u);  // two square dots
}

TEST_P(Constructions, grids) {
    const Layout p = typeset(f, "\\begin{pmatrix}a&b\\\\c&d\\\\\\end{pmatrix}");
    const Layout bare = typeset(f, "\\begin{matrix}a&b\\\\c&d\\end{matrix}");
    EXPECT_EQ(glyphs_of(bare).size(), 4u);
    EXPECT_EQ(glyphs_of(bare)[2].y, glyphs_of(bare)[3].y);   // c and d on one row
    EXPECT_GT(glyphs_of(bare)[2].y, glyphs_of(bare)[0].y);   // below a and b
    // The trailing \\ adds no row: same height as without it.
    EXPECT_FLOAT_EQ(p.ascent, std::max(bare.ascent, p.ascent));
    const Layout p2 = typeset(f, "\\begin{pmatrix}a&b\\\\c&d\\end{pmatrix}");
    EXPECT_FLOAT_EQ(p.width, p2.width);
    EXPECT_FLOAT_EQ(p.ascent, p2.ascent);
    // cases: a left brace only and left-aligned cells.
    const Layout cases = typeset(f, "\\begin{cases} a & b \\\\ ccc & d \\end{cases}");
    const auto g = glyphs_of(cases);
    ASSERT_GE(g.size(), 6u);
    // The brace is drawn first (glyph or outline); a and the first c share their x.
    const auto letters = glyphs_of(typeset(f, "\\begin{matrix} a & b \\\\ ccc & d \\end{matrix}"));
    EXPECT_NE(letters[0].x, letters[2].x);  // centred when not cases
    float ax = -1, cx = -1;
    for (const auto& gl : g) {
        if (gl.text == "a" || gl.text == "\xF0\x9D\x91\x8E") ax = gl.x;
        if ((gl.text == "c" || gl.text == "\xF0\x9D\x91\x90") && cx < 0) cx = gl.x;
    }
    EXPECT_FLOAT_EQ(ax, cx);
    EXPECT_EQ(typeset(f, "\\begin{matrix}\\end{matrix}").width, 0);
}

TEST_P(Constructions, colour) {
    const Layout l = typeset(f, "\\textcolor{#f00}{x}+1");
    ASSERT_EQ(l.draws.size(), 3u);
    EXPECT_EQ(l.draws[0].color, (core::Color{255, 0, 0, 255}));
    EXPECT_FALSE(l.draws[1].color);
    EXPECT_FALSE(l.draws[2].color);
    EXPECT_FALSE(typeset(f, "\\textcolor{red}{x}").draws[0].color);  // names are not specs
    // Inner colours win.
    const Layout nested = typeset(f, "\\textcolor{00f}{a\\textcolor{0f0}{b}}");
    EXPECT_EQ(nested.draws[0].color, (core::Color{0, 0, 255, 255}));
    EXPECT_EQ(nested.draws[1].color, (core::Color{0, 255, 0, 255}));
    const Layout boxed = typeset(f, "\\colorbox{ff0}{x}"), x = typeset(f, "x");
    EXPECT_FLOAT_EQ(boxed.width, x.width);
    EXPECT_FLOAT_EQ(boxed.ascent, x.ascent);
    ASSERT_EQ(boxed.draws.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<FillShape>(boxed.draws[0].shape));  // painted beneath
    EXPECT_EQ(boxed.draws[0].color, (core::Color{255, 255, 0, 255}));
}

INSTANTIATE_TEST_SUITE_P(math, Constructions, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "stix" : "sans"; });

TEST(parse_hex_color, forms) {
    struct Case {
        std::u32string spec;
        std::optional<core::Color> want;
    } cases[] = {
        {U"#f00", core::Color{255, 0, 0, 255}},  {U" # 0f08 ", core::Color{0, 255, 0, 136}},
        {U"1F77B4", core::Color{31, 119, 180, 255}}, {U"1f77b480", core::Color{31, 119, 180, 128}},
        {U"red", std::nullopt},  {U"#12345", std::nullopt}, {U"", std::nullopt},
        {U"##fff", std::nullopt}, {U"#fff fff", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_hex_color(c.spec), c.want);
}

}  // namespace
}  // namespace math
