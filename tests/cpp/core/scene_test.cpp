/*
 * Tests the scene-building helpers: circle paths made of cubic arcs, rectangle normalisation,
 * image and path nodes with their option strings, groups with clips, the group stack's nesting
 * limit, the borrow flag, and collecting fonts from text runs. Non-finite input is checked to give
 * an empty optional, no clip, or a collapsed or infinite edge rather than a malformed path. The
 * group-stack test calls end_group more often than groups are open, and the extra calls must leave
 * the finished scene unchanged.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/borrow.h"
#include "core/build.h"
#include "core/font_table.h"
#include "core/scene.h"

using namespace core;

namespace {

// Adds each comparison result as 0 or 1.
size_t count_kind(const Path& p, SegmentKind k) {
    size_t n = 0;
    for (const auto& s : p) n += s.kind == k;
    return n;
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

}  // namespace

// The cubic count depends only on |r| through e = |r| / 0.05: four below the threshold, otherwise
// ceil((1.1163 * e)^(1/6)), capped at MAX_CIRCLE_SEGMENTS.
TEST(circle_path, segment_counts) {
    constexpr struct {
        double r;
        size_t cubics;
    } cases[] = {
        {100, 4},    // below the 5099.96 threshold of r / 0.05
        {254, 4},    // e = 5080
        {300, 5},    // ceil((1.1163 * 6000)^(1/6)) = ceil(4.35) = 5
        {-300, 5},   // the count follows |r|
        {1e30, MAX_CIRCLE_SEGMENTS},  // the formula would ask for ~370000
        {1e300, MAX_CIRCLE_SEGMENTS},
    };
    for (const auto& c : cases) {
        auto p = circle_path(0, 0, c.r);
        ASSERT_TRUE(p) << c.r;
        EXPECT_EQ(count_kind(*p, SegmentKind::Cubic), c.cubics) << c.r;
        EXPECT_EQ(p->front().kind, SegmentKind::Move);
        EXPECT_EQ(p->back().kind, SegmentKind::Close);
    }
}

TEST(circle_path, closes_exactly_and_lies_on_the_circle) {
    auto p = circle_path(10, 20, 300);
    ASSERT_TRUE(p);
    // The segment before the final Close is the last cubic, which must land exactly on the start
    // point (cx + r, cy) so that the Close adds no extra edge.
    const auto& last = (*p)[p->size() - 2];
    EXPECT_EQ(last.p.x, 310.0);  // cos(2 pi) taken as exactly 1
    EXPECT_EQ(last.p.y, 20.0);
    for (const auto& s : *p) {
        if (s.kind == SegmentKind::Cubic) {
            EXPECT_NEAR(std::hypot(s.p.x - 10, s.p.y - 20), 300.0, 1e-9);
        }
    }
    // Quarter arc midpoint of the 4-segment form deviates from the circle by far less than 0.05.
    auto q = circle_path(0, 0, 100);
    const auto& s = (*q)[1];
    const double t = 0.5, u = 1 - t;
    // Evaluates the first cubic at t = 0.5 in Bernstein form; it starts at (100, 0) from the Move,
    // so only the x term has a start-point part.
    const double x = u * u * u * 100 + 3 * u * u * t * s.c1.x + 3 * u * t * t * s.c2.x + t * t * t * s.p.x;
    const double y = 3 * u * u * t * s.c1.y + 3 * u * t * t * s.c2.y + t * t * t * s.p.y;
    EXPECT_NEAR(std::hypot(x, y), 100.0, 0.05);
}

TEST(circle_path, non_finite_does_not_convert) {
    for (double r : {NaN, Inf, -Inf}) EXPECT_FALSE(circle_path(0, 0, r));
    // A non-finite centre is refused just like a non-finite radius.
    EXPECT_FALSE(circle_path(NaN, 0, 5));
}

TEST(normalise_rect, orders_corners_and_collapses_nan) {
    constexpr struct {
        double x, y, w, h, x0, y0, x1, y1;
    } cases[] = {
        {10, 10, 5, 5, 10, 10, 15, 15},
        {10, 10, -5, -5, 5, 5, 10, 10},
        {10, 10, NaN, 5, 10, 10, 10, 15},
        {10, 10, 5, NaN, 10, 10, 15, 10},
        {0, 0, Inf, -Inf, 0, -Inf, Inf, 0},
    };
    // A negative size moves the origin: x 10 with width -5 gives x0 5 and x1 10. A NaN size
    // collapses that axis onto its origin.
    for (const auto& c : cases) {
        Rect r = normalise_rect(c.x, c.y, c.w, c.h);
        EXPECT_EQ(r.x0, c.x0);
        EXPECT_EQ(r.y0, c.y0);
        EXPECT_EQ(r.x1, c.x1);
        EXPECT_EQ(r.y1, c.y1);
    }
}

// Rows are stored top to bottom: fy swaps whole rows (ABCD becomes CDAB) and fx reverses the
// pixels within each row (BADC).
TEST(make_image_node, flips_and_short_buffers) {
    // 2x2 pixels A B / C D, each pixel's four bytes equal to its letter.
    const Bytes src = {'A', 'A', 'A', 'A', 'B', 'B', 'B', 'B', 'C', 'C', 'C', 'C', 'D', 'D', 'D', 'D'};
    auto letters = [](const ImageNode& n) {
        std::string s;
        for (size_t i = 0; i < n.image.rgba->size(); i += 4) s += static_cast<char>((*n.image.rgba)[i]);
        return s;
    };
    constexpr struct {
        bool fx, fy;
        const char* want;
    } cases[] = {{false, false, "ABCD"}, {false, true, "CDAB"}, {true, false, "BADC"}, {true, true, "DCBA"}};
    for (const auto& c : cases)
        EXPECT_EQ(letters(make_image_node(src, 2, 2, 0, 0, 1, 1, c.fx, c.fy)), c.want);

    Bytes short15(src.begin(), src.begin() + 15);
    // 15 bytes are fewer than 2 * 2 * 4, so no flip is attempted, but the corners are still
    // normalised: 10 + -5 gives 5.
    auto n = make_image_node(short15, 2, 2, 10, 10, -5, -5, false, true);
    EXPECT_EQ(*n.image.rgba, short15);  // too short to flip: stored as passed
    EXPECT_EQ(n.x0, 5);
    EXPECT_EQ(n.y0, 5);
    EXPECT_EQ(n.x1, 10);
    EXPECT_EQ(n.y1, 10);
}

// Option names match only exactly in lowercase; anything else falls back to a Butt cap, a Round
// join and the NonZero rule, as the capitalised row shows.
TEST(make_path_node, option_fallbacks_and_dash_rule) {
    const std::vector<Point> pts = {{0, 0}, {1, 1}, {2, 0}};
    const Color black{0, 0, 0, 255};
    constexpr struct {
        const char *cap, *join, *rule;
        CapStyle want_cap;
        JoinStyle want_join;
        FillRule want_rule;
    } cases[] = {
        {"round", "miter", "evenodd", CapStyle::Round, JoinStyle::Miter, FillRule::EvenOdd},
        {"square", "bevel", "nonzero", CapStyle::Square, JoinStyle::Bevel, FillRule::NonZero},
        {"Round", "Bevel", "EvenOdd", CapStyle::Butt, JoinStyle::Round, FillRule::NonZero},
        {"", "", "", CapStyle::Butt, JoinStyle::Round, FillRule::NonZero},
    };
    for (const auto& c : cases) {
        auto n = make_path_node(pts, black, 1.0, std::nullopt, false, std::nullopt, c.cap, c.join, c.rule);
        ASSERT_TRUE(n.stroke);
        EXPECT_EQ(n.stroke->cap, c.want_cap) << c.cap;
        EXPECT_EQ(n.stroke->join, c.want_join) << c.join;
        EXPECT_EQ(n.fill_rule, c.want_rule) << c.rule;
    }
    using Dash = std::optional<std::vector<float>>;
    // A one-element or empty dash array gives no dash, while two entries are kept.
    EXPECT_FALSE(make_path_node(pts, black, 1, {}, false, Dash{{4.0f}}, "", "", "").stroke->dash);
    EXPECT_FALSE(make_path_node(pts, black, 1, {}, false, Dash{std::vector<float>{}}, "", "", "").stroke->dash);
    EXPECT_EQ(make_path_node(pts, black, 1, {}, false, Dash{{4.0f, 2.0f}}, "", "", "").stroke->dash->size(), 2u);
    // No stroke colour: no stroke at all, whatever the other stroke options say.
    EXPECT_FALSE(make_path_node(pts, std::nullopt, 5, {}, false, Dash{{1.0f, 1.0f}}, "round", "", "").stroke);
}

TEST(make_path_node, segments) {
    const std::vector<Point> pts = {{0, 0}, {1, 1}, {2, 0}};
    // Three points with close set give Move, Line, Line, Close; an empty point list stays empty
    // even with close set.
    auto closed = make_path_node(pts, std::nullopt, 1, Color{}, true, {}, "", "", "");
    ASSERT_EQ(closed.path.size(), 4u);
    EXPECT_EQ(closed.path[0].kind, SegmentKind::Move);
    EXPECT_EQ(closed.path[2].kind, SegmentKind::Line);
    EXPECT_EQ(closed.path[3].kind, SegmentKind::Close);
    EXPECT_TRUE(make_path_node({}, std::nullopt, 1, {}, true, {}, "", "", "").path.empty());
}

TEST(make_group, circle_wins_and_bad_circle_leaves_no_clip) {
    const Affine id;
    // With both a rectangle and a circle given, the clip is the circle's four-cubic path.
    auto g = make_group(id, std::array<double, 4>{0, 0, 10, 10}, 0.5f, std::array<double, 3>{5, 5, 5});
    ASSERT_TRUE(g.clip);
    EXPECT_EQ(count_kind(g.clip->path, SegmentKind::Cubic), 4u);
    EXPECT_EQ(g.opacity, 0.5f);
    auto r = make_group(id, std::array<double, 4>{0, 0, 10, 10}, 1, std::nullopt);
    ASSERT_TRUE(r.clip);
    // The rectangle clip is Move, three Lines and Close, with the third segment at the corner
    // opposite the origin.
    EXPECT_EQ(r.clip->path.size(), 5u);
    EXPECT_EQ(r.clip->path[2].p.x, 10);
    EXPECT_EQ(r.clip->path[2].p.y, 10);
    // With no rectangle, an infinite circle radius leaves the group unclipped.
    EXPECT_FALSE(make_group(id, std::nullopt, 1, std::array<double, 3>{0, 0, Inf}).clip);
    EXPECT_FALSE(make_group(id, std::nullopt, 1, std::nullopt).clip);
}

// The nesting limit holds for every caller that builds through the group stack; a refused group
// changes nothing, and closing groups nests them in order.
TEST(group_stack, nesting_limit_and_order) {
    core::Scene scene{10, 10, {}};
    core::GroupStack groups;
    for (size_t i = 0; i < core::MAX_GROUP_DEPTH; ++i) {
        core::Group g;
        g.opacity = float(i);
        // Each group records its depth in its opacity, so the nesting order can be read back after
        // closing.
        ASSERT_TRUE(core::begin_group(groups, std::move(g)).has_value()) << i;
    }
    const auto refused = core::begin_group(groups, core::Group{});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "begin_group: groups cannot nest deeper than 256 levels");
    EXPECT_EQ(groups.open.size(), core::MAX_GROUP_DEPTH);
    // The node goes into the innermost open group.
    core::append_node(groups, scene, core::PathNode{});
    for (size_t i = 0; i < core::MAX_GROUP_DEPTH + 3; ++i) core::end_group(groups, scene);
    ASSERT_EQ(scene.nodes.size(), 1u);
    const core::Node* n = &scene.nodes[0];
    // Walks one child down per level, checking that each group wraps exactly the next.
    for (size_t depth = 0; depth < core::MAX_GROUP_DEPTH; ++depth) {
        const auto* g = std::get_if<core::Group>(n);
        ASSERT_NE(g, nullptr) << depth;
        EXPECT_EQ(g->opacity, float(depth));
        ASSERT_EQ(g->children.size(), 1u);
        n = &g->children[0];
    }
    EXPECT_TRUE(std::holds_alternative<core::PathNode>(*n));
}

TEST(borrow_flag, states) {
    // state() counts shared borrows as positive numbers, an exclusive borrow as -1 and a free flag
    // as 0; each borrow fails while the other kind is held.
    BorrowFlag f;
    EXPECT_TRUE(f.try_shared());
    EXPECT_TRUE(f.try_shared());
    EXPECT_EQ(f.state(), 2);
    EXPECT_FALSE(f.try_exclusive());  // "Already borrowed"
    f.release_shared();
    f.release_shared();
    EXPECT_TRUE(f.try_exclusive());
    EXPECT_EQ(f.state(), -1);
    EXPECT_FALSE(f.try_shared());     // "Already mutably borrowed"
    EXPECT_FALSE(f.try_exclusive());
    f.release_exclusive();
    EXPECT_EQ(f.state(), 0);
}

namespace {

// One entry per shared buffer in paint order (nested groups included), with every glyph id
// drawn from it once, ascending.
TEST(font_table, one_entry_per_buffer_with_its_glyphs) {
    // Entries are keyed by buffer, not by face: both runs on b share one entry, whose glyph ids
    // {7, 3} and {3, 65535, 0} merge into {0, 3, 7, 65535}, and whose face index is the first
    // run's.
    const auto a = core::share({1}), b = core::share({2});
    const auto run = [](core::SharedBytes buf, uint32_t face, std::vector<uint16_t> ids) {
        core::GlyphRun r;
        r.font = {std::move(buf), face};
        for (uint16_t id : ids) r.glyphs.push_back({0, 0, 0, 0, id});
        return r;
    };
    core::TextNode t1, t2;
    t1.runs = {run(b, 0, {7, 3}), run(a, 2, {})};
    t2.runs = {run(b, 1, {3, 65535, 0})};
    core::Group g;
    g.children.push_back(t2);
    // t1 comes first in paint order and its first run uses b, so b takes entry 0 even though a
    // also appears in t1.
    std::vector<core::Node> nodes{t1, g};
    const core::FontTable table = core::collect_fonts(nodes);
    ASSERT_EQ(table.entries.size(), 2u);
    EXPECT_EQ(table.entries[0].font.bytes, b);
    EXPECT_EQ(table.entries[0].font.face_index, 0u);  // the first run's face index
    EXPECT_EQ(table.entries[0].glyphs, (std::vector<uint16_t>{0, 3, 7, 65535}));
    EXPECT_EQ(table.entries[1].font.bytes, a);
    EXPECT_TRUE(table.entries[1].glyphs.empty());
    // find looks up the raw buffer pointer and returns the entry index, or -1 when it is absent.
    EXPECT_EQ(table.find(a.get()), 1);
    EXPECT_EQ(table.find(nullptr), -1);
}

}  // namespace
