/*
 * Checks the SVG writer's exact output. Each test builds a core::Scene of groups, paths, markers
 * or text, calls svg::write_svg and compares the whole document, or a searched piece of it, with a
 * hand-written expectation that starts with the tag made by root. Shared definitions go once into
 * defs before the content: clip paths clip0 and up, marker shapes m0 and up, fonts as base64
 * @font-face rules, and outlined glyphs g0 and up. The helpers path_data, append_escaped_text,
 * place_characters and append_base64 are tested directly. Documents with unusual input also go
 * through expect_well_formed, which runs xmllint when it is installed.
 */
#include "svg/svg.h"
#include "svg/text_p.h"
#include "fonts/fonts.h"
#include "text/text.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>

namespace {

using core::Color;
using core::Node;
using core::PathSegment;
using core::Scene;

// This is the XML declaration and the opening of the svg element with both namespaces, up to where
// the size attributes begin.
const std::string PROLOG =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" ";

// The sizes are given as the writer formats them. The same text goes into width and height, in
// points, and into the viewBox, so a 640 by 480 scene gives viewBox="0 0 640 480".
std::string root(const char* w, const char* h) {
    return PROLOG + "width=\"" + w + "pt\" height=\"" + h + "pt\" viewBox=\"0 0 " + w + " " + h +
           "\">\n";
}

// Runs xmllint on the document when the validator is installed (scripts/setup installs it).
void expect_well_formed(const std::string& doc) {
    // When xmllint is not on the PATH, the check is skipped rather than failed.
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xmllint";
    // mkstemp replaces XXXXXX with a unique suffix and creates the file, so it needs a writable
    // array; concurrent runs get different names.
    char name[] = "/tmp/vt_svg_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    // fdopen wraps the descriptor, so fclose below also closes it.
    std::FILE* f = fdopen(fd, "wb");
    std::fwrite(doc.data(), 1, doc.size(), f);
    std::fclose(f);
    // xmllint --noout only parses, and returns nonzero when the document is not well-formed. Its
    // messages are discarded.
    const int rc = std::system((std::string("xmllint --noout ") + name + " 2>/dev/null").c_str());
    // The file is removed before the check, so it is deleted even when the expectation fails.
    std::remove(name);
    EXPECT_EQ(rc, 0) << doc;
}

// Despite its name, the path is a right triangle with legs s, from (0,0) to (s,0) to (s,s), closed
// back to the start.
core::Path square(double s) {
    return {PathSegment::move(0, 0), PathSegment::line(s, 0), PathSegment::line(s, s),
            PathSegment::close()};
}

TEST(svg_document, empty_scene_is_prolog_and_end_only) {
    // With no nodes there are no defs. The sizes print in shortest form (12.5, 0.1), unlike
    // coordinates, which get three decimals.
    EXPECT_EQ(svg::write_svg(Scene{640, 480, {}}, 200), root("640", "480") + "</svg>\n");
    EXPECT_EQ(svg::write_svg(Scene{12.5, 0.1, {}}, 200), root("12.5", "0.1") + "</svg>\n");
}

TEST(svg_document, clipped_group_without_text_has_defs_without_style) {
    core::Group g;
    // The outer clip uses NonZero and the nested one EvenOdd, so both rules appear.
    g.clip = core::ClipPath{square(10), core::FillRule::NonZero};
    g.children.push_back(core::PathNode{square(5), std::nullopt, Color{255, 0, 0, 255}});
    core::Group evenodd;
    evenodd.clip = core::ClipPath{square(2), core::FillRule::EvenOdd};
    g.children.push_back(std::move(evenodd));
    Scene s{100, 50, {}};
    s.nodes.push_back(std::move(g));
    const std::string doc = svg::write_svg(s, 200);
    // The clip paths appear in defs in order of appearance, with no style element because there is
    // no text. Only the EvenOdd clip carries clip-rule, and the empty nested group still gets open
    // and close tags.
    EXPECT_EQ(doc, root("100", "50") +
                       "<defs><clipPath id=\"clip0\" clipPathUnits=\"userSpaceOnUse\"><path "
                       "d=\"M0.000 0.000 L10.000 0.000 L10.000 10.000 Z\"/></clipPath>\n"
                       "<clipPath id=\"clip1\" clipPathUnits=\"userSpaceOnUse\"><path "
                       "d=\"M0.000 0.000 L2.000 0.000 L2.000 2.000 Z\" clip-rule=\"evenodd\"/>"
                       "</clipPath>\n</defs>\n"
                       "<g clip-path=\"url(#clip0)\">\n"
                       "<path d=\"M0.000 0.000 L5.000 0.000 L5.000 5.000 Z\" fill=\"#ff0000\" "
                       "stroke=\"none\"/>\n"
                       "<g clip-path=\"url(#clip1)\">\n</g>\n"
                       "</g>\n</svg>\n");
    expect_well_formed(doc);
}

TEST(svg_document, group_attributes) {
    const float NaNf = std::numeric_limits<float>::quiet_NaN();
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    constexpr core::Affine I;
    // Opacity 1, NaN and 1.5 all write nothing, while 0.25 writes opacity. The identity, even with
    // a -0 entry, writes no transform, but translations of 0.0004 do, although they print as 0.000
    // and -0.000.
    const struct {
        core::Affine t;
        float opacity;
        std::string open;
    } cases[] = {
        {I, 1.0f, "<g>\n"},
        {I, NaNf, "<g>\n"},
        {I, 1.5f, "<g>\n"},
        {I, 0.25f, "<g opacity=\"0.250\">\n"},
        {{1, -0.0, 0, 1, 0, 0}, 1.0f, "<g>\n"},  // -0 equals 0: still the identity
        {{1, 0, 0, 1, 0.0004, -0.0004},
         0.5f,
         "<g transform=\"matrix(1.000,0.000,0.000,1.000,0.000,-0.000)\" opacity=\"0.500\">\n"},
        {{2, 0, 0, 2, 0.0625, NaN},
         1.0f,
         "<g transform=\"matrix(2.000,0.000,0.000,2.000,0.062,NaN)\">\n"},
    };
    // NaN in the matrix prints as NaN, and 0.0625, an exact tie, prints as 0.062.
    for (const auto& c : cases) {
        core::Group g;
        g.transform = c.t;
        g.opacity = c.opacity;
        Scene s{10, 10, {}};
        s.nodes.push_back(std::move(g));
        // Each group has no children, so only its opening tag and </g> appear.
        EXPECT_EQ(svg::write_svg(s, 200), root("10", "10") + c.open + "</g>\n</svg>\n");
    }
}

TEST(svg_path, data_and_paint_attributes) {
    // Coordinates use three decimals with single spaces between commands, and an empty path gives
    // an empty string.
    EXPECT_EQ(svg::path_data(square(10)), "M0.000 0.000 L10.000 0.000 L10.000 10.000 Z");
    EXPECT_EQ(svg::path_data({}), "");
    // Quadratic and cubic segments become Q and C, with the control points first and the end point
    // last.
    EXPECT_EQ(svg::path_data(core::Path{PathSegment::move(1, 2), PathSegment::quad({3, 4}, {5, 6}),
                                        PathSegment::cubic({7, 8}, {9, 10}, {-11, 0.0625})}),
              "M1.000 2.000 Q3.000 4.000 5.000 6.000 C7.000 8.000 9.000 10.000 -11.000 0.062");

    // This stroke has a square cap and a Miter join; only the cap is written below.
    core::Stroke dashed{1.5, Color{0, 128, 255, 128}, std::vector<float>{4.0f, 2.5f, 0.1f, 0},
                        core::CapStyle::Square, core::JoinStyle::Miter};
    // A width of 0.0004 still writes stroke-width, as 0.000. Round cap and round join are both
    // written.
    core::Stroke round{0.0004, Color{1, 2, 3, 255}, std::nullopt, core::CapStyle::Round,
                       core::JoinStyle::Round};
    // Butt cap is left out and bevel is written. An alpha of 0 still writes stroke-opacity 0.000.
    core::Stroke bevel{2, Color{255, 255, 255, 0}, std::nullopt, core::CapStyle::Butt,
                       core::JoinStyle::Bevel};
    // The PathNode initializers give path, stroke, fill and fill rule, in that order.
    const struct {
        core::PathNode node;
        std::string want;
    } cases[] = {
        {{{}, std::nullopt, std::nullopt, core::FillRule::NonZero},
         "<path d=\"\" fill=\"none\" stroke=\"none\"/>\n"},
        {{{}, std::nullopt, Color{255, 0, 0, 255}, core::FillRule::NonZero},
         "<path d=\"\" fill=\"#ff0000\" stroke=\"none\"/>\n"},
        {{{}, std::nullopt, Color{0xab, 0xcd, 0xef, 0}, core::FillRule::EvenOdd},
         "<path d=\"\" fill=\"#abcdef\" fill-opacity=\"0.000\" fill-rule=\"evenodd\" "
         "stroke=\"none\"/>\n"},
        {{{}, std::nullopt, Color{0, 0, 0, 128}, core::FillRule::NonZero},
         "<path d=\"\" fill=\"#000000\" fill-opacity=\"0.502\" stroke=\"none\"/>\n"},
        {{{}, dashed, std::nullopt, core::FillRule::EvenOdd},
         "<path d=\"\" fill=\"none\" fill-rule=\"evenodd\" stroke=\"#0080ff\" "
         "stroke-width=\"1.500\" stroke-opacity=\"0.502\" stroke-linecap=\"square\" "
         "stroke-dasharray=\"4.000,2.500,0.100,0.000\"/>\n"},
        {{{}, round, std::nullopt, core::FillRule::NonZero},
         "<path d=\"\" fill=\"none\" stroke=\"#010203\" stroke-width=\"0.000\" "
         "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n"},
        {{{}, bevel, std::nullopt, core::FillRule::NonZero},
         "<path d=\"\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"2.000\" "
         "stroke-opacity=\"0.000\" stroke-linejoin=\"bevel\"/>\n"},
    };
    // Opacity is alpha / 255 at three decimals: 128 gives 0.502 and 0 gives 0.000. Opaque colours
    // write no opacity, and fill-rule appears for EvenOdd even without a fill.
    for (const auto& c : cases) {
        Scene s{10, 10, {}};
        s.nodes.push_back(c.node);
        EXPECT_EQ(svg::write_svg(s, 200), root("10", "10") + c.want + "</svg>\n");
    }
}

// Only the first two lists reach the document. The odd-length, negative, all-zero, infinite and
// NaN lists each write no stroke-dasharray.
TEST(svg_path, dash_lists_the_raster_strokes_solid_are_not_written) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        std::vector<float> dash;
        const char* want;  // the attribute's value, or nullptr for none
    } cases[] = {
        {{6, 3}, "6.000,3.000"},
        {{0, 4}, "0.000,4.000"},  // dots with round caps
        {{6, 3, 2}, nullptr},     // odd: a viewer would repeat it as 6,3,2,6,3,2
        {{1, 2, 3, 4, 5, 6, 7}, nullptr},
        {{6, -3}, nullptr},
        {{0, 0}, nullptr},
        {{inf, 1}, nullptr},
        {{std::numeric_limits<float>::quiet_NaN(), 1}, nullptr},
    };
    for (const auto& c : cases) {
        Scene s{10, 10, {}};
        s.nodes.push_back(core::PathNode{{PathSegment::move(0, 0), PathSegment::line(5, 5)},
                                         core::Stroke{1, Color{0, 0, 0, 255}, c.dash},
                                         std::nullopt});
        const std::string doc = svg::write_svg(s, 200);
        // The searched prefix is 19 characters: a space, stroke-dasharray, = and the opening
        // quote. The substring below is therefore just the attribute's value.
        const size_t at = doc.find(" stroke-dasharray=\"");
        if (c.want) {
            ASSERT_NE(at, std::string::npos) << c.want;
            EXPECT_EQ(doc.substr(at + 19, doc.find('"', at + 19) - at - 19), c.want);
        } else {
            EXPECT_EQ(at, std::string::npos) << doc;
        }
    }
}

