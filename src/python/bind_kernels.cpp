// Data kernels: range scans, binning and density, contours and 3-D projection.
#include "python/binding.h"

#include "kernels/kernels.h"

namespace py {

namespace {

// ---------------------------------------------------------------------------------------------
// Result builders for the kernels' records

PyObject* range_py(const kernels::Range& r) {
    // Packs lo then hi into a two-element Python sequence through the array overload of to_py.
    // Every range result in this file is built here, including both halves of paired_range.
    return to_py(std::array<double, 2>{r.lo, r.hi});
}

// Converts kernel vertices into a new list of (x, y) pairs, used for each contour line's points.
// The list is created at full length first, and each slot is then filled in turn.
PyObject* point_list(const std::vector<kernels::Point2>& pts) {
    PyRef list(PyList_New(static_cast<Py_ssize_t>(pts.size())));
    if (!list) return nullptr;
    for (size_t i = 0; i < pts.size(); ++i) {
        PyObject* t = to_py(std::array<double, 2>{pts[i].x, pts[i].y});
        // If a conversion fails, the exception from to_py stays set and the PyRef drops the partly
        // filled list.
        if (!t) return nullptr;
        // PyList_SET_ITEM takes over the reference to t, so t is not released here. It is only
        // valid on a freshly made list whose slot is still empty.
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), t);
    }
    // release hands the owned reference to the caller instead of letting PyRef drop it.
    return list.release();
}

// ---------------------------------------------------------------------------------------------
// Range scans

constexpr const char* DATA_RANGE_DOC =
    "data_range(values)\n--\n\n"
    "(min, max) over the finite values, or None when there are none.";

constexpr const char* POSITIVE_RANGE_DOC =
    "positive_range(values)\n--\n\n"
    "(min, max) over the finite values greater than 0, or None when there are none.";

constexpr const char* PAIRED_RANGE_DOC =
    "paired_range(xs, ys)\n--\n\n"
    "((xmin, xmax), (ymin, ymax)) over the vertices whose two coordinates are both finite, or "
    "None when there are none.";

constexpr const char* OFFSET_RANGE_DOC =
    "offset_range(values, offsets, two_sided=True)\n--\n\n"
    "(min, max) over the finite values[i] + offsets[i] and, when two_sided, values[i] - "
    "offsets[i]; None when no candidate is finite.";

// The kernels return an empty optional when no value qualifies, and that becomes Python None.
// Otherwise the result is a (min, max) pair.
PyObject* optional_range(const std::optional<kernels::Range>& r) {
    if (!r) Py_RETURN_NONE;
    return range_py(*r);
}

PyObject* data_range(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    // This is a function-local static, so the signature is parsed from the docstring's first line
    // once, on the first call, and reused afterwards.
    static const Signature sig = Signature::parse(DATA_RANGE_DOC);
    F64View values;
    // parse_args fills the targets in signature order, so this target list must follow the
    // docstring. On failure it returns false, and nullptr goes back to Python.
    if (!parse_args(sig, args, nargs, kw, values)) return nullptr;
    // The range scans are not wrapped in without_gil, so the interpreter lock is held for the
    // whole scan, unlike the binning and contour kernels below.
    return optional_range(kernels::data_range(values.span()));
}
VT_REGISTER_FUNCTION(data_range, DATA_RANGE_DOC);

PyObject* positive_range(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(POSITIVE_RANGE_DOC);
    F64View values;
    if (!parse_args(sig, args, nargs, kw, values)) return nullptr;
    return optional_range(kernels::positive_range(values.span()));
}
VT_REGISTER_FUNCTION(positive_range, POSITIVE_RANGE_DOC);

PyObject* paired_range(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(PAIRED_RANGE_DOC);
    F64View xs, ys;
    if (!parse_args(sig, args, nargs, kw, xs, ys)) return nullptr;
    // Both axes are reported together, so a vertex counts only if both coordinates are finite. For
    // example, xs=[1, nan, 3] and ys=[5, 6, inf] keep only vertex 0 and give ((1, 1), (5, 5)).
    const auto r = kernels::paired_range(xs.span(), ys.span());
    if (!r) Py_RETURN_NONE;
    PyRef x(range_py(r->x));
    if (!x) return nullptr;
    PyRef y(range_py(r->y));
    if (!y) return nullptr;
    // PyTuple_Pack adds its own references to x and y. The PyRefs drop theirs on return, leaving
    // the tuple as sole owner.
    return PyTuple_Pack(2, x.get(), y.get());
}
VT_REGISTER_FUNCTION(paired_range, PAIRED_RANGE_DOC);

