#include "core/fastpaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using core::DataMap;
using core::Path;
using core::Point;
using core::ScaleFn;
using core::SegmentKind;

namespace {

constexpr double NaN = NAN;

std::vector<SegmentKind> kinds(const Path& p) {
    std::vector<SegmentKind> k;
    for (const auto& s : p) k.push_back(s.kind);
    return k;
}

std::vector<Point> simplified(const std::vector<Point>& run, double tol) {
    std::vector<Point> out;
    core::simplify_run(run, tol, out);
    return out;
}

// x = 0, 1, 2, ... with y alternating +dev / -dev after a straight first step, so that the
// direction is set along the x axis and the excursions sit on both sides of it.
std::vector<Point> zigzag(double dev, int n) {
    std::vector<Point> pts{{0, 0}, {1, 0}};
    for (int i = 2; i < n - 1; ++i) pts.push_back({double(i), i % 2 ? -dev : dev});
    pts.push_back({double(n - 1), 0});
    return pts;
}

}  // namespace

TEST(simplify, collinear_run_and_tolerance_zero) {
    std::vector<Point> run;
    for (int i = 0; i < 1000; ++i) run.push_back({i * 0.5, 3.0 + i * 0.25});
    const auto kept = simplified(run, 0.1);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].x, 0.0);
    EXPECT_EQ(kept[1].x, 499.5);
    EXPECT_EQ(simplified(run, 0.0).size(), 1000u);
    EXPECT_EQ(simplified(run, -1.0).size(), 1000u);
    EXPECT_EQ(simplified(run, NaN).size(), 1000u);
}

TEST(simplify, zigzag_within_and_beyond_tolerance) {
    // 0.04 + 0.04 <= 0.1: absorbed; 0.06 + 0.06 > 0.1: interior points survive.
    EXPECT_EQ(simplified(zigzag(0.04, 40), 0.1).size(), 2u);
    EXPECT_GT(simplified(zigzag(0.06, 40), 0.1).size(), 10u);
    // One side alone may go up to the whole tolerance.
    std::vector<Point> one_side{{0, 0}, {1, 0}, {2, 0.09}, {3, 0.09}, {4, 0}};
    EXPECT_EQ(simplified(one_side, 0.1).size(), 2u);
}

// The rule transcribed step by step, square roots every time: the reference for the
// simplifier's shortcuts.
std::vector<Point> reference_simplify(const std::vector<Point>& run, double tol) {
    std::vector<Point> out{run[0]};
    Point a = run[0], c = run[0], d{};
    double n = 0, r = 0, l = 0;
    bool dir = false;
    for (size_t i = 1; i < run.size(); ++i) {
        const Point q = run[i];
        if (!dir) {
            c = q;
            const double dd = (q.x - a.x) * (q.x - a.x) + (q.y - a.y) * (q.y - a.y);
            if (dd > tol * tol) d = {q.x - a.x, q.y - a.y}, n = dd, dir = true;
            continue;
        }
        const Point t{q.x - a.x, q.y - a.y};
        const double u = d.x * t.x + d.y * t.y;
        const double p = std::max(t.x * t.x + t.y * t.y - u * u / n, 0.0);
        if (d.x * t.y - d.y * t.x < 0)
            r = std::max(r, p);
        else
            l = std::max(l, p);
        if (u < 0 || std::sqrt(r) + std::sqrt(l) > tol) {
            out.push_back(c);
            const double w = (q.x - c.x) * (q.x - c.x) + (q.y - c.y) * (q.y - c.y);
            a = c;
            r = l = 0;
            dir = w > tol * tol;
            if (dir) d = {q.x - a.x, q.y - a.y}, n = w;
        }
        c = q;
    }
    if (run.back().x != out.back().x || run.back().y != out.back().y) out.push_back(run.back());
    return out;
}

