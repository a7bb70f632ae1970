// Scene.to_png: render and encode with the interpreter lock released.
#include "python/binding.h"
#include "raster/raster.h"

namespace py {

namespace {

// The text before the "--" line is the signature that Signature::parse reads, and the defaults
// written there have to match the initial values of the locals in to_png.
constexpr const char* TO_PNG_DOC =
    "to_png($self, dpi=200.0, transparent=False)\n--\n\n"
    "Render the scene at dpi (non-finite or non-positive: 72) and return 8-bit RGBA PNG bytes. "
    "With transparent the page is left clear instead of white.";

PyObject* to_png(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    // The signature is parsed once, on the first call; passing "Scene" makes argument errors name
    // Scene.to_png.
    static const Signature sig = Signature::parse(TO_PNG_DOC, "Scene");
    auto* s = reinterpret_cast<SceneObject*>(self);
    double dpi = 200.0;
    bool transparent = false;
    // An omitted argument leaves its local untouched, so the defaults are 200.0 and false.
    if (!parse_args(sig, args, nargs, kw, dpi, transparent)) return nullptr;
    // The shared borrow lasts until the function returns, so it covers the whole lock-free render
    // and the conversion of the result.
    Borrow borrow(s, Borrow::Shared);
    if (!borrow.ok()) return nullptr;
    const core::Scene& scene = s->scene;
    // The lambda runs with the interpreter lock released, so it reads only C++ data: the scene and
    // the parsed dpi and flag.
    Result<core::Bytes> png = without_gil([&]() -> Result<core::Bytes> {
        // For example, dpi 144 gives scale 144 / 72 = 2.0, and NaN, infinity, 0 or -5 fall back to
        // 72, which gives scale 1.0.
        const double d = (std::isfinite(dpi) && dpi > 0) ? dpi : 72.0;
        auto px = raster::render_pixmap(scene, transparent, d / 72.0);
        if (!px) return std::unexpected(px.error());
        // Opaque pages are written as rendered: premultiplied equals straight at alpha 255.
        if (transparent) raster::unpremultiply(px->data);
        // The density stored in the PNG comes from the corrected d, not from the raw argument.
        return raster::encode_png(px->data, px->width, px->height, raster::pixels_per_metre(d));
    });
    // to_py returns bytes on success, or raises the render or encode error once the lock is held
    // again.
    return to_py(png);
}
// VT_REGISTER_METHOD wraps to_png in guarded, so any C++ exception reaches Python as an internal
// error.
VT_REGISTER_METHOD(to_png, TO_PNG_DOC);

}  // namespace

}  // namespace py
