// The seven embedded faces. Each is copied once, on first use, into a shared buffer that every
// FontData of that face then refers to (so the metrics cache and renderers see one identity).
#include "fonts/embedded_p.h"

#include <mutex>

// Declares, with C linkage, the first byte and the one-past-end marker of each embedded font blob.
#define VT_FONT_SYMBOLS(sym)                  \
    extern "C" const uint8_t vt_font_##sym[]; \
    extern "C" const uint8_t vt_font_##sym##_end[];

VT_FONT_SYMBOLS(liberation_sans_regular)
VT_FONT_SYMBOLS(liberation_sans_bold)
VT_FONT_SYMBOLS(liberation_sans_italic)
VT_FONT_SYMBOLS(liberation_sans_bolditalic)
VT_FONT_SYMBOLS(stix_two_math)
VT_FONT_SYMBOLS(fira_math)
VT_FONT_SYMBOLS(dejavu_sans_subset)

namespace fonts {

namespace {

// A capture-less lambda, so it converts to the data function pointer of EmbeddedFace; the length
// is the distance from the start symbol to the end symbol.
#define VT_FONT_SPAN(sym)                                                                          \
    [] {                                                                                           \
        return std::span<const uint8_t>(vt_font_##sym,                                             \
                                        static_cast<size_t>(vt_font_##sym##_end - vt_font_##sym)); \
    }

// Indexed as bold + 2·italic, the order embedded_liberation relies on.
constexpr EmbeddedFace LIBERATION[4] = {
    {VT_FONT_SPAN(liberation_sans_regular), "LiberationSans-Regular"},
    {VT_FONT_SPAN(liberation_sans_bold), "LiberationSans-Bold"},
    {VT_FONT_SPAN(liberation_sans_italic), "LiberationSans-Italic"},
    {VT_FONT_SPAN(liberation_sans_bolditalic), "LiberationSans-BoldItalic"},
};
constexpr EmbeddedFace STIX{VT_FONT_SPAN(stix_two_math), ""};
constexpr EmbeddedFace FIRA{VT_FONT_SPAN(fira_math), ""};
constexpr EmbeddedFace SYMBOLS{VT_FONT_SPAN(dejavu_sans_subset), ""};

// One slot per embedded face, filled once.
struct Slot {
    std::once_flag once;
    core::SharedBytes bytes;
};
// Indexed by slot_of: 0 to 3 Liberation, 4 STIX, 5 Fira, 6 the symbol subset.
Slot SLOTS[7];

// Faces are told apart by address, not content; any face that is not one of the first six
// constants lands in slot 6.
size_t slot_of(const EmbeddedFace& face) {
    for (size_t i = 0; i < 4; ++i)
        if (&face == &LIBERATION[i]) return i;
    if (&face == &STIX) return 4;
    if (&face == &FIRA) return 5;
    return 6;
}

core::FontData face_data(const EmbeddedFace& face) {
    return {embedded_bytes(face), 0};
}

}  // namespace

// Bold adds 1 and italic 2, so bold italic picks entry 3.
const EmbeddedFace& embedded_liberation(FaceStyle style) {
    return LIBERATION[(style.bold ? 1 : 0) + (style.italic ? 2 : 0)];
}

core::SharedBytes embedded_bytes(const EmbeddedFace& face) {
    Slot& s = SLOTS[slot_of(face)];
    // Concurrent first callers wait until the copy is made; every later call returns the same
    // shared_ptr, which is what gives each face one buffer identity.
    std::call_once(s.once, [&] {
        const auto d = face.data();
        s.bytes = core::share(core::Bytes(d.begin(), d.end()));
    });
    return s.bytes;
}

core::FontData embedded_body_face(FaceStyle style) {
    return face_data(embedded_liberation(style));
}
core::FontData fira_math_font() {
    return face_data(FIRA);
}
core::FontData stix_math_font() {
    return face_data(STIX);
}
core::FontData math_symbol_font() {
    return face_data(SYMBOLS);
}

}  // namespace fonts
