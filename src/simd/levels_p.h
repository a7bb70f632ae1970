// Declarations of each level's kernels, for the dispatchers. Only x86-64 builds have the vector
// levels; elsewhere best() is Plain and the dispatchers never name them.
#pragma once

#include "simd/simd.h"

namespace simd {

#define VT_SIMD_DECLARE(suffix)                                                      \
    Extent finite_extent_##suffix(const double* v, size_t n);                               \
    Extent positive_extent_##suffix(const double* v, size_t n);                             \
    Extent offset_extent_##suffix(const double* v, const double* d, size_t n,               \
                                  bool two_sided);                                          \
    void paired_extent_##suffix(const double* x, const double* y, size_t n, Extent out[2]); \
    void bin_indices_##suffix(const double* v, size_t n, double lo, double hi, double width, \
                              double last, uint32_t skip, uint32_t* out);                  \
    double gaussian_sum_##suffix(const double* s, size_t n, double g, double h);             \
    int neuquant_contest_##suffix(const int32_t* red, const int32_t* green,                  \
                                  const int32_t* blue, int32_t* freq, int32_t* bias,          \
                                  int32_t r, int32_t g, int32_t b, int* best_pos);          \
    void blend_span_##suffix(const uint8_t* src, uint8_t* dst, const uint8_t* mask, size_t n, \
                             const uint8_t* tint);                                           \
    void colormap_indices_##suffix(const double* v, size_t n, double lo, double span,         \
                                   uint16_t* out, float* t_out);

VT_SIMD_DECLARE(plain)
#if defined(__x86_64__)
#define VT_SIMD_X86 1
VT_SIMD_DECLARE(avx2)
VT_SIMD_DECLARE(avx512)
// Kernels written with intrinsics (png_avx2.cpp, png_avx512.cpp); Adler-32 has an AVX2 build
// only, which the AVX-512 level uses.
void png_filter_costs_avx2(const uint8_t* cur, const uint8_t* prev, size_t n, uint64_t costs[5]);
void png_filter_avx2(int type, const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* out);
void png_filter_costs_avx512(const uint8_t* cur, const uint8_t* prev, size_t n,
                             uint64_t costs[5]);
void png_filter_avx512(int type, const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* out);
uint32_t adler32_avx2(uint32_t adler, const uint8_t* p, size_t n);
#endif
#undef VT_SIMD_DECLARE

}  // namespace simd
