// The animation pipelines: frames rendered in parallel, then quantized (GIF) or compressed (APNG)
// in parallel, then assembled in frame order on the calling thread.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>

#include "parallel/parallel.h"
#include "raster/anim.h"
#include "raster/raster.h"

namespace raster {

namespace {

constexpr uint32_t GIF_MAX_SIDE = 65535;

// render_pixmap's size rule, so the whole animation can be bounded before any frame is drawn.
double device_side(double points, double scale) {
    const double v = std::round(points * scale);
    if (!(v >= 1)) return 1;
    return std::min(v, 4294967295.0);
}

// Every frame stays in memory until the stream is written, so render_pixmap's 4 GB bound on one
// frame is applied to the sum of the frames too. A single frame over the bound is left out of
// the sum and left to render_pixmap, which refuses it with its own message.
Result<void> check_frames_fit(std::span<const core::Scene* const> scenes, double scale,
                              std::string_view name) {
    const double s = std::isfinite(scale) && scale > 0 ? scale : 1.0;
    double pixels = 0;
    for (const core::Scene* scene : scenes) {
        const double px = device_side(scene->width, s) * device_side(scene->height, s);
        if (px * 4 > ALLOC_LIMIT_BYTES) continue;  // render_pixmap reports this frame
        pixels += px;
    }
    char what[96];
    std::snprintf(what, sizeof what, "%zu frames of %.1f megapixels in all", scenes.size(),
                  pixels / 1e6);
    return check_alloc(name, what, pixels * 4);
}

// Renders every scene as one task on the pool; once a frame has failed, frames not yet started
// are skipped. The first failure in frame order is reported.
Result<std::vector<Pixmap>> render_frames(std::span<const core::Scene* const> scenes,
                                          double scale) {
    std::vector<Pixmap> frames(scenes.size());
    std::vector<std::optional<Error>> errors(scenes.size());
    std::atomic<bool> failed{false};
    parallel::for_each_index(scenes.size(), [&](size_t i) {
        if (failed.load(std::memory_order_relaxed)) return;
        auto r = render_pixmap(*scenes[i], false, scale);
        if (r) {
            frames[i] = std::move(*r);
        } else {
            errors[i] = std::move(r.error());
            failed.store(true, std::memory_order_relaxed);
        }
    });
    for (auto& e : errors)
        if (e) return std::unexpected(std::move(*e));
    return frames;
}

std::string size_mismatch(uint32_t w0, uint32_t h0, uint32_t w, uint32_t h) {
    return "every animation frame must be " + std::to_string(w0) + " x " + std::to_string(h0) +
           " px, got " + std::to_string(w) + " x " + std::to_string(h);
}

}  // namespace

Result<core::Bytes> render_gif(std::span<const core::Scene* const> scenes, double scale,
                               uint16_t delay_cs, bool infinite) {
    if (auto ok = check_frames_fit(scenes, scale, "scenes_to_gif"); !ok)
        return std::unexpected(ok.error());
    auto rendered = render_frames(scenes, scale);
    if (!rendered) return std::unexpected(rendered.error());
    std::vector<Pixmap>& frames = *rendered;
    if (frames.empty()) return std::unexpected(Error::value("animation needs at least one frame"));

    const uint32_t w = frames[0].width, h = frames[0].height;
    if (w > GIF_MAX_SIDE || h > GIF_MAX_SIDE)
        return std::unexpected(Error::value(
            "a GIF frame can be at most 65535 x 65535 px; this animation is " + std::to_string(w) +
            " x " + std::to_string(h) +
            ". Reduce the figure size or the dpi, or save an APNG (`.png`), which has no such "
            "limit."));

    std::vector<GifFrame> records(frames.size());
    std::vector<std::optional<Error>> errors(frames.size());
    parallel::for_each_index(frames.size(), [&](size_t i) {
        Pixmap& f = frames[i];
        if (f.width != w || f.height != h) {
            errors[i] = Error::value(size_mismatch(w, h, f.width, f.height));
            return;
        }
        if (auto ok =
                check_frame_len(f.data.size(), size_t(w) * 4, h, "frame " + std::to_string(i));
            !ok) {
            errors[i] = std::move(ok.error());
            return;
        }
        // Rendered opaque, so the premultiplied bytes are the straight ones.
        records[i] = gif_frame_from_rgba(f.data);
        std::vector<uint8_t>().swap(f.data);  // the indexed copy replaces it
    });
    for (auto& e : errors)
        if (e) return std::unexpected(std::move(*e));
    return write_gif(records, w, h, delay_cs, infinite);
}

Result<core::Bytes> render_apng(std::span<const core::Scene* const> scenes, double dpi,
                                uint16_t delay_num, uint16_t delay_den, bool infinite) {
    const double r = std::isfinite(dpi) && dpi > 0 ? dpi : 72.0;
    if (auto ok = check_frames_fit(scenes, r / 72, "scenes_to_apng"); !ok)
        return std::unexpected(ok.error());
    auto rendered = render_frames(scenes, r / 72);
    if (!rendered) return std::unexpected(rendered.error());
    const std::vector<Pixmap>& frames = *rendered;
    if (frames.empty()) return std::unexpected(Error::value("animation needs at least one frame"));
    return encode_apng(frames, frames[0].width, frames[0].height, r, delay_num, delay_den,
                       infinite);
}

}  // namespace raster
