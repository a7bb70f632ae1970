// SVG writer throughput on the two shapes of large documents: one long path and a big marker
// set. Scenes are built once outside the timed loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "svg/svg.h"

namespace {

// A random walk from y = 150 with normal steps scaled by 0.1, spread over x from 10 to just under
// 410, as one path of n segments with a default stroke.
core::Scene dense_line(size_t n) {
    std::mt19937_64 rng(1);
    std::normal_distribution<double> step;
    core::PathNode p;
    double y = 150;
    for (size_t i = 0; i < n; ++i) {
        y += step(rng) * 0.1;
        const double x = 10 + 400.0 * double(i) / double(n);
        p.path.push_back(i == 0 ? core::PathSegment::move(x, y) : core::PathSegment::line(x, y));
    }
    p.stroke = core::Stroke{};
    core::Scene s{460, 345, {}};
    s.nodes.push_back(std::move(p));
    return s;
}

// n copies of one radius-3 circle marker at uniform positions in [20, 320) on both axes, all with
// one fill colour.
core::Scene scatter(size_t n) {
    std::mt19937_64 rng(2);
    std::uniform_real_distribution<double> u(20, 320);
    core::MarkersNode m;
    m.marker = *core::circle_path(0, 0, 3);
    for (size_t i = 0; i < n; ++i) m.positions.push_back({u(rng), u(rng)});
    m.fill = core::Color{31, 119, 180, 255};
    core::Scene s{460, 345, {}};
    s.nodes.push_back(std::move(m));
    return s;
}

void BM_svg_dense_line(benchmark::State& state) {
    // Scene built once before the loop; each iteration writes the whole document again.
    const core::Scene s = dense_line(1'000'000);
    for (auto _ : state) benchmark::DoNotOptimize(svg::write_svg(s, 200));
}
BENCHMARK(BM_svg_dense_line)->Unit(benchmark::kMillisecond);

void BM_svg_scatter(benchmark::State& state) {
    const core::Scene s = scatter(100'000);
    for (auto _ : state) benchmark::DoNotOptimize(svg::write_svg(s, 200));
}
BENCHMARK(BM_svg_scatter)->Unit(benchmark::kMillisecond);

}  // namespace
