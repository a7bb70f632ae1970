/*
 * Tests font selection: the CSS-style best-match rule over candidate faces, the embedded faces
 * checked through HarfBuzz glyph counts, falling back to embedded body faces when a family is
 * absent from the host, the kind selectors, and the math-font bundle. The lookups read
 * process-wide settings (the sans-serif list and the STIX math switch), and every test that
 * changes them sets them back before returning so later tests see the defaults. Changing the
 * sans-serif list also drops cached body faces.
 */
#include <gtest/gtest.h>

#include <hb.h>

#include "fonts/fonts.h"
#include "fonts/host_db_p.h"

namespace fonts {
namespace {

using S = Slant;

// Candidate families and the face CSS Fonts 4 (5.2, step 4) picks; worked by hand.
TEST(css_best_match, follows_stretch_then_style_then_weight) {
    // FaceProps are weight, width percent and slant; css_best_match returns the index of the
    // chosen face, or nothing when there are no candidates. Width is matched first, then slant,
    // then weight: 350 among 100, 300, 500 and 900 tries lighter weights first and takes 300,
    // index 1.
    const std::vector<FaceProps> regular_bold = {{400, 100, S::Normal}, {700, 100, S::Normal}};
    const std::vector<FaceProps> weights = {
        {100, 100, S::Normal}, {300, 100, S::Normal}, {500, 100, S::Normal}, {900, 100, S::Normal}};
    const std::vector<FaceProps> styles = {
        {400, 100, S::Normal}, {400, 100, S::Oblique}, {700, 100, S::Italic}};
    const std::vector<FaceProps> widths = {
        {400, 75, S::Normal}, {400, 87, S::Normal}, {400, 125, S::Normal}};
    const struct {
        const std::vector<FaceProps>* faces;
        FaceProps want;
        size_t expect;
        const char* why;
    } cases[] = {
        {&regular_bold, {700, 100, S::Italic}, 1, "no italic: the upright bold answers"},
        {&regular_bold, {400, 100, S::Italic}, 0, "no italic: the upright regular answers"},
        {&weights, {400, 100, S::Normal}, 2, "400 tries 500 first"},
        {&weights, {700, 100, S::Normal}, 3, "bold looks heavier first"},
        {&weights, {350, 100, S::Normal}, 1, "below 400 looks lighter first"},
        {&weights, {1000, 100, S::Normal}, 3, "nothing heavier: the heaviest below"},
        {&styles, {400, 100, S::Italic}, 2, "italic beats weight"},
        {&styles, {400, 100, S::Normal}, 0, "normal wanted"},
        {&widths, {400, 100, S::Normal}, 1, "normal width looks narrower first"},
        {&widths, {400, 110, S::Normal}, 2, "wide looks wider first"},
    };
    for (const auto& c : cases) EXPECT_EQ(css_best_match(*c.faces, c.want), c.expect) << c.why;
    EXPECT_FALSE(css_best_match({}, FaceProps{}));
}

unsigned glyph_count(const core::FontData& f) {
    // The blob points at f.bytes read-only without copying, so the buffer must outlive it; both
    // HarfBuzz objects are destroyed before returning.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(f.bytes->data()),
                                     static_cast<unsigned>(f.bytes->size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, f.face_index);
    const unsigned n = hb_face_get_glyph_count(face);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return n;
}

// Glyph counts as published for each file (assets/fonts/README.md).
TEST(embedded, faces_are_the_published_files_and_shared) {
    // The argument is (bold, italic): the two italic faces have 2622 glyphs, and the upright ones
    // 2620.
    EXPECT_EQ(glyph_count(embedded_body_face({false, false})), 2620u);
    EXPECT_EQ(glyph_count(embedded_body_face({true, false})), 2620u);
    EXPECT_EQ(glyph_count(embedded_body_face({false, true})), 2622u);
    EXPECT_EQ(glyph_count(embedded_body_face({true, true})), 2622u);
    EXPECT_EQ(glyph_count(stix_math_font()), 6760u);
    EXPECT_EQ(glyph_count(fira_math_font()), 2094u);
    EXPECT_EQ(glyph_count(math_symbol_font()), 863u);
    // Two calls return the same buffer, so the math font is shared rather than reloaded.
    EXPECT_EQ(fira_math_font().bytes.get(), fira_math_font().bytes.get());
}

TEST(resolve_from_host, unknown_family_gives_embedded_face_of_each_style) {
    const char* names[] = {"LiberationSans-Regular", "LiberationSans-Bold", "LiberationSans-Italic",
                           "LiberationSans-BoldItalic"};
    for (size_t i = 0; i < 4; ++i) {
        // FACE_STYLES supplies (bold, italic) pairs in the same order as names.
        const auto [bold, italic] = FACE_STYLES[i];
        const ResolvedFace r = resolve_from_host({"No Such Family 1f3a"}, bold, italic);
        EXPECT_EQ(r.family, "Liberation Sans");
        EXPECT_EQ(r.postscript_name, names[i]);
        EXPECT_EQ(r.font.face_index, 0u);
        // Compared by content, since the resolved face need not share the embedded face's buffer.
        EXPECT_EQ(*r.font.bytes, *embedded_body_face({bold, italic}).bytes);
    }
}

TEST(font_for_kind, selectors) {
    // Pointing the sans-serif list at a missing family makes every body kind resolve to an
    // embedded face.
    set_sans_serif({"No Such Family 1f3a"});
    const struct {
        const char* kind;
        FaceStyle style;
    } cases[] = {
        {"body", {false, false}},       {"body-bold", {true, false}},
        {"body-italic", {false, true}}, {"body-bolditalic", {true, true}},
        {"x-oblique", {false, true}},   {"Body-Bold", {false, false}},
        {"sans", {false, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(*font_for_kind(c.kind).bytes, *embedded_body_face(c.style).bytes) << c.kind;
    set_mathtext_fontset_stix(true);
    // "math" follows the STIX switch, returning the same shared buffer as the matching math font.
    EXPECT_EQ(font_for_kind("math").bytes.get(), stix_math_font().bytes.get());
    set_mathtext_fontset_stix(false);
    EXPECT_EQ(font_for_kind("math").bytes.get(), fira_math_font().bytes.get());
    set_sans_serif({});
}

TEST(body_cache, set_sans_serif_drops_resolved_faces) {
    // Faces found in the database are copied on each resolution, so a new buffer shows a miss.
    set_sans_serif({"No Such Family 1f3a", "Liberation Sans"});
    const auto a = resolve_body(false, false).font.bytes;
    EXPECT_EQ(resolve_body(false, false).font.bytes.get(), a.get());  // cached: shared
    EXPECT_EQ(body_faces()[0].bytes.get(), a.get());
    set_sans_serif({"Liberation Sans"});
    // set_sans_serif cleared the cache, so resolving again copies a fresh buffer.
    EXPECT_NE(resolve_body(false, false).font.bytes.get(), a.get());
    set_sans_serif({});
    // An empty list restores the default family list.
    EXPECT_EQ(get_sans_serif(), default_sans_serif());
}

TEST(math_fonts, bundle_follows_the_set_and_the_selector) {
    const auto body = body_faces();
    const MathFonts sans = math_fonts(body, math_font(), "body-bolditalic");
    EXPECT_FALSE(sans.stix_set);
    ASSERT_TRUE(sans.stix);
    EXPECT_EQ(sans.stix->bytes.get(), stix_math_font().bytes.get());
    EXPECT_EQ(sans.math.bytes.get(), fira_math_font().bytes.get());
    EXPECT_EQ(sans.symbols.bytes.get(), math_symbol_font().bytes.get());
    // Body faces are indexed regular, bold, italic, bold italic, so index 3 is bold italic and
    // index 2 italic.
    EXPECT_EQ(sans.bold_italic.bytes.get(), body[3].bytes.get());
    EXPECT_EQ(sans.italic.bytes.get(), body[2].bytes.get());
    EXPECT_TRUE(sans.want_bold && sans.want_italic);
    set_mathtext_fontset_stix(true);
    const MathFonts stix = math_fonts(body, math_font(), "body");
    set_mathtext_fontset_stix(false);
    EXPECT_TRUE(stix.stix_set);
    // With the STIX set selected, the bundle's main math face is STIX itself and no separate STIX
    // entry is attached.
    EXPECT_FALSE(stix.stix);
    EXPECT_EQ(stix.math.bytes.get(), stix_math_font().bytes.get());
    EXPECT_FALSE(stix.want_bold || stix.want_italic);
}

TEST(fallback_faces, start_with_the_math_face) {
    const auto& list = fallback_faces();
    ASSERT_FALSE(list.empty());
    // The fallback list must start with whatever face math_font currently returns, compared by
    // content.
    EXPECT_EQ(*list[0].bytes, *math_font().bytes);
}

}  // namespace
}  // namespace fonts
