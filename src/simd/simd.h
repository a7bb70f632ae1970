// The one home of the core's vector code. Every kernel here has a plain twin, written in
// portable C++ and built for every target, and vector builds that are picked at run time from
// what the processor offers. A kernel takes the level to run at as its last argument, defaulting
// to the best available, so tests can run each build against the plain one on the same input.
//
// Nothing outside this folder includes a processor-specific header or names an instruction set.
#pragma once

#include <cstddef>
#include <cstdint>

namespace simd {

// Ordered: a level includes the ones below it.
enum class Level : uint8_t {
    Plain,   // portable C++ (the compiler may still vectorise it for the base target)
    Avx2,    // x86-64 with AVX2 and FMA
    Avx512,  // x86-64 with AVX-512 F, BW, DQ and VL
};

// The best level this processor and this build support (probed once).
Level best();

// Whether kernels can run at `level` here (every level from Plain up to best()).
bool available(Level level);

// ---------------------------------------------------------------------------------------------
// Extents of float64 arrays: the minimum and maximum over the accepted values, compared
// strictly, or lo > hi when nothing is accepted. Values that compare equal but differ (-0.0 and
// +0.0) may come from any of their occurrences; the caller settles their sign.

struct Extent {
    double lo = __builtin_inf();
    double hi = -__builtin_inf();
};

// Finite values.
Extent finite_extent(const double* v, size_t n, Level level = best());
// Finite values greater than 0.
Extent positive_extent(const double* v, size_t n, Level level = best());
// The finite values of v[i] + d[i] and, when two_sided, of v[i] - d[i].
Extent offset_extent(const double* v, const double* d, size_t n, bool two_sided,
                     Level level = best());
// x[i] and y[i] where both are finite; out[0] is the x extent, out[1] the y extent.
void paired_extent(const double* x, const double* y, size_t n, Extent out[2],
                   Level level = best());

// ---------------------------------------------------------------------------------------------
// Histogram bins: out[i] is floor((v[i] - lo) / width) clamped to [0, last] for lo <= v[i] <= hi
// (lo and hi finite), else skip.
void bin_indices(const double* v, size_t n, double lo, double hi, double width, double last,
                 uint32_t skip, uint32_t* out, Level level = best());

// ---------------------------------------------------------------------------------------------
// Gaussian kernel density: the sum over samples s of exp(-((g - s) / h)^2 / 2).
double gaussian_sum(const double* s, size_t n, double g, double h, Level level = best());

// exp(x) for x <= 0 (and NaN) as the plain build of gaussian_sum computes it.
double exp_nonpositive(double x);

// ---------------------------------------------------------------------------------------------
// NeuQuant's contest over 256 neurons (channels as separate arrays, 4-bit-biased values): the
// position of the smallest bias-adjusted distance to (r, g, b), returned, and of the smallest
// plain distance, in *best_pos; first position on ties. Decays every freq and raises every bias
// as the learning rule does.
int neuquant_contest(const int32_t* red, const int32_t* green, const int32_t* blue, int32_t* freq,
                     int32_t* bias, int32_t r, int32_t g, int32_t b, int* best_pos,
                     Level level = best());

// ---------------------------------------------------------------------------------------------
// n premultiplied RGBA8 pixels of src drawn source-over onto dst, each first scaled by mask[i]
// / 255 when mask is given; with tint (straight RGBA), the source is the tint's colour under
// the tile's alpha times the tint's. Rounding (v + 127) / 255 at every step.
void blend_span(const uint8_t* src, uint8_t* dst, const uint8_t* mask, size_t n,
                const uint8_t* tint, Level level = best());

// ---------------------------------------------------------------------------------------------
// PNG filter method 0 over one row of n bytes with 4 bytes per pixel; prev is the source row
// above (zeros for the first row).

// Adds to costs[k] the sum of |byte read as signed| of the row filtered with filter k
// (0 None, 1 Sub, 2 Up, 3 Average, 4 Paeth).
void png_filter_costs(const uint8_t* cur, const uint8_t* prev, size_t n, uint64_t costs[5],
                      Level level = best());
// The row filtered with filter `type` into out (n bytes).
void png_filter(int type, const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* out,
                Level level = best());

// Adler-32 of n bytes, continuing from `adler` (1 to start).
uint32_t adler32(uint32_t adler, const uint8_t* p, size_t n, Level level = best());

// ---------------------------------------------------------------------------------------------
// Linear colour mapping: out[i] is the 256-entry table index of values[i] under
// t = (v - lo) / span (clamped to [0, 1], NaN to 0, times 255 in float32, rounded half away from
// zero), or 256 for a value that is not finite; t_out, when given, receives t clamped to
// [0, 1] as a float (NaN stays NaN).
void colormap_indices(const double* values, size_t n, double lo, double span, uint16_t* out,
                      float* t_out, Level level = best());

}  // namespace simd