PyObject* offset_range(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(OFFSET_RANGE_DOC);
    F64View values, offsets;
    // The initial true serves as the default for the optional argument, matching two_sided=True in
    // the docstring.
    bool two_sided = true;
    if (!parse_args(sig, args, nargs, kw, values, offsets, two_sided)) return nullptr;
    // Worked case: values=[10] and offsets=[2] give candidates 12 and 8, hence (8, 12). With
    // two_sided false only 12 is a candidate, hence (12, 12).
    return optional_range(kernels::offset_range(values.span(), offsets.span(), two_sided));
}
VT_REGISTER_FUNCTION(offset_range, OFFSET_RANGE_DOC);

// ---------------------------------------------------------------------------------------------
// Binning and density

constexpr const char* HISTOGRAM_DOC =
    "histogram(values, bins, range=None, density=False)\n--\n\n"
    "(edges, counts) of max(bins, 1) equal bins over range (lo, hi), or over the finite extent "
    "of values. Bins are half-open except the last, which is closed; with density the counts "
    "are scaled to integrate to 1.";

constexpr const char* HIST2D_DOC =
    "hist2d(xs, ys, nx, ny, xlo, xhi, ylo, yhi)\n--\n\n"
    "Flat list of nx * ny counts of the finite points inside the bounds, index iy * nx + ix.";

constexpr const char* GAUSSIAN_KDE_DOC =
    "gaussian_kde(samples, grid, bandwidth)\n--\n\n"
    "Gaussian kernel density of samples at each grid point. A bandwidth <= 0 selects Scott's "
    "rule. Results are the same bytes on every run and at every thread count on one machine; "
    "between processors with and without fused multiply-add (x86-64-v3 and later against older "
    "ones, or another architecture) values may differ in the last bit.";

constexpr const char* HEXBIN_DOC =
    "hexbin(xs, ys, gridsize, xlo, xhi, ylo, yhi)\n--\n\n"
    "(cells, sx, sy): counts on two offset lattices whose union forms the hexagon centres; "
    "cells is a list of (x, y, count), lattice 1 ((nx+1) x (ny+1)) then lattice 2 (nx x ny), "
    "and sx, sy are the lattice spacings.";

PyObject* histogram(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(HISTOGRAM_DOC);
    F64View values;
    uint64_t bins = 0;
    // Python None leaves this empty, so the kernel falls back to the finite extent of values.
    std::optional<std::array<double, 2>> range;
    bool density = false;
    if (!parse_args(sig, args, nargs, kw, values, bins, range, density)) return nullptr;
    std::optional<kernels::Range> r;
    // The pair is passed on in the order given; nothing here sorts lo and hi.
    if (range) r = kernels::Range{(*range)[0], (*range)[1]};
    // The lambda only calls the kernel on already parsed arguments, so it runs with the
    // interpreter lock released.
    auto h = without_gil([&] { return kernels::histogram(values.span(), bins, r, density); });
    // A failed kernel result is turned into a Python exception by raise once the lock is back.
    if (!h) return raise(h.error());
    // The result is a 2-tuple. For bins=4 over (0, 8) the edges are 0, 2, 4, 6, 8, one more than
    // the counts.
    return to_py(std::tie(h->edges, h->counts));
}
VT_REGISTER_FUNCTION(histogram, HISTOGRAM_DOC);

PyObject* hist2d(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(HIST2D_DOC);
    F64View xs, ys;
    uint64_t nx = 0, ny = 0;
    double xlo = 0, xhi = 0, ylo = 0, yhi = 0;
    if (!parse_args(sig, args, nargs, kw, xs, ys, nx, ny, xlo, xhi, ylo, yhi)) return nullptr;
    auto r = without_gil(
        [&] { return kernels::hist2d(xs.span(), ys.span(), nx, ny, xlo, xhi, ylo, yhi); });
    // There is no error path, because the kernel returns the counts directly. A point in column
    // ix=1 and row iy=2 of an nx=3 grid lands at index 2*3+1=7.
    return to_py(r);
}
VT_REGISTER_FUNCTION(hist2d, HIST2D_DOC);

