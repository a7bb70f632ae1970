// The font registry's module functions and Scene's text methods.
#include "python/binding.h"

#include <cstdio>

#include "base/utf8.h"
#include "fonts/fonts.h"
#include "text/text.h"

namespace py {

namespace {

constexpr const char* SET_SANS_SERIF_DOC =
    "set_sans_serif(families)\n--\n\n"
    "Set the preferred body families, tried in order (an empty list restores the default "
    "Arial, Helvetica, Liberation Sans). Drops every resolved body face.";

constexpr const char* GET_SANS_SERIF_DOC =
    "get_sans_serif()\n--\n\n"
    "The preferred body families, or the default list when none was set.";

constexpr const char* SET_MATHTEXT_FONTSET_DOC =
    "set_mathtext_fontset(name)\n--\n\n"
    "Choose the math font set: 'sans' (Fira Math) or 'stix' (STIX Two Math).";

constexpr const char* GET_MATHTEXT_FONTSET_DOC =
    "get_mathtext_fontset()\n--\n\n"
    "The active math font set, 'sans' or 'stix'.";

constexpr const char* RESOLVED_FONT_NAME_DOC =
    "resolved_font_name()\n--\n\n"
    "Family name of the regular body face: the first preferred family installed, else "
    "Liberation Sans.";

constexpr const char* RESOLVED_FONT_VARIANTS_DOC =
    "resolved_font_variants()\n--\n\n"
    "(selector, PostScript name) of the body face each of 'body', 'body-bold', 'body-italic' "
    "and 'body-bolditalic' resolves to.";

constexpr const char* BODY_FONT_BYTES_DOC =
    "body_font_bytes()\n--\n\n"
    "The complete font file of the regular body face.";

constexpr const char* ADD_TEXT_DOC =
    "add_text($self, x, y, text, size, color=(0, 0, 0, 255), font=\"body\")\n--\n\n"
    "Shape text at size points with per-character font fallback and add it with its baseline "
    "origin at (x, y). font is 'body', 'body-bold', 'body-italic', 'body-bolditalic' or 'math'.";

constexpr const char* MEASURE_TEXT_DOC =
    "measure_text($self, text, size, font=\"body\")\n--\n\n"
    "Advance width in points of text shaped in the selected face alone (no fallback).";

constexpr const char* FONT_VMETRICS_DOC =
    "font_vmetrics($self, size, font=\"body\")\n--\n\n"
    "(ascent, descent, line_gap) of the selected face at size points; descent is positive "
    "below the baseline.";

constexpr const char* TEXT_DECORATIONS_DOC =
    "text_decorations($self, size, font=\"body\")\n--\n\n"
    "(underline_offset, underline_thickness, strikeout_offset, strikeout_thickness) in points; "
    "offsets are measured downwards from the baseline.";

constexpr const char* MISSING_GLYPHS_DOC =
    "missing_glyphs($self, text, font=\"body\")\n--\n\n"
    "Characters of text that neither the selected face nor any fallback face can draw, each "
    "once, in order of first appearance.";

// A name as a double-quoted string with backslash escapes, so that control characters and
// quotes in a rejected name show plainly in the message.
std::string debug_quoted(std::string_view s) {
    std::string out = "\"";
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            // NUL has its own case so it shows as \0 rather than in the hex form.
            case 0:
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[16];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                    out += buf;
                } else {
                    out += ch;
                }
        }
    }
    return out + "\"";
}

// As a module function it ignores its first parameter.
PyObject* set_sans_serif(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(SET_SANS_SERIF_DOC);
    std::vector<std::string> families;
    if (!parse_args(sig, args, nargs, kw, families)) return nullptr;
    // The list is moved into the font registry, where, per the docstring, an empty list restores
    // the default families.
    fonts::set_sans_serif(std::move(families));
    Py_RETURN_NONE;
}
VT_REGISTER_FUNCTION(set_sans_serif, SET_SANS_SERIF_DOC);

PyObject* get_sans_serif(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(GET_SANS_SERIF_DOC);
    if (!parse_args(sig, args, nargs, kw)) return nullptr;
    return to_py(fonts::get_sans_serif());
}
VT_REGISTER_FUNCTION(get_sans_serif, GET_SANS_SERIF_DOC);

