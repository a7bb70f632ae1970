// The histogram's bin-index kernel over GCC's generic vectors, built once per level like
// extent_p.h (internal linkage, no standard-library templates).
#pragma once

#include <cstddef>
#include <cstdint>

#include "simd/simd.h"

namespace simd {
namespace {

// Computes one histogram slot per double, W values per vector step, with the leftover values done
// by one() under the same rule; Idx has one 32-bit lane per double lane.
template <class Vec, class Mask, class Idx>
struct BinKernels {
    // Lanes per vector: a 32-byte Vec gives W = 4.
    static constexpr size_t W = sizeof(Vec) / sizeof(double);
    // Loads and stores go through these types so that unaligned double and uint32_t arrays can be
    // read and written as whole vectors.
    typedef Vec UnalignedVec __attribute__((aligned(8), may_alias));
    typedef Idx UnalignedIdx __attribute__((aligned(4), may_alias));

    static Vec splat(double x) {
        Vec v;
        for (size_t l = 0; l < W; ++l) v[l] = x;
        return v;
    }
    // Bitwise choice per lane: all-ones lanes of m take a, zero lanes take b.
    static Vec select(Mask m, Vec a, Vec b) {
        return reinterpret_cast<Vec>((reinterpret_cast<Mask>(a) & m) |
                                     (reinterpret_cast<Mask>(b) & ~m));
    }

    // One value's slot, exactly as the vector lanes compute it.
    static uint32_t one(double x, double lo, double hi, double width, double last,
                        uint32_t skip) {
        // Uses & rather than && so that both comparisons run, as in the lanes; values outside [lo,
        // hi] and NaN get skip.
        if (!((x >= lo) & (x <= hi))) return skip;
        double q = (x - lo) / width;
        q = q > 0 ? q : 0.0;
        // Clamping keeps x == hi in the top slot: with lo 0, width 2.5 and last 3, x = 10 gives q
        // = 4, which becomes 3.
        q = q < last ? q : last;
        // The conversion truncates toward zero, like __builtin_convertvector in the vector loop,
        // so q = 3.6 gives slot 3.
        return static_cast<uint32_t>(static_cast<int32_t>(q));
    }

    static void bin_indices(const double* v, size_t n, double lo, double hi, double width,
                            double last, uint32_t skip, uint32_t* out) {
        const Vec vlo = splat(lo), vhi = splat(hi), vw = splat(width), vlast = splat(last);
        const Vec zero = splat(0.0);
        Idx vskip;
        for (size_t l = 0; l < W; ++l) vskip[l] = static_cast<int32_t>(skip);
        size_t i = 0;
        // Only whole vectors run here; the final n mod W values are left to the scalar loop below.
        for (; i + W <= n; i += W) {
            const Vec x = *reinterpret_cast<const UnalignedVec*>(v + i);
            // Also refuses NaN; lo and hi are finite, so anything inside is finite.
            const Mask inside = (x >= vlo) & (x <= vhi);
            Vec q = (x - vlo) / vw;
            q = select(q > zero, q, zero);
            q = select(q < vlast, q, vlast);
            const Idx k = __builtin_convertvector(q, Idx);
            // Narrowing keeps each mask lane at 0 or -1, so inside lanes keep k and all others
            // take vskip.
            const Idx in = __builtin_convertvector(inside, Idx);  // lanes of 0 or -1
            *reinterpret_cast<UnalignedIdx*>(out + i) = (k & in) | (vskip & ~in);
        }
        for (; i < n; ++i) out[i] = one(v[i], lo, hi, width, last, skip);
    }
};

}  // namespace
}  // namespace simd

// Defines bin_indices_<suffix> over vectors of BYTES.
#define VT_SIMD_BINS_LEVEL(suffix, BYTES)                                                       \
    namespace simd {                                                                            \
    namespace {                                                                                 \
    typedef double BVec_##suffix __attribute__((vector_size(BYTES)));                           \
    typedef int64_t BMask_##suffix __attribute__((vector_size(BYTES)));                         \
    typedef int32_t BIdx_##suffix __attribute__((vector_size(BYTES / 2)));                      \
    using B_##suffix = BinKernels<BVec_##suffix, BMask_##suffix, BIdx_##suffix>;                \
    }                                                                                           \
    void bin_indices_##suffix(const double* v, size_t n, double lo, double hi, double width,    \
                              double last, uint32_t skip, uint32_t* out) {                      \
        B_##suffix::bin_indices(v, n, lo, hi, width, last, skip, out);                          \
    }                                                                                           \
    }
