// Small numeric helpers private to the kernels.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

namespace kernels {

// Float to unsigned index with saturation: NaN and negatives give 0, values past the range give
// the largest index. A plain cast would be undefined behaviour for all of those.
inline uint64_t saturating_u64(double x) {
    if (!(x > 0)) return 0;
    if (x >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(x);
}

constexpr double ROUND = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to an integer

// 2^k for an integral k in [-1022, 1023] held as a double.
inline double pow2(double k) {
    const uint64_t bits = std::bit_cast<uint64_t>(k + ROUND) - std::bit_cast<uint64_t>(ROUND);
    return std::bit_cast<double>((bits + 1023) << 52);
}

// exp(x) for x <= 0 (and NaN), written without branches or calls so that loops over it
// vectorize; libm's exp is a call per term and dominated the KDE. Cody-Waite reduction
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

}  // namespace kernels
