#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "fonts/fonts.h"
#include "parallel/parallel.h"
#include "raster/render_p.h"
#include "text/text.h"

namespace {

using core::Color;
using core::Node;
using core::PathSegment;
using core::Scene;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

core::PathNode filled(core::Path p, Color c) {
    core::PathNode n;
    n.path = std::move(p);
    n.fill = c;
    return n;
}

std::array<uint8_t, 4> at(const raster::Pixmap& px, uint32_t x, uint32_t y) {
    const size_t i = (size_t(y) * px.width + x) * 4;
    return {px.data[i], px.data[i + 1], px.data[i + 2], px.data[i + 3]};
}

using Px = std::array<uint8_t, 4>;
constexpr Px WHITE{255, 255, 255, 255};

// The vertices AGG receives, as (command, x, y) with command m/l/c.
std::string vertices(const core::Path& p) {
    auto conv = raster::convert_path(p, agg::trans_affine());
    if (!conv) return "none";
    std::string out;
    conv->rewind(0);
    double x, y;
    for (unsigned cmd; !agg::is_stop(cmd = conv->vertex(&x, &y));) {
        char buf[64];
        if (agg::is_close(cmd)) {
            out += "c ";
            continue;
        }
        std::snprintf(buf, sizeof buf, "%c%g,%g ", agg::is_move_to(cmd) ? 'm' : 'l', x, y);
        out += buf;
    }
    return out;
}

TEST(convert_path, segment_rules) {
    using S = PathSegment;
    const struct {
        const char* what;
        core::Path path;
        std::string want;
    } cases[] = {
        {"empty", {}, "none"},
        {"only moves", {S::move(1, 1), S::move(2, 2)}, "none"},
        {"closes only", {S::close(), S::close()}, "none"},
        {"move replaces move", {S::move(1, 1), S::move(2, 2), S::line(3, 3)}, "m2,2 l3,3 "},
        {"line first starts at origin", {S::line(5, 0)}, "m0,0 l5,0 "},
        {"double close dropped",
         {S::move(1, 1), S::line(5, 1), S::line(5, 5), S::close(), S::close()},
         "m1,1 l5,1 l5,5 c "},
        {"line after close restarts at subpath start",
         {S::move(1, 1), S::line(5, 1), S::close(), S::line(9, 9)},
         "m1,1 l5,1 c m1,1 l9,9 "},
        {"close after bare move draws nothing there",
         {S::move(1, 1), S::line(5, 1), S::move(7, 7), S::close(), S::line(8, 8)},
         "m1,1 l5,1 m7,7 l8,8 "},
        {"non-finite point", {S::move(0, 0), S::line(NaN, 1)}, "none"},
        // pulled in along its direction, not dropped with the path
        {"beyond float range", {S::move(0, 0), S::line(1e300, -2e299)}, "m0,0 l3e+38,-6e+37 "},
        {"infinite control point", {S::move(0, 0), S::cubic({Inf, 0}, {1, 1}, {2, 2})}, "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(vertices(c.path), c.want) << c.what;
}

TEST(convert_path, curve_segments_are_bounded) {
    // A cubic whose controls lie 1e30 units away is still a few thousand segments at most.
    auto conv = raster::convert_path(
        {PathSegment::move(0, 0), PathSegment::cubic({1e30, -1e30}, {-1e30, 1e30}, {10, 10})},
        agg::trans_affine_scaling(1000));
    ASSERT_TRUE(conv);
    EXPECT_LE(conv->total_vertices(), 2100u);
    // A small circle stays smooth but cheap.
    auto circle = raster::convert_path(*core::circle_path(50, 50, 10), agg::trans_affine());
    ASSERT_TRUE(circle);
    EXPECT_LT(circle->total_vertices(), 200u);
}

Scene busy_scene() {
    Scene s{400, 300, {}};
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-20, 420);
    for (int i = 0; i < 300; ++i) {
        core::PathNode p;
        p.path = {PathSegment::move(u(rng), u(rng)), PathSegment::line(u(rng), u(rng)),
                  PathSegment::cubic({u(rng), u(rng)}, {u(rng), u(rng)}, {u(rng), u(rng)})};
        if (i % 2) p.fill = Color{uint8_t(i), 80, uint8_t(255 - i), 90};
        p.stroke = core::Stroke{1.5, Color{0, 0, 0, 200}, std::nullopt, core::CapStyle::Round,
                                core::JoinStyle::Miter};
        if (i % 3 == 0) p.stroke->dash = std::vector<float>{4, 2};
        s.nodes.push_back(p);
    }
    // Edges reaching far beyond the page, an even-odd star, and vertices on exact half-subpixel
    // rows (where AGG's own rounding would differ between band and page coordinates).
    core::PathNode far = filled(
        {PathSegment::move(-1e6, -3e5), PathSegment::line(1e6, 4e5), PathSegment::line(150, 290)},
        Color{0, 0, 0, 60});
    s.nodes.push_back(far);
    core::PathNode star;
    for (int k = 0; k < 5; ++k) {
        const double a = k * 4 * M_PI / 5;
        star.path.push_back(
            k == 0 ? PathSegment::move(300 + 90 * std::sin(a), 150 - 90 * std::cos(a))
                   : PathSegment::line(300 + 90 * std::sin(a), 150 - 90 * std::cos(a)));
    }
    star.path.push_back(PathSegment::close());
    star.fill = Color{200, 0, 200, 200};
    star.fill_rule = core::FillRule::EvenOdd;
    s.nodes.push_back(star);
    s.nodes.push_back(filled({PathSegment::move(10, 16 + 1 / 1024.0), PathSegment::line(90, 15.5),
                              PathSegment::line(50, 47 + 1 / 1024.0)},
                             Color{0, 90, 0, 255}));
    core::Group g;
    g.clip = core::ClipPath{*core::circle_path(200, 150, 120), core::FillRule::NonZero};
    g.opacity = 0.6f;
    g.transform = {1, 0.2, -0.1, 1, 10.37, 5.123};
    g.children.push_back(filled(core::rect_path(50, 50, 300, 200), Color{0, 200, 0, 255}));
    core::ImageData im{core::share(core::Bytes(7 * 5 * 4, 0)), 7, 5, {}};
    core::Bytes pix(7 * 5 * 4);
    for (size_t i = 0; i < pix.size(); ++i) pix[i] = uint8_t(i * 37);
    im.rgba = core::share(pix);
    g.children.push_back(core::ImageNode{im, 100, 60, 310, 200});
    core::MarkersNode m;
    m.marker = *core::circle_path(0, 0, 4);
    for (int i = 0; i < 40; ++i) m.positions.push_back({i * 10.0, 150 + 30 * std::sin(i)});
    m.fill = Color{255, 0, 0, 255};
    g.children.push_back(m);
    s.nodes.push_back(g);
    return s;
}

TEST(render_pixmap, banded_equals_single_band) {
    const Scene s = busy_scene();
    for (const bool transparent : {false, true}) {
        auto one = raster::render_pixmap_banded(s, transparent, 2.0, raster::BandMode::Single);
        auto many = raster::render_pixmap_banded(s, transparent, 2.0, raster::BandMode::Banded);
        ASSERT_TRUE(one && many);
        EXPECT_EQ(one->width, 800u);
        EXPECT_EQ(one->height, 600u);
        EXPECT_TRUE(one->data == many->data) << "transparent " << transparent;
    }
    // The busy page is banded on its own at this size.
    EXPECT_GE(raster::scene_work(s.nodes, {2, 0, 0, 2, 0, 0}), 400000u);
}

// One budget covers the page, the layers and masks of nested groups and the band cache: the
// nesting is refused before drawing, and a cache with no room left is rebuilt band by band with
// the same pixels.
TEST(render_pixmap, memory_budget) {
    Scene nested{100, 100, {}};
    core::Group inner;
    inner.opacity = 0.5f;
    inner.children.push_back(filled(core::rect_path(10, 10, 50, 50), Color{0, 0, 255, 255}));
    core::Group outer;
    outer.opacity = 0.5f;
    outer.clip = core::ClipPath{core::rect_path(0, 0, 80, 80), core::FillRule::NonZero};
    outer.children.push_back(inner);
    nested.nodes.push_back(outer);
    const double page = 100 * 100 * 4;
    const auto mode = raster::BandMode::Single;
    auto refused = raster::render_pixmap_banded(nested, false, 1, mode, page + 100 * 100 * 8);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ErrorKind::Memory);
    EXPECT_TRUE(raster::render_pixmap_banded(nested, false, 1, mode, page + 100 * 100 * 9));

    const Scene s = busy_scene();
    auto roomy = raster::render_pixmap_banded(s, false, 2.0, raster::BandMode::Banded);
    // 19 bands of 32 rows, a layer and a mask on every band running: one byte of room is left.
    const double layers = 800.0 * 32 * 5 * double(std::min<size_t>(19, parallel::worker_count()));
    auto tight = raster::render_pixmap_banded(s, false, 2.0, raster::BandMode::Banded,
                                              800 * 600 * 4 + layers + 1);
    ASSERT_TRUE(roomy && tight);
    EXPECT_TRUE(roomy->data == tight->data);
}

// Coverage summed over the pixels equals the shape's area (worked by hand), in either mode and
// across band boundaries: a slanted triangle, a tall thin parallelogram and an even-odd ring.
TEST(render_pixmap, coverage_sums_to_area) {
    using S = PathSegment;
    const struct {
        const char* what;
        core::Path path;
        core::FillRule rule;
        double area;  // device px at scale 2
    } cases[] = {
        // 53655 pt^2 by the shoelace formula
        {"triangle", {S::move(10, 3), S::line(390, 150), S::line(40, 297)}, {}, 4 * 53655.0},
        {"parallelogram",
         {S::move(100, 0), S::line(110, 0), S::line(300, 300), S::line(290, 300)},
         {},
         4 * 10 * 300},
        {"ring",
         {S::move(50, 50), S::line(350, 50), S::line(350, 250), S::line(50, 250), S::close(),
          S::move(100, 100), S::line(300, 100), S::line(300, 200), S::line(100, 200), S::close()},
         core::FillRule::EvenOdd,
         4 * (300 * 200 - 200 * 100)},
    };
    for (const auto& c : cases) {
        Scene s{400, 300, {}};
        core::PathNode n = filled(c.path, Color{0, 0, 0, 255});
        n.fill_rule = c.rule;
        s.nodes.push_back(n);
        for (auto mode : {raster::BandMode::Single, raster::BandMode::Banded}) {
            auto px = raster::render_pixmap_banded(s, true, 2.0, mode);
            ASSERT_TRUE(px);
            double sum = 0;
            for (size_t i = 3; i < px->data.size(); i += 4) sum += px->data[i] / 255.0;
            EXPECT_NEAR(sum, c.area, c.area * 2e-3) << c.what;
        }
    }
}

// Outlines of thousands of vertices, most of them far from any one band: a wavy ring whose area
// is known from its vertices, and a long stroked walk reaching past the top and bottom.
TEST(render_pixmap, long_outlines_in_bands) {
    Scene s{400, 300, {}};
    core::Path wavy;
    double area = 0;  // shoelace, pt^2
    const int n = 6000;
    auto vertex = [](int k) {
        const double a = 2 * M_PI * k / n, r = 100 + 40 * std::sin(37 * a);
        return core::Point{200 + r * std::cos(a), 150 + r * std::sin(a)};
    };
    for (int k = 0; k < n; ++k) {
        const core::Point p = vertex(k), q = vertex((k + 1) % n);
        area += 0.5 * (p.x * q.y - q.x * p.y);
        wavy.push_back(k == 0 ? PathSegment::move(p.x, p.y) : PathSegment::line(p.x, p.y));
    }
    wavy.push_back(PathSegment::close());
    s.nodes.push_back(filled(wavy, Color{0, 0, 0, 255}));
    for (auto mode : {raster::BandMode::Single, raster::BandMode::Banded}) {
        auto px = raster::render_pixmap_banded(s, true, 2.0, mode);
        ASSERT_TRUE(px);
        double sum = 0;
        for (size_t i = 3; i < px->data.size(); i += 4) sum += px->data[i] / 255.0;
        EXPECT_NEAR(sum, 4 * std::abs(area), 4 * std::abs(area) * 1e-3);
    }

    std::mt19937 rng(11);
    std::normal_distribution<double> step(0, 3);
    core::PathNode walk;
    double x = 0, y = 150;
    for (int i = 0; i < 20000; ++i) {
        x += 0.02;
        y += step(rng);
        y = std::clamp(y, -80.0, 380.0);
        walk.path.push_back(i == 0 ? PathSegment::move(x, y) : PathSegment::line(x, y));
    }
    walk.stroke = core::Stroke{1.5, Color{31, 119, 180, 255}, std::nullopt, core::CapStyle::Round,
                               core::JoinStyle::Round};
    s.nodes.push_back(walk);
    auto one = raster::render_pixmap_banded(s, false, 2.0, raster::BandMode::Single);
    auto many = raster::render_pixmap_banded(s, false, 2.0, raster::BandMode::Banded);
    ASSERT_TRUE(one && many);
    EXPECT_TRUE(one->data == many->data);
}

// A long open polyline is stroked on the pool; the same path with a trailing lone move (which
// strokes to nothing) takes the sequential stroker. Both outlines must match point for point,
// for every cap and join, with repeated points and a pen far wider than the steps.
TEST(device_stroke, long_polyline_outline_matches_sequential_stroker) {
    std::mt19937 rng(7);
    std::normal_distribution<double> step(0, 0.6);
    for (int c = 0; c < 3; ++c) {
        for (int j = 0; j < 3; ++j) {
            agg::path_storage path;
            double x = 10, y = 50;
            for (int i = 0; i < 6000; ++i) {
                if (i == 0)
                    path.move_to(x, y);
                else
                    path.line_to(x, y);
                if (i % 7 != 3) {  // every seventh point repeats the previous one
                    x += 0.05 + std::abs(step(rng)) * (c == 1);
                    y += step(rng);
                }
            }
            agg::path_storage reference = path;
            reference.move_to(0, 0);
            const core::Stroke stroke{j == 2 ? 9.0 : 1.5, Color{0, 0, 0, 255}, std::nullopt,
                                      core::CapStyle(c), core::JoinStyle(j)};
            const agg::trans_affine mtx(2.5, 0.3, -0.2, 2.0, 3.0, 7.0);
            const raster::DevicePath a = raster::device_stroke(path, mtx, stroke, 600);
            const raster::DevicePath b = raster::device_stroke(reference, mtx, stroke, 600);
            ASSERT_EQ(a.subpaths.size(), 1u);
            ASSERT_EQ(b.subpaths.size(), 1u);
            ASSERT_EQ(a.pts.size(), b.pts.size()) << "cap " << c << " join " << j;
            bool same = true;
            for (size_t k = 0; k < a.pts.size(); ++k)
                same = same && a.pts[k].x == b.pts[k].x && a.pts[k].y == b.pts[k].y;
            EXPECT_TRUE(same) << "cap " << c << " join " << j;
            EXPECT_EQ(a.subpaths[0].y_min, b.subpaths[0].y_min);
            EXPECT_EQ(a.subpaths[0].y_max, b.subpaths[0].y_max);
        }
    }
}

TEST(render_pixmap, size_rule_and_scale_fallback) {
    const struct {
        double w, h, scale;
        uint32_t pw, ph;
    } cases[] = {
        {0, 0, 1, 1, 1},       {10, 20, 0, 10, 20},   {10, 20, -3, 10, 20}, {10, 20, NaN, 10, 20},
        {10, 20, Inf, 10, 20}, {10.5, 2.5, 1, 11, 3}, {NaN, 4, 1, 1, 4},    {3, 4, 2.5, 8, 10},
    };
    for (const auto& c : cases) {
        auto px = raster::render_pixmap(Scene{c.w, c.h, {}}, false, c.scale);
        ASSERT_TRUE(px);
        EXPECT_EQ(px->width, c.pw) << c.w << " x " << c.h << " @ " << c.scale;
        EXPECT_EQ(px->height, c.ph) << c.w << " x " << c.h << " @ " << c.scale;
    }
    auto big = raster::render_pixmap(Scene{2e9, 1, {}}, false, 1);  // 8 GB
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().message,
              "raster would be 2000000000 x 1 px (8.0 GB, limit 4 GB); reduce the figure size or "
              "the dpi");
    auto wide = raster::render_pixmap(Scene{6e8, 1, {}}, false, 1);  // 2.4 GB in one row
    ASSERT_FALSE(wide);
    EXPECT_EQ(wide.error().message, "cannot allocate a 600000000 x 1 px raster");
}

