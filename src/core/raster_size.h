// How many pixels an image gets when a vector writer (SVG, PDF) embeds it: enough for the output
// resolution, never more than the source needs, and never more than EMBED_MAX_PIXELS in all.
#pragma once

#include <cstdint>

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

}  // namespace core
