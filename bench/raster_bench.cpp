// Raster output: a busy plot page rendered banded and in one band, and the PNG encoder on the
// rendered pixels. Machine and numbers: see the issue notes; compare ratios within one run.
#include <cmath>
#include <random>

#include <benchmark/benchmark.h>

#include "raster/raster.h"
#include "raster/render_p.h"

namespace {

using core::Color;
using core::PathSegment;

// Builds an open polyline (move to the first point, then lines) and strokes it with butt caps and
// round joins; close adds a closing segment.
core::PathNode stroked(std::vector<core::Point> pts, Color c, double width, bool close = false) {
    core::PathNode n;
    for (size_t i = 0; i < pts.size(); ++i)
        n.path.push_back(i == 0 ? PathSegment::move(pts[i].x, pts[i].y)
                                : PathSegment::line(pts[i].x, pts[i].y));
    if (close) n.path.push_back(PathSegment::close());
    n.stroke = core::Stroke{width, c, std::nullopt, core::CapStyle::Butt, core::JoinStyle::Round};
    return n;
}

// The plot of bench/plot_scene.py: grid, ticks, three 4000-point series, a filled band and 300
// small stroked circles, on a 640 x 480 pt page.
const core::Scene& plot_page() {
    // Built on first use and kept for the process, so only rendering and encoding are timed.
    static const core::Scene scene = [] {
        core::Scene s{640, 480, {}};
        const double x0 = 60, y0 = 30, x1 = 620, y1 = 430;
        // Eleven vertical and eleven horizontal grid lines, the 22 nodes that sit outside the
        // clipped group.
        for (int i = 0; i <= 10; ++i) {
            const double gx = x0 + (x1 - x0) * i / 10, gy = y0 + (y1 - y0) * i / 10;
            s.nodes.push_back(stroked({{gx, y0}, {gx, y1}}, {220, 220, 220, 255}, 0.6));
            s.nodes.push_back(stroked({{x0, gy}, {x1, gy}}, {220, 220, 220, 255}, 0.6));
        }
        core::Group g;
        // Everything in this group is clipped to the plot rectangle, 560 x 400 pt starting at (60,
        // 30).
        g.clip = core::ClipPath{core::rect_path(x0, y0, x1 - x0, y1 - y0), {}};
        std::mt19937 rng(3);
        std::normal_distribution<double> noise(0, 0.02);
        const Color colours[] = {{31, 119, 180, 255}, {255, 127, 14, 255}, {44, 160, 44, 255}};
        for (int k = 0; k < 3; ++k) {
            std::vector<core::Point> pts;
            for (int i = 0; i < 4000; ++i) {
                const double t = i / 3999.0;
                const double v = std::sin(t * 12 + k) * 0.3 + 0.5 + noise(rng);
                // y is flipped against the plot box: v = 0.5 maps to 430 - 400 * 0.5 = 230.
                pts.push_back({x0 + (x1 - x0) * t, y1 - (y1 - y0) * v});
            }
            g.children.push_back(stroked(pts, colours[k], 1.5));
            if (k == 0) {
                // Appending the two bottom corners to series 0 and closing the path gives the
                // region under the curve; the stroke is dropped so the band is only filled.
                pts.push_back({x1, y1});
                pts.push_back({x0, y1});
                core::PathNode band = stroked(pts, {}, 1, true);
                band.stroke.reset();
                band.fill = Color{31, 119, 180, 50};
                g.children.push_back(band);
            }
        }
        std::uniform_real_distribution<double> ux(x0, x1), uy(y0, y1);
        for (int i = 0; i < 300; ++i) {
            core::PathNode c;
            // Circles of radius 3 at uniform random positions inside the plot rectangle, using the
            // same generator as the series noise, so the layout is reproducible.
            c.path = *core::circle_path(ux(rng), uy(rng), 3);
            c.fill = Color{214, 39, 40, 180};
            c.stroke = core::Stroke{0.5, {0, 0, 0, 255}, std::nullopt, {}, {}};
            g.children.push_back(c);
        }
        s.nodes.push_back(g);
        return s;
    }();
    return scene;
}

// 4 px per pt turns the 640 x 480 pt page into 2560 x 1920 px.
constexpr double SCALE = 288.0 / 72.0;  // 2560 x 1920 px

void BM_render_plot_banded(benchmark::State& st) {
    for (auto _ : st)
        benchmark::DoNotOptimize(raster::render_pixmap_banded(plot_page(), false, SCALE,
                                                              raster::BandMode::Banded));
}
BENCHMARK(BM_render_plot_banded)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_render_plot_single_band(benchmark::State& st) {
    for (auto _ : st)
        benchmark::DoNotOptimize(raster::render_pixmap_banded(plot_page(), false, SCALE,
                                                              raster::BandMode::Single));
}
BENCHMARK(BM_render_plot_single_band)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_encode_png_plot(benchmark::State& st) {
    // Rendered once outside the loop, so only PNG encoding is timed.
    const auto px = raster::render_pixmap(plot_page(), false, SCALE);
    for (auto _ : st)
        benchmark::DoNotOptimize(raster::encode_png(px->data, px->width, px->height, 11339u));
}
BENCHMARK(BM_encode_png_plot)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
