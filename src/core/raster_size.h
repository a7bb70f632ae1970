// How many pixels an image gets when a vector writer (SVG, PDF) embeds it: enough for the output
// resolution, never more than the source needs, and never more than EMBED_MAX_PIXELS in all.
#pragma once

#include <cstdint>
#include <optional>

#include "core/scene.h"

namespace core {

inline constexpr double EMBED_MAX_PIXELS = 16'000'000.0;

struct PixelSize {
    uint32_t width = 0, height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// Target pixel grid for a width x height image whose rectangle measures device_w x device_h
// points on the page, embedded at `dpi` (non-finite or non-positive: 200). An image is reduced
// to the device resolution, enlarged when it has fewer pixels than points (except a 1-pixel
// axis, which stays 1), otherwise kept. Non-finite or non-positive targets keep the source size.
PixelSize embedded_raster_size(uint32_t width, uint32_t height, double device_w, double device_h,
                               double dpi);

// An image node as a vector writer embeds it: its rectangle on the page (in the node's local
// space) and the pixels resampled to embedded_raster_size under the enclosing transform
// `current`. Nothing when there is nothing sound to show: an empty pixel grid, a buffer that
// does not back its declared grid, or a failed resample.
struct EmbeddedRaster {
    ImageData pixels;  // rgba present and width x height x 4 bytes
    double x = 0, y = 0, w = 0, h = 0;
};
std::optional<EmbeddedRaster> prepare_embedded_raster(const ImageNode& node, const Affine& current,
                                                      double dpi);

}  // namespace core
