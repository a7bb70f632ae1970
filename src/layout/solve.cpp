// The figure layout solver: one pass from the grid tracks to every reserved rectangle.
// Band sizes and spacings enter the arithmetic unchanged (negative ones included); only the
// clamps at zero below keep sizes from going negative. They are fmax, so that a NaN size
// clamps to 0 rather than spreading into every rectangle.
#include <algorithm>
#include <cmath>
#include <string>

#include "layout/layout.h"

namespace layout {

Tracks tracks(size_t n, const std::optional<std::vector<double>>& ratios, double total,
              double gap) {
    std::vector<double> r(n, 1.0);
    if (ratios && ratios->size() == n && std::all_of(ratios->begin(), ratios->end(), [](double v) {
            return v > 0 && std::isfinite(v);
        }))
        r = *ratios;
    double sum = 0, largest = 0;
    for (double v : r) {
        sum += v;
        largest = std::max(largest, v);
    }
    // Finite ratios near the largest double overflow their sum; scaling all of them by a power
    // of two keeps their proportions exactly.
    if (!std::isfinite(sum)) {
        sum = 0;
        for (double& v : r) sum += (v = std::ldexp(v, -std::ilogb(largest)));
    }
    const double avail = std::fmax(total - double(n > 0 ? n - 1 : 0) * gap, 0.0);
    Tracks t;
    t.size.resize(n);
    t.start.resize(n);
    double start = 0;
    for (size_t i = 0; i < n; ++i) {
        t.size[i] = r[i] * avail / sum;
        t.start[i] = start;
        start += t.size[i] + gap;
    }
    return t;
}

namespace {

AxesLayout place_axes(const Rect& cell, const CellBands& b) {
    const auto [cx, cy, cw, ch] = cell;
    Rect plot;
    plot.x = cx + b.ylabel_w + b.y_tick_w + std::fmax(b.y_tick_min_w - b.y_tick_w, 0.0);
    plot.y = cy + b.title_h;
    plot.h = std::fmax(ch - b.title_h - b.xlabel_h - b.x_tick_h - b.cbar_h, 0.0);
    plot.w = std::fmax(cx + cw - b.cbar_w - b.right_w - plot.x, 0.0);
    const double pb = plot.y + plot.h;

    AxesLayout a;
    a.cell = cell;
    a.plot = plot;
    a.title = {cx, cy, cw, b.title_h};
    a.xlabel = {plot.x, pb + b.x_tick_h, plot.w, b.xlabel_h};
    a.ylabel = {cx, cy, b.ylabel_w, ch};
    a.x_tick = {plot.x, pb, plot.w, b.x_tick_h};
    a.y_tick = {cx + b.ylabel_w, plot.y, b.y_tick_w, plot.h};
    // Both colorbar widths shrink the plot, but a horizontal one, when asked for, is the one
    // reported.
    a.cbar = b.cbar_h > 0 ? Rect{plot.x, pb + b.x_tick_h + b.xlabel_h, plot.w, b.cbar_h}
                          : Rect{cx + cw - b.cbar_w, cy, b.cbar_w, ch};
    return a;
}

}  // namespace

Result<Layout> solve_layout(const FigureSpec& spec) {
    const uint64_t n_r = std::max<uint64_t>(spec.nrows, 1);
    const uint64_t n_c = std::max<uint64_t>(spec.ncols, 1);
    // Track tables grow with the grid's sides and, without spans, the axes with its area:
    // estimated in doubles so that no product wraps before the guard sees it. Each axes is
    // held natively and again as its Python object when `axes` is read.
    const double n_axes = spec.spans ? double(spec.spans->size()) : double(n_r) * double(n_c);
    const double bytes =
        (double(n_r) + double(n_c)) * 2 * sizeof(double) + n_axes * sizeof(AxesLayout);
    if (auto ok = check_alloc_py(
            "solve_layout",
            "a grid of " + std::to_string(n_r) + "x" + std::to_string(n_c) + " axes", bytes,
            n_axes * (sizeof(AxesLayout) + PY_RECORD_BYTES));
        !ok)
        return std::unexpected(ok.error());

    const double m = spec.outer_margin;
    const double avail_w = std::fmax(spec.width - 2 * m, 0.0);
    const double avail_h = std::fmax(std::fmax(spec.height - 2 * m, 0.0) - spec.suptitle_h, 0.0);
    const Tracks cols =
        tracks(n_c, spec.width_ratios, std::fmax(avail_w - spec.legend_w, 0.0), spec.wspace);
    const Tracks rows = tracks(n_r, spec.height_ratios, avail_h, spec.hspace);
    const double top = m + spec.suptitle_h;

    auto block = [&](size_t r0, size_t c0, size_t r1, size_t c1) {
        return Rect{m + cols.start[c0], top + rows.start[r0],
                    std::fmax(cols.start[c1] + cols.size[c1] - cols.start[c0], 0.0),
                    std::fmax(rows.start[r1] + rows.size[r1] - rows.start[r0], 0.0)};
    };
    auto bands = [&](size_t j) { return j < spec.cells.size() ? spec.cells[j] : CellBands{}; };

    Layout out;
    if (spec.spans) {
        out.axes.reserve(spec.spans->size());
        for (size_t j = 0; j < spec.spans->size(); ++j) {
            const Span& s = (*spec.spans)[j];
            const uint64_t r0 = std::min(s.row, n_r - 1), c0 = std::min(s.col, n_c - 1);
            // Written as differences so that a span near 2^64 cannot wrap past the grid.
            const uint64_t r1 = r0 + std::min(std::max<uint64_t>(s.rowspan, 1), n_r - r0) - 1;
            const uint64_t c1 = c0 + std::min(std::max<uint64_t>(s.colspan, 1), n_c - c0) - 1;
            out.axes.push_back(place_axes(block(r0, c0, r1, c1), bands(j)));
        }
    } else {
        out.axes.reserve(size_t(n_r * n_c));
        for (uint64_t r = 0; r < n_r; ++r)
            for (uint64_t c = 0; c < n_c; ++c)
                out.axes.push_back(place_axes(block(r, c, r, c), bands(r * n_c + c)));
    }
    out.suptitle = {m, m, avail_w, spec.suptitle_h};
    out.legend = {m + avail_w - spec.legend_w, top, spec.legend_w, avail_h};
    return out;
}

}  // namespace layout
