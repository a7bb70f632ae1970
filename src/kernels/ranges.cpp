// Finite range scans for autoscaling. These replace per-element Python loops over large arrays,
// so each is one pass with no allocation, and runs at memory speed: the vector kernels of
// simd/ find the extents, and large arrays are split between the workers.
//
// Lanes and chunks meet in an order that differs from the elements' own, which matters only
// for values that compare equal yet differ: -0.0 and +0.0. The first one seen must win, so an
// extent that ends at zero takes its sign from the first accepted zero, found by a short
// search from the front.
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "kernels/kernels.h"
#include "parallel/parallel.h"
#include "simd/simd.h"

namespace kernels {

namespace {

// Below this many elements a scan stays on the calling thread (about 1 MB of doubles).
constexpr size_t PARALLEL_MIN = size_t{1} << 17;
constexpr size_t CHUNK_MIN = size_t{1} << 16;

using simd::Extent;

bool empty(const Extent& e) { return !(e.lo <= e.hi); }

void merge(Extent& e, const Extent& o) {
    e.lo = o.lo < e.lo ? o.lo : e.lo;
    e.hi = o.hi > e.hi ? o.hi : e.hi;
}

// scan_chunk(begin, end, out) fills the N extents of elements [begin, end); large scans are
// split into chunks on the pool.
template <size_t N, class ScanChunk>
std::array<Extent, N> scan(size_t n, const ScanChunk& scan_chunk) {
    std::array<Extent, N> out;
    if (n < PARALLEL_MIN) {
        scan_chunk(0, n, out.data());
        return out;
    }
    const size_t chunks = std::min(n / CHUNK_MIN, 4 * parallel::worker_count());
    std::vector<std::array<Extent, N>> part(chunks);
    parallel::for_each_index(chunks, [&](size_t k) {
        scan_chunk(n * k / chunks, n * (k + 1) / chunks, part[k].data());
    });
    for (const auto& p : part)
        for (size_t k = 0; k < N; ++k) merge(out[k], p[k]);
    return out;
}

bool finite(double v) { return v - v == 0; }

// The first accepted zero, in scan order, gives a zero bound its sign. zero_at(i) is the
// accepted zero at element i, if any.
template <class ZeroAt>
void sign_zero_bounds(Extent& e, size_t n, const ZeroAt& zero_at) {
    if (empty(e) || (e.lo != 0 && e.hi != 0)) return;
    for (size_t i = 0; i < n; ++i) {
        if (const std::optional<double> z = zero_at(i)) {
            if (e.lo == 0) e.lo = *z;
            if (e.hi == 0) e.hi = *z;
            return;
        }
    }
}

std::optional<Range> range_of(const Extent& e) {
    if (empty(e)) return std::nullopt;
    return Range{e.lo, e.hi};
}

}  // namespace

std::optional<Range> data_range(std::span<const double> values) {
    const double* v = values.data();
    Extent e = scan<1>(values.size(), [v](size_t b, size_t end, Extent* out) {
        out[0] = simd::finite_extent(v + b, end - b);
    })[0];
    sign_zero_bounds(e, values.size(), [v](size_t i) -> std::optional<double> {
        if (v[i] == 0) return v[i];
        return std::nullopt;
    });
    return range_of(e);
}

std::optional<Range> positive_range(std::span<const double> values) {
    const double* v = values.data();
    // No zero is accepted, so no sign to settle.
    return range_of(scan<1>(values.size(), [v](size_t b, size_t end, Extent* out) {
        out[0] = simd::positive_extent(v + b, end - b);
    })[0]);
}

std::optional<Range> offset_range(std::span<const double> values, std::span<const double> offsets,
                                  bool two_sided) {
    const double* v = values.data();
    const double* d = offsets.data();
    const size_t n = std::min(values.size(), offsets.size());
    Extent e = scan<1>(n, [v, d, two_sided](size_t b, size_t end, Extent* out) {
        out[0] = simd::offset_extent(v + b, d + b, end - b, two_sided);
    })[0];
    // Candidates in their own order: the difference (when two-sided) before the sum.
    sign_zero_bounds(e, n, [v, d, two_sided](size_t i) -> std::optional<double> {
        const double below = v[i] - d[i], above = v[i] + d[i];
        if (two_sided && below == 0) return below;
        if (above == 0) return above;
        return std::nullopt;
    });
    return range_of(e);
}

std::optional<Range2> paired_range(std::span<const double> xs, std::span<const double> ys) {
    const double* x = xs.data();
    const double* y = ys.data();
    const size_t n = std::min(xs.size(), ys.size());
    auto e = scan<2>(n, [x, y](size_t b, size_t end, Extent* out) {
        simd::paired_extent(x + b, y + b, end - b, out);
    });
    if (empty(e[0])) return std::nullopt;
    const auto zero = [x, y](const double* c) {
        return [x, y, c](size_t i) -> std::optional<double> {
            if (c[i] == 0 && finite(x[i]) && finite(y[i])) return c[i];
            return std::nullopt;
        };
    };
    sign_zero_bounds(e[0], n, zero(x));
    sign_zero_bounds(e[1], n, zero(y));
    return Range2{*range_of(e[0]), *range_of(e[1])};
}

}  // namespace kernels
