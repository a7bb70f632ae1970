#include <gtest/gtest.h>

#include <cmath>

#include "base/result.h"
#include "fonts/fonts.h"
#include "text/text.h"

namespace text {
namespace {

core::FontData body() {
    return fonts::embedded_body_face({false, false});
}

float width_of(const core::GlyphRun& run) {
    float w = 0;
    for (const auto& g : run.glyphs) w += g.advance;
    return w;
}

TEST(shape_text, positions_clusters_and_scale) {
    // "AV" kerns in Liberation Sans: the second glyph starts before the first's advance.
    const core::GlyphRun run = shape_text(body(), "A\xC3\xA9V", 20.48f);  // "AéV"
    ASSERT_EQ(run.glyphs.size(), 3u);
    EXPECT_EQ(run.text, "A\xC3\xA9V");
    EXPECT_FLOAT_EQ(run.size, 20.48f);
    EXPECT_EQ(run.glyphs[0].cluster, 0u);
    EXPECT_EQ(run.glyphs[1].cluster, 1u);
    EXPECT_EQ(run.glyphs[2].cluster, 3u);  // byte offsets, not character indices
    // 20.48 pt at 2048 units per em is 0.01 pt per unit; 'A' advances 1366 units (hmtx).
    EXPECT_FLOAT_EQ(run.glyphs[0].advance, 13.66f);
    EXPECT_FLOAT_EQ(run.glyphs[0].x, 0.0f);
    EXPECT_FLOAT_EQ(run.glyphs[1].x, 13.66f);
    for (const auto& g : run.glyphs) EXPECT_EQ(g.y, 0.0f);
    EXPECT_TRUE(shape_text(body(), "", 12).glyphs.empty());
}

// Each glyph says which bytes it stands for, whichever way the run goes.
TEST(shape_text, clusters_are_byte_ranges) {
    const struct {
        const char* name;
        std::string text;
        std::vector<std::pair<uint32_t, uint32_t>> want;  // per glyph, in visual order
    } cases[] = {
        {"left to right", "A\xC3\xA9V", {{0, 1}, {1, 3}, {3, 4}}},
        // Hebrew shin, lamed, vav, final mem: drawn right to left, the last letter first.
        {"right to left", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", {{6, 8}, {4, 6}, {2, 4}, {0, 2}}},
    };
    for (const auto& c : cases) {
        const core::GlyphRun run = shape_text(body(), c.text, 12);
        ASSERT_EQ(run.glyphs.size(), c.want.size()) << c.name;
        for (size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_EQ(run.glyphs[i].cluster, c.want[i].first) << c.name << " glyph " << i;
            EXPECT_EQ(run.glyphs[i].cluster_end, c.want[i].second) << c.name << " glyph " << i;
            EXPECT_EQ(run.glyphs[i].source, core::GlyphSource::Shaped) << c.name;
        }
        EXPECT_EQ(core::is_right_to_left(run), c.name[0] == 'r') << c.name;
    }
    // A control character the face lacks draws as the blank glyph, which its text would not
    // select: the glyph is placed, not shaped.
    const core::GlyphRun ctl = shape_text(body(), "a\x01", 12);
    ASSERT_EQ(ctl.glyphs.size(), 2u);
    EXPECT_EQ(ctl.glyphs[1].source, core::GlyphSource::Placed);
    EXPECT_EQ(core::glyph_text(ctl, ctl.glyphs[1]), "\x01");
}

TEST(shape_with_fallback, covered_text_is_one_run) {
    const auto runs = shape_with_fallback(body(), fonts::fallback_faces(), "Axis label 42", 12);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, "Axis label 42");
    EXPECT_EQ(runs[0].font.bytes.get(), body().bytes.get());
}

TEST(shape_with_fallback, symbol_gets_its_own_run_with_continuous_x) {
    const auto& fallbacks = fonts::fallback_faces();
    // U+2200 FOR ALL: Liberation Sans lacks it, the math face (first fallback) has it.
    const auto runs = shape_with_fallback(body(), fallbacks, "ab\xE2\x88\x80 cd", 12);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, "ab");
    EXPECT_EQ(runs[1].text, "\xE2\x88\x80 ");  // the space stays with the fallback character
    EXPECT_EQ(runs[2].text, "cd");
    EXPECT_EQ(runs[0].font.bytes.get(), body().bytes.get());
    EXPECT_EQ(runs[1].font.bytes.get(), fallbacks[0].bytes.get());
    EXPECT_EQ(runs[2].font.bytes.get(), body().bytes.get());
    EXPECT_EQ(runs[1].glyphs[0].cluster, 0u);  // clusters index each run's own text
    EXPECT_EQ(runs[1].glyphs[1].cluster, 3u);
    float pen = 0;
    for (const auto& run : runs) {
        EXPECT_FLOAT_EQ(run.glyphs[0].x, pen);
        pen += width_of(run);
    }
}

TEST(shape_with_fallback, leading_space_and_uncovered_character_stay_primary) {
    // U+10FFFF is mapped by no font: it stays in the primary run as .notdef (glyph 0).
    const auto runs =
        shape_with_fallback(body(), fonts::fallback_faces(), " x\xF4\x8F\xBF\xBFy", 12);
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].glyphs.size(), 4u);
    EXPECT_EQ(runs[0].glyphs[2].glyph_id, 0);
    EXPECT_EQ(runs[0].glyphs[2].cluster, 2u);

    const auto two = shape_with_fallback(body(), fonts::fallback_faces(), " \xE2\x88\x80", 12);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].text, " ");
    EXPECT_EQ(two[0].font.bytes.get(), body().bytes.get());
}