PyObject* set_mathtext_fontset(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(SET_MATHTEXT_FONTSET_DOC);
    std::string name;
    if (!parse_args(sig, args, nargs, kw, name)) return nullptr;
    // The comparison is exact and case-sensitive, so "Stix" is rejected; debug_quoted makes
    // control characters in the bad name visible in the error.
    if (name != "sans" && name != "stix")
        return raise(Error::value("unknown mathtext fontset " + debug_quoted(name) +
                                  "; expected 'sans' or 'stix'"));
    // The choice is stored as a single flag, which is why get_mathtext_fontset can only report
    // "stix" or "sans".
    fonts::set_mathtext_fontset_stix(name == "stix");
    Py_RETURN_NONE;
}
VT_REGISTER_FUNCTION(set_mathtext_fontset, SET_MATHTEXT_FONTSET_DOC);

PyObject* get_mathtext_fontset(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(GET_MATHTEXT_FONTSET_DOC);
    if (!parse_args(sig, args, nargs, kw)) return nullptr;
    return to_py(fonts::mathtext_fontset_is_stix() ? "stix" : "sans");
}
VT_REGISTER_FUNCTION(get_mathtext_fontset, GET_MATHTEXT_FONTSET_DOC);

PyObject* resolved_font_name(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(RESOLVED_FONT_NAME_DOC);
    if (!parse_args(sig, args, nargs, kw)) return nullptr;
    // The flags (false, false) are bold and italic, so this asks for the regular body face.
    return to_py(fonts::resolve_body(false, false).family);
}
VT_REGISTER_FUNCTION(resolved_font_name, RESOLVED_FONT_NAME_DOC);

PyObject* resolved_font_variants(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(RESOLVED_FONT_VARIANTS_DOC);
    if (!parse_args(sig, args, nargs, kw)) return nullptr;
    // The order of this array fixes the order of the returned list of (selector, name) tuples.
    constexpr const char* selectors[] = {"body", "body-bold", "body-italic", "body-bolditalic"};
    std::vector<std::tuple<std::string, std::string>> out;
    for (const char* sel : selectors) {
        // style_for_kind turns each selector into the bold and italic flags that resolve_body
        // takes.
        const fonts::FaceStyle st = fonts::style_for_kind(sel);
        out.emplace_back(sel, fonts::resolve_body(st.bold, st.italic).postscript_name);
    }
    return to_py(out);
}
VT_REGISTER_FUNCTION(resolved_font_variants, RESOLVED_FONT_VARIANTS_DOC);

PyObject* body_font_bytes(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(BODY_FONT_BYTES_DOC);
    if (!parse_args(sig, args, nargs, kw)) return nullptr;
    const fonts::ResolvedFace face = fonts::resolve_body(false, false);
    // bytes is dereferenced without a check and turned into a Python bytes object holding the
    // whole font file.
    return to_py(std::span<const uint8_t>(*face.font.bytes));
}
VT_REGISTER_FUNCTION(body_font_bytes, BODY_FONT_BYTES_DOC);

PyObject* add_text(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(ADD_TEXT_DOC, "Scene");
    auto* s = reinterpret_cast<SceneObject*>(self);
    // The borrow is exclusive because a node is appended to the scene.
    Borrow borrow(s, Borrow::Exclusive);
    if (!borrow.ok()) return nullptr;
    double x, y;
    std::string text;
    float size;
    // When color is omitted, the text is drawn in opaque black.
    core::Color color{0, 0, 0, 255};
    std::string font = "body";
    if (!parse_args(sig, args, nargs, kw, x, y, text, size, color, font)) return nullptr;
    core::TextNode node;
    // Shaping runs with the lock held, unlike rendering; characters the chosen face lacks are
    // shaped from the fallback faces, giving several runs.
    node.runs =
        text::shape_with_fallback(fonts::font_for_kind(font), fonts::fallback_faces(), text, size);
    // (x, y) is the baseline origin of the first glyph, not the top-left corner of the text.
    node.x = x;
    node.y = y;
    node.color = color;
    append_node(s, core::Node(std::move(node)));
    Py_RETURN_NONE;
}
VT_REGISTER_METHOD(add_text, ADD_TEXT_DOC);

