#include "core/markers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using core::Color;
using core::DataMap;
using core::MarkerStyle;
using core::Path;
using core::SegmentKind;

namespace {

MarkerStyle style(const char* marker, double diameter, std::optional<Color> edge = std::nullopt,
                  double edge_width = 1.0) {
    return {marker, diameter, edge, edge_width};
}

std::string describe(const Path& p) {
    std::string s;
    for (const auto& seg : p) {
        switch (seg.kind) {
            case SegmentKind::Move:
                s += "M";
                break;
            case SegmentKind::Line:
                s += "L";
                break;
            case SegmentKind::Quad:
                s += "Q";
                break;
            case SegmentKind::Cubic:
                s += "C";
                break;
            case SegmentKind::Close:
                s += "Z";
                continue;
        }
        // Cubic end points on the axes come out as 3e-16 and the like.
        auto snap = [](double v) { return std::fabs(v) < 1e-9 ? 0.0 : v; };
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g,%g ", snap(seg.p.x), snap(seg.p.y));
        s += buf;
    }
    return s;
}

}  // namespace

TEST(marker_shape, table) {
    const struct {
        const char* marker;
        const char* want;  // diameter 10, r = 5
    } cases[] = {
        {"+", "M-5,0 L5,0 M0,-5 L0,5 "},        {"x", "M-5,-5 L5,5 M-5,5 L5,-5 "},
        {"s", "M-5,-5 L5,-5 L5,5 L-5,5 Z"},     {"D", "M0,-5 L4,0 L0,5 L-4,0 Z"},
        {"^", "M0,-5 L4.75,4 L-4.75,4 Z"},      {"v", "M0,5 L-4.75,-4 L4.75,-4 Z"},
        {"o", "M5,0 C0,5 C-5,0 C0,-5 C5,0 Z"},  {"S", "M5,0 C0,5 C-5,0 C0,-5 C5,0 Z"},
        {"ss", "M5,0 C0,5 C-5,0 C0,-5 C5,0 Z"}, {"", "M5,0 C0,5 C-5,0 C0,-5 C5,0 Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(core::marker_shape(c.marker, 10)), c.want) << c.marker;
    }
}

TEST(marker_shape, circle_segments_and_degenerate_diameters) {
    // e = 2500 / 0.2 = 12500 >= 5099.96: n = ceil((1.1163 * 12500)^(1/6)) = ceil(4.907) = 5.
    EXPECT_EQ(core::marker_shape("o", 5000).size(), 5u + 2);
    EXPECT_EQ(core::marker_shape("o", 2000).size(), 4u + 2);  // e = 5000, just under
    // The arm factor keeps the first cubic's control on the tangent at (r, 0).
    const Path c = core::marker_shape("o", 10);
    EXPECT_NEAR(c[1].c1.x, 5.0, 1e-12);
    EXPECT_NEAR(c[1].c1.y, 5 * 0.551915024494, 1e-12);
    for (double d : {NAN, INFINITY, -INFINITY})
        for (const char* m : {"o", "s", "+"}) EXPECT_TRUE(core::marker_shape(m, d).empty());
    // Enormous but finite: a handful of segments, no blow-up.
    EXPECT_LT(core::marker_shape("o", 1e12).size(), 200u);
    EXPECT_EQ(core::marker_shape("s", 0).size(), 5u);
}

TEST(markers_node, paint_rules) {
    const std::vector<double> xs{1, 2}, ys{1, 2};
    const Color fill{10, 20, 30, 255}, edge{1, 2, 3, 4};
    // "x" without edge colour: stroke of width max(edge_width, 1) in the fill colour, no fill.
    auto x = core::markers_node(xs, ys, DataMap{}, style("x", 6, std::nullopt, 0.5), fill);
    EXPECT_FALSE(x.fill);
    ASSERT_TRUE(x.stroke);
    EXPECT_EQ(x.stroke->width, 1.0);
    EXPECT_EQ(x.stroke->color, fill);
    EXPECT_EQ(x.stroke->cap, core::CapStyle::Round);
    EXPECT_EQ(x.stroke->join, core::JoinStyle::Round);
    auto plus = core::markers_node(xs, ys, DataMap{}, style("+", 6, edge, 2.5), fill);
    EXPECT_EQ(plus.stroke->width, 2.5);
    EXPECT_EQ(plus.stroke->color, edge);
    EXPECT_EQ(
        core::markers_node(xs, ys, DataMap{}, style("+", 6, std::nullopt, NAN), fill).stroke->width,
        1.0);
    // Filled shapes: fill always, stroke only with an edge colour.
    auto s = core::markers_node(xs, ys, DataMap{}, style("s", 6, std::nullopt, 3), fill);
    EXPECT_EQ(s.fill, fill);
    EXPECT_FALSE(s.stroke);
    EXPECT_FALSE(s.colors);
    auto o = core::markers_node(xs, ys, DataMap{}, style("o", 6, edge, 0.25), fill);
    EXPECT_EQ(o.stroke->width, 0.25);
    EXPECT_EQ(o.positions.size(), 2u);
}

TEST(markers_node, dropped_points_and_truncation) {
    const std::vector<double> xs{1, NAN, 3, 4}, ys{1, 2, 3};
    const std::vector<Color> colors{{1, 0, 0, 255}, {2, 0, 0, 255}, {3, 0, 0, 255}, {4, 0, 0, 255}};
    auto plain = core::markers_node(xs, ys, DataMap{}, style("o", 4), Color{});
    ASSERT_EQ(plain.positions.size(), 2u);
    EXPECT_EQ(plain.positions[1].x, 3.0);

    auto col = core::markers_node_colored(xs, ys, DataMap{}, style("o", 4), colors);
    ASSERT_EQ(col.positions.size(), 2u);
    ASSERT_TRUE(col.colors);
    EXPECT_EQ((*col.colors)[0].r, 1);
    EXPECT_EQ((*col.colors)[1].r, 3);
    EXPECT_EQ(col.fill, colors[0]);
    EXPECT_FALSE(col.stroke);

    // colors shorter than the coordinates: the extra points are ignored.
    auto two =
        core::markers_node_colored(std::vector<double>{1, 2, 3}, std::vector<double>{1, 2, 3},
                                   DataMap{}, style("o", 4), std::span(colors).first(2));
    EXPECT_EQ(two.positions.size(), 2u);
    EXPECT_EQ(two.colors->size(), 2u);

    // Log x drops x <= 0; no survivor leaves no fill but still a (empty) colour list.
    const DataMap logx{core::ScaleFn::parse("log"), core::ScaleFn{}, 1, 0, 1, 0};
    auto none = core::markers_node_colored(std::vector<double>{0, -1}, std::vector<double>{1, 1},
                                           logx, style("+", 4, Color{}, 0.1), colors);
    EXPECT_TRUE(none.positions.empty());
    EXPECT_FALSE(none.fill);
    EXPECT_EQ(none.stroke->width, 0.1);  // no lower bound in the coloured variant
}
