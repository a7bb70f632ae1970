// Gaussian kernel density on a 1-D grid.
#include <cmath>

#include "kernels/kernels.h"
#include "kernels/numeric_p.h"
#include "parallel/parallel.h"

namespace kernels {

namespace {

constexpr size_t LANES = 8;

// clang (the fuzz build) cannot clone templates; it builds the plain version.
#if defined(__x86_64__) && !defined(__clang__)
#define KDE_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define KDE_CLONES
#endif

// Sum over samples of exp(-z^2 / 2), z = (g - s) / h, the exponent taken as (g - s)^2 * c with
// c = -1 / (2 h^2) (a multiply instead of a divide per term, about 15 % of the loop); only when h
// is so small that c overflows does it divide, which keeps exp(0) = 1 for g == s.
// Lane l accumulates samples l, l + 8, ... and the lanes are added in a fixed order, so the
// result depends on nothing but the inputs (and the machine: the FMA builds round differently).
template <bool DIVIDE>
KDE_CLONES double kernel_sum(const double* s, size_t n, double g, double h, double c) {
    auto term = [=](double sample) {
        const double d = g - sample;
        if constexpr (DIVIDE) {
            const double z = d / h;
            return exp_nonpositive(-0.5 * z * z);
        } else {
            return exp_nonpositive(d * d * c);
        }
    };
    double acc[LANES] = {};
    size_t j = 0;
    for (; j + LANES <= n; j += LANES)
        for (size_t l = 0; l < LANES; ++l) acc[l] += term(s[j + l]);
    for (size_t l = 0; j + l < n; ++l) acc[l] += term(s[j + l]);
    return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
}

}  // namespace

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

    const double c = -0.5 / (h * h);
    const bool divide = !std::isfinite(c);
    parallel::for_each_chunk(grid.size(), 16, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const double sum =
                divide ? kernel_sum<true>(samples.data(), samples.size(), grid[i], h, c)
                       : kernel_sum<false>(samples.data(), samples.size(), grid[i], h, c);
            out[i] = sum / norm;
        }
    });
    return out;
}

}  // namespace kernels
