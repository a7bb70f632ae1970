#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "raster/agg_bridge_p.h"
#include "raster/cull_p.h"
#include "raster/raster.h"
#include "raster/render_p.h"

namespace {

core::Path random_walk(size_t n, double w, double h, uint32_t seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> step(0, h / 40);
    core::Path p{core::PathSegment::move(0, h / 2)};
    double y = h / 2;
    for (size_t i = 1; i < n; ++i) {
        y = std::clamp(y + step(gen), -20.0, h + 20);
        p.push_back(core::PathSegment::line(w * double(i) / double(n - 1), y));
    }
    return p;
}

}  // namespace

TEST(cull_stroke, a_band_draws_what_the_uncut_stroke_draws_there) {
    // Wide miter joins reach farthest past the rows; the walk crosses every band often. Each
    // band is drawn through render_node (culled) and by stroking the whole path (uncut).
    const double s = 200 / 72.0;
    const uint32_t width = 1278, rows = 32;
    for (auto join : {core::JoinStyle::Miter, core::JoinStyle::Round}) {
        core::PathNode line;
        line.path = random_walk(3000, 460, 345, 4);
        line.stroke = core::Stroke{3.0, {20, 40, 200, 230}, std::nullopt, core::CapStyle::Square,
                                   join};
        for (uint32_t r0 : {0u, 37u, 160u, 300u, 900u}) {
            const core::Affine t{s, 0, 0, s, 0, -double(r0)};
            std::vector<uint8_t> culled(size_t(width) * rows * 4, 255), whole = culled;
            raster::Canvas c1(culled.data(), width, rows), c2(whole.data(), width, rows);
            raster::render_node(c1, core::Node(line), t, nullptr, nullptr);
            const agg::trans_affine mtx = raster::to_agg(t);
            auto path = raster::convert_path(line.path, mtx);
            ASSERT_TRUE(path);
            raster::stroke_path(c2, *path, mtx, *line.stroke, nullptr);
            EXPECT_TRUE(culled == whole) << int(join) << " band at " << r0;
            if (r0 == 160) {
                EXPECT_TRUE(culled != std::vector<uint8_t>(culled.size(), 255));
            }
        }
    }
}

TEST(cull_stroke, keeps_runs_and_declines_when_it_must) {
    const core::Affine id{};
    core::Path p = random_walk(400, 400, 100, 1);
    // Rows 0..10 of a walk spread over 100: some runs survive, each opened by a Move.
    auto part = raster::cull_stroke_to_rows(p, id, 10, 1);
    ASSERT_TRUE(part);
    EXPECT_LT(part->size(), p.size());
    ASSERT_FALSE(part->empty());
    EXPECT_EQ(part->front().kind, core::SegmentKind::Move);
    // Everything inside: nothing to drop.
    EXPECT_FALSE(raster::cull_stroke_to_rows(p, id, 1000, 200));
    // Short paths, closed paths and paths with a non-finite point are left whole.
    EXPECT_FALSE(raster::cull_stroke_to_rows(random_walk(100, 400, 100, 1), id, 10, 1));
    core::Path closed = p;
    closed.push_back(core::PathSegment::close());
    EXPECT_FALSE(raster::cull_stroke_to_rows(closed, id, 10, 1));
    core::Path far = p;
    far[200].p.y = INFINITY;
    EXPECT_FALSE(raster::cull_stroke_to_rows(far, id, 10, 1));
}
