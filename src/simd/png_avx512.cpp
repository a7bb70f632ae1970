// PNG filtering with AVX-512 (BW) intrinsics, 64 bytes per step; this file is built with
// AVX-512 enabled (extra.cmake) and only on x86-64. The plain loops of png_p.h do the ends of
// each row. Adler-32 stays with the AVX2 build, which already runs at memory speed.
#if defined(__x86_64__)
#include <immintrin.h>

#include "simd/levels_p.h"
#include "simd/png_p.h"

namespace simd {

namespace {

using png::BPP;

// Paeth's predictor, 32 bytes widened to 16-bit lanes: its distances need nine bits.
inline __m512i paeth16(__m512i a, __m512i b, __m512i c) {
    const __m512i p = _mm512_sub_epi16(b, c), q = _mm512_sub_epi16(a, c);
    const __m512i pa = _mm512_abs_epi16(p), pb = _mm512_abs_epi16(q);
    const __m512i pc = _mm512_abs_epi16(_mm512_add_epi16(p, q));
    const __mmask32 not_a = _mm512_cmpgt_epi16_mask(pa, pb) | _mm512_cmpgt_epi16_mask(pa, pc);
    const __m512i bc = _mm512_mask_blend_epi16(_mm512_cmpgt_epi16_mask(pb, pc), b, c);
    return _mm512_mask_blend_epi16(not_a, a, bc);
}

// Paeth's predictor for 64 bytes; unpack and pack work within 128-bit lanes, so the pair keeps
// byte order.
inline __m512i paeth64(__m512i a, __m512i b, __m512i c) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i lo = paeth16(_mm512_unpacklo_epi8(a, zero), _mm512_unpacklo_epi8(b, zero),
                               _mm512_unpacklo_epi8(c, zero));
    const __m512i hi = paeth16(_mm512_unpackhi_epi8(a, zero), _mm512_unpackhi_epi8(b, zero),
                               _mm512_unpackhi_epi8(c, zero));
    return _mm512_packus_epi16(lo, hi);
}

inline __m512i avg64(__m512i a, __m512i b) {
    // avg_epu8 rounds up; the filter floors.
    const __m512i odd = _mm512_and_si512(_mm512_xor_si512(a, b), _mm512_set1_epi8(1));
    return _mm512_sub_epi8(_mm512_avg_epu8(a, b), odd);
}

// Sum of |signed byte| of v, added into eight 64-bit lanes of acc.
inline __m512i add_cost(__m512i acc, __m512i v) {
    return _mm512_add_epi64(acc, _mm512_sad_epu8(_mm512_abs_epi8(v), _mm512_setzero_si512()));
}

inline __m512i load(const uint8_t* p) { return _mm512_loadu_si512(p); }

// Bytes [BPP, end) in 64-byte steps, where every load of the left neighbours stays in the row;
// returns end.
size_t costs_body(const uint8_t* cur, const uint8_t* prev, size_t n, uint64_t c[5]) {
    __m512i acc[5] = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512(),
                      _mm512_setzero_si512(), _mm512_setzero_si512()};
    size_t i = BPP;
    for (; i + 64 <= n; i += 64) {
        const __m512i x = load(cur + i), a = load(cur + i - BPP);
        const __m512i b = load(prev + i), ul = load(prev + i - BPP);
        acc[0] = add_cost(acc[0], x);
        acc[1] = add_cost(acc[1], _mm512_sub_epi8(x, a));
        acc[2] = add_cost(acc[2], _mm512_sub_epi8(x, b));
        acc[3] = add_cost(acc[3], _mm512_sub_epi8(x, avg64(a, b)));
        acc[4] = add_cost(acc[4], _mm512_sub_epi8(x, paeth64(a, b, ul)));
    }
    // Summed through memory: GCC 12's _mm512_reduce_add_epi64 warns from inside its header.
    for (int k = 0; k < 5; ++k) {
        alignas(64) uint64_t lanes[8];
        _mm512_store_si512(lanes, acc[k]);
        for (uint64_t v : lanes) c[k] += v;
    }
    return i;
}

template <int Type>
size_t write_body(const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* out) {
    size_t i = BPP;
    for (; i + 64 <= n; i += 64) {
        const __m512i x = load(cur + i), a = load(cur + i - BPP), b = load(prev + i);
        __m512i v;
        if constexpr (Type == 1) {
            v = _mm512_sub_epi8(x, a);
        } else if constexpr (Type == 2) {
            v = _mm512_sub_epi8(x, b);
        } else if constexpr (Type == 3) {
            v = _mm512_sub_epi8(x, avg64(a, b));
        } else {
            v = _mm512_sub_epi8(x, paeth64(a, b, load(prev + i - BPP)));
        }
        _mm512_storeu_si512(out + i, v);
    }
    return i;
}

}  // namespace

void png_filter_costs_avx512(const uint8_t* cur, const uint8_t* prev, size_t n, uint64_t c[5]) {
    if (n < BPP + 64) return png_filter_costs_avx2(cur, prev, n, c);
    png::costs_plain(cur, prev, 0, BPP, c);
    png::costs_plain(cur, prev, costs_body(cur, prev, n, c), n, c);
}

void png_filter_avx512(int type, const uint8_t* cur, const uint8_t* prev, size_t n,
                       uint8_t* out) {
    if (type < 1 || type > 4 || n < BPP + 64) return png_filter_avx2(type, cur, prev, n, out);
    png::write_plain(type, cur, prev, 0, BPP, out);
    size_t done = 0;
    switch (type) {
        case 1: done = write_body<1>(cur, prev, n, out); break;
        case 2: done = write_body<2>(cur, prev, n, out); break;
        case 3: done = write_body<3>(cur, prev, n, out); break;
        default: done = write_body<4>(cur, prev, n, out); break;
    }
    png::write_plain(type, cur, prev, done, n, out);
}

}  // namespace simd
#endif