TEST(simplify, matches_the_rule_on_random_walks) {
    std::mt19937_64 gen(5);
    std::normal_distribution<double> step(0, 1);
    for (double scale : {0.01, 0.3, 5.0}) {
        std::vector<Point> walk{{0, 0}};
        for (int i = 1; i < 20000; ++i)
            walk.push_back(
                {walk.back().x + 0.05 * std::fabs(step(gen)), walk.back().y + scale * step(gen)});
        for (double tol : {0.05, 0.1, 1.0, 1e-160, 1e200}) {
            const auto want = reference_simplify(walk, tol), got = simplified(walk, tol);
            ASSERT_EQ(got.size(), want.size()) << scale << " " << tol;
            for (size_t i = 0; i < got.size(); ++i) {
                ASSERT_EQ(got[i].x, want[i].x) << i;
                ASSERT_EQ(got[i].y, want[i].y) << i;
            }
        }
    }
}

TEST(simplify, turning_back_keeps_the_turning_point) {
    // u < 0 at (-1, 0): the point before it, (4, 0), is emitted and becomes the anchor.
    const auto kept = simplified({{0, 0}, {2, 0}, {4, 0}, {-1, 0}}, 0.1);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[1].x, 4.0);
    EXPECT_EQ(kept[2].x, -1.0);
}

TEST(simplify, last_point_kept_unless_repeated) {
    // Short steps never set a direction; only the ends remain, and a repeat of the last kept
    // point is not appended twice.
    EXPECT_EQ(simplified({{0, 0}, {0.01, 0}, {0.02, 0}}, 0.1).size(), 2u);
    EXPECT_EQ(simplified({{0, 0}, {0, 0}, {0, 0}}, 0.1).size(), 1u);
}

TEST(line_path, gaps_scales_and_short_runs) {
    const DataMap lin{};
    using K = SegmentKind;
    const std::vector<double> x5{0, 1, 2, 3, 4};
    EXPECT_EQ(kinds(core::line_path(x5, std::vector<double>{0, 1, NaN, 3, 4}, lin, true, 0.1)),
              (std::vector<K>{K::Move, K::Line, K::Move, K::Line}));
    // Infinite coordinates break the line too; a lone point between gaps is a lone Move.
    EXPECT_EQ(
        kinds(core::line_path(x5, std::vector<double>{0, INFINITY, 2, NaN, 4}, lin, true, 0.1)),
        (std::vector<K>{K::Move, K::Move, K::Move}));
    // Log x: x <= 0 has no image and breaks the line.
    const DataMap logx{ScaleFn::parse("log"), ScaleFn{}, 10, 0, 1, 0};
    const Path p = core::line_path(std::vector<double>{1, 10, 0, 100, -5, 1000},
                                   std::vector<double>{0, 0, 0, 0, 0, 0}, logx, true, 0.1);
    EXPECT_EQ(kinds(p), (std::vector<K>{K::Move, K::Line, K::Move, K::Move}));
    EXPECT_EQ(p[1].p.x, 10.0);
    EXPECT_EQ(p[3].p.x, 30.0);
    // A two-point run is never simplified, even when both points coincide.
    EXPECT_EQ(kinds(core::line_path(std::vector<double>{1, 1}, std::vector<double>{2, 2}, lin, true,
                                    0.1)),
              (std::vector<K>{K::Move, K::Line}));
    // Extra entries of the longer array are ignored; nothing at all gives an empty path.
    EXPECT_EQ(core::line_path(x5, std::vector<double>{7, 8}, lin, false, 0.1).size(), 2u);
    EXPECT_TRUE(core::line_path({}, {}, lin, true, 0.1).empty());
}

TEST(line_path, affine_map_and_nonfinite_coefficients) {
    const DataMap m{ScaleFn{}, ScaleFn{}, 2, 10, -3, 100};
    const Path p =
        core::line_path(std::vector<double>{1, 2}, std::vector<double>{1, 2}, m, true, 0.1);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].p.x, 12.0);
    EXPECT_EQ(p[0].p.y, 97.0);
    EXPECT_EQ(p[1].p.x, 14.0);
    EXPECT_EQ(p[1].p.y, 94.0);
    const DataMap bad{ScaleFn{}, ScaleFn{}, NaN, 0, INFINITY, 0};
    EXPECT_TRUE(
        core::line_path(std::vector<double>{1, 2, 3}, std::vector<double>{1, 2, 3}, bad, true, 0.1)
            .empty());
}

