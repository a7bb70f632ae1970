// Axis ticks and the one-pass figure layout solver. Pure computations over their arguments.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace layout {

// ---------------------------------------------------------------------------------------------
// Ticks

struct Tick {
    double value = 0;
    std::string label;
};

// Targets above this are treated as this: no axis shows more ticks, and the result (a Python
// tuple per tick) stays bounded whatever count a caller asks for.
inline constexpr uint64_t MAX_TARGET_TICKS = 100000;

// "Nice" ticks (steps of 1, 2, 2.5 or 5 times a power of ten) covering [min, max] of the two
// bounds, at most max(max_ticks, 2) of them, with fixed-point labels sharing one decimal count.
// Never fails: non-finite or equal bounds give one tick, no multiple of the step inside the
// interval gives the two bounds.
std::vector<Tick> nice_ticks(double vmin, double vmax, uint64_t max_ticks);

// Fixed-point text with `decimals` digits, correctly rounded (ties to even), no exponent at any
// magnitude, "NaN"/"inf"/"-inf" for non-finite values, and no sign on a label that reads as zero.
std::string fixed_label(double v, int decimals);

// ---------------------------------------------------------------------------------------------
// Figure layout

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
};

struct AxesLayout {
    Rect cell, plot, title, xlabel, ylabel, x_tick, y_tick, cbar;
};

struct Layout {
    std::vector<AxesLayout> axes;
    Rect suptitle, legend;
};

// Band sizes of one axes, in points, in the order the caller passes them.
struct CellBands {
    double title_h = 0, xlabel_h = 0, ylabel_w = 0, x_tick_h = 0, y_tick_w = 0, cbar_w = 0,
           cbar_h = 0, y_tick_min_w = 0, right_w = 0;
};

struct Span {
    uint64_t row = 0, col = 0, rowspan = 0, colspan = 0;
};

struct FigureSpec {
    double width = 0, height = 0;
    uint64_t nrows = 0, ncols = 0;
    double outer_margin = 5.0, hspace = 0, wspace = 0, suptitle_h = 0, legend_w = 0;
    std::vector<CellBands> cells;
    std::optional<std::vector<Span>> spans;
    std::optional<std::vector<double>> width_ratios, height_ratios;
};

struct Tracks {
    std::vector<double> size, start;
};

// Sizes and start offsets of n tracks sharing `total` minus the gaps. Ratios are used only when
// there are exactly n of them, all positive and finite; otherwise the tracks are equal.
Tracks tracks(size_t n, const std::optional<std::vector<double>>& ratios, double total, double gap);

// Places every axes of the grid with all its bands, the suptitle band and the legend column.
// Fails only when the grid is too large to allocate (MemoryError).
Result<Layout> solve_layout(const FigureSpec& spec);

}  // namespace layout
