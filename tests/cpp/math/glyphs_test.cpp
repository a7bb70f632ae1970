/*
 * Checks how math characters become glyphs. One part maps a character under a font style code to a
 * styled code point. Another checks which face of a font set draws each label and what text and
 * source mark its run keeps. The last covers the boxes plain and math glyphs yield, including
 * blank and missing ones. The face and box tests typeset one label through the fixture and inspect
 * the single glyph it yields.
 */
#include <gtest/gtest.h>

#include "base/utf8.h"
#include "fixture.h"

namespace math {
namespace {

using testing::bundle;
using testing::glyphs_of;
using testing::same_face;
using testing::typeset;

// Several cases expect the character unchanged, such as '1' under FONT_DEFAULT, FONT_BFIT and
// FONT_CAL, 'x' under FONT_RM and '+' under FONT_BF. Others, such as 'C' and 'R' under FONT_BB,
// expect a code point away from the block 'A' maps into.
TEST(styled_char, alphabets_and_their_holes) {
    struct Case {
        char32_t c;
        uint8_t code;
        char32_t want;
    } cases[] = {
        {'x', FONT_DEFAULT, 0x1D465}, {'A', FONT_IT, 0x1D434},   {'h', FONT_DEFAULT, 0x210E},
        {0x03B1, FONT_DEFAULT, 0x1D6FC}, {0x03C9, FONT_IT, 0x1D714}, {0x0393, FONT_DEFAULT, 0x0393},
        {'1', FONT_DEFAULT, '1'},      {'x', FONT_RM, 'x'},       {'1', FONT_BF, 0x1D7CF},
        {'a', FONT_BF, 0x1D41A},       {'1', FONT_BFIT, '1'},     {'Z', FONT_BFIT, 0x1D481},
        {'C', FONT_BB, 0x2102},        {'R', FONT_BB, 0x211D},    {'A', FONT_BB, 0x1D538},
        {'0', FONT_BB, 0x1D7D8},       {'B', FONT_CAL, 0x212C},   {'o', FONT_CAL, 0x2134},
        {'1', FONT_CAL, '1'},          {'A', FONT_CAL, 0x1D49C},  {'R', FONT_FRAK, 0x211C},
        {'a', FONT_FRAK, 0x1D51E},     {'9', FONT_SF, 0x1D7EB},   {'b', FONT_SFBF, 0x1D5EF},
        {'0', FONT_TT, 0x1D7F6},       {'z', FONT_TT, 0x1D6A3},   {'+', FONT_BF, '+'},
    };
    // std::hex stays set for the rest of the message, and code is cast to int so the uint8_t
    // prints as a number rather than a character.
    for (const auto& c : cases)
        EXPECT_EQ(styled_char(c.c, c.code), c.want)
            << std::hex << static_cast<uint32_t>(c.c) << " code " << int(c.code);
}

TEST(face_choice, each_character_from_the_right_face) {
    const fonts::MathFonts sans = bundle(false), stix = bundle(true);
    // The sans set with want_bold: an unstyled letter is expected from bold_italic.
    const fonts::MathFonts bold = bundle(false, true);
    // `drawn` is the character whose glyph is drawn; the run's text is the source character, and
    // a glyph drawn for another character than its text is marked placed.
    struct Case {
        const fonts::MathFonts* set;
        const char* label;
        const core::FontData* face;
        char32_t drawn, text;
    } cases[] = {
        {&sans, "x", &sans.italic, 'x', 'x'},
        {&sans, "\\alpha", &sans.italic, 0x03B1, 0x03B1},
        {&sans, "\\Gamma", &sans.regular, 0x0393, 0x0393},
        {&sans, "2", &sans.regular, '2', '2'},
        {&sans, "\\mathrm{x}", &sans.regular, 'x', 'x'},
        {&sans, "\\mathbf{x}", &sans.bold, 'x', 'x'},
        {&sans, "\\mathbfit{x}", &sans.bold_italic, 'x', 'x'},
        {&bold, "x", &bold.bold_italic, 'x', 'x'},
        {&sans, "\\mathbb{R}", &sans.math, 0x211D, 'R'},
        {&sans, "\\oplus", &sans.symbols, 0x2295, 0x2295},    // not a body-set character
        {&sans, "\\amalg", &*sans.stix, 0x2A3F, 0x2A3F},      // Fira Math lacks it
        {&sans, "\\mathfrak{g}", &*sans.stix, 0x1D524, 'g'},  // likewise
        {&stix, "x", &stix.math, 0x1D465, 'x'},
        {&stix, "h", &stix.math, 0x210E, 'h'},
        {&stix, "\\mathbb{C}", &stix.math, 0x2102, 'C'},
        {&stix, "\\mathbf{1}", &stix.math, 0x1D7CF, '1'},
        {&stix, "2", &stix.math, '2', '2'},
    };
    // Faces are opened from each case's own set, so the expected FontData and the drawn one can
    // share a byte buffer.
    for (const auto& c : cases) {
        const Faces f = open_faces(*c.set);
        const Layout l = typeset(f, c.label, 10);
        const auto g = glyphs_of(l);
        ASSERT_EQ(g.size(), 1u) << c.label;
        EXPECT_TRUE(same_face(*g[0].font, *c.face)) << c.label;
        EXPECT_EQ(g[0].text, base::utf8_of(c.text)) << c.label;
        const MathFont font = open_math_font(*c.face);
        // The expected id is looked up in the expected face itself. value_or(0) turns a missing
        // mapping into 0, which the next check rejects.
        EXPECT_EQ(g[0].glyph, font.glyph(c.drawn).value_or(0)) << c.label;
        EXPECT_NE(g[0].glyph, 0) << c.label;
        const auto& run = std::get<GlyphsShape>(l.draws[0].shape).run;
        EXPECT_EQ(core::glyph_text(run, run.glyphs[0]), base::utf8_of(c.text)) << c.label;
        // Placed is expected exactly when the drawn character differs from the source text, as for
        // \mathbb{R} or x in the stix set.
        EXPECT_EQ(run.glyphs[0].source == core::GlyphSource::Placed, c.drawn != c.text)
            << c.label;
    }
}

TEST(glyph_boxes, metrics_and_missing_glyphs) {
    const Faces f = open_faces(bundle(true));
    // A blank glyph has no ink: ascent and depth 0, advance kept.
    const auto space = plain_glyph_box(f.body[0], ' ', false, 10);
    ASSERT_TRUE(space);
    EXPECT_EQ(space->ascent, 0);
    EXPECT_EQ(space->depth, 0);
    EXPECT_GT(space->width, 0);
    EXPECT_FALSE(plain_glyph_box(f.body[0], 0x1D465, false, 10));  // unmapped: no box
    // A character no math face has is .notdef of the active face.
    const Layout missing = math_glyph_box(f, 0x10FFFD, 10);
    const auto g = glyphs_of(missing);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].glyph, 0);
    // The fallback glyph 0 is drawn from f.math, not from a body face.
    EXPECT_TRUE(same_face(*g[0].font, f.math.data));
    // Italic body letters carry their overhang as italics correction; upright ones none.
    EXPECT_GT(plain_glyph_box(f.body[1], 'f', true, 10)->italic, 0);
    EXPECT_EQ(plain_glyph_box(f.body[0], 'f', false, 10)->italic, 0);
}

}  // namespace
}  // namespace math
