// Animated export: sequences of equally sized scenes to an animated GIF or APNG, frames rendered
// and quantized in parallel, assembled in order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/result.h"
#include "core/scene.h"

namespace raster {

// One frame reduced to indexed colour.
struct GifFrame {
    std::vector<uint8_t> indices;                 // one per pixel, rows top to bottom
    std::vector<std::array<uint8_t, 3>> palette;  // 1..256 entries, unpadded
    std::optional<uint8_t> transparent;           // palette index of the transparent colour
};

// Indexed copy of W x H straight-alpha RGBA pixels (rgba.size() / 4 of them). Any alpha but 0
// counts as opaque; every alpha-0 pixel takes the colour of the first one (both rules are applied
// to `rgba` in place, which spares a copy of the frame). At most 256 colours give the exact
// palette in ascending (r, g, b, a) order; more are quantized with NeuQuant at sampling factor
// 10, reserving the last entry for the transparent colour when there is one.
GifFrame gif_frame_from_rgba(std::span<uint8_t> rgba);

// GIF89a stream of the frames, each W x H with its own local colour table, shown for delay_cs
// centiseconds and left in place; `infinite` adds the NETSCAPE2.0 loop-forever block, otherwise
// the animation plays once.
Result<core::Bytes> write_gif(std::span<const GifFrame> frames, uint32_t width, uint32_t height,
                              uint16_t delay_cs, bool infinite);

// Renders every scene at `scale` device pixels per point (render_pixmap's rule for bad scales)
// and encodes the frames as an animated GIF.
Result<core::Bytes> render_gif(std::span<const core::Scene* const> scenes, double scale,
                               uint16_t delay_cs, bool infinite);

// Renders every scene at dpi / 72 (72 dpi when dpi is not finite and positive) and encodes the
// frames as an animated PNG; every frame shows for delay_num / delay_den seconds.
Result<core::Bytes> render_apng(std::span<const core::Scene* const> scenes, double dpi,
                                uint16_t delay_num, uint16_t delay_den, bool infinite);

}  // namespace raster