TEST(render_node, transforms_compose_and_markers_take_their_colours) {
    Scene s{40, 20, {}};
    core::Group outer, inner;
    outer.transform = {1, 0, 0, 1, 10, 0};
    inner.transform = {2, 0, 0, 2, 0, 0};
    inner.children.push_back(filled(core::rect_path(0, 0, 5, 5), Color{0, 0, 255, 255}));
    outer.children.push_back(inner);
    s.nodes.push_back(outer);
    core::MarkersNode m;
    m.marker = core::rect_path(-1, -1, 2, 2);
    m.positions = {{25, 15}, {35, 15}, {NaN, 3}};
    m.colors = std::vector<Color>{{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 0, 255}};
    s.nodes.push_back(m);
    auto px = raster::render_pixmap(s, false, 1);
    ASSERT_TRUE(px);
    EXPECT_EQ(at(*px, 10, 0), (Px{0, 0, 255, 255}));
    EXPECT_EQ(at(*px, 19, 9), (Px{0, 0, 255, 255}));
    EXPECT_EQ(at(*px, 9, 5), WHITE);
    EXPECT_EQ(at(*px, 20, 5), WHITE);
    EXPECT_EQ(at(*px, 25, 15), (Px{255, 0, 0, 255}));
    EXPECT_EQ(at(*px, 35, 15), (Px{0, 255, 0, 255}));
}

