// Arbitrary bytes as a math label under both font sets: the parser, every construction, the
// layout and the scene nodes it becomes. Nothing may crash, hang or give non-finite metrics for
// a finite size.
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "fonts/fonts.h"
#include "math/math.h"

namespace {

fonts::MathFonts bundle(bool stix) {
    fonts::MathFonts m;
    m.regular = fonts::embedded_body_face({false, false});
    m.bold = fonts::embedded_body_face({true, false});
    m.italic = fonts::embedded_body_face({false, true});
    m.bold_italic = fonts::embedded_body_face({true, true});
    m.symbols = fonts::math_symbol_font();
    m.math = stix ? fonts::stix_math_font() : fonts::fira_math_font();
    if (!stix) m.stix = fonts::stix_math_font();
    m.stix_set = stix;
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fonts::MathFonts SETS[2] = {bundle(false), bundle(true)};
    if (size == 0) return 0;
    // First byte: the font set, bold/italic selectors and the size (4 to 67 points).
    const uint8_t head = data[0];
    fonts::MathFonts m = SETS[head & 1];
    m.want_bold = head & 2;
    m.want_italic = head & 4;
    const float pt = 4.0f + static_cast<float>(head >> 2);
    std::string label("$");
    label.append(reinterpret_cast<const char*>(data + 1), size - 1);
    const math::Layout l = math::build_layout(m, label, pt);
    if (!std::isfinite(l.width) || !std::isfinite(l.ascent) || !std::isfinite(l.depth))
        std::abort();
    const auto nodes = math::layout_nodes(l, 10, 20, core::Color{0, 0, 0, 255});
    if (nodes.size() != l.draws.size()) std::abort();
    (void)math::unknown_commands(m, label, pt);
    return 0;
}