// NaN and the infinities print as NaN, -inf and inf, and 1e300 prints in full fixed notation. None
// of these contain markup characters, so the file still parses.
TEST(svg_path, non_finite_coordinates_keep_the_document_well_formed) {
    const double inf = std::numeric_limits<double>::infinity();
    Scene s{10, 10, {}};
    s.nodes.push_back(
        core::PathNode{{PathSegment::move(std::numeric_limits<double>::quiet_NaN(), -inf),
                        PathSegment::line(inf, 1e300)},
                       core::Stroke{},
                       std::nullopt});
    const std::string doc = svg::write_svg(s, 200);
    // Only the start of the path data is matched; the digits of 1e300 continue past it.
    EXPECT_NE(doc.find("<path d=\"MNaN -inf Linf 1000000000000000052504760255204420248704468581"),
              std::string::npos);
    expect_well_formed(doc);
}

TEST(svg_markers, shapes_once_and_uses_per_position) {
    const core::Path tri{PathSegment::move(0, -1), PathSegment::line(1, 1), PathSegment::close()};
    Scene s{10, 10, {}};
    // No positions: nothing written and no id used.
    s.nodes.push_back(core::MarkersNode{tri, {}, std::nullopt, core::Stroke{}, Color{}});
    // This node draws the shape at two points with a common fill, an EvenOdd rule and a stroke.
    // Its definition is m0, because the first node, with no positions, took no id.
    s.nodes.push_back(
        core::MarkersNode{tri,
                          {{1, 2}, {3.0004, -0.0004}},
                          std::nullopt,
                          core::Stroke{0.5, Color{9, 9, 9, 255}, std::vector<float>{1, 1},
                                       core::CapStyle::Round, core::JoinStyle::Miter},
                          Color{255, 0, 0, 64},
                          core::FillRule::EvenOdd});
    // Colours replace the fill; a copy without a colour of its own is not filled. The common
    // fill's opacity stays off the group: the opaque copy would inherit it.
    s.nodes.push_back(core::MarkersNode{tri,
                                        {{5, 5}, {6, 6}, {7, 7}},
                                        std::vector<Color>{{0, 255, 0, 255}, {0, 0, 255, 1}},
                                        std::nullopt,
                                        Color{0, 0, 255, 1}});
    // Each node with positions writes its own copy of the shape, m0 and m1, even though the data
    // is identical. The group then carries the shared paint, and each use carries only x and y.
    const std::string doc = svg::write_svg(s, 200);
    // Alpha 64 gives 0.251 and alpha 1 gives 0.004, and 3.0004 and -0.0004 print as 3.000 and
    // -0.000. The third node has two colours for three positions, so the third use gets fill none;
    // with no stroke, the group writes stroke none.
    EXPECT_EQ(doc, root("10", "10") +
                       "<defs><path id=\"m0\" d=\"M0.000 -1.000 L1.000 1.000 Z\"/>\n"
                       "<path id=\"m1\" d=\"M0.000 -1.000 L1.000 1.000 Z\"/>\n</defs>\n"
                       "<g fill=\"#ff0000\" fill-opacity=\"0.251\" fill-rule=\"evenodd\" "
                       "stroke=\"#090909\" stroke-width=\"0.500\" stroke-linecap=\"round\">\n"
                       "<use xlink:href=\"#m0\" x=\"1.000\" y=\"2.000\"/>\n"
                       "<use xlink:href=\"#m0\" x=\"3.000\" y=\"-0.000\"/>\n"
                       "</g>\n"
                       "<g fill=\"#0000ff\" stroke=\"none\">\n"
                       "<use xlink:href=\"#m1\" x=\"5.000\" y=\"5.000\" fill=\"#00ff00\"/>\n"
                       "<use xlink:href=\"#m1\" x=\"6.000\" y=\"6.000\" fill=\"#0000ff\" "
                       "fill-opacity=\"0.004\"/>\n"
                       "<use xlink:href=\"#m1\" x=\"7.000\" y=\"7.000\" fill=\"none\"/>\n"
                       "</g>\n</svg>\n");
    expect_well_formed(doc);
}