TEST(render_node, empty_clip_path_leaves_children_unclipped) {
    Scene s{10, 10, {}};
    core::Group g;
    g.clip = core::ClipPath{};
    g.children.push_back(filled(core::rect_path(0, 0, 10, 10), Color{0, 0, 0, 255}));
    s.nodes.push_back(g);
    auto px = raster::render_pixmap(s, false, 1);
    ASSERT_TRUE(px);
    for (uint32_t y = 0; y < 10; ++y)
        for (uint32_t x = 0; x < 10; ++x) ASSERT_EQ(at(*px, x, y), (Px{0, 0, 0, 255}));
}

// Every one of these must finish quickly and leave the page untouched or sensibly drawn.
TEST(render_node, hostile_geometry_never_crashes_or_hangs) {
    using S = PathSegment;
    Scene s{200, 200, {}};
    auto stroked = [](core::Path p, double width, std::optional<std::vector<float>> dash = {}) {
        core::PathNode n;
        n.path = std::move(p);
        n.stroke = core::Stroke{width, Color{0, 0, 0, 255}, std::move(dash), core::CapStyle::Round,
                                core::JoinStyle::Miter};
        return n;
    };
    s.nodes.push_back(filled({S::move(NaN, 0), S::line(10, 10), S::line(0, 10)}, {1, 2, 3, 255}));
    s.nodes.push_back(filled({S::move(1e300, 0), S::line(-1e300, 1e300)}, {1, 2, 3, 255}));
    s.nodes.push_back(stroked({S::move(-3e38, -3e38), S::line(3e38, 3e38)}, 1));
    s.nodes.push_back(stroked({S::move(-1e30, 5), S::line(1e30, 5)}, 1, std::vector<float>{1, 1}));
    s.nodes.push_back(stroked({S::move(0, 0), S::line(1, 0)}, 3e38));
    s.nodes.push_back(stroked({S::move(0, 0), S::line(10, 0)}, 1e9));
    s.nodes.push_back(stroked({S::move(0, 0), S::cubic({1e30, 1e30}, {-1e30, 1e30}, {5, 5})}, 2));
    s.nodes.push_back(stroked({S::move(0, 0), S::line(50, 0)}, NaN));
    s.nodes.push_back(stroked({S::move(0, 0), S::line(50, 0)}, 1, std::vector<float>{0, 0}));
    s.nodes.push_back(
        stroked({S::move(0, 0), S::line(50, 0)}, 1, std::vector<float>{1e-30f, 1e-30f}));
    s.nodes.push_back(filled({}, {1, 2, 3, 255}));
    core::ImageData im{core::share(core::Bytes(15, 9)), 2, 2, {}};  // one byte short
    s.nodes.push_back(core::ImageNode{im, 0, 0, 100, 100});
    core::ImageData ok{core::share(core::Bytes(16, 9)), 2, 2, {}};
    s.nodes.push_back(core::ImageNode{ok, NaN, 0, 100, 100});
    s.nodes.push_back(core::ImageNode{ok, 0, 0, 1e300, 1e300});
    core::Group g;
    g.transform = {NaN, 0, 0, 1, 0, 0};
    g.children.push_back(filled(core::rect_path(0, 0, 10, 10), {1, 2, 3, 255}));
    g.opacity = NaN;
    s.nodes.push_back(g);
    for (auto mode : {raster::BandMode::Single, raster::BandMode::Banded}) {
        auto px = raster::render_pixmap_banded(s, false, 1, mode);
        ASSERT_TRUE(px);
    }
}