PyObject* gaussian_kde(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(GAUSSIAN_KDE_DOC);
    // Unlike the other kernels here, samples and grid are parsed into owned vectors, and the
    // kernel receives those vectors rather than spans.
    std::vector<double> samples, grid;
    double bandwidth = 0;
    if (!parse_args(sig, args, nargs, kw, samples, grid, bandwidth)) return nullptr;
    // The kernel output is returned unchanged. The byte-identical-results property stated in the
    // docstring belongs to the kernel, not to this wrapper.
    auto r = without_gil([&] { return kernels::gaussian_kde(samples, grid, bandwidth); });
    return to_py(r);
}
VT_REGISTER_FUNCTION(gaussian_kde, GAUSSIAN_KDE_DOC);

PyObject* hexbin(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(HEXBIN_DOC);
    F64View xs, ys;
    uint64_t gridsize = 0;
    double xlo = 0, xhi = 0, ylo = 0, yhi = 0;
    if (!parse_args(sig, args, nargs, kw, xs, ys, gridsize, xlo, xhi, ylo, yhi)) return nullptr;
    auto r = without_gil(
        [&] { return kernels::hexbin(xs.span(), ys.span(), gridsize, xlo, xhi, ylo, yhi); });
    if (!r) return raise(r.error());
    // Each cell becomes an (x, y, count) 3-tuple. The count is converted to double along with the
    // coordinates, so all three reach Python the same way.
    PyRef cells(PyList_New(static_cast<Py_ssize_t>(r->cells.size())));
    if (!cells) return nullptr;
    // Cells arrive lattice 1 first, then lattice 2. With nx=ny=2 that is 3*3=9 cells and then
    // 2*2=4, 13 entries in all.
    for (size_t i = 0; i < r->cells.size(); ++i) {
        const auto& c = r->cells[i];
        PyObject* t = to_py(std::array<double, 3>{c.x, c.y, c.count});
        if (!t) return nullptr;
        PyList_SET_ITEM(cells.get(), static_cast<Py_ssize_t>(i), t);
    }
    PyRef sx(to_py(r->sx));
    if (!sx) return nullptr;
    PyRef sy(to_py(r->sy));
    if (!sy) return nullptr;
    // Returns (cells, sx, sy). PyTuple_Pack takes its own references, and the three PyRefs release
    // theirs on return.
    return PyTuple_Pack(3, cells.get(), sx.get(), sy.get());
}
VT_REGISTER_FUNCTION(hexbin, HEXBIN_DOC);

// ---------------------------------------------------------------------------------------------
// Contours

constexpr const char* CONTOUR_LINES_DOC =
    "contour_lines(values, w, h, levels)\n--\n\n"
    "Iso-lines of the row-major w x h field at each level, as a list of (level index, closed, "
    "points) with points (x, y) in grid units (x the column, y the row). A closed line lists "
    "each vertex once.";

constexpr const char* CONTOURF_IMAGE_DOC =
    "contourf_image(values, w, h, edges, band_lut, upsample)\n--\n\n"
    "(rgba, width, height): filled-contour image of the bilinearly interpolated w x h field, "
    "upsampled by max(upsample, 1), data row 0 at the bottom. band_lut holds 4 RGBA bytes per "
    "band between consecutive edges; pixels outside the edges or beside a non-finite value stay "
    "transparent.";

