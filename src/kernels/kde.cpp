// Gaussian kernel density on a 1-D grid.
#include <cmath>

#include "kernels/kernels.h"
#include "parallel/parallel.h"
#include "simd/simd.h"

namespace kernels {

std::vector<double> gaussian_kde(std::span<const double> samples, std::span<const double> grid,
                                 double bandwidth) {
    std::vector<double> out(grid.size(), 0.0);
    if (samples.empty()) return out;

    const double n = static_cast<double>(samples.size());
    double sum = 0;
    for (double s : samples) sum += s;
    const double mean = sum / n;
    double ss = 0;
    for (double s : samples) ss += (s - mean) * (s - mean);
    double h = bandwidth;
    if (!(h > 0)) {
        // Scott's rule on the population standard deviation; all-equal or NaN samples give 1.
        h = std::sqrt(ss / n) * std::pow(n, -0.2);
        if (!(h > 0)) h = 1.0;
    }
    const double norm = n * h * 2.5066282746310002;

    parallel::for_each_chunk(grid.size(), 16, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            out[i] = simd::gaussian_sum(samples.data(), samples.size(), grid[i], h) / norm;
    });
    return out;
}

}  // namespace kernels
