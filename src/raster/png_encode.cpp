#include <cmath>

#include "raster/raster.h"

namespace raster {

void unpremultiply(std::span<uint8_t>) {}

uint32_t pixels_per_metre(double dpi) {
    const double v = std::round(dpi / 0.0254);
    if (!(v > 0)) return 0;
    return v >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(v);
}

Result<void> check_frame_len(size_t, size_t, uint32_t, std::string_view) { return {}; }

Result<core::Bytes> encode_png(std::span<const uint8_t>, uint32_t, uint32_t, uint32_t) {
    return std::unexpected(Error::value("PNG encoding is not available yet"));
}

Result<core::Bytes> encode_apng(std::span<const Pixmap>, uint32_t, uint32_t, double, uint16_t,
                                uint16_t, bool) {
    return std::unexpected(Error::value("APNG encoding is not available yet"));
}

}  // namespace raster
