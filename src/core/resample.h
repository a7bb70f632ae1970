// Separable box-filter resampling shared by every renderer (ImageData::resampled_to).
#pragma once

#include <cstdint>
#include <vector>

namespace core {

struct Tap {
    uint32_t index = 0;  // source index
    float weight = 0;
};

// The filter of one axis from n source to m destination samples: destination i reads
// taps[offsets[i] .. offsets[i + 1]], whose weights sum to 1.
struct AxisTaps {
    std::vector<uint32_t> offsets;  // m + 1 entries, offsets[0] == 0
    std::vector<Tap> taps;
    double scale = 1;  // n / m

    // Area average: each destination sample covers [i s, (i + 1) s) of the source, s = n / m,
    // and weighs every source sample by its overlap with that interval. n and m must be > 0.
    static AxisTaps box_filter(uint32_t n, uint32_t m);
};

}  // namespace core
