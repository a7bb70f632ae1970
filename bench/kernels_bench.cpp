// Kernel timings without the Python boundary: one question per benchmark, inputs built once.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "kernels/kernels.h"

namespace {

// Caches one vector keyed only by its size: it is regenerated only when n changes, so a second
// call with the same n but another seed returns the old data, and a call with a different n
// rewrites the vector that earlier references point to.
const std::vector<double>& normal_values(size_t n, unsigned seed) {
    static std::vector<double> v;
    if (v.size() != n) {
        std::mt19937_64 rng(seed);
        std::normal_distribution<double> d(0.0, 1.0);
        v.resize(n);
        for (double& x : v) x = d(rng);
    }
    return v;
}

void BM_data_range_1e7(benchmark::State& state) {
    const auto& v = normal_values(10'000'000, 1);
    for (auto _ : state) benchmark::DoNotOptimize(kernels::data_range(v));
}
BENCHMARK(BM_data_range_1e7)->Unit(benchmark::kMillisecond);

void BM_histogram_1e7_100(benchmark::State& state) {
    const auto& v = normal_values(10'000'000, 1);
    for (auto _ : state) benchmark::DoNotOptimize(kernels::histogram(v, 100, std::nullopt, false));
}
// UseRealTime reports wall-clock time rather than the CPU time of the calling thread.
BENCHMARK(BM_histogram_1e7_100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_gaussian_kde_1e4_1e3(benchmark::State& state) {
    // Takes the first 10000 values of the cached sample; the two calls return the same vector, so
    // the iterators form one valid range.
    std::vector<double> samples(normal_values(10'000'000, 1).begin(),
                                normal_values(10'000'000, 1).begin() + 10'000);
    std::vector<double> grid(1000);
    // 1000 evenly spaced points from -4 to 4 inclusive; i = 999 gives exactly 4.0.
    for (size_t i = 0; i < grid.size(); ++i) grid[i] = -4.0 + 8.0 * static_cast<double>(i) / 999;
    for (auto _ : state) benchmark::DoNotOptimize(kernels::gaussian_kde(samples, grid, 0.25));
}
BENCHMARK(BM_gaussian_kde_1e4_1e3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_contour_lines_1000_10(benchmark::State& state) {
    const size_t n = 1000;
    std::vector<double> z(n * n);
    for (size_t r = 0; r < n; ++r)
        for (size_t c = 0; c < n; ++c) {
            const double x = static_cast<double>(c) / n, y = static_cast<double>(r) / n;
            // Row-major field, row r and column c at r * n + c, with x and y running from 0 to
            // just under 1.
            z[r * n + c] = std::sin(12 * x) * std::cos(9 * y) + 0.3 * std::sin(40 * x * y);
        }
    std::vector<double> levels;
    // Ten evenly spaced levels strictly between -1.2 and 1.2: k = 1 gives about -0.98 and k = 10
    // gives about 0.98.
    for (int k = 1; k <= 10; ++k) levels.push_back(-1.2 + 2.4 * k / 11.0);
    for (auto _ : state) benchmark::DoNotOptimize(kernels::contour_lines(z, n, n, levels));
}
BENCHMARK(BM_contour_lines_1000_10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
