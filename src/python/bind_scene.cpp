// Scene's basic drawing calls: groups, paths and images.
#include "python/binding.h"

namespace py {

namespace {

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
    Borrow borrow(s, Borrow::Exclusive);
    if (!borrow.ok()) return nullptr;
    double a, b, c, d, e, f;
    std::optional<std::array<double, 4>> clip;
    float opacity = 1.0f;
    std::optional<std::array<double, 3>> clip_circle;
    if (!parse_args(sig, args, nargs, kw, a, b, c, d, e, f, clip, opacity, clip_circle))
        return nullptr;
    core::Group g;
    g.transform = {a, b, c, d, e, f};
    g.opacity = opacity;
    if (clip_circle) {
        // A circle that does not convert (non-finite) leaves the group unclipped.
        const auto [cx, cy, r] = *clip_circle;
        if (auto path = core::circle_path(cx, cy, r))
            g.clip = core::ClipPath{std::move(*path), core::FillRule::NonZero};
    } else if (clip) {
        const auto [x, y, w, h] = *clip;
        g.clip = core::ClipPath{core::rect_path(x, y, w, h), core::FillRule::NonZero};
    }
    s->stack.push_back(std::move(g));
    Py_RETURN_NONE;
}
VT_REGISTER_METHOD(begin_group, BEGIN_GROUP_DOC);

PyObject* end_group(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(END_GROUP_DOC, "Scene");
    auto* s = reinterpret_cast<SceneObject*>(self);
    Borrow borrow(s, Borrow::Exclusive);
    if (!borrow.ok()) return nullptr;
    if (!parse_args(sig, args, nargs, kw)) return nullptr;
    if (!s->stack.empty()) {
        core::Group g = std::move(s->stack.back());
        s->stack.pop_back();
        append_node(s, core::Node(std::move(g)));
    }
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
    std::string cap = "butt", join = "round", fill_rule = "nonzero";
    if (!parse_args(sig, args, nargs, kw, points, stroke_color, stroke_width, fill_color, close,
                    dash, cap, join, fill_rule))
        return nullptr;
    core::PathNode node;
    if (!points.empty()) {
        node.path.reserve(points.size() + 1);
        node.path.push_back(core::PathSegment::move(points[0].x, points[0].y));
        for (size_t i = 1; i < points.size(); ++i)
            node.path.push_back(core::PathSegment::line(points[i].x, points[i].y));
        if (close) node.path.push_back(core::PathSegment::close());
    }
    if (stroke_color) {
        core::Stroke st;
        st.width = stroke_width;
        st.color = *stroke_color;
        st.cap = core::parse_cap(cap);
        st.join = core::parse_join(join);
        if (dash && dash->size() >= 2) st.dash = std::move(dash);
        node.stroke = std::move(st);
    }
    node.fill = fill_color;
    node.fill_rule = core::parse_fill_rule(fill_rule);
    append_node(s, core::Node(std::move(node)));
    Py_RETURN_NONE;
}
VT_REGISTER_METHOD(add_path, ADD_PATH_DOC);

PyObject* add_image(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(ADD_IMAGE_DOC, "Scene");
    auto* s = reinterpret_cast<SceneObject*>(self);
    Borrow borrow(s, Borrow::Exclusive);
    if (!borrow.ok()) return nullptr;
    ByteList rgba;
    uint32_t width = 0, height = 0;
    double x, y, w, h;
    bool flip_x = false, flip_y = false;
    if (!parse_args(sig, args, nargs, kw, rgba, width, height, x, y, w, h, flip_x, flip_y))
        return nullptr;
    core::ImageNode node;
    node.image.width = width;
    node.image.height = height;
    node.image.rgba = core::share(core::flip_pixels(std::move(rgba.v), width, height, flip_x, flip_y));
    const core::Rect r = core::normalise_rect(x, y, w, h);
    node.x0 = r.x0;
    node.y0 = r.y0;
    node.x1 = r.x1;
    node.y1 = r.y1;
    append_node(s, core::Node(std::move(node)));
    Py_RETURN_NONE;
}
VT_REGISTER_METHOD(add_image, ADD_IMAGE_DOC);

}  // namespace

}  // namespace py