// Long inputs are simplified in ranges on the pool; the result must be the plain per-run
// simplification, whatever the tolerance (every point kept, few kept, none strays).
TEST(line_path, long_input_equals_per_run_simplification) {
    std::mt19937 rng(3);
    std::normal_distribution<double> step(0, 0.05);
    std::uniform_real_distribution<double> u(0, 1);
    const size_t n = 400000;
    std::vector<double> xs(n), ys(n);
    double y = 0;
    for (size_t i = 0; i < n; ++i) {
        y += step(rng);
        xs[i] = i * 1e-3;
        ys[i] = u(rng) < 0.002 ? NaN : y;
        if (i > 1000 && i < 1300) ys[i] = i % 2 ? NaN : y;  // runs of one point
    }
    const DataMap lin{};
    for (const double tol : {0.1, 1e-9, 1e6}) {
        Path want;
        std::vector<Point> run, kept;
        auto flush = [&] {
            kept.clear();
            if (run.size() >= 3)
                core::simplify_run(run, tol, kept);
            else
                kept = run;
            for (size_t k = 0; k < kept.size(); ++k)
                want.push_back(k == 0 ? core::PathSegment::move(kept[k].x, kept[k].y)
                                      : core::PathSegment::line(kept[k].x, kept[k].y));
            run.clear();
        };
        for (size_t i = 0; i < n; ++i) {
            if (std::isnan(ys[i]))
                flush();
            else
                run.push_back({xs[i], ys[i]});
        }
        flush();
        const Path got = core::line_path(xs, ys, lin, true, tol);
        ASSERT_EQ(got.size(), want.size()) << tol;
        size_t diff = 0;
        for (size_t k = 0; k < got.size(); ++k)
            diff += got[k].kind != want[k].kind || got[k].p.x != want[k].p.x ||
                    got[k].p.y != want[k].p.y;
        EXPECT_EQ(diff, 0u) << tol;
    }
}

TEST(band_path, polygon_gaps_and_swap) {
    const DataMap lin{};
    const std::vector<double> seq{0, 1}, lo{10, 11}, hi{20, 21};
    const auto p = core::band_path(seq, lo, hi, lin, false);
    ASSERT_TRUE(p);
    const double want[][2] = {{0, 10}, {1, 11}, {1, 21}, {0, 20}};
    ASSERT_EQ(p->size(), 5u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ((*p)[i].p.x, want[i][0]);
        EXPECT_EQ((*p)[i].p.y, want[i][1]);
    }
    EXPECT_EQ((*p)[4].kind, SegmentKind::Close);
    const auto swapped = core::band_path(seq, lo, hi, lin, true);
    ASSERT_TRUE(swapped);
    EXPECT_EQ((*swapped)[1].p.x, 11.0);
    EXPECT_EQ((*swapped)[1].p.y, 1.0);

    EXPECT_FALSE(core::band_path(std::vector<double>{0}, std::vector<double>{1},
                                 std::vector<double>{2}, lin, false));
    EXPECT_FALSE(core::band_path(seq, std::vector<double>{NaN, NaN}, std::vector<double>{NaN, NaN},
                                 lin, false));
    // A NaN bound drops that vertex only; the band stays whole.
    const auto holed = core::band_path(std::vector<double>{0, 1, 2}, std::vector<double>{0, NaN, 0},
                                       std::vector<double>{5, 5, 5}, lin, false);
    ASSERT_TRUE(holed);
    EXPECT_EQ(holed->size(), 6u);
}

