// Finite range scans for autoscaling. These replace per-element Python loops over large arrays,
// so each is one pass with no allocation, and runs at memory speed: the loops keep eight
// independent extents (no dependency from one element to the next, so they vectorise with the
// finite test folded into the comparisons) and large arrays are split between the workers.
//
// Lanes and chunks meet in an order that differs from the elements' own, which matters only
// for values that compare equal yet differ: -0.0 and +0.0. The first one seen must win, so an
// extent that ends at zero takes its sign from the first accepted zero, found by a short
// search from the front.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "kernels/kernels.h"
#include "parallel/parallel.h"

namespace kernels {

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
// Below this many elements a scan stays on the calling thread (about 1 MB of doubles).
constexpr size_t PARALLEL_MIN = size_t{1} << 17;
constexpr size_t CHUNK_MIN = size_t{1} << 16;

struct Extent {
    double lo = INF;
    double hi = -INF;

    bool empty() const { return !(lo <= hi); }
    void merge(const Extent& o) {
        lo = o.lo < lo ? o.lo : lo;
        hi = o.hi > hi ? o.hi : hi;
    }
};

inline bool finite(double v) { return std::fabs(v) < INF; }

// Two doubles as one value: GCC lowers these generic vectors to the target's 16-byte registers
// (SSE2 on baseline x86-64, NEON on arm64), so the scans need no intrinsics.
using Vec = double __attribute__((vector_size(16)));
using Mask = int64_t __attribute__((vector_size(16)));
constexpr size_t W = sizeof(Vec) / sizeof(double);

// The same vector at any double's alignment, for loads.
using UnalignedVec = double __attribute__((vector_size(16), aligned(8), may_alias));

inline Vec load(const double* p) { return *reinterpret_cast<const UnalignedVec*>(p); }

// Lanes of a where m is set, else of b, in bit operations: a vector ?: is lowered to scalar
// branches on targets without a blend instruction.
inline Vec select(Mask m, Vec a, Vec b) {
    return reinterpret_cast<Vec>((reinterpret_cast<Mask>(a) & m) | (reinterpret_cast<Mask>(b) & ~m));
}

// All lanes true for finite values: v - v is 0 for them and NaN for infinities and NaN.
inline Mask finite(Vec v) { return (v - v) == 0; }

// One vector of lane extents.
struct Lanes {
    Vec lo = {INF, INF};
    Vec hi = {-INF, -INF};

    void take(Vec v, Mask ok) {
        lo = select(ok & (v < lo), v, lo);
        hi = select(ok & (v > hi), v, hi);
    }
    void into(Extent& e) const {
        for (size_t l = 0; l < W; ++l) e.merge({lo[l], hi[l]});
    }
};

// Extents over elements [begin, end): step(i, lanes) takes W elements from i on into the lanes
// of each of the N outputs; one(i, extents) takes a single element. Two sets of lanes in turn,
// so consecutive steps do not wait for each other. Every index into the lanes is a constant
// once the steps are inlined, so they live in registers.
template <size_t N, class Step, class One>
std::array<Extent, N> scan_lanes(size_t begin, size_t end, const Step& step, const One& one) {
    std::array<Lanes, N> a, b;
    size_t i = begin;
    for (; i + 2 * W <= end; i += 2 * W) {
        step(i, a);
        step(i + W, b);
    }
    std::array<Extent, N> out;
    for (size_t k = 0; k < N; ++k) {
        a[k].into(out[k]);
        b[k].into(out[k]);
    }
    for (; i < end; ++i) one(i, out);
    return out;
}

// The scan over [0, n), split into chunks on the pool for large n.
template <size_t N, class Step, class One>
std::array<Extent, N> scan(size_t n, const Step& step, const One& one) {
    if (n < PARALLEL_MIN) return scan_lanes<N>(0, n, step, one);
    const size_t chunks = std::min(n / CHUNK_MIN, 4 * parallel::worker_count());
    std::vector<std::array<Extent, N>> part(chunks);
    parallel::for_each_index(chunks, [&](size_t k) {
        part[k] = scan_lanes<N>(n * k / chunks, n * (k + 1) / chunks, step, one);
    });
    std::array<Extent, N> out;
    for (const auto& p : part)
        for (size_t k = 0; k < N; ++k) out[k].merge(p[k]);
    return out;
}

inline void take(Extent& e, double v, bool ok) {
    if (!ok) return;
    e.lo = v < e.lo ? v : e.lo;
    e.hi = v > e.hi ? v : e.hi;
}

// The first accepted zero, in scan order, gives a zero bound its sign. zero_at(i) is the
// accepted zero at element i, if any.
template <class ZeroAt>
void sign_zero_bounds(Extent& e, size_t n, const ZeroAt& zero_at) {
    if (e.empty() || (e.lo != 0 && e.hi != 0)) return;
    for (size_t i = 0; i < n; ++i) {
        if (const std::optional<double> z = zero_at(i)) {
            if (e.lo == 0) e.lo = *z;
            if (e.hi == 0) e.hi = *z;
            return;
        }
    }
}

std::optional<Range> range_of(const Extent& e) {
    if (e.empty()) return std::nullopt;
    return Range{e.lo, e.hi};
}

}  // namespace