// The 1:1 blit must give what the rasterizer gives; under a clip covering the whole page the
// rasterizer path is taken, with the same coverage everywhere.
TEST(render_node, one_to_one_image_matches_the_rasterized_draw) {
    core::Bytes pix(9 * 7 * 4);
    for (size_t i = 0; i < pix.size(); ++i) pix[i] = uint8_t(i * 53 + 7);
    const core::ImageNode img{core::ImageData{core::share(pix), 9, 7, {}}, 3, 2, 12, 9};
    Scene plain{16, 12, {}}, clipped{16, 12, {}};
    plain.nodes.push_back(filled(core::rect_path(0, 0, 16, 6), Color{40, 200, 90, 160}));
    plain.nodes.push_back(img);
    core::Group g;
    g.clip = core::ClipPath{core::rect_path(-1, -1, 20, 20), {}};
    g.children = plain.nodes;
    clipped.nodes.push_back(g);
    for (const double scale : {1.0, 2.0}) {
        auto a = raster::render_pixmap(plain, true, scale);
        auto b = raster::render_pixmap(clipped, true, scale);
        ASSERT_TRUE(a && b);
        EXPECT_TRUE(a->data == b->data) << "scale " << scale;
    }
}

// Opaque images and opaque rows are copied rather than blended: the same pixels as the
// rasterized draw (clipped) and as the banded render, which draws premultiplied copies.
TEST(render_node, one_to_one_opaque_rows_match_the_rasterized_draw) {
    const uint32_t w = 40, h = 6;
    core::Bytes opaque(w * h * 4), mixed;
    for (size_t i = 0; i < opaque.size(); ++i) opaque[i] = i % 4 == 3 ? 255 : uint8_t(i * 29 + 3);
    mixed = opaque;
    for (uint32_t x = 0; x < w; x += 3) mixed[(2 * w + x) * 4 + 3] = uint8_t(x * 6);  // row 2
    for (const core::Bytes* pix : {&opaque, &mixed}) {
        const core::ImageNode img{core::ImageData{core::share(*pix), w, h, {}}, 2, 1, 42, 7};
        Scene plain{44, 9, {}}, clipped{44, 9, {}};
        plain.nodes.push_back(filled(core::rect_path(0, 0, 44, 4), Color{40, 200, 90, 160}));
        plain.nodes.push_back(img);
        core::Group g;
        g.clip = core::ClipPath{core::rect_path(-1, -1, 50, 20), {}};
        g.children = plain.nodes;
        clipped.nodes.push_back(g);
        for (const bool transparent : {false, true}) {
            auto a = raster::render_pixmap_banded(plain, transparent, 1, raster::BandMode::Single);
            auto b =
                raster::render_pixmap_banded(clipped, transparent, 1, raster::BandMode::Single);
            auto c = raster::render_pixmap_banded(plain, transparent, 1, raster::BandMode::Banded);
            ASSERT_TRUE(a && b && c);
            EXPECT_TRUE(a->data == b->data) << "mixed " << (pix == &mixed);
            EXPECT_TRUE(a->data == c->data) << "mixed " << (pix == &mixed);
            const Px first{(*pix)[0], (*pix)[1], (*pix)[2], 255};
            EXPECT_EQ(at(*a, 2, 1), first);
            if (pix == &mixed) {  // alpha 0 shows the fill, 160 over a clear page
                EXPECT_EQ(at(*a, 2, 3)[3], transparent ? 160 : 255);
            }
        }
    }
}

