// Source-over of premultiplied stamp tiles onto a premultiplied target row, optionally under a
// coverage mask and a tint, built once per level like extent_p.h (internal linkage, no
// standard-library templates). The plain build goes pixel by pixel; the vector builds apply
// the same rule to several pixels at once in 16-bit lanes and leave the remainder to it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace simd {
namespace {

namespace blend {

// (v + 127) / 255 for v <= 255 * 255, the rounding every step uses.
inline uint32_t div255(uint32_t v) { return (v + 127) / 255; }
inline uint32_t umin(uint32_t a, uint32_t b) { return a < b ? a : b; }

// Specialised on the mask and the tint so that the common pixels (opaque tile, full mask) cost
// a load, a test and a store.
template <bool MASKED, bool TINTED>
void pixels(const uint8_t* src, uint8_t* dst, const uint8_t* mask, size_t n,
            const uint8_t* tint) {
    uint8_t solid[4] = {0, 0, 0, 255};
    uint32_t ka = 255;
    if constexpr (TINTED) {
        ka = tint[3];
        solid[0] = tint[0];
        solid[1] = tint[1];
        solid[2] = tint[2];
    }
    for (size_t c = 0; c < n; ++c) {
        const uint8_t* t = src + c * 4;
        uint8_t* d = dst + c * 4;
        const uint32_t ta = t[3];
        const uint32_t m = MASKED ? mask[c] : 255;
        if (ta == 0 || m == 0) continue;
        if (ta == 255 && m == 255) {
            // Untinted: D = T. Tinted opaque: a = (255 * 255 + 127) / 255 = 255 and each
            // channel (255 * K + 127) / 255 = K, over which nothing shows through.
            if constexpr (!TINTED) {
                __builtin_memcpy(d, t, 4);
                continue;
            } else if (ka == 255) {
                __builtin_memcpy(d, solid, 4);
                continue;
            }
        }
        uint32_t a, ch[3];
        if constexpr (TINTED) {
            a = ta * ka;
            if (a < 128) continue;
            a = div255(a);
            ch[0] = div255(a * solid[0]);
            ch[1] = div255(a * solid[1]);
            ch[2] = div255(a * solid[2]);
        } else {
            a = ta;
            ch[0] = t[0];
            ch[1] = t[1];
            ch[2] = t[2];
        }
        if (MASKED && m < 255) {
            a = div255(m * a);
            for (uint32_t& v : ch) v = div255(m * v);
        }
        const uint32_t inv = 255 - a;
        const uint32_t da = umin(255, a + div255(d[3] * inv));
        for (int k = 0; k < 3; ++k) d[k] = uint8_t(umin(da, ch[k] + div255(d[k] * inv)));
        d[3] = uint8_t(da);
    }
}

// The rule of pixels() for P pixels at a time in 16-bit lanes (U16 holds 4 P of them, U8 as
// many bytes). Its skips become arithmetic: a tile alpha of 0, a mask of 0 or a tinted alpha
// below 128 all give a = 0, which leaves a premultiplied target pixel (channels <= alpha)
// unchanged; an opaque source gives inv = 0, which stores the source.
template <class U16, class U8, bool MASKED, bool TINTED>
void vectors(const uint8_t* src, uint8_t* dst, const uint8_t* mask, size_t n,
             const uint8_t* tint) {
    constexpr size_t LANES = sizeof(U16) / 2, P = LANES / 4;
    typedef U8 UnalignedU8 __attribute__((aligned(1), may_alias));
    auto splat = [](uint16_t x) {
        U16 v;
        for (size_t l = 0; l < LANES; ++l) v[l] = x;
        return v;
    };
    // round(x / 255) for x <= 65407; equal to (x + 127) / 255 for integers (255 is odd, so
    // x / 255 never ends in exactly one half).
    auto div255v = [&](U16 x) {
        const U16 t = x + splat(128);
        return (t + (t >> 8)) >> 8;
    };
    auto alpha_lanes = [](U16 px) {
        U16 a;
        for (size_t l = 0; l < LANES; ++l) a[l] = px[(l & ~size_t{3}) + 3];
        return a;
    };
    auto vmin = [](U16 a, U16 b) { return a < b ? a : b; };
    U16 k = splat(0), ka = splat(0);
    const bool opaque_tint = TINTED && tint[3] == 255;
    if constexpr (TINTED) {
        for (size_t l = 0; l < LANES; ++l) k[l] = (l & 3) == 3 ? 255 : tint[l & 3];
        ka = splat(tint[3]);
    }
    const U16 full = splat(255);
    size_t c = 0;
    for (; c + P <= n; c += P) {
        uint8_t* d = dst + c * 4;
        const U16 t = __builtin_convertvector(*reinterpret_cast<const UnalignedU8*>(src + c * 4),
                                              U16);
        U16 sv;
        if constexpr (TINTED) {
            // An opaque tint leaves the tile's alpha as it is: (Ta * 255 + 127) / 255 = Ta.
            const U16 a = opaque_tint ? alpha_lanes(t) : div255v(alpha_lanes(t) * ka);
            sv = div255v(a * k);
        } else {
            sv = t;
        }
        if constexpr (MASKED) {
            U16 mv;
            for (size_t l = 0; l < LANES; ++l) mv[l] = mask[c + l / 4];
            sv = div255v(sv * mv);
        }
        const U16 inv = full - alpha_lanes(sv);
        const U16 dv = __builtin_convertvector(*reinterpret_cast<const UnalignedU8*>(d), U16);
        const U16 sum = sv + div255v(dv * inv);
        const U16 da = vmin(alpha_lanes(sum), full);
        *reinterpret_cast<UnalignedU8*>(d) = __builtin_convertvector(vmin(sum, da), U8);
    }
    if (c < n) pixels<MASKED, TINTED>(src + c * 4, dst + c * 4, MASKED ? mask + c : mask, n - c,
                                      tint);
}

}  // namespace blend

}  // namespace
}  // namespace simd

// blend_span_<suffix>: the plain build (BYTES 0) or vectors of BYTES bytes of 16-bit lanes.
#define VT_SIMD_BLEND_LEVEL(suffix, BYTES)                                                    \
    namespace simd {                                                                          \
    namespace {                                                                               \
    typedef uint16_t U16_##suffix __attribute__((vector_size(BYTES ? BYTES : 16)));           \
    typedef uint8_t U8_##suffix __attribute__((vector_size(BYTES ? BYTES / 2 : 8)));          \
    template <bool M, bool T>                                                                 \
    void blend_##suffix(const uint8_t* s, uint8_t* d, const uint8_t* m, size_t n,             \
                        const uint8_t* t) {                                                   \
        if constexpr (BYTES == 0)                                                             \
            blend::pixels<M, T>(s, d, m, n, t);                                               \
        else                                                                                  \
            blend::vectors<U16_##suffix, U8_##suffix, M, T>(s, d, m, n, t);                   \
    }                                                                                         \
    }                                                                                         \
    void blend_span_##suffix(const uint8_t* src, uint8_t* dst, const uint8_t* mask, size_t n, \
                             const uint8_t* tint) {                                           \
        if (mask)                                                                             \
            tint ? blend_##suffix<true, true>(src, dst, mask, n, tint)                        \
                 : blend_##suffix<true, false>(src, dst, mask, n, tint);                      \
        else                                                                                  \
            tint ? blend_##suffix<false, true>(src, dst, mask, n, tint)                       \
                 : blend_##suffix<false, false>(src, dst, mask, n, tint);                     \
    }                                                                                         \
    }
