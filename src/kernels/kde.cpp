// Gaussian kernel density on a 1-D grid.
#include <cmath>

#include "kernels/kernels.h"
#include "parallel/parallel.h"
#include "simd/simd.h"

namespace kernels {

namespace {

// Population standard deviation. Samples near the ends of the double range overflow the plain
// sums (1e200 squared, or 1e308 + 1e308): those are taken again scaled by the largest magnitude.
double std_dev(std::span<const double> samples, double n) {
    auto plain = [&](double scale) {
        double sum = 0;
        for (double s : samples) sum += s / scale;
        const double mean = sum / n;
        double ss = 0;
        for (double s : samples) ss += (s / scale - mean) * (s / scale - mean);
        return std::sqrt(ss / n);
    };
    const double sd = plain(1.0);
    if (std::isfinite(sd)) return sd;
    double big = 0;
    for (double s : samples) big = std::fmax(big, std::fabs(s));
    return std::isfinite(big) && big > 0 ? big * plain(big) : sd;
}

}  // namespace

std::vector<double> gaussian_kde(std::span<const double> samples, std::span<const double> grid,
                                 double bandwidth) {
    std::vector<double> out(grid.size(), 0.0);
    if (samples.empty()) return out;

    const double n = static_cast<double>(samples.size());
    double h = bandwidth;
    if (!(h > 0)) {
        // Scott's rule on the population standard deviation; all-equal or NaN samples give 1.
        h = std_dev(samples, n) * std::pow(n, -0.2);
        if (!(h > 0)) h = 1.0;
    }
    const double norm = n * h * 2.5066282746310002;

    parallel::for_each_chunk(grid.size(), 16, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            out[i] = std::isfinite(norm)
                         ? simd::gaussian_sum(samples.data(), samples.size(), grid[i], h) / norm
                         // bandwidths near 1e308: the divisor overflows, the density does not
                         : simd::gaussian_sum(samples.data(), samples.size(), grid[i], h) / n /
                               h / 2.5066282746310002;
    });
    return out;
}

}  // namespace kernels