TEST(image_target_size, magnification_and_cap) {
    auto node = [](uint32_t sw, uint32_t sh, double w, double h) {
        return core::ImageNode{core::ImageData{nullptr, sw, sh, {}}, 0, 0, w, h};
    };
    const struct {
        core::ImageNode n;
        core::Affine t;
        uint32_t w, h;
    } cases[] = {
        {node(10, 10, 50, 50), {}, 50, 50},
        {node(10, 10, 80, 80), {}, 80, 80},      // exactly 8x: still resampled
        {node(10, 10, 1000, 1000), {}, 10, 10},  // past 8x: the source size
        {node(10, 10, 1000, 30), {}, 10, 30},    // each axis on its own
        {node(100, 50, 20, 10), {2, 0, 0, 3, 5, 5}, 40, 30},
        {node(10, 10, 10, 10), {0, 2, -3, 0, 0, 0}, 20, 30},  // rotation keeps lengths
        {node(10, 10, 0, 10), {}, 10, 10},                    // empty rectangle: the source size
        {node(0, 10, 10, 10), {}, 0, 10},
        {node(10000, 10000, 5000, 5000), {}, 4000, 4000},  // 25 Mpx capped at 16
    };
    for (const auto& c : cases) {
        const auto [w, h] = raster::image_target_size(c.n, c.t);
        EXPECT_EQ(w, c.w) << c.n.x1 << " x " << c.n.y1;
        EXPECT_EQ(h, c.h) << c.n.x1 << " x " << c.n.y1;
    }
}

