// The kernels' plain builds (16-byte vectors, which every target has) and their
// dispatch.
#include "simd/bins_p.h"
#include "simd/blend_p.h"
#include "simd/colormap_p.h"
#include "simd/contest_p.h"
#include "simd/extent_p.h"
#include "simd/kde_p.h"
#include "simd/levels_p.h"
#include "simd/png_p.h"

// Builds each kernel's plain level here: 16-byte vectors hold two doubles, so the extent and
// colour-map loops step two values at a time and pass the rest to their scalar tails.
VT_SIMD_EXTENT_LEVEL(plain, 16)
VT_SIMD_BINS_LEVEL(plain, 16)
VT_SIMD_KDE_LEVEL(plain)
VT_SIMD_CONTEST_LEVEL(plain)
VT_SIMD_BLEND_LEVEL(plain, 0)
VT_SIMD_COLORMAP_LEVEL(plain, 16)

namespace simd {

// One pattern for every kernel: the widest build the level allows.
#if defined(VT_SIMD_X86)
#define VT_SIMD_DISPATCH(level, kernel, ...)                              \
    switch (level) {                                                      \
        case Level::Avx512: return kernel##_avx512(__VA_ARGS__);          \
        case Level::Avx2: return kernel##_avx2(__VA_ARGS__);              \
        case Level::Plain: break;                                         \
    }                                                                     \
    return kernel##_plain(__VA_ARGS__)
// Kernels with an AVX2 build only.
#define VT_SIMD_DISPATCH_AVX2(level, kernel, plain, ...)            \
    if (level >= Level::Avx2) return kernel##_avx2(__VA_ARGS__); \
    return plain(__VA_ARGS__)
#else
// Only the plain level exists here; the level argument is read so that no build warns.
#define VT_SIMD_DISPATCH(level, kernel, ...) \
    (void)level;                              \
    return kernel##_plain(__VA_ARGS__)
// The plain function is passed whole rather than suffixed, because Adler-32's plain build is
// png::adler32_plain, not adler32_plain.
#define VT_SIMD_DISPATCH_AVX2(level, kernel, plain, ...) \
    (void)level;                                          \
    return plain(__VA_ARGS__)
#endif

// The level is used as given and nothing here compares it with best(), so callers pass only a
// level that available() accepts. Avx512 picks the 64-byte build, Avx2 the 32-byte one, and Plain
// leaves the switch for the plain build.
Extent finite_extent(const double* v, size_t n, Level level) {
    VT_SIMD_DISPATCH(level, finite_extent, v, n);
}

Extent positive_extent(const double* v, size_t n, Level level) {
    VT_SIMD_DISPATCH(level, positive_extent, v, n);
}

Extent offset_extent(const double* v, const double* d, size_t n, bool two_sided, Level level) {
    VT_SIMD_DISPATCH(level, offset_extent, v, d, n, two_sided);
}

void paired_extent(const double* x, const double* y, size_t n, Extent out[2], Level level) {
    VT_SIMD_DISPATCH(level, paired_extent, x, y, n, out);
}

void bin_indices(const double* v, size_t n, double lo, double hi, double width, double last,
                 uint32_t skip, uint32_t* out, Level level) {
    VT_SIMD_DISPATCH(level, bin_indices, v, n, lo, hi, width, last, skip, out);
}

double gaussian_sum(const double* s, size_t n, double g, double h, Level level) {
    VT_SIMD_DISPATCH(level, gaussian_sum, s, n, g, h);
}

// This is not dispatched: it is the scalar kde code as compiled in this file.
double exp_nonpositive(double x) { return kde::exp_nonpositive(x); }

int neuquant_contest(const int32_t* red, const int32_t* green, const int32_t* blue, int32_t* freq,
                     int32_t* bias, int32_t r, int32_t g, int32_t b, int* best_pos, Level level) {
    // At every level, freq and bias of all 256 neurons are updated in place. The return value is
    // the biased winner and best_pos the unbiased one.
    VT_SIMD_DISPATCH(level, neuquant_contest, red, green, blue, freq, bias, r, g, b, best_pos);
}

void blend_span(const uint8_t* src, uint8_t* dst, const uint8_t* mask, size_t n,
                const uint8_t* tint, Level level) {
    VT_SIMD_DISPATCH(level, blend_span, src, dst, mask, n, tint);
}

namespace {

// Gives the plain write a name of the form png_filter_plain, so the dispatch macro can name it;
// the whole row is [0, n).
void png_filter_plain(int type, const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* out) {
    png::write_plain(type, cur, prev, 0, n, out);
}

}  // namespace

namespace {

void png_filter_costs_plain(const uint8_t* cur, const uint8_t* prev, size_t n,
                            uint64_t costs[5]) {
    // Has the same purpose as png_filter_plain, for the cost sums over [0, n).
    png::costs_plain(cur, prev, 0, n, costs);
}

}  // namespace

void png_filter_costs(const uint8_t* cur, const uint8_t* prev, size_t n, uint64_t costs[5],
                      Level level) {
    // The AVX2 build adds into costs rather than overwriting them, so they hold plain sums only
    // when they start at zero.
    VT_SIMD_DISPATCH(level, png_filter_costs, cur, prev, n, costs);
}

void png_filter(int type, const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* out,
                Level level) {
    VT_SIMD_DISPATCH(level, png_filter, type, cur, prev, n, out);
}

uint32_t adler32(uint32_t adler, const uint8_t* p, size_t n, Level level) {
    // Relies on Plain < Avx2 < Avx512: the AVX-512 level takes the AVX2 build.
    VT_SIMD_DISPATCH_AVX2(level, adler32, png::adler32_plain, adler, p, n);
}

void colormap_indices(const double* v, size_t n, double lo, double span, uint16_t* out,
                      float* t_out, Level level) {
    // Non-finite values become index 256 at every level. t_out may be null.
    VT_SIMD_DISPATCH(level, colormap_indices, v, n, lo, span, out, t_out);
}

}  // namespace simd