TEST(missing_glyphs, neutral_characters_never_count_and_repeats_once) {
    // TAB, LF, NBSP, EM SPACE, IDEOGRAPHIC SPACE, DEL, NEL: white space or Cc.
    const std::string text =
        "a\t\n\xC2\xA0\xE2\x80\x83\xE3\x80\x80\x7F\xC2\x85\xE2\x88\x80"
        "b\xE2\x88\x80\xE2\x8A\x95";
    const auto missing = missing_glyphs(body(), text);
    EXPECT_EQ(missing, (std::vector<char32_t>{0x2200, 0x2295}));
    const core::FontData junk{core::share(core::Bytes(64, 7)), 0};
    EXPECT_EQ(missing_glyphs(junk, "a b"), (std::vector<char32_t>{'a', 'b'}));
}

TEST(invalid_font_data, is_an_internal_fault_and_leaves_the_cache) {
    const core::FontData junk{core::share(core::Bytes(64, 7)), 0};
    const size_t before = vmetrics_cache_size();
    EXPECT_THROW(shape_text(junk, "a", 12), InternalFault);
    EXPECT_THROW(font_vmetrics(junk, 12), InternalFault);
    EXPECT_THROW(open_outline_face(junk), InternalFault);
    EXPECT_EQ(vmetrics_cache_size(), before);
}

// Expected values read from the files with fontTools (hhea, post, OS/2).
TEST(font_vmetrics, liberation_and_fira) {
    const VMetrics m = font_vmetrics(body(), 20.48f);  // 0.01 pt per unit
    EXPECT_FLOAT_EQ(m.ascent, 18.54f);                 // hhea ascender 1854
    EXPECT_FLOAT_EQ(m.descent, 4.34f);                 // hhea descender -434
    EXPECT_FLOAT_EQ(m.line_gap, 0.67f);                // hhea lineGap 67
    EXPECT_FLOAT_EQ(m.underline_offset, 0.67f);        // post underlinePosition -67
    EXPECT_FLOAT_EQ(m.underline_thickness, 1.50f);     // post underlineThickness 150
    EXPECT_FLOAT_EQ(m.strikeout_offset, -5.30f);       // OS/2 yStrikeoutPosition 530
    EXPECT_FLOAT_EQ(m.strikeout_thickness, 1.02f);     // OS/2 yStrikeoutSize 102
    // Fira Math sets USE_TYPO_METRICS: typo values 800 / -200 / 0 at 1000 units per em.
    const VMetrics f = font_vmetrics(fonts::fira_math_font(), 10);
    EXPECT_FLOAT_EQ(f.ascent, 8.0f);
    EXPECT_FLOAT_EQ(f.descent, 2.0f);
    EXPECT_FLOAT_EQ(f.line_gap, 0.0f);
    EXPECT_FLOAT_EQ(f.underline_offset, 0.75f);
    EXPECT_FLOAT_EQ(f.strikeout_offset, -2.58f);
}

TEST(font_vmetrics, sixty_fifth_buffer_clears_the_cache) {
    const core::FontData face = body();
    std::vector<core::FontData> copies;
    while (vmetrics_cache_size() < 64) {
        copies.push_back({core::share(*face.bytes), 0});
        font_vmetrics(copies.back(), 12);
        ASSERT_LE(copies.size(), 64u);
    }
    const core::FontData extra{core::share(*face.bytes), 0};
    const VMetrics m = font_vmetrics(extra, 20.48f);
    EXPECT_EQ(vmetrics_cache_size(), 1u);
    EXPECT_FLOAT_EQ(m.ascent, 18.54f);
}

TEST(glyph_outline, unhinted_outline_in_font_units) {
    const OutlineFace face = open_outline_face(body());
    EXPECT_EQ(face.units_per_em, 2048.0f);
    const auto run = shape_text(body(), "H", 12);
    const core::Path h = glyph_outline(face, run.glyphs[0].glyph_id);
    ASSERT_FALSE(h.empty());
    EXPECT_EQ(h.front().kind, core::SegmentKind::Move);
    double ymin = 1e9, ymax = -1e9;
    for (const auto& s : h)
        if (s.kind != core::SegmentKind::Close) {
            ymin = std::min(ymin, s.p.y);
            ymax = std::max(ymax, s.p.y);
        }
    // 'H' sits on the baseline and reaches cap height 1409 (OS/2 sCapHeight), y up.
    EXPECT_EQ(ymin, 0.0);
    EXPECT_EQ(ymax, 1409.0);
    const auto space = shape_text(body(), " ", 12);
    EXPECT_TRUE(glyph_outline(face, space.glyphs[0].glyph_id).empty());
}

}  // namespace
}  // namespace text

namespace text {
namespace {

TEST(shape_text, control_characters_draw_blank_with_the_shaper_advance) {
    const core::FontData face = fonts::embedded_body_face({false, false});
    const auto space = shape_text(face, " ", 20.48f).glyphs.at(0).glyph_id;
    const auto run = shape_text(face, "a\tb\n", 20.48f);
    ASSERT_EQ(run.glyphs.size(), 4u);
    EXPECT_EQ(run.glyphs[1].glyph_id, space);
    EXPECT_EQ(run.glyphs[3].glyph_id, space);
    EXPECT_FLOAT_EQ(run.glyphs[1].advance, 15.36f);  // .notdef advances 1536 units (hmtx)
    // U+10FFFF is no control character: it keeps .notdef.
    EXPECT_EQ(shape_text(face, "\xF4\x8F\xBF\xBF", 12).glyphs.at(0).glyph_id, 0);
}

}  // namespace
}  // namespace text
