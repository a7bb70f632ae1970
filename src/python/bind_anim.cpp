// Animated export: scenes_to_gif and scenes_to_apng.
#include "python/binding.h"

#include <memory>

#include "raster/anim.h"

namespace py {

namespace {

// The same text is the Python docstring and, through Signature::parse in scenes_to_gif, the
// parameter list that parse_args fills in order (scenes, scale, delay_cs, infinite), so renaming
// or reordering a parameter here must be matched by the variables passed there.
constexpr const char* SCENES_TO_GIF_DOC =
    "scenes_to_gif(scenes, scale, delay_cs, infinite=True)\n--\n\n"
    "Encode a sequence of equally-sized [`Scene`]s as an animated GIF.\n\n"
    "scenes is a list of Scene objects, one per frame; scale is the number of device pixels per "
    "point (dpi / 72); delay_cs is the delay of every frame in centiseconds (0 to 65535). Each "
    "frame gets its own palette of at most 256 colours. `infinite` loops forever vs. plays "
    "once.";

constexpr const char* SCENES_TO_APNG_DOC =
    "scenes_to_apng(scenes, dpi, delay_num, delay_den, infinite=True)\n--\n\n"
    "Encode a sequence of equally-sized [`Scene`]s as an animated PNG.\n\n"
    "scenes is a list of Scene objects, one per frame; dpi is the resolution the frames are "
    "rendered at (72 when it is not finite and positive); every frame shows for delay_num / "
    "delay_den seconds (both 0 to 65535). Frames keep full colour. `infinite` loops forever vs. "
    "plays once.";

// The steps both exports share: refuse an empty list, borrow every scene read-only for the whole
// call (a scene listed twice is borrowed twice), run the pipeline without the lock.
template <class F>
PyObject* export_animation(const std::vector<SceneRef>& scenes, F&& pipeline) {
    // An empty list is refused before any scene is borrowed, so nothing has to be released on this
    // path.
    if (scenes.empty()) return raise(Error::value("animation needs at least one frame"));
    // Each Borrow sits behind its own pointer and lives until the function returns, which is after
    // the pipeline has finished reading the frames; on an early return the vector releases the
    // borrows already taken.
    std::vector<std::unique_ptr<Borrow>> borrows;
    std::vector<const core::Scene*> frames;
    borrows.reserve(scenes.size());
    frames.reserve(scenes.size());
    for (const SceneRef& s : scenes) {
        borrows.push_back(std::make_unique<Borrow>(s.get(), Borrow::Shared));
        if (!borrows.back()->ok()) return nullptr;
        frames.push_back(&s.get()->scene);
    }
    // The pipeline runs with the GIL released; the frame pointers stay usable because every scene
    // is still held by its shared borrow.
    auto r = without_gil([&] { return pipeline(std::span<const core::Scene* const>(frames)); });
    return to_py(r);
}

PyObject* scenes_to_gif(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(SCENES_TO_GIF_DOC);
    std::vector<SceneRef> scenes;
    double scale = 1.0;
    uint16_t delay_cs = 0;
    bool infinite = true;
    if (!parse_args(sig, args, nargs, kw, scenes, scale, delay_cs, infinite)) return nullptr;
    return export_animation(scenes, [&](std::span<const core::Scene* const> frames) {
        // The lambda captures the parsed arguments by reference and touches only C++ values, since
        // it runs without the GIL.
        return raster::render_gif(frames, scale, delay_cs, infinite);
    });
}
VT_REGISTER_FUNCTION(scenes_to_gif, SCENES_TO_GIF_DOC);

PyObject* scenes_to_apng(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(SCENES_TO_APNG_DOC);
    // dpi, delay_num and delay_den are required by the signature above, so only infinite can keep
    // its start value when left out.
    std::vector<SceneRef> scenes;
    double dpi = 72.0;
    uint16_t delay_num = 0, delay_den = 0;
    bool infinite = true;
    if (!parse_args(sig, args, nargs, kw, scenes, dpi, delay_num, delay_den, infinite))
        return nullptr;
    return export_animation(scenes, [&](std::span<const core::Scene* const> frames) {
        return raster::render_apng(frames, dpi, delay_num, delay_den, infinite);
    });
}
VT_REGISTER_FUNCTION(scenes_to_apng, SCENES_TO_APNG_DOC);

}  // namespace

}  // namespace py