TEST(image_pixmap, premultiplies_and_rejects_bad_buffers) {
    core::ImageData im{core::share({200, 100, 50, 128, 10, 20, 30, 255}), 2, 1, {}};
    auto px = raster::image_pixmap(im, 2, 1);
    ASSERT_TRUE(px);
    // (200 * 128 + 127) / 255 = 100, (100 * 128 + 127) / 255 = 50, (50 * 128 + 127) / 255 = 25
    EXPECT_EQ(px->data, (std::vector<uint8_t>{100, 50, 25, 128, 10, 20, 30, 255}));
    core::ImageData short_buf{core::share({1, 2, 3}), 2, 1, {}};
    EXPECT_FALSE(raster::image_pixmap(short_buf, 2, 1));
    EXPECT_FALSE(raster::image_pixmap(short_buf, 4, 4));  // resampling fails, source unusable
}

TEST(scene_work, estimates_by_hand) {
    using S = PathSegment;
    std::vector<Node> nodes;
    // 3 segments over a bounding box 40 units tall, at scale 2: 3 x 80.
    nodes.push_back(filled({S::move(0, 0), S::line(10, 40), S::line(20, 10)}, {}));
    // Image 10 x 16 device px at scale 2 (5 x 8 units): 160 / 32 = 5.
    nodes.push_back(core::ImageNode{core::ImageData{}, 0, 0, 5, 8});
    // 7 markers of a 3 x 1 unit shape: 7 x 6 x 2.
    core::MarkersNode m;
    m.marker = core::rect_path(-1.5, -0.5, 3, 1);
    m.positions.assign(7, {0, 0});
    nodes.push_back(m);
    EXPECT_EQ(raster::scene_work(nodes, {2, 0, 0, 2, 0, 0}), 240u + 5u + 84u);
    core::Group g;
    g.transform = {1, 0, 0, 0.5, 0, 0};
    g.children = nodes;
    // Under the group (net scale 2 x 1) the path is 40 device units tall and the image 10 x 8 (80 /
    // 32 = 2); the marker shape becomes 6 x 1.
    EXPECT_EQ(raster::scene_work({Node(g)}, {2, 0, 0, 2, 0, 0}), 120u + 2u + 42u);
}

}  // namespace

