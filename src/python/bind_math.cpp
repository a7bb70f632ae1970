// Scene's math methods: labels with $...$ spans typeset and added as nodes, measured, or
// searched for unknown commands. Layout runs without the interpreter lock.
#include "python/binding.h"

#include "fonts/fonts.h"
#include "math/math.h"

namespace py {

namespace {

constexpr const char* ADD_MATH_DOC =
    "add_math($self, x, y, text, size, color=(0, 0, 0, 255), font=\"body\")\n--\n\n"
    "Typeset a label whose $...$ spans are TeX-like math and add it with the left end of its "
    "baseline at (x, y). Plain text is shaped with font fallback in the body face font selects.";

constexpr const char* MEASURE_MATH_DOC =
    "measure_math($self, text, size, font=\"body\")\n--\n\n"
    "(width, ascent, depth) in points of the label as add_math would set it; ascent is "
    "measured upwards and depth downwards from the baseline.";

constexpr const char* MATH_UNKNOWN_COMMANDS_DOC =
    "math_unknown_commands($self, text, size, font=\"body\")\n--\n\n"
    "Names of the commands in the label's math the engine does not know (typeset as their "
    "own names), in order, repeats kept.";

// Builds the font bundle for one call from the body faces, the math font and the caller's font
// selector. Each method rebuilds it while holding the interpreter lock.
fonts::MathFonts bundle(const std::string& font) {
    return fonts::math_fonts(fonts::body_faces(), fonts::math_font(), font);
}

PyObject* add_math(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(ADD_MATH_DOC, "Scene");
    auto* s = reinterpret_cast<SceneObject*>(self);
    // The borrow is exclusive because nodes are appended to the scene. It is taken before argument
    // parsing and held until return.
    Borrow borrow(s, Borrow::Exclusive);
    if (!borrow.ok()) return nullptr;
    double x, y;
    std::string text;
    float size;
    core::Color color{0, 0, 0, 255};
    std::string font = "body";
    if (!parse_args(sig, args, nargs, kw, x, y, text, size, color, font)) return nullptr;
    // The bundle is made before the lock is released and is captured by reference in the lambda.
    const fonts::MathFonts m = bundle(font);
    // Both the layout and its conversion into nodes placed at (x, y) in the given color run
    // without the lock.
    std::vector<core::Node> nodes = without_gil([&] {
        return math::layout_nodes(math::build_layout(m, text, size), x, y, color);
    });
    // Nodes are appended only after the lock is back, in the order layout_nodes returned them.
    for (core::Node& n : nodes) append_node(s, std::move(n));
    Py_RETURN_NONE;
}
VT_REGISTER_METHOD(add_math, ADD_MATH_DOC);

PyObject* measure_math(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(MEASURE_MATH_DOC, "Scene");
    // The borrow is shared because measuring reads the scene without changing it.
    Borrow borrow(reinterpret_cast<SceneObject*>(self), Borrow::Shared);
    if (!borrow.ok()) return nullptr;
    std::string text;
    float size;
    std::string font = "body";
    if (!parse_args(sig, args, nargs, kw, text, size, font)) return nullptr;
    const fonts::MathFonts m = bundle(font);
    const math::Layout l = without_gil([&] { return math::build_layout(m, text, size); });
    // The layout's float metrics are widened to double for the Python tuple.
    return to_py(std::tuple{static_cast<double>(l.width), static_cast<double>(l.ascent),
                            static_cast<double>(l.depth)});
}
VT_REGISTER_METHOD(measure_math, MEASURE_MATH_DOC);

PyObject* math_unknown_commands(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kw) {
    static const Signature sig = Signature::parse(MATH_UNKNOWN_COMMANDS_DOC, "Scene");
    Borrow borrow(reinterpret_cast<SceneObject*>(self), Borrow::Shared);
    if (!borrow.ok()) return nullptr;
    std::string text;
    float size;
    std::string font = "body";
    if (!parse_args(sig, args, nargs, kw, text, size, font)) return nullptr;
    const fonts::MathFonts m = bundle(font);
    // Names come back in order of appearance with repeats kept, so two uses of one unknown command
    // give two entries.
    const std::vector<std::string> names =
        without_gil([&] { return math::unknown_commands(m, text, size); });
    return to_py(names);
}
VT_REGISTER_METHOD(math_unknown_commands, MATH_UNKNOWN_COMMANDS_DOC);

}  // namespace

}  // namespace py
