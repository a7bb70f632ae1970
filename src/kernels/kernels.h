// Numeric kernels behind the Python layer's autoscaling, histograms, density and hexbin plots,
// contour plots and 3-D axes. Pure functions over borrowed arrays; nothing is cached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kernels {

// ---------------------------------------------------------------------------------------------
// Range scans: one pass, non-finite values skipped, nothing accepted -> nullopt.

struct Range {
    double lo = 0;
    double hi = 0;
};

struct Range2 {
    Range x;
    Range y;
};

std::optional<Range> data_range(std::span<const double> values);
std::optional<Range> positive_range(std::span<const double> values);
// Candidates value - offset (two-sided only) and value + offset over the common length.
std::optional<Range> offset_range(std::span<const double> values, std::span<const double> offsets,
                                  bool two_sided);
// Vertices count only when both coordinates are finite.
std::optional<Range2> paired_range(std::span<const double> xs, std::span<const double> ys);

// ---------------------------------------------------------------------------------------------
// Binning and density. Counts are doubles so that counts and densities share one type.

struct Histogram {
    std::vector<double> edges;  // counts.size() + 1
    std::vector<double> counts;
};

// `range` is used as given (unordered); without it the finite extent of the values.
Result<Histogram> histogram(std::span<const double> values, uint64_t bins,
                            std::optional<Range> range, bool density);

// Flat nx * ny counts, index iy * nx + ix, of the points with both coordinates finite and inside
// the closed bounds (a NaN bound holds none).
Result<std::vector<double>> hist2d(std::span<const double> xs, std::span<const double> ys,
                                   uint64_t nx, uint64_t ny, double xlo, double xhi, double ylo,
                                   double yhi);

struct HexCell {
    double x = 0;
    double y = 0;
    double count = 0;
};

struct Hexbin {
    std::vector<HexCell> cells;  // lattice 1 ((nx+1) x (ny+1)) then lattice 2 (nx x ny), j outer
    double sx = 0;
    double sy = 0;
};

Result<Hexbin> hexbin(std::span<const double> xs, std::span<const double> ys, uint64_t gridsize,
                      double xlo, double xhi, double ylo, double yhi);

// Bandwidth <= 0 (or NaN) selects Scott's rule on the population standard deviation.
std::vector<double> gaussian_kde(std::span<const double> samples, std::span<const double> grid,
                                 double bandwidth);

// ---------------------------------------------------------------------------------------------
// Contours over a row-major w x h field in grid units (x = column, y = row).

// The shape check shared by both contour kernels: w * h must not overflow and at least w * h
// values must be present. Returns w * h.
Result<uint64_t> check_grid(size_t n_values, uint64_t w, uint64_t h, std::string_view name);

struct Point2 {
    double x = 0;
    double y = 0;
};

struct ContourLine {
    uint32_t level = 0;   // index into the levels
    bool closed = false;  // the edge from the last point back to the first is implied
    std::vector<Point2> points;
};

// The output grows with cells x levels; past `limit_bytes` (with the Python result counted)
// it is refused with MemoryError.
Result<std::vector<ContourLine>> contour_lines(std::span<const double> values, uint64_t w,
                                               uint64_t h, std::span<const double> levels,
                                               double limit_bytes = ALLOC_LIMIT_BYTES);

struct RgbaImage {
    std::vector<uint8_t> rgba;  // width * height * 4, straight alpha, top row first
    uint64_t width = 0;
    uint64_t height = 0;
};

// band_lut holds 4 bytes per band; a pixel whose band lies past its end is an error.
Result<RgbaImage> contourf_image(std::span<const double> values, uint64_t w, uint64_t h,
                                 std::span<const double> edges, std::span<const uint8_t> band_lut,
                                 uint64_t upsample);

// ---------------------------------------------------------------------------------------------
// 3-D projection through an orthographic camera (elevation and azimuth in degrees).

struct ScreenBox {
    double min_x = 0;
    double max_x = 0;
    double min_y = 0;
    double max_y = 0;
};

// Screen box of the unit cube centred on the origin.
ScreenBox cube_screen_bbox(double elev, double azim);

struct ProjectParams {
    double elev = 0, azim = 0;
    double xmin = 0, xspan = 1, ymin = 0, yspan = 1, zmin = 0, zspan = 1;
    double ccx = 0, ccy = 0;  // device centre
    double scx = 0, scy = 0;  // screen point mapped to the device centre
    double scale = 1;
};

struct Projected {
    std::vector<double> x;  // device, y downwards
    std::vector<double> y;
    std::vector<double> depth;  // larger is nearer the viewer
};

Projected project3d(std::span<const double> xs, std::span<const double> ys,
                    std::span<const double> zs, const ProjectParams& p);

}  // namespace kernels
