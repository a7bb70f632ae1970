// Histograms, 2-D histograms and hexagonal binning.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "kernels/kernels.h"
#include "kernels/numeric_p.h"
#include "parallel/parallel.h"
#include "simd/simd.h"

namespace kernels {

namespace {

// Counts items [0, n_items) into n_bins slots. index_block(begin, end, out) writes each item's
// slot, or n_bins for an item that is skipped, into out[0 .. end - begin): computing a block of
// indices first lets the compiler vectorize the divisions, and the spare slot n_bins makes the
// counting loop branch-free. Slots fit 32 bits because the callers' size guards keep n_bins
// below 5e8.
//
// Large inputs are split into a fixed number of contiguous chunks, each counting into its own
// array; the arrays are summed in chunk order, so the result never depends on scheduling (the
// sums are of integers, exact in doubles, so the order does not matter anyway).
// Chunking is used only when the per-chunk arrays are small next to the input, so the scratch
// stays bounded by it.
template <class IndexBlock>
std::vector<double> count_bins(size_t n_items, size_t n_bins, const IndexBlock& index_block) {
    constexpr size_t MIN_CHUNK = size_t{1} << 16;
    // Past this many items a chunk's 32-bit counts could wrap.
    constexpr size_t MAX_CHUNK = size_t{1} << 31;
    constexpr size_t BLOCK = 512;
    // Few bins are counted into COPIES interleaved arrays: runs of one bin, common in peaked
    // data, would otherwise wait on the previous increment of the same counter.
    constexpr size_t COPIES = 4;
    const size_t slots = n_bins + 1;
    const size_t copies = slots <= 4096 ? COPIES : 1;
    size_t chunks = std::min(
        {2 * parallel::worker_count(), n_items / MIN_CHUNK, n_items / std::max<size_t>(n_bins, 1)});
    chunks = std::max({chunks, n_items / MAX_CHUNK + 1, size_t{1}});

    std::vector<std::vector<uint32_t>> partial(chunks);
    parallel::for_each_index(chunks, [&](size_t k) {
        std::vector<uint32_t> counts(slots * copies, 0);
        uint32_t idx[BLOCK];
        const size_t end = n_items * (k + 1) / chunks;
        for (size_t b = n_items * k / chunks; b < end; b += BLOCK) {
            const size_t m = std::min(BLOCK, end - b);
            index_block(b, b + m, idx);
            size_t i = 0;
            if (copies == COPIES)
                for (; i + COPIES <= m; i += COPIES)
                    for (size_t c = 0; c < COPIES; ++c) ++counts[c * slots + idx[i + c]];
            for (; i < m; ++i) ++counts[idx[i]];
        }
        partial[k] = std::move(counts);
    });
    // Summed in chunk order, as doubles (exact up to 2^53).
    std::vector<double> out(n_bins, 0.0);
    for (const auto& counts : partial)
        for (size_t c = 0; c < copies; ++c)
            for (size_t b = 0; b < n_bins; ++b) out[b] += counts[c * slots + b];
    return out;
}

// floor(q) capped at last, with NaN and negatives giving 0 (the saturating conversion), as a
// branch-free select on doubles so that it vectorizes; q >= 0 makes truncation the floor.
inline uint32_t capped_index(double q, double last) {
    q = q > 0 ? q : 0.0;
    q = q < last ? q : last;
    return static_cast<uint32_t>(static_cast<int32_t>(q));
}

}  // namespace

Result<Histogram> histogram(std::span<const double> values, uint64_t bins,
                            std::optional<Range> range, bool density) {
    const uint64_t n = std::max<uint64_t>(bins, 1);
    const double slots = 2.0 * static_cast<double>(n) + 1.0;
    if (auto ok = check_alloc_py("histogram", std::to_string(n) + " bins", slots * 8.0,
                                 slots * PY_FLOAT_BYTES);
        !ok)
        return std::unexpected(ok.error());

    Range r = range ? *range : data_range(values).value_or(Range{0.0, 1.0});
    if (!std::isfinite(r.lo) || !std::isfinite(r.hi)) r = {0.0, 1.0};
    const double lo = r.lo;
    const double hi = r.lo == r.hi ? r.lo + 1.0 : r.hi;
    const Lattice lattice = Lattice::over(lo, hi, static_cast<double>(n));
    const double width = lattice.step;
    const bool wide = !std::isfinite(hi - lo);

    Histogram h;
    h.edges.resize(n + 1);
    // The last edge is computed like the others, not copied from hi.
    for (uint64_t i = 0; i <= n; ++i) h.edges[i] = lattice.at(static_cast<double>(i));

    const double* v = values.data();
    const double last = static_cast<double>(n - 1);
    const auto skip = static_cast<uint32_t>(n);
    h.counts = count_bins(values.size(), n, [=](size_t begin, size_t end, uint32_t* out) {
        // Values equal to hi land in the last bin: it is closed on both sides.
        if (!wide) {
            simd::bin_indices(v + begin, end - begin, lo, hi, width, last, skip, out);
            return;
        }
        for (size_t i = begin; i < end; ++i) {
            const double x = v[i];
            out[i - begin] =
                (x >= lo) & (x <= hi) ? capped_index(lattice.wide_coord(x), last) : skip;
        }
    });

    if (density) {
        double total = 0;
        for (double c : h.counts) total += c;
        const double norm = width * total;
        if (std::isfinite(norm) && norm != 0)
            for (double& c : h.counts) c /= norm;
        else if (norm != 0)  // bins wider than the double range
            for (double& c : h.counts) c = c / total / width;
    }
    return h;
}

Result<std::vector<double>> hist2d(std::span<const double> xs, std::span<const double> ys,
                                   uint64_t nx, uint64_t ny, double xlo, double xhi, double ylo,
                                   double yhi) {
    if (nx == 0 || ny == 0)
        return std::unexpected(
            Error::value("hist2d needs at least one bin on each axis; got nx=0 or ny=0"));
    const double bins = static_cast<double>(nx) * static_cast<double>(ny);
    if (auto ok = check_alloc_py("hist2d",
                                 std::to_string(nx) + " x " + std::to_string(ny) + " bins",
                                 bins * 8.0, bins * PY_FLOAT_BYTES);
        !ok)
        return std::unexpected(ok.error());

    const double wx = xlo < xhi ? xhi - xlo : 1.0;
    const double wy = ylo < yhi ? yhi - ylo : 1.0;
    const double fnx = static_cast<double>(nx), fny = static_cast<double>(ny);
    const double* px = xs.data();
    const double* py = ys.data();
    const double last_x = fnx - 1, last_y = fny - 1;
    const auto nx32 = static_cast<uint32_t>(nx);
    const auto skip = static_cast<uint32_t>(nx * ny);
    // Bounds further apart than the double range take the scaled form; the loop is built
    // both ways so that the usual one keeps its vector code.
    const bool wide = !std::isfinite(wx) || !std::isfinite(wy);
    const Lattice lx = Lattice::over(xlo, xhi, fnx), ly = Lattice::over(ylo, yhi, fny);
    auto count = [&]<bool WIDE>() {
        return count_bins(
            std::min(xs.size(), ys.size()), nx * ny, [=](size_t begin, size_t end, uint32_t* out) {
                for (size_t i = begin; i < end; ++i) {
                    const double x = px[i], y = py[i];
                    // x - x is 0 exactly for finite x; a NaN bound holds no point.
                    // & rather than && keeps the loop free of branches.
                    const bool inside = (x - x == 0) & (y - y == 0) & (x >= xlo) & (x <= xhi) &
                                        (y >= ylo) & (y <= yhi);
                    const double qx = WIDE ? lx.wide_coord(x) : (x - xlo) / wx * fnx;
                    const double qy = WIDE ? ly.wide_coord(y) : (y - ylo) / wy * fny;
                    const uint32_t ix = capped_index(qx, last_x);
                    const uint32_t iy = capped_index(qy, last_y);
                    out[i - begin] = inside ? iy * nx32 + ix : skip;
                }
            });
    };
    return wide ? count.template operator()<true>() : count.template operator()<false>();
}

namespace {

// An axis of zero extent is widened so that the lattice has a size.
void widen_if_flat(double& lo, double& hi) {
    if (hi > lo) return;
    if (lo == 0 && hi == 0) {
        lo = -0.1;
        hi = 0.1;
    } else {
        lo -= 0.1 * std::abs(lo);
        hi += 0.1 * std::abs(hi);
    }
}

}  // namespace

Result<Hexbin> hexbin(std::span<const double> xs, std::span<const double> ys, uint64_t gridsize,
                      double xlo, double xhi, double ylo, double yhi) {
    const uint64_t nx = std::max<uint64_t>(gridsize, 1);
    const uint64_t ny = std::max<uint64_t>(
        saturating_u64(std::floor(static_cast<double>(nx) / 1.7320508075688772)), 1);
    // Both lattices grow with the square of gridsize; refuse before nx + 1 can even wrap.
    const double fnx = static_cast<double>(nx), fny = static_cast<double>(ny);
    const double n_cells = (fnx + 1) * (fny + 1) + fnx * fny;
    if (auto ok = check_alloc_py(
            "hexbin", std::to_string(nx) + " x " + std::to_string(ny) + " hexagons",
            n_cells * static_cast<double>(sizeof(HexCell)), n_cells * py_tuple_bytes(3));
        !ok)
        return std::unexpected(ok.error());

    double xmin = std::min(xlo, xhi), xmax = std::max(xlo, xhi);
    double ymin = std::min(ylo, yhi), ymax = std::max(ylo, yhi);
    widen_if_flat(xmin, xmax);
    widen_if_flat(ymin, ymax);
    // The x padding keeps points at xhi off the right border of lattice 2, which has no cell
    // there; in y a point at ymax always prefers lattice 1.
    const double pad = Lattice::over(xmin, xmax, 1.0).half * 2e-9;
    xmin -= pad;
    xmax += pad;
    const Lattice lx = Lattice::over(xmin, xmax, fnx), ly = Lattice::over(ymin, ymax, fny);
    const double sx = lx.step, sy = ly.step;
    const bool wide = !std::isfinite(xmax - xmin) || !std::isfinite(ymax - ymin);

    const size_t w1 = nx + 1, h1 = ny + 1;
    std::vector<double> lattice1(w1 * h1, 0.0), lattice2(nx * ny, 0.0);
    const size_t n = std::min(xs.size(), ys.size());
    for (size_t k = 0; k < n; ++k) {
        if (!std::isfinite(xs[k]) || !std::isfinite(ys[k])) continue;
        const double u = wide ? lx.wide_coord(xs[k]) : (xs[k] - xmin) / sx;
        const double v = wide ? ly.wide_coord(ys[k]) : (ys[k] - ymin) / sy;
        const double i1 = std::round(u), j1 = std::round(v);  // halves away from zero
        const double i2 = std::floor(u), j2 = std::floor(v);
        const double d1 = (u - i1) * (u - i1) + 3 * (v - j1) * (v - j1);
        const double d2 = (u - i2 - 0.5) * (u - i2 - 0.5) + 3 * (v - j2 - 0.5) * (v - j2 - 0.5);
        // Indices are compared as doubles: a far-away point must not wrap into range.
        if (d1 <= d2) {
            if (i1 >= 0 && i1 < fnx + 1 && j1 >= 0 && j1 < fny + 1)
                lattice1[static_cast<size_t>(j1) * w1 + static_cast<size_t>(i1)] += 1;
        } else if (i2 >= 0 && i2 < fnx && j2 >= 0 && j2 < fny) {
            lattice2[static_cast<size_t>(j2) * nx + static_cast<size_t>(i2)] += 1;
        }
    }

    Hexbin out;
    out.sx = sx;
    out.sy = sy;
    out.cells.reserve(lattice1.size() + lattice2.size());
    for (size_t j = 0; j < h1; ++j)
        for (size_t i = 0; i < w1; ++i)
            out.cells.push_back({lx.at(static_cast<double>(i)), ly.at(static_cast<double>(j)),
                                 lattice1[j * w1 + i]});
    for (size_t j = 0; j < ny; ++j)
        for (size_t i = 0; i < nx; ++i)
            out.cells.push_back({lx.at(static_cast<double>(i) + 0.5),
                                 ly.at(static_cast<double>(j) + 0.5),
                                 lattice2[j * nx + i]});
    return out;
}

}  // namespace kernels
