// Gaussian kernel density on a 1-D grid.
#include <bit>
#include <cmath>
#include <cstdint>

#include "kernels/kernels.h"
#include "parallel/parallel.h"

namespace kernels {

namespace {

constexpr double ROUND = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to an integer

// 2^k for an integral k in [-1022, 1023] held as a double.
inline double pow2(double k) {
    const uint64_t bits = std::bit_cast<uint64_t>(k + ROUND) - std::bit_cast<uint64_t>(ROUND);
    return std::bit_cast<double>((bits + 1023) << 52);
}

// exp(x) for x <= 0 (and NaN), written without branches or calls so that the sample loop
// vectorizes; libm's exp is a call per term and dominated the KDE. Cody-Waite reduction
// x = k ln2 + r, |r| <= ln2 / 2, a degree-13 Taylor polynomial (truncation below 1e-17), and 2^k
// applied as two halves so that results down to the subnormals are scaled correctly. Integer
// parts are read through ROUND instead of float-to-int conversions, which have no vector form
// before AVX-512 and are undefined for NaN.
inline double exp_nonpositive(double x) {
    constexpr double LOG2E = 1.4426950408889634;
    constexpr double LN2_HI = 6.93147180369123816490e-01;  // trailing zeros: k * LN2_HI is exact
    constexpr double LN2_LO = 1.90821492927058770002e-10;
    x = x < -746.0 ? -746.0 : x;  // exp(-746) is 0 already; NaN passes through
    const double k = (x * LOG2E + ROUND) - ROUND;
    const double r = (x - k * LN2_HI) - k * LN2_LO;
    double p = 1.0 / 6227020800.0;  // 1/13!
    p = p * r + 1.0 / 479001600.0;
    p = p * r + 1.0 / 39916800.0;
    p = p * r + 1.0 / 3628800.0;
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;
    const double k1 = (k * 0.5 + ROUND) - ROUND;  // k = k1 + k2, both >= -539
    return p * pow2(k1) * pow2(k - k1);
}

constexpr size_t LANES = 8;

// Sum over samples of exp(-z^2 / 2), z = (g - s) / h. Lane l accumulates samples l, l + 8, ...
// and the lanes are added in a fixed order, so the result depends on nothing but the inputs.
// Built for AVX2 too where the machine has it: the same operations, four lanes per instruction.
__attribute__((target_clones("avx2", "default"))) double kernel_sum(const double* s, size_t n,
                                                                   double g, double h) {
    double acc[LANES] = {};
    size_t j = 0;
    for (; j + LANES <= n; j += LANES)
        for (size_t l = 0; l < LANES; ++l) {
            const double z = (g - s[j + l]) / h;
            acc[l] += exp_nonpositive(-0.5 * z * z);
        }
    for (size_t l = 0; j + l < n; ++l) {
        const double z = (g - s[j + l]) / h;
        acc[l] += exp_nonpositive(-0.5 * z * z);
    }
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

    parallel::for_each_chunk(grid.size(), 16, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            out[i] = kernel_sum(samples.data(), samples.size(), grid[i], h) / norm;
    });
    return out;
}

}  // namespace kernels
