/*
 * Tests math layout: the spacing assemble puts between atom classes and kerns, explicit space
 * commands, the MATH constants and per-glyph records read from the two bundled faces, and how
 * scripts and limits are attached, sized and placed, including the fallbacks for a face without a
 * MATH table. The synthetic items from atom and kern_item give each item exactly one draw, so each
 * draw's dx reads back as that item's position. The other tests typeset strings and read glyph
 * positions and sizes from the result.
 */
#include <gtest/gtest.h>

#include "fixture.h"
#include "text/math_table.h"

namespace math {
namespace {

using testing::bundle;
using testing::glyphs_of;
using testing::typeset;
using text::MathConstant;
using C = AtomClass;

// Builds an item of the given class whose only draw is a filled rectangle width wide, so it adds
// one draw and its width to the assembled layout.
Item atom(C cls, float width = 1) {
    Item it;
    it.cls = cls;
    it.layout.width = width;
    it.layout.draws.push_back(fill_draw(rect_path(0, -1, width, 0)));
    return it;
}
// A kern carries no ink; the empty fill draw exists only so the kern's placement shows up as a dx
// among the draws.
Item kern_item(float width) {
    Item it;
    it.kern = true;
    it.layout.width = width;
    it.layout.draws.push_back(fill_draw({}));  // marks where the kern was placed
    return it;
}

// At size 18 one unit of the spacing table is one point; every atom is 1 wide.
TEST(assemble, spacing_table_and_bin_to_ord) {
    // level is the style depth passed to assemble (0 for text, 1 in a script, 2 at script-script,
    // as the case names show); x holds the expected dx of each item's draw.
    struct Case {
        const char* what;
        std::vector<Item> items;
        int level;
        std::vector<float> x;
    };
    // Worked for a=b: Ord at 0 ends at 1, the Ord-Rel space of 5 puts = at 6, it ends at 7 and
    // another 5 puts b at 12; a+b shows an Ord-Bin space of 4. A Bin at the start, after Open,
    // before Rel or at the end gets no space. In scripts the Bin and Punct spaces drop, while the
    // thin 3 between Op or Inner and its neighbour stays. With a kern after +, b follows the
    // 3-wide kern directly at 9.
    Case cases[] = {
        {"a+b", {atom(C::Ord), atom(C::Bin), atom(C::Ord)}, 0, {0, 5, 10}},
        {"a+b in a script", {atom(C::Ord), atom(C::Bin), atom(C::Ord)}, 1, {0, 1, 2}},
        {"-a", {atom(C::Bin), atom(C::Ord)}, 0, {0, 1}},
        {"(+a", {atom(C::Open), atom(C::Bin), atom(C::Ord)}, 0, {0, 1, 2}},
        {"a+=b", {atom(C::Ord), atom(C::Bin), atom(C::Rel), atom(C::Ord)}, 0, {0, 1, 7, 13}},
        {"a+", {atom(C::Ord), atom(C::Bin)}, 0, {0, 1}},
        {"\\sin x at scriptscript", {atom(C::Op), atom(C::Ord)}, 2, {0, 4}},
        {"a\\,b", {atom(C::Ord), kern_item(3), atom(C::Ord)}, 0, {0, 1, 4}},
        {"a+\\,b: the kern is skipped",
         {atom(C::Ord), atom(C::Bin), kern_item(3), atom(C::Ord)}, 0, {0, 5, 6, 9}},
        {"x,y", {atom(C::Ord), atom(C::Punct), atom(C::Ord)}, 0, {0, 1, 5}},
        {"x,y in a script", {atom(C::Ord), atom(C::Punct), atom(C::Ord)}, 1, {0, 1, 2}},
        {"inner then op", {atom(C::Inner), atom(C::Op)}, 1, {0, 4}},
        {"a=b", {atom(C::Ord), atom(C::Rel), atom(C::Ord)}, 0, {0, 6, 12}},
    };
    // The width must be the last item's dx plus its own width, so no space is added after the
    // final item.
    for (Case& c : cases) {
        const size_t n = c.items.size();
        const Layout l = assemble(c.items, c.level, 18);
        ASSERT_EQ(l.draws.size(), n) << c.what;
        for (size_t i = 0; i < n; ++i) EXPECT_FLOAT_EQ(l.draws[i].dx, c.x[i]) << c.what << " #" << i;
        EXPECT_FLOAT_EQ(l.width, c.x.back() + c.items.back().layout.width) << c.what;
    }
    std::vector<Item> none;
    const Layout empty = assemble(none, 0, 12);
    EXPECT_EQ(empty.width, 0);
    EXPECT_TRUE(empty.draws.empty());
}

TEST(assemble, thin_space_after_a_function_name_and_explicit_spaces) {
    const Faces f = open_faces(bundle(true));
    const float size = 10;
    const auto x_of_last = [&](std::string_view s) { return glyphs_of(typeset(f, s, size)).back().x; };
    const float w_sin = typeset(f, "\\sin", size).width;
    // At size 10 the 3/18 em thin space after the function name is about 1.67 points.
    EXPECT_FLOAT_EQ(x_of_last("\\sin x"), w_sin + 3.0f / 18 * size);
    const float w_a = typeset(f, "a", size).width;
    // \, adds 0.16667 em, \quad a full em and \! takes 0.16667 em back, each measured from the
    // width of a alone.
    EXPECT_FLOAT_EQ(x_of_last("a\\,b"), w_a + 0.16667f * size);
    EXPECT_FLOAT_EQ(x_of_last("a\\quad b"), w_a + size);
    EXPECT_FLOAT_EQ(x_of_last("a\\!b"), w_a - 0.16667f * size);
}

// Values as fontTools reads them from the same files (MathConstants, in font units).
TEST(math_constants, match_the_font_files) {
    struct Case {
        bool stix;
        MathConstant c;
        float value;
    } cases[] = {
        {true, MathConstant::ScriptPercentScaleDown, 70},
        {true, MathConstant::ScriptScriptPercentScaleDown, 55},
        {true, MathConstant::DisplayOperatorMinHeight, 1800},
        {true, MathConstant::AxisHeight, 258},
        {true, MathConstant::SubscriptShiftDown, 210},
        {true, MathConstant::SubscriptTopMax, 368},
        {true, MathConstant::SuperscriptShiftUp, 360},
        {true, MathConstant::SuperscriptBottomMin, 120},
        {true, MathConstant::SubSuperscriptGapMin, 150},
        {true, MathConstant::SpaceAfterScript, 40},
        {true, MathConstant::UpperLimitGapMin, 135},
        {true, MathConstant::FractionNumeratorShiftUp, 585},
        {true, MathConstant::FractionRuleThickness, 68},
        {true, MathConstant::RadicalVerticalGap, 85},
        {true, MathConstant::RadicalKernAfterDegree, -335},
        {true, MathConstant::RadicalDegreeBottomRaisePercent, 55},
        {false, MathConstant::ScriptPercentScaleDown, 72},
        {false, MathConstant::ScriptScriptPercentScaleDown, 58},
        {false, MathConstant::DisplayOperatorMinHeight, 1500},
        {false, MathConstant::AxisHeight, 280},
        {false, MathConstant::SubscriptShiftDown, 350},
        {false, MathConstant::SubscriptTopMax, 527},
        {false, MathConstant::SuperscriptShiftUp, 400},
        {false, MathConstant::SuperscriptBottomMin, 130},
        {false, MathConstant::SubSuperscriptGapMin, 200},
        {false, MathConstant::SpaceAfterScript, 41},
        {false, MathConstant::UpperLimitGapMin, 150},
        {false, MathConstant::FractionNumeratorShiftUp, 450},
        {false, MathConstant::FractionRuleThickness, 76},
        {false, MathConstant::RadicalVerticalGap, 96},
        {false, MathConstant::RadicalKernAfterDegree, -400},
        {false, MathConstant::RadicalDegreeBottomRaisePercent, 64},
    };
    const Faces stix = open_faces(bundle(true)), sans = open_faces(bundle(false));
    for (const Case& c : cases) {
        const Faces& f = c.stix ? stix : sans;
        ASSERT_TRUE(f.math.face && f.math.face->has_math);
        EXPECT_EQ(text::constant(*f.math.face, c.c), c.value)
            << c.stix << " " << static_cast<int>(c.c);
    }
    // Both faces have 1000 units per em: a size of 1000 points gives font units back.
    EXPECT_FLOAT_EQ(math_constant(stix, MathConstant::AxisHeight, 1000), 258);
    // Percentage constants come back as a fraction that ignores the size: 70 gives 0.7 at 1000
    // points, whereas AxisHeight scales to 258.
    EXPECT_FLOAT_EQ(math_constant(stix, MathConstant::ScriptPercentScaleDown, 1000), 0.7f);

    // Per-glyph records of STIX Two Math: italic f (glyph 3331) has a bottom-right cut-in kern
    // with heights 156, 283 and kerns -199, -148, 16; '(' (glyph 1064) has 13 variants, the
    // last 3821 units tall, and a three-part assembly.
    const text::MathFace& m = *stix.math.face;
    EXPECT_EQ(text::math_italics_funits(m, 3331), 20);
    // Cut-in kerns are looked up by height: 100 lies below the first height 156 and gets -199, 200
    // lies between 156 and 283 and gets -148, 900 lies above the last height and gets 16, and the
    // top-left corner has no record and gives 0.
    EXPECT_EQ(text::math_kern_funits(m, 3331, text::MathCorner::BottomRight, 100), -199);
    EXPECT_EQ(text::math_kern_funits(m, 3331, text::MathCorner::BottomRight, 200), -148);
    EXPECT_EQ(text::math_kern_funits(m, 3331, text::MathCorner::BottomRight, 900), 16);
    EXPECT_EQ(text::math_kern_funits(m, 3331, text::MathCorner::TopLeft, 100), 0);
    const auto variants = text::math_vertical_variants(m, 1064);
    ASSERT_EQ(variants.size(), 13u);
    // The variant list starts with the glyph itself, followed by its larger forms.
    EXPECT_EQ(variants.front().glyph, 1064);
    EXPECT_EQ(variants.back().glyph, 1312);
    EXPECT_EQ(variants.back().advance_funits, 3821);
    EXPECT_EQ(text::math_vertical_assembly(m, 1064).parts.size(), 3u);
    EXPECT_EQ(m.min_connector_overlap_funits, 100);
}

TEST(scripts, order_repeats_and_sizes) {
    for (const bool stix : {false, true}) {
        const Faces f = open_faces(bundle(stix));
        const Layout a = typeset(f, "x^2_i", 10), b = typeset(f, "x_i ^2", 10);
        const auto ga = glyphs_of(a), gb = glyphs_of(b);
        ASSERT_EQ(ga.size(), 3u);
        ASSERT_EQ(gb.size(), 3u);
        // Writing the scripts in either order must give the same layout.
        EXPECT_FLOAT_EQ(a.width, b.width);
        EXPECT_FLOAT_EQ(a.ascent, b.ascent);
        EXPECT_FLOAT_EQ(a.depth, b.depth);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(ga[i].text, gb[i].text);
            EXPECT_FLOAT_EQ(ga[i].x, gb[i].x);
            EXPECT_FLOAT_EQ(ga[i].y, gb[i].y);
        }

        // x^2^3: the 3 is a superscript of the scripted item, so it sits above and after the 2.
        const auto g3 = glyphs_of(typeset(f, "x^2^3", 10));
        ASSERT_EQ(g3.size(), 3u);
        // A smaller y is higher here, so the 3 is raised above the 2.
        EXPECT_LT(g3[2].y, g3[1].y);
        EXPECT_GT(g3[2].x, g3[1].x);
    }
    const Faces f = open_faces(bundle(true));
    // Returns the run size of the i-th glyph draw, skipping non-glyph draws, or 0 when there are
    // fewer glyph draws.
    const auto size_of = [](const Layout& l, size_t i) {
        size_t k = 0;
        for (const Draw& d : l.draws)
            if (const auto* g = std::get_if<GlyphsShape>(&d.shape))
                if (k++ == i) return g->run.size;
        return 0.0f;
    };
    // STIX Two Math scales scripts to 70 % and script-scripts to 55 %; deeper stays there.
    const Layout deep = typeset(f, "x^{a^{b^{c}}}", 10);
    // Draw 1 is a at 70 % of 10, draw 2 is b at 55 %, and c, one level deeper, stays at 5.5.
    EXPECT_FLOAT_EQ(size_of(deep, 1), 7.0f);
    EXPECT_FLOAT_EQ(size_of(deep, 2), 5.5f);
    EXPECT_FLOAT_EQ(size_of(deep, 3), 5.5f);
    // The 4-point floor: 70 % of 5 points would be 3.5.
    EXPECT_FLOAT_EQ(size_of(typeset(f, "x^2", 5), 1), 4.0f);
}

TEST(scripts, subscript_top_is_held_below_subscript_top_max) {
    const Faces f = open_faces(bundle(true));
    const float size = 10, top_max = math_constant(f, MathConstant::SubscriptTopMax, size);
    Item base = atom(C::Ord);
    Layout sub;
    sub.width = 2;
    sub.ascent = 9;  // far above SubscriptTopMax + SubscriptShiftDown
    sub.draws.push_back(fill_draw({}));
    // No superscript is given, so draws[0] is the base and draws[1] the subscript.
    const Item r = attach_scripts(f, base, std::nullopt, sub, size, false);
    ASSERT_EQ(r.layout.draws.size(), 2u);
    // The subscript's top, its dy less its ascent of 9, lands exactly at -SubscriptTopMax, lower
    // than the usual shift down would put it.
    EXPECT_FLOAT_EQ(r.layout.draws[1].dy - 9, -top_max);
    EXPECT_FLOAT_EQ(r.layout.width,
                    1 + 2 + math_constant(f, MathConstant::SpaceAfterScript, size));
}

TEST(scripts, limits_and_side_scripts) {
    const Faces f = open_faces(bundle(true));
    // \sum in text mode: scripts at the side; with \limits or in display: centred above and below.
    for (const char* s : {"\\sum\\limits_{i=1}^n", "\\displaystyle\\sum_{i=1}^n"}) {
        const Layout l = typeset(f, s, 10);
        // The n (the superscript, placed right after the base) is above the sum and starts
        // left of its right edge.
        const Draw& n = l.draws[1];
        // A dy below -5 at size 10 puts the n more than half the size above the baseline, over the
        // symbol rather than beside it.
        EXPECT_LT(n.dy, -5) << s;
        EXPECT_LT(n.dx, typeset(f, "\\sum", 10).width) << s;
    }
    const Layout side = typeset(f, "\\sum_{i=1}^n", 10);
    // Side scripts start at or after the right edge of the bare sum.
    EXPECT_GE(side.draws.back().dx, typeset(f, "\\sum", 10).width);
    // An integral keeps side scripts in display mode unless \limits follows it.
    const float w_int = typeset(f, "\\displaystyle\\int", 10).width;
    // Display style alone leaves the integral's scripts at the side; \limits moves the last draw
    // to start left of the integral's right edge.
    EXPECT_GE(typeset(f, "\\displaystyle\\int_0^1", 10).draws.back().dx, w_int);
    EXPECT_LT(typeset(f, "\\displaystyle\\int\\limits_0^1", 10).draws.back().dx, w_int);
}

TEST(scripts, without_a_math_table_the_fallbacks_apply) {
    fonts::MathFonts m = bundle(true);
    // The math face is replaced by a body face, so no MATH table is present and layout must use
    // fixed ratios instead.
    m.math = fonts::embedded_body_face({false, false});  // Liberation Sans: no MATH table
    const Faces f = open_faces(m);
    ASSERT_FALSE(f.math.face->has_math);
    const Layout l = typeset(f, "1^2", 20);
    ASSERT_EQ(l.draws.size(), 2u);
    // The fallback raises the superscript by 0.45 of the size (9 points at 20) and scales it to
    // 0.7 of the size (14 points).
    EXPECT_FLOAT_EQ(l.draws[1].dy, -0.45f * 20);
    EXPECT_FLOAT_EQ(std::get<GlyphsShape>(l.draws[1].shape).run.size, 0.7f * 20);
}

}  // namespace
}  // namespace math