// Glyph outlines go through the same device geometry as paths, so a label crossing band
// boundaries renders byte-identically banded or not.
TEST(render_pixmap, text_banded_equals_single_band) {
    const core::FontData face = fonts::embedded_body_face(fonts::FaceStyle{});
    Scene s{300, 200, {}};
    for (int i = 0; i < 12; ++i) {
        core::TextNode t;
        t.runs.push_back(text::shape_text(face, "Banded glyphs Agy 0123", 9.0f + i));
        t.x = 5 + i;
        t.y = 14 + i * 15.3;
        t.color = Color{20, 40, 200, 255};
        s.nodes.push_back(t);
    }
    auto one = raster::render_pixmap_banded(s, false, 3.0, raster::BandMode::Single);
    auto many = raster::render_pixmap_banded(s, false, 3.0, raster::BandMode::Banded);
    ASSERT_TRUE(one && many);
    EXPECT_TRUE(one->data == many->data);
    size_t inked = 0;
    for (size_t i = 0; i < one->data.size(); i += 4) inked += one->data[i] < 128;
    EXPECT_GT(inked, 5000u);  // the labels did draw
}

namespace {

// Ink of a render on white: the sum of 255 - channel over all pixels.
double ink(const raster::Pixmap& px) {
    double sum = 0;
    for (uint8_t v : px.data) sum += 255 - v;
    return sum;
}

raster::Pixmap stroked(core::Path path, core::CapStyle cap, core::JoinStyle join,
                       std::optional<std::vector<float>> dash = std::nullopt, double width = 8) {
    Scene s{60, 60, {}};
    core::PathNode n;
    n.path = std::move(path);
    n.stroke = core::Stroke{width, Color{0, 0, 0, 255}, std::move(dash), cap, join};
    s.nodes.push_back(n);
    auto px = raster::render_pixmap(s, false, 1);
    EXPECT_TRUE(px);
    return px ? std::move(*px) : raster::Pixmap{};
}

}  // namespace

