// Data-transform fast paths: raw data arrays mapped through an axis scale and an affine map into
// finished scene geometry (simplified polylines, filled bands, colour-mapped images), in one pass
// and without per-point calls back into Python.
#pragma once

#include <cmath>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/scales.h"
#include "core/scene.h"

namespace core {

// Data to scene: (ax * sx(x) + bx, ay * sy(y) + by).
struct DataMap {
    ScaleFn sx, sy;
    double ax = 1, bx = 0, ay = 1, by = 0;

    Point operator()(double x, double y) const {
        return {ax * sx.forward(x) + bx, ay * sy.forward(y) + by};
    }
};

inline bool finite_point(Point p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Appends the simplified run to `out`. The first and last points are always kept; an interior
// point is kept when the path turns back against the current direction or the widest excursions
// on both sides of the line through the anchor add up to more than `tol`. tol <= 0 keeps all.
void simplify_run(std::span<const Point> run, double tol, std::vector<Point>& out);

// Polyline through the mapped points of the first min(len(xs), len(ys)) entries; a point whose
// mapped coordinates are not finite breaks the line. Runs of 3 or more points are simplified
// when `simplify` is set.
Path line_path(std::span<const double> xs, std::span<const double> ys, const DataMap& map,
               bool simplify, double tol);

// Closed polygon along (seq, lo) forwards and back along (seq, hi) (axes swapped on request);
// non-finite points are left out. Nothing when fewer than 2 samples or 3 vertices remain.
std::optional<Path> band_path(std::span<const double> seq, std::span<const double> lo,
                              std::span<const double> hi, const DataMap& map, bool swap_axes);

struct ColormapRequest {
    uint32_t width = 0, height = 0;
    double vmin = 0, vmax = 1;
    std::string_view norm = "linear";
    bool origin_upper = true;  // data row 0 at the top; otherwise at the bottom
    bool flip_x = false;
};

// RGBA image with its value field from a row-major field of width x height values. Fails when
// `values` is too short or a value needs a table entry past the end of `lut`.
Result<ImageData> colormapped_image(std::span<const double> values, SharedBytes lut,
                                    const ColormapRequest& req);

}  // namespace core
