// The extent kernels, written once over GCC's generic vectors and built once per level: each
// level's file includes this header with its own vector width and instruction set. Everything
// here has internal linkage and uses no standard-library templates, so no copy built for a wider
// instruction set can stand in for another file's at link time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simd/simd.h"

namespace simd {
namespace {

template <class Vec, class Mask>
struct ExtentKernels {
    static constexpr size_t W = sizeof(Vec) / sizeof(double);
    static constexpr double INF = __builtin_inf();

    // Loads at any double's alignment.
    typedef Vec UnalignedVec __attribute__((aligned(8), may_alias));

    static Vec load(const double* p) { return *reinterpret_cast<const UnalignedVec*>(p); }
    static Vec splat(double x) {
        Vec v;
        for (size_t l = 0; l < W; ++l) v[l] = x;
        return v;
    }
    // In bit operations: a vector ?: becomes scalar branches where there is no blend instruction.
    static Vec select(Mask m, Vec a, Vec b) {
        return reinterpret_cast<Vec>((reinterpret_cast<Mask>(a) & m) |
                                     (reinterpret_cast<Mask>(b) & ~m));
    }
    // All bits set for finite lanes: v - v is 0 for them, NaN for infinities and NaN.
    static Mask finite(Vec v) { return (v - v) == 0; }

    struct Lanes {
        Vec lo = splat(INF), hi = splat(-INF);
        void take(Vec v, Mask ok) {
            lo = select(ok & (v < lo), v, lo);
            hi = select(ok & (v > hi), v, hi);
        }
        void into(Extent& e) const {
            for (size_t l = 0; l < W; ++l) {
                e.lo = lo[l] < e.lo ? lo[l] : e.lo;
                e.hi = hi[l] > e.hi ? hi[l] : e.hi;
            }
        }
    };

    static void take(Extent& e, double v, bool ok) {
        if (!ok) return;
        e.lo = v < e.lo ? v : e.lo;
        e.hi = v > e.hi ? v : e.hi;
    }
    static bool finite(double v) { return v - v == 0; }

    // step(i, lanes) takes W elements from i on into the lanes of each output (Outs of them);
    // one(i, out) a single element. Two sets of lanes in turn, so consecutive steps do not wait
    // for each other; every index into them is a constant once inlined, so they stay in
    // registers.
    template <size_t Outs, class Step, class One>
    static void scan(size_t n, Extent* out, const Step& step, const One& one) {
        Lanes a[Outs], b[Outs];
        size_t i = 0;
        for (; i + 2 * W <= n; i += 2 * W) {
            step(i, a);
            step(i + W, b);
        }
        for (size_t k = 0; k < Outs; ++k) {
            out[k] = Extent{};
            a[k].into(out[k]);
            b[k].into(out[k]);
        }
        for (; i < n; ++i) one(i, out);
    }

    static Extent finite_extent(const double* v, size_t n) {
        Extent e;
        scan<1>(
            n, &e,
            [v](size_t i, Lanes* lanes) {
                const Vec x = load(v + i);
                lanes[0].take(x, finite(x));
            },
            [v](size_t i, Extent* out) { take(out[0], v[i], finite(v[i])); });
        return e;
    }

    static Extent positive_extent(const double* v, size_t n) {
        Extent e;
        scan<1>(
            n, &e,
            [v](size_t i, Lanes* lanes) {
                const Vec x = load(v + i);
                lanes[0].take(x, finite(x) & (x > 0));
            },
            [v](size_t i, Extent* out) { take(out[0], v[i], finite(v[i]) && v[i] > 0); });
        return e;
    }

    static Extent offset_extent(const double* v, const double* d, size_t n, bool two_sided) {
        Extent e;
        if (two_sided) {
            scan<1>(
                n, &e,
                [v, d](size_t i, Lanes* lanes) {
                    const Vec x = load(v + i), o = load(d + i);
                    const Vec below = x - o, above = x + o;
                    lanes[0].take(below, finite(below));
                    lanes[0].take(above, finite(above));
                },
                [v, d](size_t i, Extent* out) {
                    const double below = v[i] - d[i], above = v[i] + d[i];
                    take(out[0], below, finite(below));
                    take(out[0], above, finite(above));
                });
        } else {
            scan<1>(
                n, &e,
                [v, d](size_t i, Lanes* lanes) {
                    const Vec above = load(v + i) + load(d + i);
                    lanes[0].take(above, finite(above));
                },
                [v, d](size_t i, Extent* out) {
                    const double above = v[i] + d[i];
                    take(out[0], above, finite(above));
                });
        }
        return e;
    }

    static void paired_extent(const double* x, const double* y, size_t n, Extent out[2]) {
        scan<2>(
            n, out,
            [x, y](size_t i, Lanes* lanes) {
                const Vec vx = load(x + i), vy = load(y + i);
                const Mask ok = finite(vx) & finite(vy);
                lanes[0].take(vx, ok);
                lanes[1].take(vy, ok);
            },
            [x, y](size_t i, Extent* o) {
                const bool ok = finite(x[i]) && finite(y[i]);
                take(o[0], x[i], ok);
                take(o[1], y[i], ok);
            });
    }
};

}  // namespace
}  // namespace simd

// Defines the four entry points of one level, named <kernel>_<suffix>, over vectors of BYTES.
#define VT_SIMD_EXTENT_LEVEL(suffix, BYTES)                                                    \
    namespace simd {                                                                           \
    namespace {                                                                                \
    typedef double Vec_##suffix __attribute__((vector_size(BYTES)));                           \
    typedef int64_t Mask_##suffix __attribute__((vector_size(BYTES)));                         \
    using K_##suffix = ExtentKernels<Vec_##suffix, Mask_##suffix>;                             \
    }                                                                                          \
    Extent finite_extent_##suffix(const double* v, size_t n) {                                 \
        return K_##suffix::finite_extent(v, n);                                                \
    }                                                                                          \
    Extent positive_extent_##suffix(const double* v, size_t n) {                               \
        return K_##suffix::positive_extent(v, n);                                              \
    }                                                                                          \
    Extent offset_extent_##suffix(const double* v, const double* d, size_t n, bool two_sided) { \
        return K_##suffix::offset_extent(v, d, n, two_sided);                                  \
    }                                                                                          \
    void paired_extent_##suffix(const double* x, const double* y, size_t n, Extent out[2]) {   \
        K_##suffix::paired_extent(x, y, n, out);                                               \
    }                                                                                          \
    }
