// Finite range scans for autoscaling. These replace per-element Python loops over large arrays,
// so each is one pass with no allocation.
#include <algorithm>
#include <cmath>
#include <limits>

#include "kernels/kernels.h"

namespace kernels {

namespace {

// Strict comparisons keep the first of equal values (-0.0 before +0.0 stays -0.0).
struct Extent {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    bool any = false;

    void add(double v) {
        if (v < lo) lo = v;
        if (v > hi) hi = v;
        any = true;
    }
    std::optional<Range> range() const {
        if (!any) return std::nullopt;
        return Range{lo, hi};
    }
};

}  // namespace

std::optional<Range> data_range(std::span<const double> values) {
    Extent e;
    for (double v : values)
        if (std::isfinite(v)) e.add(v);
    return e.range();
}

std::optional<Range> positive_range(std::span<const double> values) {
    Extent e;
    for (double v : values)
        if (std::isfinite(v) && v > 0) e.add(v);
    return e.range();
}

std::optional<Range> offset_range(std::span<const double> values, std::span<const double> offsets,
                                  bool two_sided) {
    Extent e;
    const size_t n = std::min(values.size(), offsets.size());
    for (size_t i = 0; i < n; ++i) {
        if (two_sided) {
            const double below = values[i] - offsets[i];
            if (std::isfinite(below)) e.add(below);
        }
        const double above = values[i] + offsets[i];
        if (std::isfinite(above)) e.add(above);
    }
    return e.range();
}

std::optional<Range2> paired_range(std::span<const double> xs, std::span<const double> ys) {
    Extent ex, ey;
    const size_t n = std::min(xs.size(), ys.size());
    for (size_t i = 0; i < n; ++i) {
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) continue;
        ex.add(xs[i]);
        ey.add(ys[i]);
    }
    if (!ex.any) return std::nullopt;
    return Range2{*ex.range(), *ey.range()};
}

}  // namespace kernels