std::optional<Range> data_range(std::span<const double> values) {
    const double* v = values.data();
    Extent e = scan<1>(
        values.size(),
        [v](size_t i, auto& lanes) {
            const Vec x = load(v + i);
            lanes[0].take(x, finite(x));
        },
        [v](size_t i, auto& out) { take(out[0], v[i], finite(v[i])); })[0];
    sign_zero_bounds(e, values.size(), [v](size_t i) -> std::optional<double> {
        if (v[i] == 0) return v[i];
        return std::nullopt;
    });
    return range_of(e);
}

std::optional<Range> positive_range(std::span<const double> values) {
    const double* v = values.data();
    // No zero is accepted, so no sign to settle.
    return range_of(scan<1>(
        values.size(),
        [v](size_t i, auto& lanes) {
            const Vec x = load(v + i);
            lanes[0].take(x, finite(x) & (x > 0));
        },
        [v](size_t i, auto& out) { take(out[0], v[i], finite(v[i]) && v[i] > 0); })[0]);
}

std::optional<Range> offset_range(std::span<const double> values, std::span<const double> offsets,
                                  bool two_sided) {
    const double* v = values.data();
    const double* d = offsets.data();
    const size_t n = std::min(values.size(), offsets.size());
    Extent e;
    if (two_sided) {
        e = scan<1>(
            n,
            [v, d](size_t i, auto& lanes) {
                const Vec x = load(v + i), o = load(d + i);
                const Vec below = x - o, above = x + o;
                lanes[0].take(below, finite(below));
                lanes[0].take(above, finite(above));
            },
            [v, d](size_t i, auto& out) {
                const double below = v[i] - d[i], above = v[i] + d[i];
                take(out[0], below, finite(below));
                take(out[0], above, finite(above));
            })[0];
    } else {
        e = scan<1>(
            n,
            [v, d](size_t i, auto& lanes) {
                const Vec above = load(v + i) + load(d + i);
                lanes[0].take(above, finite(above));
            },
            [v, d](size_t i, auto& out) {
                const double above = v[i] + d[i];
                take(out[0], above, finite(above));
            })[0];
    }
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
    auto e = scan<2>(
        n,
        [x, y](size_t i, auto& lanes) {
            const Vec vx = load(x + i), vy = load(y + i);
            const Mask ok = finite(vx) & finite(vy);
            lanes[0].take(vx, ok);
            lanes[1].take(vy, ok);
        },
        [x, y](size_t i, auto& out) {
            const bool ok = finite(x[i]) && finite(y[i]);
            take(out[0], x[i], ok);
            take(out[1], y[i], ok);
        });
    if (e[0].empty()) return std::nullopt;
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
