// The per-value part of map_colors (what runs with the interpreter lock released), and the
// colormap scores over a 256-entry table.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "color/color.h"
#include "core/scales.h"
#include "parallel/parallel.h"

namespace {

// Draws ten million samples from a normal distribution with mean 0.5 and spread 0.3 under a fixed
// seed, so every run maps the same data and a share of the values falls below 0 and above 1.
std::vector<double> values_1e7() {
    std::mt19937_64 rng(7);
    std::normal_distribution<double> dist(0.5, 0.3);
    std::vector<double> v(10'000'000);
    for (double& x : v) x = dist(rng);
    return v;
}

void map_indices(benchmark::State& state, const char* norm, double vmin) {
    // Built once on the first call and shared by the linear and log benchmarks, so generating the
    // data is never timed.
    static const std::vector<double> values = values_1e7();
    const auto lut = color::rgba_lut(*color::colormap_table("viridis"), 1.0).value();
    std::vector<uint16_t> index(values.size());
    for (auto _ : state) {
        // The mapper is built inside the timed loop, so its construction counts toward each
        // iteration.
        const auto mapper = core::ColorMapper::make(lut, norm, vmin, 1.0);
        // Chunks of 65536 values each write a disjoint slice of index, so the chunks need no
        // locking; ten million values give 153 chunks, the last one shorter.
        parallel::for_each_chunk(values.size(), size_t{1} << 16, [&](size_t b, size_t e) {
            mapper.indices(std::span(values).subspan(b, e - b), std::span(index).subspan(b, e - b));
        });
        benchmark::DoNotOptimize(index.data());
    }
    // Reports throughput as values mapped per second.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}

void BM_map_colors_mapping_linear_1e7(benchmark::State& s) {
    map_indices(s, "linear", 0.0);
}
void BM_map_colors_mapping_log_1e7(benchmark::State& s) {
    // With vmin 0.01 the log mapping still receives the negative and near-zero samples from the
    // shared data.
    map_indices(s, "log", 0.01);
}
BENCHMARK(BM_map_colors_mapping_linear_1e7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_map_colors_mapping_log_1e7)->Unit(benchmark::kMillisecond);

void BM_cvd_safety_ratio_jet(benchmark::State& state) {
    const auto jet = *color::colormap_table("jet");
    for (auto _ : state)
        benchmark::DoNotOptimize(color::cvd_safety_ratio(jet, color::CvdKind::Deuteranopia));
}
BENCHMARK(BM_cvd_safety_ratio_jet);

void BM_perceptual_uniformity_jet(benchmark::State& state) {
    const auto jet = *color::colormap_table("jet");
    for (auto _ : state) benchmark::DoNotOptimize(color::perceptual_uniformity(jet));
}
BENCHMARK(BM_perceptual_uniformity_jet);

}  // namespace
