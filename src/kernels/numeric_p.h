// Small numeric helpers private to the kernels.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace kernels {

// Float to unsigned index with saturation: NaN and negatives give 0, values past the range give
// the largest index. A plain cast would be undefined behaviour for all of those.
inline uint64_t saturating_u64(double x) {
    if (!(x > 0)) return 0;
    if (x >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(x);
}

// A lattice of n steps from lo to hi, also over intervals wider than the double range (-1e308
// to 1e308), where the plain forms overflow to inf and NaN: those scale by a half before
// subtracting, and only when they must, so every other interval keeps the plain arithmetic.
struct Lattice {
    double lo, step;
    double half;  // step / 2, finite even where step is not (one step over the whole range)

    static Lattice over(double lo, double hi, double n) {
        const double half = (0.5 * hi - 0.5 * lo) / n;
        const double d = hi - lo;
        return {lo, std::isfinite(d) ? d / n : 2 * half, half};
    }
    // lo + k * step.
    double at(double k) const {
        const double v = k * step + lo;
        return std::isfinite(v) ? v : 2 * (k * half + 0.5 * lo);
    }
    // (x - lo) / step where x - lo overflows.
    double wide_coord(double x) const { return (0.5 * x - 0.5 * lo) / half; }
};

}  // namespace kernels
