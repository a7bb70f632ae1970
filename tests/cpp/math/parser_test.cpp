/*
 * Exercises the parser's front end. It splits labels into text and math at dollar signs and tests
 * the Engine readers for commands, arguments, delimiters and \right. It also checks the record of
 * unknown commands and the bounds that keep pathological input finite. Reader tests build an
 * Engine directly over decoded text and compare indices, while the rest typeset whole segments
 * through the fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/utf8.h"
#include "fixture.h"
#include "math/construct_p.h"
#include "math/math.h"

namespace math {
namespace {

using testing::bundle;
using testing::glyphs_of;
using testing::typeset;

// An escaped \$ becomes a literal dollar in either kind of segment. Closed math is followed by a
// text segment even when it is empty, while an unclosed $ runs the math to the end with no text
// after it.
TEST(split_segments, cuts_at_unescaped_dollars) {
    struct Case {
        std::string text;
        std::vector<std::pair<bool, std::string>> want;
    } cases[] = {
        {"", {{false, ""}}},
        {"plain", {{false, "plain"}}},
        {"a $x$ b", {{false, "a "}, {true, "x"}, {false, " b"}}},
        {"$x$", {{false, ""}, {true, "x"}, {false, ""}}},
        {"$$", {{false, ""}, {true, ""}, {false, ""}}},
        {"costs \\$5", {{false, "costs $5"}}},
        {"a$x^2", {{false, "a"}, {true, "x^2"}}},
        {"\\$a$\\alpha\\$$", {{false, "$a"}, {true, "\\alpha$"}, {false, ""}}},
    };
    for (const auto& c : cases) {
        const auto segs = split_segments(c.text);
        ASSERT_EQ(segs.size(), c.want.size()) << c.text;
        for (size_t i = 0; i < segs.size(); ++i) {
            EXPECT_EQ(segs[i].is_math, c.want[i].first) << c.text << " #" << i;
            EXPECT_EQ(segs[i].text, c.want[i].second) << c.text << " #" << i;
        }
    }
}

class Readers : public ::testing::Test {
   protected:
    Faces faces = open_faces(bundle(true));
    Engine engine(std::string_view s) { return Engine(faces, decode(s)); }
};

TEST_F(Readers, read_command_and_read_arg) {
    struct Cmd {
        std::string text;
        std::u32string name;
        // after is the index past the command. A letter name stops at the first non-letter, so
        // \alpha2 gives 6. A non-letter name is one character, and a lone backslash gives an empty
        // name with after 1.
        size_t after;
    } cmds[] = {{"\\alpha2", U"alpha", 6}, {"\\,x", U",", 2}, {"\\\\", U"\\", 2},
                {"\\", U"", 1},             {"\\ x", U" ", 2}};
    for (const auto& c : cmds) {
        Engine e = engine(c.text);
        const auto [name, after] = e.read_command(0);
        EXPECT_EQ(std::u32string(name), c.name) << c.text;
        EXPECT_EQ(after, c.after) << c.text;
    }
    struct ArgCase {
        std::string text;
        // start and end bound the content without its braces, and after is past the closing brace.
        // For "  {a{b}c}d" at 0, the brace sits at 2, content is 3..8 and after is 9. Without a
        // brace, one character or one command token is the argument.
        size_t at, start, end, after;
    } args[] = {
        {"  {a{b}c}d", 0, 3, 8, 9},  // spaces skipped, nested braces counted
        {"\\hat\\alpha x", 4, 4, 10, 10},  // a command token alone
        {"xy", 0, 0, 1, 1},
        {"   ", 0, 3, 3, 3},           // nothing left: empty
        {"{ab", 0, 1, 3, 3},            // unclosed: to the end
        {"{\\}}x", 0, 1, 3, 4},          // an escaped brace does not close
    };
    for (const auto& c : args) {
        Engine e = engine(c.text);
        const Arg a = e.read_arg(c.at, e.size());
        EXPECT_EQ(a.start, c.start) << c.text;
        EXPECT_EQ(a.end, c.end) << c.text;
        EXPECT_EQ(a.after, c.after) << c.text;
    }
}

TEST_F(Readers, read_delim_and_read_until_right) {
    struct DelimCase {
        std::string text;
        char32_t c;
    } delims[] = {{" (", '('},         {"\\langle", 0x27E8}, {".", NULL_DELIM},
                  {"\\Vert", 0x2016},  {"\\{", '{'},         {"\\foo", NULL_DELIM},
                  {"x", 'x'},          {"", NULL_DELIM},     {"\\backslash", '\\'}};
    for (const auto& c : delims) {
        Engine e = engine(c.text);
        // Empty input and unrecognised commands read as NULL_DELIM, while a plain character such
        // as x is its own delimiter.
        EXPECT_EQ(e.read_delim(0, e.size()).c, c.c) << c.text;
    }
    {
        // body_end 16 is where the outer \right starts and after 23 is past its ']'; the nested
        // \left(...\right) pair is passed over as a unit.
        Engine e = engine("a\\left(b\\right)c\\right]d");
        const RightScan r = e.read_until_right(0, e.size());
        EXPECT_EQ(r.body_end, 16u);  // the second \right: the first closes the inner \left
        EXPECT_EQ(r.right, U']');
        EXPECT_EQ(r.after, 23u);
    }
    {
        // With no \right, the body runs to the end and the closing delimiter is null.
        Engine e = engine("a\\left(b");
        const RightScan r = e.read_until_right(0, e.size());
        EXPECT_EQ(r.body_end, e.size());
        EXPECT_EQ(r.right, NULL_DELIM);
    }
}

TEST(unknown_commands, in_order_with_repeats_and_printed_as_names) {
    const Faces f = open_faces(bundle(false));
    std::vector<std::string> unknown;
    // \{, \| and \color count as unknown here too. Each unknown name is drawn without its
    // backslash, and \sfrac's arguments are then drawn as a plain 1 and 2.
    const Layout l = typeset(f, "\\foo x \\sfrac{1}{2} \\foo \\{ \\| \\color", 10, &unknown);
    EXPECT_EQ(unknown, (std::vector<std::string>{"foo", "sfrac", "foo", "{", "|", "color"}));
    std::string drawn;
    for (const auto& g : glyphs_of(l)) drawn += g.text;
    EXPECT_EQ(drawn, "fooxsfrac12foo{|color");
    // A whole label: the same names over every math segment, nothing for text.
    EXPECT_EQ(unknown_commands(bundle(false), "\\bad $\\a$ and $\\b\\a$", 10),
              (std::vector<std::string>{"a", "b", "a"}));
    // A backslash in a text segment is not reported.
    EXPECT_TRUE(unknown_commands(bundle(false), "no math \\here", 10).empty());
}

bool finite(const Layout& l) {
    return std::isfinite(l.width) && std::isfinite(l.ascent) && std::isfinite(l.depth);
}

// Returns prefix followed by n copies of s, reserving the final size first.
std::string repeat(std::string_view s, size_t n, std::string_view prefix = "") {
    std::string out(prefix);
    out.reserve(prefix.size() + s.size() * n);
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Deep or huge input finishes (a quadratic or unbounded parser would time the suite out or
// overflow the stack) and gives finite metrics.
TEST(hostile_labels, bounded_depth_and_linear_work) {
    // Pseudo-random noise from a linear congruential step with a fixed seed, so the same string is
    // built on every run. Each step picks a character from a short alphabet of brackets, script
    // marks, digits and command letters.
    std::string noise;
    uint32_t state = 12345;
    for (int i = 0; i < 100000; ++i) {
        state = state * 1103515245u + 12345u;
        noise += static_cast<char>("{}^_\\$&[]()x1 aleftrightfracsqrtbegin"[(state >> 16) % 38]);
    }
    // All 32 C0 control bytes, including NUL, which std::string holds.
    std::string controls;
    for (int c = 0; c < 32; ++c) controls += static_cast<char>(c);
    // The cases cover thousands of unclosed openers, long script chains, wide and tall grids,
    // stray closers, commands cut off at the end, control bytes and the noise.
    const std::string cases[] = {
        repeat("{", 10000),
        repeat("{", 10000) + "x" + repeat("}", 10000),
        repeat("\\left(", 10000),
        repeat("\\frac{", 10000),
        repeat("\\sqrt", 10000) + "x",
        repeat("\\sqrt[", 5000),
        repeat("x^", 5000),
        repeat("^2", 20000, "x"),
        repeat("\\begin{pmatrix}", 3000),
        repeat("a&", 100000, "\\begin{matrix}") + "\\end{matrix}",
        repeat("a\\\\", 50000, "\\begin{matrix}"),
        repeat("}", 1000) + "\\" ,
        "^", "_", "\\", "x^^_", "\\right)", "\\left", "\\begin", "\\textcolor", "\\sqrt[",
        controls,
        noise,
    };
    for (const bool stix : {false, true}) {
        const Faces f = open_faces(bundle(stix));
        for (const std::string& c : cases) {
            const Layout l = typeset(f, c);
            // Only the first 40 characters go into a failure message, keeping huge inputs out of
            // the log.
            EXPECT_TRUE(finite(l)) << c.substr(0, 40);
        }
    }
}

TEST(hostile_labels, content_past_the_nesting_bound_is_laid_out_flat) {
    const Faces f = open_faces(bundle(true));
    // Ten levels past MAX_NESTING put the command beyond the bound.
    const size_t deep = MAX_NESTING + 10;
    const Layout l = typeset(f, repeat("{", deep) + "\\alpha" + repeat("}", deep));
    // Past the bound the command is not read: its characters are drawn as they stand.
    std::string drawn;
    for (const auto& g : glyphs_of(l)) drawn += g.text;
    EXPECT_NE(drawn.find('\\'), std::string::npos) << drawn;
    // Five levels of braces are expected to stay inside the bound, so \alpha is read as one
    // command and drawn as one alpha glyph.
    const Layout shallow = typeset(f, repeat("{", 5) + "\\alpha" + repeat("}", 5));
    ASSERT_EQ(glyphs_of(shallow).size(), 1u);
    EXPECT_EQ(glyphs_of(shallow)[0].text, base::utf8_of(0x03B1));
}

}  // namespace
}  // namespace math
