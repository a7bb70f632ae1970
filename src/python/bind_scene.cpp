// Scene's basic drawing calls: groups, paths and images.
#include "python/binding.h"

#include "core/build.h"

namespace py {

namespace {

// The six coefficients have no default in this signature, so bind_slots rejects a call that omits
// any of them.
constexpr const char* BEGIN_GROUP_DOC =
    "begin_group($self, a, b, c, d, e, f, clip=None, opacity=1.0, clip_circle=None)\n--\n\n"
    "Open a group whose transform maps local (x, y) to (a*x + c*y + e, b*x + d*y + f). clip is "
    "a rectangle (x, y, w, h) and clip_circle a circle (cx, cy, r), both in local space; the "
    "circle wins when both are given. Children are composited as one layer at opacity.";

constexpr const char* END_GROUP_DOC =
    "end_group($self)\n--\n\n"
    "Close the innermost open group and attach it to its parent; does nothing when no group is "
    "open.";

constexpr const char* ADD_PATH_DOC =
    "add_path($self, points, stroke_color=None, stroke_width=1.0, fill_color=None, close=False, "
    "dash=None, cap=\"butt\", join=\"round\", fill_rule=\"nonzero\")\n--\n\n"
    "Add a polyline or polygon through points, a list of (x, y) pairs. Colours are (r, g, b, a) "
    "tuples; cap is butt, round or square; join round, miter or bevel; fill_rule nonzero or "
    "evenodd.";

constexpr const char* ADD_IMAGE_DOC =
    "add_image($self, rgba, width, height, x, y, w, h, flip_x=False, flip_y=False)\n--\n\n"
    "Add an RGBA8 image (straight alpha, rows top to bottom) stretched over the rectangle "
    "(x, y, w, h); negative extents are normalised, flips mirror the pixel grid.";

PyObject* begin_group(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(BEGIN_GROUP_DOC, "Scene");
    auto* s = reinterpret_cast<SceneObject*>(self);
    // The exclusive borrow is taken before arguments are converted, so nothing is parsed when the
    // scene is already borrowed.
    Borrow borrow(s, Borrow::Exclusive);
    if (!borrow.ok()) return nullptr;
    double a, b, c, d, e, f;
    std::optional<std::array<double, 4>> clip;
    // The value is stored as float even though the argument arrives as a Python float.
    float opacity = 1.0f;
    std::optional<std::array<double, 3>> clip_circle;
    if (!parse_args(sig, args, nargs, kw, a, b, c, d, e, f, clip, opacity, clip_circle))
        return nullptr;
    // make_group packs the affine coefficients, the clips and the opacity; begin_group pushes the
    // result onto this scene's own group stack.
    auto opened =
        core::begin_group(s->groups, core::make_group({a, b, c, d, e, f}, clip, opacity, clip_circle));
    // A failure to open the group raises the returned error, and the stack is left to
    // core::begin_group.
    if (!opened) return raise(opened.error());
    Py_RETURN_NONE;
}
VT_REGISTER_METHOD(begin_group, BEGIN_GROUP_DOC);

PyObject* end_group(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(END_GROUP_DOC, "Scene");
    auto* s = reinterpret_cast<SceneObject*>(self);
    Borrow borrow(s, Borrow::Exclusive);
    if (!borrow.ok()) return nullptr;
    if (!parse_args(sig, args, nargs, kw)) return nullptr;
    // end_group takes both the stack and the scene because a closed group joins its parent group
    // or, at the outermost level, the scene itself.
    core::end_group(s->groups, s->scene);
    Py_RETURN_NONE;
}
VT_REGISTER_METHOD(end_group, END_GROUP_DOC);

PyObject* add_path(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(ADD_PATH_DOC, "Scene");
    auto* s = reinterpret_cast<SceneObject*>(self);
    Borrow borrow(s, Borrow::Exclusive);
    if (!borrow.ok()) return nullptr;
    std::vector<core::Point> points;
    std::optional<core::Color> stroke_color, fill_color;
    double stroke_width = 1.0;
    bool close = false;
    std::optional<std::vector<float>> dash;
    // cap, join and fill_rule reach make_path_node as plain strings and are not checked in this
    // function.
    std::string cap = "butt", join = "round", fill_rule = "nonzero";
    if (!parse_args(sig, args, nargs, kw, points, stroke_color, stroke_width, fill_color, close,
                    dash, cap, join, fill_rule))
        return nullptr;
    // append_node puts the path into the innermost open group, so paths added between begin_group
    // and end_group become that group's children.
    append_node(s, core::make_path_node(points, stroke_color, stroke_width, fill_color, close,
                                        std::move(dash), cap, join, fill_rule));
    Py_RETURN_NONE;
}
VT_REGISTER_METHOD(add_path, ADD_PATH_DOC);

PyObject* add_image(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(ADD_IMAGE_DOC, "Scene");
    auto* s = reinterpret_cast<SceneObject*>(self);
    Borrow borrow(s, Borrow::Exclusive);
    if (!borrow.ok()) return nullptr;
    // The bytes are not checked against width * height * 4 here; the buffer, width and height go
    // to make_image_node as given.
    ByteList rgba;
    uint32_t width = 0, height = 0;
    double x, y, w, h;
    bool flip_x = false, flip_y = false;
    if (!parse_args(sig, args, nargs, kw, rgba, width, height, x, y, w, h, flip_x, flip_y))
        return nullptr;
    // The pixel buffer is moved into the node rather than copied.
    append_node(s, core::make_image_node(std::move(rgba.v), width, height, x, y, w, h, flip_x,
                                         flip_y));
    Py_RETURN_NONE;
}
VT_REGISTER_METHOD(add_image, ADD_IMAGE_DOC);

}  // namespace

}  // namespace py
