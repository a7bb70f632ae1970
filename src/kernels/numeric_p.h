// Small numeric helpers private to the kernels.
#pragma once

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

}  // namespace kernels
