// Scene's data fast paths: scaled and mapped polylines, bands, colour-mapped images and markers.
#include "python/binding.h"

#include "core/build.h"
#include "core/fastpaths.h"
#include "core/markers.h"

namespace py {

namespace {

// $self in the signature marks the bound Scene, following CPython's text-signature form; the
// remaining parameters must be listed in the order parse_args receives them in add_line_xform.
constexpr const char* ADD_LINE_XFORM_DOC =
    "add_line_xform($self, xs, ys, ax, bx, ay, by, stroke_color, stroke_width=1.0, dash=None, "
    "cap=\"round\", join=\"round\", simplify=True, simplify_threshold=0.1, x_scale=\"linear\", "
    "y_scale=\"linear\")\n--\n\n"
    "Add a stroked polyline through the data points (xs, ys), each mapped to (ax * sx(x) + bx, "
    "ay * sy(y) + by) with the named axis scales. Non-finite points break the line; long runs "
    "are simplified to within simplify_threshold points.";

constexpr const char* ADD_BAND_XFORM_DOC =
    "add_band_xform($self, seq, lo, hi, ax, bx, ay, by, fill_color, swap_axes=False, "
    "x_scale=\"linear\", y_scale=\"linear\")\n--\n\n"
    "Add a filled band between the curves (seq, lo) and (seq, hi), mapped like add_line_xform; "
    "with swap_axes the sequence runs along y. Non-finite points are left out.";

constexpr const char* ADD_COLORMAPPED_IMAGE_DOC =
    "add_colormapped_image($self, values, width, height, vmin, vmax, lut, origin_upper, x, y, w, "
    "h, norm=\"linear\", flip_x=False)\n--\n\n"
    "Add an image colouring a row-major width x height field through a 256-entry RGBA lut "
    "(1024 bytes) between vmin and vmax under the named norm. NaN values are transparent; "
    "origin_upper puts data row 0 at the top.";

constexpr const char* ADD_MARKERS_XFORM_DOC =
    "add_markers_xform($self, xs, ys, ax, bx, ay, by, marker, diameter, fill_color, "
    "edge_color=None, edge_width=1.0, x_scale=\"linear\", y_scale=\"linear\")\n--\n\n"
    "Add one marker set: the shape named by marker (+ x s D ^ v, anything else a circle), "
    "diameter points across, at every finite mapped data point.";

constexpr const char* ADD_MARKERS_XFORM_COLORED_DOC =
    "add_markers_xform_colored($self, xs, ys, ax, bx, ay, by, marker, diameter, colors, "
    "edge_color=None, edge_width=1.0, x_scale=\"linear\", y_scale=\"linear\")\n--\n\n"
    "Like add_markers_xform, with one (r, g, b, a) fill colour per point.";

// Builds the DataMap that every xform method passes on, from the two scale names and the four
// coefficients in that field order.
core::DataMap data_map(double ax, double bx, double ay, double by, const std::string& x_scale,
                       const std::string& y_scale) {
    return {core::ScaleFn::parse(x_scale), core::ScaleFn::parse(y_scale), ax, bx, ay, by};
}

PyObject* add_line_xform(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(ADD_LINE_XFORM_DOC, "Scene");
    auto* s = reinterpret_cast<SceneObject*>(self);
    // The exclusive borrow is taken before the arguments are parsed and held until return,
    // covering append_node; if the scene cannot be borrowed, the call fails before any argument is
    // converted.
    Borrow borrow(s, Borrow::Exclusive);
    if (!borrow.ok()) return nullptr;
    F64View xs, ys;
    double ax, bx, ay, by;
    core::Color stroke_color;
    double stroke_width = 1.0;
    std::optional<std::vector<float>> dash;
    std::string cap = "round", join = "round";
    bool simplify = true;
    double simplify_threshold = 0.1;
    std::string x_scale = "linear", y_scale = "linear";
    if (!parse_args(sig, args, nargs, kw, xs, ys, ax, bx, ay, by, stroke_color, stroke_width, dash,
                    cap, join, simplify, simplify_threshold, x_scale, y_scale))
        return nullptr;
    core::PathNode node;
    // line_path reads the two arrays in place through their views; the simplify flag and threshold
    // reach it unchanged.
    node.path = core::line_path(xs.span(), ys.span(), data_map(ax, bx, ay, by, x_scale, y_scale),
                                simplify, simplify_threshold);
    // dash is moved into the stroke, so it is not read after this line.
    node.stroke = core::make_stroke(stroke_width, stroke_color, std::move(dash),
                                    core::parse_cap(cap), core::parse_join(join));
    // append_node runs while the exclusive borrow is still held.
    append_node(s, core::Node(std::move(node)));
    Py_RETURN_NONE;
}
VT_REGISTER_METHOD(add_line_xform, ADD_LINE_XFORM_DOC);

PyObject* add_band_xform(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(ADD_BAND_XFORM_DOC, "Scene");
    auto* s = reinterpret_cast<SceneObject*>(self);
    Borrow borrow(s, Borrow::Exclusive);
    if (!borrow.ok()) return nullptr;
    F64View seq, lo, hi;
    double ax, bx, ay, by;
    core::Color fill_color;
    bool swap_axes = false;
    std::string x_scale = "linear", y_scale = "linear";
    if (!parse_args(sig, args, nargs, kw, seq, lo, hi, ax, bx, ay, by, fill_color, swap_axes,
                    x_scale, y_scale))
        return nullptr;
    // band_path may give no path; in that case nothing is appended and the call still returns None
    // with no error.
    auto path = core::band_path(seq.span(), lo.span(), hi.span(),
                                data_map(ax, bx, ay, by, x_scale, y_scale), swap_axes);
    if (path) {
        core::PathNode node;
        node.path = std::move(*path);
        // The band is only filled; its stroke stays as PathNode defaults it.
        node.fill = fill_color;
        append_node(s, core::Node(std::move(node)));
    }
    Py_RETURN_NONE;
}
VT_REGISTER_METHOD(add_band_xform, ADD_BAND_XFORM_DOC);

PyObject* add_colormapped_image(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kw) {
    static const Signature sig = Signature::parse(ADD_COLORMAPPED_IMAGE_DOC, "Scene");
    auto* s = reinterpret_cast<SceneObject*>(self);
    Borrow borrow(s, Borrow::Exclusive);
    if (!borrow.ok()) return nullptr;
    F64View values;
    uint32_t width = 0, height = 0;
    double vmin, vmax;
    ByteList lut;
    // origin_upper starts true but is required by the signature, so parse_args always supplies it.
    bool origin_upper = true;
    double x, y, w, h;
    std::string norm = "linear";
    bool flip_x = false;
    if (!parse_args(sig, args, nargs, kw, values, width, height, vmin, vmax, lut, origin_upper, x,
                    y, w, h, norm, flip_x))
        return nullptr;
    // The request fields follow ColormapRequest's declared order: size, value range, norm name,
    // then the two orientation flags.
    core::ColormapRequest req{width, height, vmin, vmax, norm, origin_upper, flip_x};
    // Colouring runs with the GIL released while the scene stays exclusively borrowed; the lut
    // bytes are handed to core::share by move, so lut.v must not be used afterwards.
    auto image = without_gil(
        [&] { return core::colormapped_image(values.span(), core::share(std::move(lut.v)), req); });
    // An error from colormapped_image becomes a Python exception, and the scene is left without a
    // new node.
    if (!image) return raise(image.error());
    // The image is placed in the rectangle given by x, y, w and h.
    append_node(s, core::make_image_node(std::move(*image), x, y, w, h));
    Py_RETURN_NONE;
}
VT_REGISTER_METHOD(add_colormapped_image, ADD_COLORMAPPED_IMAGE_DOC);

PyObject* add_markers_xform(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(ADD_MARKERS_XFORM_DOC, "Scene");
    auto* s = reinterpret_cast<SceneObject*>(self);
    Borrow borrow(s, Borrow::Exclusive);
    if (!borrow.ok()) return nullptr;
    F64View xs, ys;
    double ax, bx, ay, by;
    std::string marker;
    // diameter and edge_width are taken as parsed; no range check happens here.
    double diameter;
    core::Color fill_color;
    std::optional<core::Color> edge_color;
    double edge_width = 1.0;
    std::string x_scale = "linear", y_scale = "linear";
    if (!parse_args(sig, args, nargs, kw, xs, ys, ax, bx, ay, by, marker, diameter, fill_color,
                    edge_color, edge_width, x_scale, y_scale))
        return nullptr;
    // Marker name, diameter and edge settings form one style shared by all points of the set.
    const core::MarkerStyle style{marker, diameter, edge_color, edge_width};
    // Unlike add_markers_xform_colored, the fill colour is a single value passed once for the
    // whole set.
    append_node(s, core::Node(core::markers_node(xs.span(), ys.span(),
                                                 data_map(ax, bx, ay, by, x_scale, y_scale), style,
                                                 fill_color)));
    Py_RETURN_NONE;
}
VT_REGISTER_METHOD(add_markers_xform, ADD_MARKERS_XFORM_DOC);

PyObject* add_markers_xform_colored(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                    PyObject* kw) {
    static const Signature sig = Signature::parse(ADD_MARKERS_XFORM_COLORED_DOC, "Scene");
    auto* s = reinterpret_cast<SceneObject*>(self);
    // As in the other methods, the borrow is exclusive because the scene gains a node.
    Borrow borrow(s, Borrow::Exclusive);
    if (!borrow.ok()) return nullptr;
    F64View xs, ys;
    double ax, bx, ay, by;
    std::string marker;
    double diameter;
    // colors holds one colour per point; it is passed whole to markers_node_colored, with no check
    // here that its length matches xs.
    std::vector<core::Color> colors;
    std::optional<core::Color> edge_color;
    double edge_width = 1.0;
    std::string x_scale = "linear", y_scale = "linear";
    if (!parse_args(sig, args, nargs, kw, xs, ys, ax, bx, ay, by, marker, diameter, colors,
                    edge_color, edge_width, x_scale, y_scale))
        return nullptr;
    const core::MarkerStyle style{marker, diameter, edge_color, edge_width};
    append_node(
        s, core::Node(core::markers_node_colored(
               xs.span(), ys.span(), data_map(ax, bx, ay, by, x_scale, y_scale), style, colors)));
    Py_RETURN_NONE;
}
VT_REGISTER_METHOD(add_markers_xform_colored, ADD_MARKERS_XFORM_COLORED_DOC);

}  // namespace

}  // namespace py
