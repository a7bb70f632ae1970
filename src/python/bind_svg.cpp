// Scene.to_svg.
#include "python/binding.h"

#include "svg/svg.h"

namespace py {

namespace {

// The "..." default is deliberate: the real default, 200.0, lives in the local dpi below.
constexpr const char* TO_SVG_DOC =
    "to_svg($self, dpi=...)\n--\n\n"
    "Render to an SVG document string (real `<text>` elements). dpi (default 200.0) sets the "
    "resolution of any embedded raster image; the page itself is resolution-independent, one "
    "user unit per point.";

PyObject* to_svg(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(TO_SVG_DOC, "Scene");
    auto* s = reinterpret_cast<SceneObject*>(self);
    double dpi = 200.0;
    // dpi goes to write_svg unchanged, with no fallback for non-positive values as to_png has.
    if (!parse_args(sig, args, nargs, kw, dpi)) return nullptr;
    Borrow borrow(s, Borrow::Shared);
    if (!borrow.ok()) return nullptr;
    // The SVG is written with the lock released and the shared borrow held; the string becomes a
    // Python str only after the lock returns.
    const std::string doc = without_gil([&] { return svg::write_svg(s->scene, dpi); });
    return to_py(doc);
}
VT_REGISTER_METHOD(to_svg, TO_SVG_DOC);

}  // namespace

}  // namespace py
