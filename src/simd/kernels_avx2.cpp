// The kernels on 32-byte vectors; this file is built with AVX2 enabled (extra.cmake).
#if defined(__x86_64__)
#include "simd/bins_p.h"
#include "simd/blend_p.h"
#include "simd/colormap_p.h"
#include "simd/contest_p.h"
#include "simd/extent_p.h"
#include "simd/kde_p.h"

VT_SIMD_EXTENT_LEVEL(avx2, 32)
VT_SIMD_BINS_LEVEL(avx2, 32)
VT_SIMD_KDE_LEVEL(avx2)
VT_SIMD_CONTEST_LEVEL(avx2)
VT_SIMD_BLEND_LEVEL(avx2, 32)
VT_SIMD_COLORMAP_LEVEL(avx2, 32)
#endif
