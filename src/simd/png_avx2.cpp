// PNG filtering and Adler-32 with AVX2 intrinsics; this file is built with AVX2 enabled
// (extra.cmake) and only on x86-64. The plain loops of png_p.h do the ends of each row.
#if defined(__x86_64__)
#include <immintrin.h>

#include "simd/levels_p.h"
#include "simd/png_p.h"

namespace simd {

namespace {

using png::BPP;

// Paeth's predictor, 16 bytes widened to 16-bit lanes: its distances need nine bits.
inline __m256i paeth16(__m256i a, __m256i b, __m256i c) {
    const __m256i p = _mm256_sub_epi16(b, c), q = _mm256_sub_epi16(a, c);
    const __m256i pa = _mm256_abs_epi16(p), pb = _mm256_abs_epi16(q);
    const __m256i pc = _mm256_abs_epi16(_mm256_add_epi16(p, q));
    const __m256i not_a = _mm256_or_si256(_mm256_cmpgt_epi16(pa, pb), _mm256_cmpgt_epi16(pa, pc));
    const __m256i bc = _mm256_blendv_epi8(b, c, _mm256_cmpgt_epi16(pb, pc));
    return _mm256_blendv_epi8(a, bc, not_a);
}

// Paeth's predictor for 32 bytes; the unpack and pack pair keeps byte order.
inline __m256i paeth32(__m256i a, __m256i b, __m256i c) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = paeth16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero),
                               _mm256_unpacklo_epi8(c, zero));
    const __m256i hi = paeth16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero),
                               _mm256_unpackhi_epi8(c, zero));
    return _mm256_packus_epi16(lo, hi);
}

inline __m256i avg32(__m256i a, __m256i b) {
    // avg_epu8 rounds up; the filter floors.
    const __m256i odd = _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1));
    return _mm256_sub_epi8(_mm256_avg_epu8(a, b), odd);
}

// Sum of |signed byte| of v, added into four 64-bit lanes of acc.
inline __m256i add_cost(__m256i acc, __m256i v) {
    return _mm256_add_epi64(acc, _mm256_sad_epu8(_mm256_abs_epi8(v), _mm256_setzero_si256()));
}

inline uint64_t lanes_sum(__m256i v) {
    return uint64_t(_mm256_extract_epi64(v, 0)) + uint64_t(_mm256_extract_epi64(v, 1)) +
           uint64_t(_mm256_extract_epi64(v, 2)) + uint64_t(_mm256_extract_epi64(v, 3));
}

// Bytes [BPP, end) in 32-byte steps, where every load of the left neighbours stays in the row;
// returns end.
size_t costs_body(const uint8_t* cur, const uint8_t* prev, size_t n, uint64_t c[5]) {
    __m256i acc[5] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                      _mm256_setzero_si256(), _mm256_setzero_si256()};
    size_t i = BPP;
    for (; i + 32 <= n; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cur + i));
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cur + i - BPP));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(prev + i));
        const __m256i ul = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(prev + i - BPP));
        acc[0] = add_cost(acc[0], x);
        acc[1] = add_cost(acc[1], _mm256_sub_epi8(x, a));
        acc[2] = add_cost(acc[2], _mm256_sub_epi8(x, b));
        acc[3] = add_cost(acc[3], _mm256_sub_epi8(x, avg32(a, b)));
        acc[4] = add_cost(acc[4], _mm256_sub_epi8(x, paeth32(a, b, ul)));
    }
    for (int k = 0; k < 5; ++k) c[k] += lanes_sum(acc[k]);
    return i;
}

template <int Type>
size_t write_body(const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* out) {
    size_t i = BPP;
    for (; i + 32 <= n; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cur + i));
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cur + i - BPP));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(prev + i));
        __m256i v;
        if constexpr (Type == 1) {
            v = _mm256_sub_epi8(x, a);
        } else if constexpr (Type == 2) {
            v = _mm256_sub_epi8(x, b);
        } else if constexpr (Type == 3) {
            v = _mm256_sub_epi8(x, avg32(a, b));
        } else {
            const __m256i ul = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(prev + i - BPP));
            v = _mm256_sub_epi8(x, paeth32(a, b, ul));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), v);
    }
    return i;
}

inline uint64_t sum32(__m256i v) {
    alignas(32) uint32_t l[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(l), v);
    uint64_t s = 0;
    for (uint32_t x : l) s += x;
    return s;
}

}  // namespace

void png_filter_costs_avx2(const uint8_t* cur, const uint8_t* prev, size_t n, uint64_t c[5]) {
    if (n < BPP + 32) return png::costs_plain(cur, prev, 0, n, c);
    png::costs_plain(cur, prev, 0, BPP, c);
    png::costs_plain(cur, prev, costs_body(cur, prev, n, c), n, c);
}

void png_filter_avx2(int type, const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* out) {
    if (type < 1 || type > 4 || n < BPP + 32) return png::write_plain(type, cur, prev, 0, n, out);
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

// Adler-32 of 32 bytes per step: s1 gains the byte sum, s2 gains 32 x s1 before the step plus
// the bytes weighted 32 ... 1. Lane sums stay within 32 bits for a block of BLOCK bytes; the
// block's totals are folded in 64 bits.
uint32_t adler32_avx2(uint32_t adler, const uint8_t* p, size_t len) {
    constexpr uint64_t BASE = 65521;
    constexpr size_t BLOCK = 32 * 172;
    uint64_t s1 = adler & 0xFFFF, s2 = adler >> 16;
    const __m256i weights =
        _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                         13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m256i ones = _mm256_set1_epi16(1), zero = _mm256_setzero_si256();
    while (len >= 32) {
        const size_t block = (len < BLOCK ? len : BLOCK) & ~size_t(31);
        __m256i vs1 = zero, vprev = zero, vw = zero;
        for (size_t i = 0; i < block; i += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
            vprev = _mm256_add_epi32(vprev, vs1);
            vs1 = _mm256_add_epi32(vs1, _mm256_sad_epu8(v, zero));
            vw = _mm256_add_epi32(vw, _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones));
        }
        s2 = (s2 + block * s1 + 32 * sum32(vprev) + sum32(vw)) % BASE;
        s1 = (s1 + sum32(vs1)) % BASE;
        p += block;
        len -= block;
    }
    return png::adler32_plain(uint32_t(s1 | (s2 << 16)), p, len);
}

}  // namespace simd
#endif
