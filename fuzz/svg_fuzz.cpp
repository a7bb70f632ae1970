// Random scenes through the SVG writer; the document must stay valid UTF-8 without the control
// characters XML 1.0 forbids, whatever the text nodes carried.
#include <cstdlib>
#include <string_view>

#include "scene_from_bytes.h"
#include "svg/svg.h"

namespace {

bool xml_safe_utf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
            ++i;
            continue;
        }
        const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (n == 0 || c > 0xF4 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const double dpi = in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(1, 300)
                                        : in.ConsumeFloatingPoint<double>();
    const core::Scene scene = fuzz::SceneBuilder(in).build();
    const std::string doc = svg::write_svg(scene, dpi);
    if (!xml_safe_utf8(doc)) std::abort();
    return 0;
}
