// Scene.to_pdf.
#include "python/binding.h"

#include "base/utf8.h"
#include "pdf/pdf.h"

namespace py {

namespace {

constexpr const char* TO_PDF_DOC =
    "to_pdf($self, tagged=False, title=None, alt=None, dpi=200.0)\n--\n\n"
    "Render to PDF bytes (real, embedded/subsetted, editable text). With tagged, emit a tagged, "
    "accessible PDF whose content is one `Figure` structure element carrying the alt text "
    "(default \"figure\"), plus document metadata: the title, language \"en\" and producer "
    "\"vantrelo\". title and alt are ignored when untagged. dpi sets the resolution of any "
    "embedded raster image.";

// Document text (title, alternative text): any str, a lone surrogate read as U+FFFD, since the
// document stores the text in a form where no character can harm it.
struct DocumentText {
    std::string utf8;
};

// Conversion for DocumentText targets. A non-str object fails with cast_error naming str, and any
// str succeeds.
bool convert(PyObject* o, DocumentText& out) {
    if (!PyUnicode_Check(o)) return cast_error(o, "str");
    const Py_ssize_t n = PyUnicode_GET_LENGTH(o);
    const int kind = PyUnicode_KIND(o);
    const void* data = PyUnicode_DATA(o);
    // Cleared first so that a reused target does not keep earlier text.
    out.utf8.clear();
    for (Py_ssize_t i = 0; i < n; ++i)
        base::append_utf8(out.utf8, static_cast<char32_t>(PyUnicode_READ(kind, data, i)));
    return true;
}

PyObject* to_pdf(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
    static const Signature sig = Signature::parse(TO_PDF_DOC, "Scene");
    auto* s = reinterpret_cast<SceneObject*>(self);
    bool tagged = false;
    std::optional<DocumentText> title, alt;
    double dpi = 200.0;
    // Arguments are parsed before the scene is borrowed here, whereas add_math borrows first.
    if (!parse_args(sig, args, nargs, kw, tagged, title, alt, dpi)) return nullptr;
    Borrow borrow(s, Borrow::Shared);
    if (!borrow.ok()) return nullptr;
    pdf::PdfOptions options;
    options.tagged = tagged;
    // title and alt are kept only when tagged is set. An untagged call parses them and then drops
    // them.
    if (tagged && title) options.title = std::move(title->utf8);
    if (tagged && alt) options.alt = std::move(alt->utf8);
    options.dpi = dpi;
    const core::Scene& scene = s->scene;
    // The scene is read by reference while the lock is released, and the shared borrow is held
    // across the whole write.
    Result<core::Bytes> bytes = without_gil([&] { return pdf::write_pdf(scene, options); });
    // to_py receives the Result itself, error case included.
    return to_py(bytes);
}
VT_REGISTER_METHOD(to_pdf, TO_PDF_DOC);

}  // namespace

}  // namespace py