TEST(device_stroke, miters_past_the_limit_become_bevels) {
    using S = PathSegment;
    // Legs meeting at the apex (30, 10) with the given half-spread dx over a height of 40.
    auto vee = [](double dx) {
        return core::Path{S::move(30 - dx, 50), S::line(30, 10), S::line(30 + dx, 50)};
    };
    // Miter length / width = 1 / sin(half angle): 40 / 10 gives 4.12 (past 4), 40 / 12 gives
    // 3.48 (within), 40 / 9 gives 4.56.
    const struct {
        double dx;
        bool past;
    } cases[] = {{12, false}, {10, true}, {9, true}, {3, true}};
    for (const auto& c : cases) {
        const auto miter = stroked(vee(c.dx), core::CapStyle::Butt, core::JoinStyle::Miter);
        const auto bevel = stroked(vee(c.dx), core::CapStyle::Butt, core::JoinStyle::Bevel);
        if (c.past) {
            EXPECT_EQ(miter.data, bevel.data) << c.dx;
        } else {
            // The point reaches 13.9 above the apex, the bevel 3.6.
            EXPECT_EQ(at(miter, 30, 2), (Px{0, 0, 0, 255})) << c.dx;
            EXPECT_EQ(at(bevel, 30, 2), WHITE) << c.dx;
        }
    }
}

TEST(device_stroke, zero_length_subpaths_draw_their_caps) {
    using S = PathSegment;
    const double area_round = M_PI * 4 * 4 * 255 * 3, area_square = 8 * 8 * 255 * 3;
    const struct {
        const char* what;
        core::Path path;
        core::CapStyle cap;
        std::optional<std::vector<float>> dash;
        double want;  // ink
    } cases[] = {
        {"round dot", {S::move(20.5, 20.5), S::line(20.5, 20.5)}, core::CapStyle::Round, {},
         area_round},
        {"square", {S::move(20, 20), S::line(20, 20), S::line(20, 20)}, core::CapStyle::Square,
         {}, area_square},
        {"butt draws nothing", {S::move(20, 20), S::line(20, 20)}, core::CapStyle::Butt, {}, 0},
        {"a bare move draws nothing", {S::move(20, 20), S::move(30, 30), S::line(30, 30)},
         core::CapStyle::Round, {}, area_round},
        {"flat curve", {S::move(20, 20), S::cubic({20, 20}, {20, 20}, {20, 20})},
         core::CapStyle::Square, {}, area_square},
        // Dashes of no length every 12 units along a 47-unit line: four dots, not one line.
        {"dotted", {S::move(6, 30), S::line(53, 30)}, core::CapStyle::Round,
         std::vector<float>{0, 12}, 4 * area_round},
        {"dotted with square caps", {S::move(6, 30), S::line(53, 30)}, core::CapStyle::Square,
         std::vector<float>{0, 12}, 4 * area_square},
    };
    for (const auto& c : cases) {
        const auto px = stroked(c.path, c.cap, core::JoinStyle::Round, c.dash);
        // Round caps are polygons fitted inside the circle at the device scale.
        EXPECT_NEAR(ink(px), c.want, 0.04 * c.want + 1) << c.what;
    }
    // A zero-length square is aligned with the local x axis: turned 45 degrees with its
    // group, it reaches 4 * sqrt(2) along the page axes.
    Scene s{60, 60, {}};
    core::Group g;
    g.transform = {M_SQRT1_2, M_SQRT1_2, -M_SQRT1_2, M_SQRT1_2, 30, 30};
    core::PathNode n;
    n.path = {S::move(0, 0), S::line(0, 0)};
    n.stroke =
        core::Stroke{8, Color{0, 0, 0, 255}, std::nullopt, core::CapStyle::Square, {}};
    g.children.push_back(n);
    s.nodes.push_back(g);
    const auto px = raster::render_pixmap(s, false, 1);
    ASSERT_TRUE(px);
    EXPECT_EQ(at(*px, 30, 27), (Px{0, 0, 0, 255}));  // towards the corner at (30, 24.3)
    EXPECT_EQ(at(*px, 25, 25), WHITE);               // beyond an edge of the diamond
    EXPECT_NEAR(ink(*px), area_square, 0.02 * area_square);
}
