// The kernels on 64-byte vectors; this file is built with AVX-512 enabled (extra.cmake).
#if defined(__x86_64__)
#include "simd/bins_p.h"
#include "simd/blend_p.h"
#include "simd/colormap_p.h"
#include "simd/contest_p.h"
#include "simd/extent_p.h"
#include "simd/kde_p.h"

VT_SIMD_EXTENT_LEVEL(avx512, 64)
VT_SIMD_BINS_LEVEL(avx512, 64)
VT_SIMD_KDE_LEVEL(avx512)
VT_SIMD_CONTEST_LEVEL(avx512)
VT_SIMD_BLEND_LEVEL(avx512, 64)
VT_SIMD_COLORMAP_LEVEL(avx512, 64)
#endif