PyObject* measure_text(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(MEASURE_TEXT_DOC, "Scene");
    auto* s = reinterpret_cast<SceneObject*>(self);
    Borrow borrow(s, Borrow::Shared);
    if (!borrow.ok()) return nullptr;
    std::string text;
    float size;
    std::string font = "body";
    if (!parse_args(sig, args, nargs, kw, text, size, font)) return nullptr;
    // Only the selected face is used here, so the width can differ from what add_text lays out
    // with fallback.
    const core::GlyphRun run = text::shape_text(fonts::font_for_kind(font), text, size);
    double width = 0;
    // The width is the sum of the glyph advances in points, so empty text measures 0.
    for (const auto& g : run.glyphs) width += g.advance;
    return to_py(width);
}
VT_REGISTER_METHOD(measure_text, MEASURE_TEXT_DOC);

// font_vmetrics and text_decorations: the scene shared, (size, font) bound, the face's metrics.
std::optional<text::VMetrics> scene_vmetrics(const Signature& sig, PyObject* self,
                                             PyObject* const* args, Py_ssize_t nargs,
                                             PyObject* kw) {
    // The borrow lives only inside this helper and is released before the caller builds its tuple;
    // a nullopt result means Borrow or parse_args has already set the exception.
    Borrow borrow(reinterpret_cast<SceneObject*>(self), Borrow::Shared);
    if (!borrow.ok()) return std::nullopt;
    float size;
    std::string font = "body";
    if (!parse_args(sig, args, nargs, kw, size, font)) return std::nullopt;
    // Both callers take (size, font), so one helper serves them, while each passes its own sig so
    // that errors carry its own name.
    return text::font_vmetrics(fonts::font_for_kind(font), size);
}

PyObject* font_vmetrics(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(FONT_VMETRICS_DOC, "Scene");
    const auto m = scene_vmetrics(sig, self, args, nargs, kw);
    if (!m) return nullptr;
    // The tuple follows the docstring's order, with descent counted positive below the baseline.
    return to_py(std::tuple{m->ascent, m->descent, m->line_gap});
}
VT_REGISTER_METHOD(font_vmetrics, FONT_VMETRICS_DOC);

PyObject* text_decorations(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(TEXT_DECORATIONS_DOC, "Scene");
    const auto m = scene_vmetrics(sig, self, args, nargs, kw);
    if (!m) return nullptr;
    // Only the decoration fields of the same metrics are returned; offsets are measured downward
    // from the baseline, as the docstring says.
    return to_py(std::tuple{m->underline_offset, m->underline_thickness, m->strikeout_offset,
                            m->strikeout_thickness});
}
VT_REGISTER_METHOD(text_decorations, TEXT_DECORATIONS_DOC);

PyObject* missing_glyphs(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(MISSING_GLYPHS_DOC, "Scene");
    auto* s = reinterpret_cast<SceneObject*>(self);
    Borrow borrow(s, Borrow::Shared);
    if (!borrow.ok()) return nullptr;
    std::string text;
    std::string font = "body";
    if (!parse_args(sig, args, nargs, kw, text, font)) return nullptr;
    std::vector<std::string> out;
    const auto& fallbacks = fonts::fallback_faces();
    // The characters the selected face lacks are checked one at a time against the fallback faces.
    for (const char32_t c : text::missing_glyphs(fonts::font_for_kind(font), text)) {
        // The code point is re-encoded as a one-character UTF-8 string, so it can be tested on its
        // own and returned as a str.
        const std::string ch = base::utf8_of(c);
        bool covered = false;
        for (const auto& f : fallbacks)
            if (text::missing_glyphs(f, ch).empty()) {
                covered = true;
                break;
            }
        // The loop does no deduplication of its own, so whether each character appears once, and
        // in what order, follows from text::missing_glyphs.
        if (!covered) out.push_back(ch);
    }
    // The list is empty when every character is drawable.
    return to_py(out);
}
VT_REGISTER_METHOD(missing_glyphs, MISSING_GLYPHS_DOC);

}  // namespace

}  // namespace py