PyObject* contour_lines(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(CONTOUR_LINES_DOC);
    F64View values, levels;
    uint64_t w = 0, h = 0;
    if (!parse_args(sig, args, nargs, kw, values, w, h, levels)) return nullptr;
    auto r =
        without_gil([&] { return kernels::contour_lines(values.span(), w, h, levels.span()); });
    if (!r) return raise(r.error());
    // The list holds one entry per line, each a 3-tuple of level index, closed flag and point
    // list.
    PyRef list(PyList_New(static_cast<Py_ssize_t>(r->size())));
    if (!list) return nullptr;
    for (size_t i = 0; i < r->size(); ++i) {
        const auto& line = (*r)[i];
        PyRef level(to_py(line.level));
        if (!level) return nullptr;
        PyRef pts(point_list(line.points));
        if (!pts) return nullptr;
        // Py_True and Py_False go straight to PyTuple_Pack, which takes its own reference, so no
        // manual increment is needed.
        PyObject* t = PyTuple_Pack(3, level.get(), line.closed ? Py_True : Py_False, pts.get());
        if (!t) return nullptr;
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), t);
    }
    return list.release();
}
VT_REGISTER_FUNCTION(contour_lines, CONTOUR_LINES_DOC);

PyObject* contourf_image(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(CONTOURF_IMAGE_DOC);
    F64View values, edges;
    // upsample has no default in the signature, so it must be given. Its zero initial value is
    // overwritten by parsing.
    uint64_t w = 0, h = 0, upsample = 0;
    // The raw bytes of band_lut (field v) are passed on with 4 per band, so N edges call for
    // 4*(N-1) bytes; for example, 5 edges need 16 bytes.
    ByteList band_lut;
    if (!parse_args(sig, args, nargs, kw, values, w, h, edges, band_lut, upsample)) return nullptr;
    auto r = without_gil([&] {
        return kernels::contourf_image(values.span(), w, h, edges.span(), band_lut.v, upsample);
    });
    if (!r) return raise(r.error());
    // width and height are taken from the kernel result rather than recomputed here from w, h and
    // upsample.
    return to_py(std::tie(r->rgba, r->width, r->height));
}
VT_REGISTER_FUNCTION(contourf_image, CONTOURF_IMAGE_DOC);

// ---------------------------------------------------------------------------------------------
// 3-D projection

constexpr const char* CUBE_SCREEN_BBOX_DOC =
    "cube_screen_bbox(elev, azim)\n--\n\n"
    "(min_x, max_x, min_y, max_y): screen box of the unit cube centred on the origin, seen by "
    "the orthographic camera at elevation elev and azimuth azim (degrees).";

constexpr const char* PROJECT3D_DOC =
    "project3d(xs, ys, zs, elev, azim, xmin, xspan, ymin, yspan, zmin, zspan, ccx, ccy, scx, "
    "scy, scale)\n--\n\n"
    "(device_x, device_y, depth): vertices normalised into the unit cube by (min, span) per axis, "
    "projected through the camera, mapped so that screen point (scx, scy) lands on (ccx, ccy) "
    "at scale, y downwards. Larger depth is nearer the viewer.";

PyObject* cube_screen_bbox(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(CUBE_SCREEN_BBOX_DOC);
    double elev = 0, azim = 0;
    if (!parse_args(sig, args, nargs, kw, elev, azim)) return nullptr;
    // A pure function of the two angles, computed with the lock held and with no error path.
    const auto b = kernels::cube_screen_bbox(elev, azim);
    return to_py(std::array<double, 4>{b.min_x, b.max_x, b.min_y, b.max_y});
}
VT_REGISTER_FUNCTION(cube_screen_bbox, CUBE_SCREEN_BBOX_DOC);

PyObject* project3d(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(PROJECT3D_DOC);
    F64View xs, ys, zs;
    // The camera and mapping arguments are parsed straight into the kernel's parameter block, so
    // their order here must match the docstring signature.
    kernels::ProjectParams p;
    if (!parse_args(sig, args, nargs, kw, xs, ys, zs, p.elev, p.azim, p.xmin, p.xspan, p.ymin,
                    p.yspan, p.zmin, p.zspan, p.ccx, p.ccy, p.scx, p.scy, p.scale))
        return nullptr;
    // Runs with the lock held and has no error path. The three output arrays come back to Python
    // as one 3-tuple.
    const auto r = kernels::project3d(xs.span(), ys.span(), zs.span(), p);
    return to_py(std::tie(r.x, r.y, r.depth));
}
VT_REGISTER_FUNCTION(project3d, PROJECT3D_DOC);

}  // namespace

}  // namespace py
