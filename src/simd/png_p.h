// PNG scanline filtering (filter method 0, 4 bytes per pixel) and Adler-32: the plain loops,
// which the AVX2 build (png_avx2.cpp) uses for the ends of a row and must match byte for byte.
// Internal linkage and no standard-library templates, as in extent_p.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace simd {
namespace {

namespace png {

constexpr size_t BPP = 4;

inline int iabs(int v) { return v < 0 ? -v : v; }

inline uint8_t paeth_predictor(int a, int b, int c) {
    const int pa = iabs(b - c), pb = iabs(a - c), pc = iabs(a + b - 2 * c);
    return static_cast<uint8_t>((pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c));
}

// Byte i of the row filtered with `type`; a, b, c are the left, up and upper-left source bytes.
inline uint8_t filtered(int type, uint8_t x, uint8_t a, uint8_t b, uint8_t c) {
    switch (type) {
        case 1: return static_cast<uint8_t>(x - a);
        case 2: return static_cast<uint8_t>(x - b);
        case 3: return static_cast<uint8_t>(x - ((a + b) >> 1));
        case 4: return static_cast<uint8_t>(x - paeth_predictor(a, b, c));
        default: return x;
    }
}

inline uint32_t magnitude(uint8_t v) {
    const int s = static_cast<int8_t>(v);
    return static_cast<uint32_t>(s < 0 ? -s : s);
}

// Adds the five filters' costs over bytes [from, to) of the row.
inline void costs_plain(const uint8_t* cur, const uint8_t* prev, size_t from, size_t to,
                        uint64_t c[5]) {
    for (size_t i = from; i < to; ++i) {
        const uint8_t x = cur[i], b = prev[i];
        const uint8_t a = i >= BPP ? cur[i - BPP] : 0, ul = i >= BPP ? prev[i - BPP] : 0;
        for (int k = 0; k < 5; ++k) c[k] += magnitude(filtered(k, x, a, b, ul));
    }
}

template <int Type>
void write_plain(const uint8_t* cur, const uint8_t* prev, size_t from, size_t to, uint8_t* out) {
    for (size_t i = from; i < to; ++i) {
        const uint8_t a = i >= BPP ? cur[i - BPP] : 0, ul = i >= BPP ? prev[i - BPP] : 0;
        out[i] = filtered(Type, cur[i], a, prev[i], ul);
    }
}

inline void write_plain(int type, const uint8_t* cur, const uint8_t* prev, size_t from, size_t to,
                        uint8_t* out) {
    switch (type) {
        case 1: return write_plain<1>(cur, prev, from, to, out);
        case 2: return write_plain<2>(cur, prev, from, to, out);
        case 3: return write_plain<3>(cur, prev, from, to, out);
        case 4: return write_plain<4>(cur, prev, from, to, out);
        default:
            if (to > from) __builtin_memcpy(out + from, cur + from, to - from);
    }
}

// Adler-32 in blocks of 5552 bytes, the most whose sums cannot overflow 32 bits.
inline uint32_t adler32_plain(uint32_t adler, const uint8_t* p, size_t len) {
    constexpr uint32_t BASE = 65521;
    constexpr size_t NMAX = 5552;
    uint32_t s1 = adler & 0xFFFF, s2 = adler >> 16;
    while (len > 0) {
        const size_t block = len < NMAX ? len : NMAX;
        for (size_t i = 0; i < block; ++i) {
            s1 += p[i];
            s2 += s1;
        }
        s1 %= BASE;
        s2 %= BASE;
        p += block;
        len -= block;
    }
    return s1 | (s2 << 16);
}

}  // namespace png

}  // namespace
}  // namespace simd
