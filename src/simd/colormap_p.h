// The linear colour-mapping kernel (values to 256-entry table indices), built once per level
// like extent_p.h (internal linkage, no standard-library templates).
#pragma once

#include <cstddef>
#include <cstdint>

namespace simd {
namespace {

namespace cmap {

constexpr uint16_t TRANSPARENT = 256;

// One value, as every lane computes it: t = (v - lo) / span clamped to [0, 1] (NaN to 0),
// scaled in float32 and rounded half away from zero; x - trunc(x) is exact, so this is
// std::round. Not finite: TRANSPARENT. t_out gets the clamped t (NaN stays NaN).
inline uint16_t one(double v, double lo, double span, float* t_out) {
    const double t = (v - lo) / span;
    double c = t > 0 ? t : 0.0;
    c = c < 1 ? c : 1.0;
    const float x = static_cast<float>(c) * 255.0f;
    const auto i = static_cast<uint16_t>(x);
    const auto k = static_cast<uint16_t>(i + (x - static_cast<float>(i) >= 0.5f));
    if (t_out) {
        double r = t < 0 ? 0.0 : t;
        r = t > 1 ? 1.0 : r;
        *t_out = static_cast<float>(r);
    }
    return v - v == 0 ? k : TRANSPARENT;
}

template <class D, class M, class F, class I, class U>
void indices(const double* v, size_t n, double lo, double span, uint16_t* out, float* t_out) {
    constexpr size_t W = sizeof(D) / sizeof(double);
    typedef D UD __attribute__((aligned(8), may_alias));
    typedef U UU __attribute__((aligned(2), may_alias));
    typedef F UF __attribute__((aligned(4), may_alias));
    auto splat = [](double x) {
        D d;
        for (size_t l = 0; l < W; ++l) d[l] = x;
        return d;
    };
    auto sel = [](M m, D a, D b) {
        return reinterpret_cast<D>((reinterpret_cast<M>(a) & m) | (reinterpret_cast<M>(b) & ~m));
    };
    const D vlo = splat(lo), vspan = splat(span), zero = splat(0.0), one_ = splat(1.0);
    F f255, half;
    I transparent;
    for (size_t l = 0; l < W; ++l) f255[l] = 255.0f, half[l] = 0.5f, transparent[l] = TRANSPARENT;
    size_t i = 0;
    for (; i + W <= n; i += W) {
        const D x = *reinterpret_cast<const UD*>(v + i);
        const D t = (x - vlo) / vspan;
        D c = sel(t > zero, t, zero);
        c = sel(c < one_, c, one_);
        const F xs = __builtin_convertvector(c, F) * f255;
        const I k0 = __builtin_convertvector(xs, I);
        const I up = __builtin_convertvector((xs - __builtin_convertvector(k0, F)) >= half, I);
        const I k = k0 - up;  // up is -1 where rounding goes up
        const I finite = __builtin_convertvector((x - x) == zero, I);
        *reinterpret_cast<UU*>(out + i) =
            __builtin_convertvector((k & finite) | (transparent & ~finite), U);
        if (t_out) {
            D r = sel(t < zero, zero, t);
            r = sel(t > one_, one_, r);
            *reinterpret_cast<UF*>(t_out + i) = __builtin_convertvector(r, F);
        }
    }
    for (; i < n; ++i) out[i] = one(v[i], lo, span, t_out ? t_out + i : nullptr);
}

}  // namespace cmap

}  // namespace
}  // namespace simd

// colormap_indices_<suffix> over W = BYTES / 8 lanes.
#define VT_SIMD_COLORMAP_LEVEL(suffix, BYTES)                                                  \
    namespace simd {                                                                           \
    namespace {                                                                                \
    typedef double CD_##suffix __attribute__((vector_size(BYTES)));                            \
    typedef int64_t CM_##suffix __attribute__((vector_size(BYTES)));                           \
    typedef float CF_##suffix __attribute__((vector_size(BYTES / 2)));                         \
    typedef int32_t CI_##suffix __attribute__((vector_size(BYTES / 2)));                       \
    typedef uint16_t CU_##suffix __attribute__((vector_size(BYTES / 4)));                      \
    }                                                                                          \
    void colormap_indices_##suffix(const double* v, size_t n, double lo, double span,          \
                                   uint16_t* out, float* t_out) {                              \
        cmap::indices<CD_##suffix, CM_##suffix, CF_##suffix, CI_##suffix, CU_##suffix>(        \
            v, n, lo, span, out, t_out);                                                       \
    }                                                                                          \
    }