namespace {

// Entry i is (i, 255 - i, 7, 200): every entry distinct, so a wrong index shows.
std::shared_ptr<const core::Bytes> ramp_lut(size_t entries = 256) {
    core::Bytes lut;
    for (size_t i = 0; i < entries; ++i)
        lut.insert(lut.end(), {uint8_t(i), uint8_t(255 - i), 7, 200});
    return core::share(std::move(lut));
}

std::array<uint8_t, 4> pixel(const core::ImageData& im, uint32_t row, uint32_t col) {
    const uint8_t* p = im.rgba->data() + (size_t{row} * im.width + col) * 4;
    return {p[0], p[1], p[2], p[3]};
}

}  // namespace

TEST(colormapped_image, orientation_nan_and_field) {
    // Data rows: [0, 1, NaN] and [0.5, 1, 0].
    const std::vector<double> values{0, 1, NaN, 0.5, 1, 0};
    core::ColormapRequest req{3, 2, 0, 1, "linear", true, false};
    auto im = core::colormapped_image(values, ramp_lut(), req);
    ASSERT_TRUE(im);
    EXPECT_EQ(pixel(*im, 0, 0), (std::array<uint8_t, 4>{0, 255, 7, 200}));
    EXPECT_EQ(pixel(*im, 0, 1), (std::array<uint8_t, 4>{255, 0, 7, 200}));
    EXPECT_EQ(pixel(*im, 0, 2), (std::array<uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(pixel(*im, 1, 0), (std::array<uint8_t, 4>{128, 127, 7, 200}));
    ASSERT_TRUE(im->field);
    EXPECT_TRUE(std::isnan((*im->field->values)[2]));
    EXPECT_EQ((*im->field->values)[3], 0.5f);
    EXPECT_EQ(im->field->lut->size(), 1024u);

    // origin_upper false: data row 0 is the bottom row; flip_x mirrors the columns.
    req.origin_upper = false;
    req.flip_x = true;
    im = core::colormapped_image(values, ramp_lut(), req);
    ASSERT_TRUE(im);
    EXPECT_EQ(pixel(*im, 1, 2), (std::array<uint8_t, 4>{0, 255, 7, 200}));  // data (0, 0)
    EXPECT_EQ(pixel(*im, 1, 0), (std::array<uint8_t, 4>{0, 0, 0, 0}));      // data (0, 2)
    EXPECT_EQ(pixel(*im, 0, 2), (std::array<uint8_t, 4>{128, 127, 7, 200}));
}

TEST(colormapped_image, log_norm_with_nonpositive_vmin) {
    const std::vector<double> values{5, -1};
    auto im = core::colormapped_image(values, ramp_lut(), {2, 1, 0, 10, "log", true, false});
    ASSERT_TRUE(im);
    EXPECT_EQ(pixel(*im, 0, 0), (std::array<uint8_t, 4>{0, 255, 7, 200}));
    EXPECT_TRUE(std::isnan((*im->field->values)[0]));
    EXPECT_EQ(pixel(*im, 0, 1)[3], 0);
}

TEST(colormapped_image, short_inputs_fail_instead_of_reading_past_the_end) {
    const std::vector<double> values{0, 0.5, 1, 1};
    auto short_values = core::colormapped_image(values, ramp_lut(), {3, 2, 0, 1});
    ASSERT_FALSE(short_values);
    EXPECT_EQ(short_values.error().message, "values has 4 entries, fewer than width x height = 6");
    auto short_lut = core::colormapped_image(values, ramp_lut(128), {2, 2, 0, 1});
    ASSERT_FALSE(short_lut);
    EXPECT_EQ(short_lut.error().message,
              "lut has 512 bytes, but the values need table entry 255 (1024 bytes)");
    // A short table is enough when no value reaches past it.
    EXPECT_TRUE(core::colormapped_image(std::vector<double>{0, 0}, ramp_lut(1), {2, 1, 0, 1}));
    // An empty field is an empty image.
    auto empty = core::colormapped_image({}, ramp_lut(), {0, 5, 0, 1});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->rgba->empty());
}
