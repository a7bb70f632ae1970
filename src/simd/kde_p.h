// The Gaussian kernel sum of the density estimate, built once per level like extent_p.h
// (internal linkage, no standard-library templates). Plain scalar code over eight lanes that
// the compiler vectorises for each level's instruction set; the FMA builds round differently
// in the last bit, which is why each level is tested against the plain one with a tolerance.
#pragma once

#include <cstddef>
#include <cstdint>

namespace simd {
namespace {

namespace kde {

constexpr double ROUND = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to an integer

// 2^k for an integral k in [-1022, 1023] held as a double.
inline double pow2(double k) {
    const uint64_t bits =
        __builtin_bit_cast(uint64_t, k + ROUND) - __builtin_bit_cast(uint64_t, ROUND);
    return __builtin_bit_cast(double, (bits + 1023) << 52);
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

constexpr size_t LANES = 8;

// Sum over samples of exp(-z^2 / 2), z = (g - s) / h, the exponent taken as (g - s)^2 * c with
// c = -1 / (2 h^2) (a multiply instead of a divide per term, about 15 % of the loop); only when h
// is so small that c overflows, or so large that it is 0, does it divide, which keeps exp(0) = 1
// for g == s and a far sample's term finite.
// Lane l accumulates samples l, l + 8, ... and the lanes are added in a fixed order, so the
// result depends on nothing but the inputs and the level.
template <bool DIVIDE>
double kernel_sum(const double* s, size_t n, double g, double h, double c) {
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

inline double gaussian_sum(const double* s, size_t n, double g, double h) {
    const double c = -0.5 / (h * h);
    // c of 0 (h past 1e154) would make inf * 0 of a far sample's squared distance.
    return c - c == 0 && c != 0 ? kernel_sum<false>(s, n, g, h, c)
                                : kernel_sum<true>(s, n, g, h, c);
}

}  // namespace kde

}  // namespace
}  // namespace simd

#define VT_SIMD_KDE_LEVEL(suffix)                                                    \
    namespace simd {                                                                 \
    double gaussian_sum_##suffix(const double* s, size_t n, double g, double h) {    \
        return kde::gaussian_sum(s, n, g, h);                                        \
    }                                                                                \
    }
