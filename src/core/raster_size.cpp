#include "core/raster_size.h"

#include <algorithm>
#include <cmath>

namespace core {

namespace {

double axis_target(uint32_t n, double device, double dpi) {
    const double t = device * dpi / 72.0;
    const double src = n;
    if (src > t) return t;       // reduce to device resolution
    if (n < 2) return src;       // a 1-pixel strip stays one pixel
    if (src < device) return t;  // fewer pixels than points: enlarge
    return src;
}

uint32_t to_u32(double v) {
    return static_cast<uint32_t>(std::clamp(v, 0.0, 4294967295.0));
}

}  // namespace

PixelSize embedded_raster_size(uint32_t width, uint32_t height, double device_w, double device_h,
                               double dpi) {
    const PixelSize keep{width, height};
    if (width == 0 || height == 0) return keep;
    const double r = std::isfinite(dpi) && dpi > 0 ? dpi : 200.0;
    const double tx = axis_target(width, device_w, r);
    const double ty = axis_target(height, device_h, r);
    if (!std::isfinite(tx) || !(tx > 0) || !std::isfinite(ty) || !(ty > 0)) return keep;
    double tw = std::max(std::round(tx), 1.0);
    double th = std::max(std::round(ty), 1.0);
    if (tw * th > EMBED_MAX_PIXELS) {
        const double s = std::sqrt(EMBED_MAX_PIXELS / (tw * th));
        tw = std::round(tw * s);
        th = std::round(th * s);
        // Scaling both axes alike leaves a long strip far over the cap once its short axis is
        // held at one pixel (a band 3 points high and a billion points wide); the long axis then
        // takes the whole budget. Ordinary rounding overshoot (a few pixels) is left alone.
        if (th < 1) {
            th = 1;
            tw = std::min(tw, EMBED_MAX_PIXELS);
        }
        if (tw < 1) {
            tw = 1;
            th = std::min(th, EMBED_MAX_PIXELS);
        }
    }
    return {to_u32(tw), to_u32(th)};
}

std::optional<EmbeddedRaster> prepare_embedded_raster(const ImageNode& node, const Affine& current,
                                                      double dpi) {
    const ImageData& src = node.image;
    // Image formats need at least one pixel each way, and a buffer that does not match its grid
    // (the scene stores whatever it was given) has nothing sound to show. Checked before
    // resampling, whose filter taps grow with the claimed grid, not with the buffer.
    if (src.width == 0 || src.height == 0) return std::nullopt;
    if (!src.has_pixels() && !src.has_values()) return std::nullopt;
    EmbeddedRaster out;
    out.x = std::fmin(node.x0, node.x1);
    out.y = std::fmin(node.y0, node.y1);
    out.w = std::fmax(node.x0, node.x1) - out.x;
    out.h = std::fmax(node.y0, node.y1) - out.y;
    const double dw = std::hypot(current.a * out.w, current.b * out.w);
    const double dh = std::hypot(current.c * out.h, current.d * out.h);
    const PixelSize target = embedded_raster_size(src.width, src.height, dw, dh, dpi);
    if (target != PixelSize{src.width, src.height}) {
        auto resampled = src.resampled_to(target.width, target.height);
        if (!resampled) return std::nullopt;
        out.pixels = std::move(*resampled);
    } else {
        out.pixels = src;
    }
    const ImageData& px = out.pixels;
    if (!px.has_pixels()) return std::nullopt;
    return out;
}

}  // namespace core
