// NeuQuant's contest over its 256 neurons, built once per level like extent_p.h (internal
// linkage, no standard-library templates). Plain integer code over 32-bit lanes that the
// compiler vectorises for each instruction set, so every build gives the same answer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace simd {
namespace {

namespace nq {

inline int32_t iabs(int32_t v) { return v < 0 ? -v : v; }
inline int32_t imin(int32_t a, int32_t b) { return a < b ? a : b; }

// Both minima come from one pass of plain min reductions over keys value * 256 + position, which
// pick the first position on ties as strict comparisons would. The frequencies decay and the
// biases grow by the reference's fixed-point rules (shifts 10, 10 and 16 - 4).
inline int contest(const int32_t* red, const int32_t* green, const int32_t* blue, int32_t* freq,
                   int32_t* bias, int32_t r, int32_t g, int32_t b, int* best_pos) {
    int32_t best = INT32_MAX, best_biased = INT32_MAX;
    for (int i = 0; i < 256; ++i) {
        const int32_t d = iabs(red[i] - r) + iabs(green[i] - g) + iabs(blue[i] - b);
        best = imin(best, d * 256 + i);
        best_biased = imin(best_biased, (d - (bias[i] >> 12)) * 256 + i);
        const int32_t betafreq = freq[i] >> 10;
        freq[i] -= betafreq;
        bias[i] += betafreq << 10;
    }
    *best_pos = best & 255;
    return best_biased & 255;
}

}  // namespace nq

}  // namespace
}  // namespace simd

#define VT_SIMD_CONTEST_LEVEL(suffix)                                                          \
    namespace simd {                                                                           \
    int neuquant_contest_##suffix(const int32_t* red, const int32_t* green,                    \
                                  const int32_t* blue, int32_t* freq, int32_t* bias, int32_t r, \
                                  int32_t g, int32_t b, int* best_pos) {                       \
        return nq::contest(red, green, blue, freq, bias, r, g, b, best_pos);                   \
    }                                                                                          \
    }