// Glyph i sits at x = 6.5 * i with advance 6.5 and glyph id i, and glyph 1 has y offset -0.25.
// Each glyph's range ends at i + 1, except the last, whose range ends at the text's length.
core::GlyphRun run(const core::SharedBytes& font, uint32_t face, std::string text, size_t glyphs,
                   float size = 12) {
    core::GlyphRun r;
    r.text = std::move(text);
    r.font = core::FontData{font, face};
    // A size of 12 prints as font-size "12", and 12.3 as "12.3", in the expected document below.
    r.size = size;
    // Glyph i stands for character i, the last glyph for the rest of the (ASCII) text.
    for (size_t i = 0; i < glyphs; ++i)
        r.glyphs.push_back({float(i) * 6.5f, i == 1 ? -0.25f : 0.0f, 6.5f, uint32_t(i), 1,
                            i + 1 == glyphs ? uint32_t(r.text.size()) : uint32_t(i + 1)});
    return r;
}

// The repeated copies build the long position lists in the expected text.
std::string repeat(std::string_view s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Three runs use two fonts. font_a appears under faces 0 and 1 but is embedded once, and font_b is
// embedded although its run has no glyphs and writes no text element.
TEST(svg_text, fonts_once_per_buffer_and_escaped_runs) {
    const auto font_a = core::share(core::Bytes{'f', 'o', 'o', 'b'});  // base64 "Zm9vYg=="
    const auto font_b = core::share(core::Bytes{'f', 'o', 'o'});       // base64 "Zm9v"
    core::TextNode t1;
    t1.x = 10;
    t1.y = 20.5;
    t1.runs.push_back(run(font_a, 0, "a<b & \"c\" it's", 3));
    t1.runs.push_back(run(font_b, 0, "", 0));  // no glyphs: embeds its font, writes nothing
    core::TextNode t2;
    t2.color = Color{255, 0, 0, 128};
    t2.runs.push_back(run(font_a, 1, ">", 1, 12.3f));  // other face index, same buffer
    core::Group g;
    g.children.push_back(std::move(t2));
    Scene s{200, 100, {}};
    s.nodes.push_back(std::move(t1));
    s.nodes.push_back(std::move(g));
    const std::string doc = svg::write_svg(s, 200);
    // t1's text has 14 characters. Character 0 sits at x 10, character 1 at 16.5 with y 20.25, and
    // the last glyph places the remaining 12 at 10 + 2 * 6.5 = 23. <, & and the double quote are
    // escaped but the apostrophe is kept, and t2's alpha 128 becomes opacity 0.502.
    EXPECT_EQ(doc, root("200", "100") +
                       "<defs><style>\n"
                       "@font-face{font-family:'VantreloFont0';src:url(data:font/ttf;base64,"
                       "Zm9vYg==) format('truetype');}\n"
                       "@font-face{font-family:'VantreloFont1';src:url(data:font/ttf;base64,"
                       "Zm9v) format('truetype');}\n"
                       "</style></defs>\n"
                       "<text x=\"10.000 16.500" + repeat(" 23.000", 12) + "\" y=\"20.500 20.250" +
                       repeat(" 20.500", 12) + "\" "
                       "font-family=\"'VantreloFont0', sans-serif\" font-size=\"12\" "
                       "fill=\"#000000\" xml:space=\"preserve\">"
                       "a&lt;b &amp; &quot;c&quot; it's</text>\n"
                       "<g>\n"
                       "<text x=\"0.000\" y=\"0.000\" font-family=\"'VantreloFont0', sans-serif\" "
                       "font-size=\"12.3\" fill=\"#ff0000\" opacity=\"0.502\" "
                       "xml:space=\"preserve\">&gt;</text>\n"
                       "</g>\n</svg>\n");
    expect_well_formed(doc);
}

TEST(svg_text, characters_xml_cannot_carry_become_replacement_characters) {
    // R is the replacement character in UTF-8, written once for each unit that cannot be carried.
    const std::string R = "\xEF\xBF\xBD";
    const struct {
        std::string in, want;
    } cases[] = {
        {"tab\there\nand\r", "tab\there\nand\r"},
        {std::string("a\0b", 3), "a" + R + "b"},
        {"\x01\x1f\x7f", R + R + "\x7f"},
        {"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"\xEF\xBF\xBE\xEF\xBF\xBF", R + R},  // U+FFFE, U+FFFF
        {"x\xFFy\xC3", "x" + R + "y" + R},    // stray byte, truncated sequence
        {"\xED\xA0\x80", R + R + R},          // an encoded surrogate: three bad bytes
        {"\xE2\x82z", R + "z"},               // a valid prefix replaced as one unit
        {"\xC0\xAF", R + R},                  // overlong
    };
    // Tab, newline, CR and DEL are kept, as is valid multi-byte text. NUL, other C0 controls,
    // noncharacters, stray or truncated bytes, surrogates and overlong forms are replaced. A valid
    // but cut-off prefix counts as one unit, while each byte of a surrogate or overlong form
    // counts alone.
    for (const auto& c : cases) {
        std::string out;
        // append_escaped_text appends, and out starts empty, so out holds only the escaped text.
        svg::append_escaped_text(out, c.in);
        EXPECT_EQ(out, c.want);
    }
    core::TextNode t;
    // Five bytes of controls, an invalid byte and a NUL, with a three-byte font and four glyphs,
    // must still give a parseable document.
    t.runs.push_back(run(core::share({1, 2, 3}), 0, std::string("\x01\x02 \xFF\0", 5), 4));
    Scene s{10, 10, {}};
    s.nodes.push_back(std::move(t));
    expect_well_formed(svg::write_svg(s, 200));
}

// Positions go to characters in logical order, each taking the leftmost glyph of its cluster;
// characters of clusters the viewer would not draw from the text are hidden and their glyphs
// drawn by outline.
TEST(svg_text, characters_take_their_clusters_glyph_positions) {
    using core::GlyphSource;
    // A glyph's x, the byte range [begin, end) of its cluster, and whether it was shaped or
    // placed.
    struct G {
        float x;
        uint32_t begin, end;
        GlyphSource source = GlyphSource::Shaped;
    };
    // These are the expected values per character: its x and whether it is hidden.
    struct C {
        float x;
        bool hidden;
    };
    const struct {
        const char* name;
        std::string text;
        std::vector<G> glyphs;
        std::vector<C> chars;
        // One flag per glyph, set when that glyph is drawn by outline.
        std::vector<bool> outline;
    } cases[] = {
        {"one glyph each", "ab", {{0, 0, 1}, {5, 1, 2}}, {{0, false}, {5, false}}, {false, false}},
        {"ligature", "fi", {{0, 0, 2}}, {{0, false}, {0, false}}, {false}},
        {"one character, two glyphs", "\xC3\xA9", {{0, 0, 2}, {3, 0, 2}}, {{0, false}},
         {false, false}},
        {"right to left", "ab", {{0, 1, 2}, {5, 0, 1}}, {{5, false}, {0, false}}, {false, false}},
        {"right to left, two-byte letters", "\xD7\xA9\xD7\x9C", {{0, 2, 4}, {7, 0, 2}},
         {{7, false}, {0, false}}, {false, false}},
        {"placed glyph", "x", {{0, 0, 1, GlyphSource::Placed}}, {{0, true}}, {true}},
        {"placed glyph hides its whole cluster",
         "ab",
         {{0, 0, 2}, {4, 0, 2, GlyphSource::Placed}},
         {{0, true}, {0, true}},
         {true, true}},
        {"glyph without text", "(", {{0, 0, 1}, {5, 1, 1, GlyphSource::Placed}}, {{0, false}},
         {false, true}},
        {"character no glyph covers", "ab", {{2, 0, 1}}, {{2, false}, {2, true}}, {false}},
    };
    // In right-to-left runs, the first character takes the later glyph's x. A Placed glyph hides
    // every character of its cluster. A glyph with an empty range is outlined without hiding
    // anything. A character no glyph covers is hidden, here at x 2.
    for (const auto& c : cases) {
        core::GlyphRun r;
        r.text = c.text;
        for (const G& g : c.glyphs) {
            core::PositionedGlyph p;
            p.x = g.x;
            p.cluster = g.begin;
            p.cluster_end = g.end;
            p.source = g.source;
            r.glyphs.push_back(p);
        }
        std::vector<bool> outline;
        // place_characters fills outline through the reference and returns one entry per
        // character, so a two-byte letter counts once.
        const auto got = svg::place_characters(r, outline);
        ASSERT_EQ(got.size(), c.chars.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x, c.chars[i].x) << c.name << " char " << i;
            EXPECT_EQ(got[i].hidden, c.chars[i].hidden) << c.name << " char " << i;
        }
        EXPECT_EQ(outline, c.outline) << c.name;
    }
}

// A styled letter drawn from another codepoint and a glyph without text: both drawn by outline
// (one definition per glyph), the letter's text kept selectable but invisible.
TEST(svg_text, placed_glyphs_draw_as_outlines) {
    // The text "x" is shaped, then its glyph is swapped for the one shaped from "y" and marked
    // Placed.
    const core::FontData face = fonts::embedded_body_face({false, false});
    core::GlyphRun run = text::shape_text(face, "x", 12);
    const core::GlyphRun y = text::shape_text(face, "y", 12);
    ASSERT_EQ(run.glyphs.size(), 1u);
    run.glyphs[0].glyph_id = y.glyphs[0].glyph_id;
    run.glyphs[0].source = core::GlyphSource::Placed;
    // This copy of the same glyph sits at x 8 with the empty cluster [1, 1), so it stands for no
    // text.
    core::PositionedGlyph bare = run.glyphs[0];  // the same glyph again, standing for nothing
    bare.x = 8;
    bare.cluster = bare.cluster_end = 1;
    run.glyphs.push_back(bare);
    core::TextNode t;
    t.x = 10;
    t.y = 20;
    t.runs.push_back(run);
    Scene s{100, 40, {}};
    s.nodes.push_back(std::move(t));
    const std::string doc = svg::write_svg(s, 200);
    // The outline definition follows the style element directly, and one g0 serves both glyphs
    // because they share a glyph id.
    EXPECT_NE(doc.find("</style><path id=\"g0\" d=\"M"), std::string::npos);
    EXPECT_EQ(doc.find("id=\"g1\""), std::string::npos);
    // The letter stays in the text inside a tspan with fill-opacity 0, so it is selectable but not
    // seen. Each glyph is then a use at the text origin plus its x, (10, 20) and (18, 20), with a
    // negative y scale flipping the axis.
    EXPECT_NE(doc.find("xml:space=\"preserve\"><tspan fill-opacity=\"0\">x</tspan></text>\n"
                       "<use xlink:href=\"#g0\" transform=\"translate(10.000 20.000) "
                       "scale(0.005859375 -0.005859375)\" fill=\"#000000\"/>\n"
                       "<use xlink:href=\"#g0\" transform=\"translate(18.000 20.000) "),
              std::string::npos)
        << doc.substr(doc.find("</style>"));
    expect_well_formed(doc);
}

// Lengths 0 to 6 cover no padding, one = and two =, and the last case uses high byte values.
TEST(svg_base64, rfc4648_vectors) {
    const struct {
        std::string in, want;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"},
                 {"\xff\xfe\xfd", "//79"}};
    for (const auto& c : cases) {
        // out starts as "x" to show that append_base64 appends rather than replaces.
        std::string out = "x";
        svg::append_base64(out,
                           std::span(reinterpret_cast<const uint8_t*>(c.in.data()), c.in.size()));
        EXPECT_EQ(out, "x" + c.want);
    }
}

}  // namespace
