/*
 * Turns a scene into a premultiplied RGBA pixmap. render_pixmap_banded sizes the page from the
 * scene size times the scale. It rejects the page when the page plus the group layers and clip
 * masks of every running band would pass the budget. Otherwise it draws the whole page in one
 * pass, or splits the rows into bands drawn in parallel. Before banded drawing, build_render_cache
 * walks the tree once and stores clip geometry, prepared paths, on-page glyph lists, resampled
 * images and marker stamps, keyed by node address; bands only read it. render_node dispatches by
 * node kind, and groups recurse through draw_group with a composed transform and possibly a
 * narrower mask.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "parallel/parallel.h"
#include "raster/render_p.h"

namespace raster {

namespace {

// Upper clamp of round_u32, so results always convert to uint32_t.
constexpr double MAX_U32 = 4294967295.0;
// Cap on an image's prepared pixel count, applied in image_target_size.
constexpr double MAX_IMAGE_PIXELS = 16000000.0;
// Rows per band; a page at most this tall is always drawn in one pass.
constexpr uint32_t BAND_ROWS = 32;

// round half away from zero, NaN to 0, clamped to the unsigned 32-bit range.
double round_u32(double v) {
    // The negated test sends NaN as well as zero and negatives to 0: round_u32(2.5) is 3,
    // round_u32(-1) is 0, round_u32(1e20) is MAX_U32.
    if (!(v > 0)) return 0;
    return std::min(std::round(v), MAX_U32);
}

std::string size_text(uint32_t w, uint32_t h) {
    return std::to_string(w) + " x " + std::to_string(h);
}

// Saturating, so that absurd scenes still compare as "a lot of work".
double saturate(double w) {
    // NaN counts as infinite here, so a scene with a NaN extent also estimates as heavy.
    return std::isfinite(w) ? w : 1e300;
}

using core::Bounds;
using core::path_bounds;

// Spread of a linear function (kx x + ky y) over the corners of a box.
double spread(double kx, double ky, const Bounds& b) {
    // A linear function takes its extremes at a box's corners. With kx=2, ky=0 over x from 0 to 3
    // the values are 0, 6, 0, 6, so the spread is 6.
    const double v[4] = {kx * b.x0 + ky * b.y0, kx * b.x1 + ky * b.y0, kx * b.x0 + ky * b.y1,
                         kx * b.x1 + ky * b.y1};
    return *std::max_element(v, v + 4) - *std::min_element(v, v + 4);
}

// Declared ahead because groups recurse through nodes_work.
double node_work(const core::Node& node, const core::Affine& t);

double nodes_work(const std::vector<core::Node>& nodes, const core::Affine& t) {
    double sum = 0;
    // Saturates at every step, so one infinite child keeps the sum at 1e300 instead of turning it
    // into NaN.
    for (const auto& n : nodes) sum = saturate(sum + node_work(n, t));
    return sum;
}

// The estimate grows with the device rows touched. A path counts elements times its device height
// (t.b and t.d give device y), so a 10-element path spanning 50 rows gives 500. Text counts glyphs
// times device font height. Images count device area over 32. Markers count copies times the
// marker's device width and height.
double node_work(const core::Node& node, const core::Affine& t) {
    return std::visit(
        [&](const auto& n) -> double {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, core::PathNode>) {
                if (n.path.empty()) return 0;
                const double e = spread(t.b, t.d, path_bounds(n.path));
                return saturate(double(n.path.size()) * std::max(1.0, e));
            } else if constexpr (std::is_same_v<T, core::TextNode>) {
                double sum = 0;
                for (const auto& run : n.runs)
                    sum += double(run.glyphs.size()) * std::max(1.0, run.size * std::abs(t.d));
                return saturate(sum);
            } else if constexpr (std::is_same_v<T, core::ImageNode>) {
                Bounds r;
                r.add({n.x0, n.y0});
                r.add({n.x1, n.y1});
                const double w = spread(t.a, t.c, r), h = spread(t.b, t.d, r);
                // A 100 x 100 device rectangle gives floor(10000 / 32) = 312. A zero or NaN area
                // fails v > 0 and gives 0.
                const double v = std::floor(w * h / 32);
                return v > 0 ? saturate(v) : 0;
            } else if constexpr (std::is_same_v<T, core::MarkersNode>) {
                const Bounds b = path_bounds(n.marker);
                // An empty marker outline counts as 1 x 1, so each position still adds at least 1.
                const double w = b.empty() ? 0 : spread(t.a, t.c, b);
                const double h = b.empty() ? 0 : spread(t.b, t.d, b);
                return saturate(double(n.positions.size()) * std::max(1.0, w) * std::max(1.0, h));
            } else {
                // Children are measured under the group's own transform composed onto the
                // parent's.
                return nodes_work(n.children, compose(t, n.transform));
            }
        },
        static_cast<const core::Node::variant&>(node));
}

// Bytes per canvas pixel of the deepest stack of group layers (4) and clip masks (1).
size_t nesting_bytes_per_px(const std::vector<core::Node>& nodes) {
    // Siblings draw one after another and free their layers, so only the deepest chain counts. A
    // translucent clipped group holding a clipped group gives 5 + 1 = 6 bytes a pixel.
    size_t deepest = 0;
    for (const auto& node : nodes)
        if (const auto* g = std::get_if<core::Group>(&node)) {
            const size_t own = (g->opacity < 1.0f ? 4 : 0) + (g->clip ? 1 : 0);
            deepest = std::max(deepest, own + nesting_bytes_per_px(g->children));
        }
    return deepest;
}

void draw_image(Canvas& canvas, const core::ImageNode& node, const core::Affine& t,
                const Mask* mask, const RenderCache* cache) {
    // The fast path needs no cache, because with a cache the image's pixmap is looked up or built
    // below.
    const auto [w, h] = image_target_size(node, t);
    const core::SharedBytes& src = node.image.rgba;
    // An opaque image drawn at its own size is its own premultiplied pixmap: no copy.
    if (!cache && w > 0 && h > 0 && w == node.image.width && h == node.image.height &&
        node.image.has_pixels() && all_opaque(src->data(), size_t(w) * h)) {
        // Maps the image's pixel grid onto the node's rectangle: one source pixel covers (x1 - x0)
        // / w units across.
        const core::Affine place{(node.x1 - node.x0) / w, 0,       0,
                                 (node.y1 - node.y0) / h, node.x0, node.y0};
        draw_pixels(canvas, src->data(), w, h, to_agg(compose(t, place)), mask);
        return;
    }
    std::shared_ptr<const Pixmap> px;
    bool cached = false;
    if (cache) {
        auto it = cache->images.find({node.image.rgba.get(), w, h});
        if (it != cache->images.end()) {
            px = it->second;
            cached = true;
        }
    }
    // A cached null means image_pixmap already failed for this buffer and size; it is not retried.
    if (cached && !px) return;  // built once already and found undrawable
    if (!px) {
        auto built = image_pixmap(node.image, w, h);
        // An image with no drawable pixels draws nothing.
        if (!built) return;
        px = std::make_shared<const Pixmap>(std::move(*built));
    }
    // The pixmap's own size may differ from the target (image_pixmap can keep the source size), so
    // the scale is taken from it.
    const core::Affine place{(node.x1 - node.x0) / px->width,  0,       0,
                             (node.y1 - node.y0) / px->height, node.x0, node.y0};
    draw_pixels(canvas, px->data.data(), px->width, px->height, to_agg(compose(t, place)), mask);
}

// m x n / 255 rounded, the usual exact byte product.
inline uint8_t mul255(unsigned m, unsigned n) {
    // Adding v >> 8 before the shift approximates division by 255 with rounding. 255 x 255 gives
    // 65153, plus 254, shifted: 255. 128 x 255 gives 32768, plus 128: 32896, shifted: 128.
    const unsigned v = m * n + 128;
    return static_cast<uint8_t>((v + (v >> 8)) >> 8);
}

std::optional<DevicePath> clip_geometry(const core::Group& g, const core::Affine& t,
                                        double page_height) {
    if (!g.clip) return std::nullopt;
    const agg::trans_affine mtx = to_agg(t);
    auto path = convert_path(g.clip->path, mtx);
    // A clip path that does not convert gives nothing, so the group draws under the parent's mask
    // alone.
    if (!path) return std::nullopt;
    return device_fill(*path, mtx, page_height);
}

void draw_group(Canvas& canvas, const core::Group& g, const core::Affine& parent, const Mask* mask,
                const RenderCache* cache) {
    // Children and the clip both use the group's transform composed onto the parent's.
    const core::Affine t = compose(parent, g.transform);
    std::optional<Mask> clip;
    if (g.clip) {
        // A clip that does not convert leaves the active mask as it is.
        std::optional<DevicePath> own;
        const DevicePath* geometry = nullptr;
        // With a cache, only its geometry is used; collect_cache stores every clip that converts,
        // so a missing entry means the clip did not convert.
        if (cache) {
            if (auto it = cache->clips.find(&g); it != cache->clips.end()) geometry = &it->second;
        } else if ((own = clip_geometry(g, t, canvas.page_height))) {
            geometry = &*own;
        }
        if (geometry) {
            clip = rasterize_clip(canvas, *geometry, g.clip->fill_rule);
            // Nested clips intersect: each pixel's coverage becomes the product of both, so 128
            // under a full parent stays 128.
            if (mask) {
                for (size_t i = 0; i < clip->coverage.size(); ++i)
                    clip->coverage[i] = mul255(clip->coverage[i], mask->coverage[i]);
            }
        }
    }
    const Mask* active = clip ? &*clip : mask;
    if (g.opacity < 1.0f) {
        // Children go to a layer composited once, so overlaps inside the group do not double.
        std::vector<uint8_t> layer(size_t(canvas.width) * canvas.height * 4, 0);
        // Keeps the band's origin and page height, so children land on the same device rows as on
        // the canvas itself.
        Canvas lc(layer.data(), canvas.width, canvas.height, canvas.origin_y, canvas.page_height);
        for (const auto& child : g.children) render_node(lc, child, t, active, cache);
        const float op = std::clamp(g.opacity, 0.0f, 1.0f);
        // Opacity 0.5 gives lround(127.5) = 128. Below about 0.002 the cover rounds to 0, and the
        // drawn layer is dropped.
        const auto cover = static_cast<agg::int8u>(std::lround(op * 255.0f));
        if (cover == 0) return;
        // Blended row by row at one constant cover; the children were already clipped while
        // drawing into the layer.
        for (uint32_t y = 0; y < canvas.height; ++y)
            canvas.pixf.blend_from(lc.pixf, 0, int(y), 0, int(y), canvas.width, cover);
    } else {
        for (const auto& child : g.children) render_node(canvas, child, t, active, cache);
    }
}

// Fills the rows with the page colour first, unless they hold it already.
void render_band(uint8_t* rows, uint32_t width, uint32_t band_h, uint32_t r0, uint32_t page_h,
                 std::optional<uint8_t> page, const core::Scene& scene, double s,
                 const RenderCache* cache) {
    // The single-pass caller passes no page colour because its buffer was filled when allocated.
    if (page) std::memset(rows, *page, size_t(width) * band_h * 4);
    // r0 tells the canvas which page row its first row is.
    Canvas canvas(rows, width, band_h, double(r0), double(page_h));
    // Only scaling is applied here; page_height goes to the device conversions instead.
    const core::Affine t{s, 0, 0, s, 0, 0};
    for (const auto& node : scene.nodes) render_node(canvas, node, t, nullptr, cache);
}

}  // namespace

// A path that fails to convert gives empty fill and stroke. Each part is built only when the node
// has that paint.
PreparedPath prepare_path(const core::PathNode& node, const core::Affine& t, double page_height) {
    PreparedPath out;
    const agg::trans_affine mtx = to_agg(t);
    auto path = convert_path(node.path, mtx);
    if (!path) return out;
    if (node.fill) out.fill = device_fill(*path, mtx, page_height);
    if (node.stroke) out.stroke = device_stroke(*path, mtx, *node.stroke, page_height);
    return out;
}

uint64_t scene_work(const std::vector<core::Node>& nodes, const core::Affine& transform) {
    const double w = nodes_work(nodes, transform);
    // 1.8e19 is just below 2^64, so the saturated 1e300 and anything near the top map to
    // UINT64_MAX instead of overflowing the cast.
    return w >= 1.8e19 ? UINT64_MAX : uint64_t(w);
}

std::pair<uint32_t, uint32_t> image_target_size(const core::ImageNode& node,
                                                const core::Affine& t) {
    const uint32_t sw = node.image.width, sh = node.image.height;
    // Device length of the rectangle's x edge: the length of the vector (a, b) times the width.
    const double dw = std::hypot(t.a * (node.x1 - node.x0), t.b * (node.x1 - node.x0));
    const double dh = std::hypot(t.c * (node.y1 - node.y0), t.d * (node.y1 - node.y0));
    // Past 8x magnification nearest-neighbour sampling of the source does the stretching.
    const double tw = (sw < dw && dw / sw > 8) ? sw : dw;
    const double th = (sh < dh && dh / sh > 8) ? sh : dh;
    // A zero-sized source, or a target that is non-finite or not positive, falls back to the
    // image's own size.
    if (sw == 0 || sh == 0 || !std::isfinite(tw) || !(tw > 0) || !std::isfinite(th) || !(th > 0))
        return {sw, sh};
    double w = std::max(round_u32(tw), 1.0), h = std::max(round_u32(th), 1.0);
    // Shrinks both sides by the same factor. 8000 x 4000 (32e6 px) gives k = 0.7071 and 5657 x
    // 2828, just under 16e6.
    if (w * h > MAX_IMAGE_PIXELS) {
        const double k = std::sqrt(MAX_IMAGE_PIXELS / (w * h));
        w = std::max(std::round(w * k), 1.0);
        h = std::max(std::round(h * k), 1.0);
    }
    return {uint32_t(std::min(w, MAX_U32)), uint32_t(std::min(h, MAX_U32))};
}

std::optional<Pixmap> image_pixmap(const core::ImageData& image, uint32_t w, uint32_t h) {
    std::optional<core::ImageData> resampled;
    // Resamples only when the size differs; when resampling gives nothing, the image is used at
    // its own size.
    if (w != image.width || h != image.height) resampled = image.resampled_to(w, h);
    const core::ImageData& src = resampled ? *resampled : image;
    if (src.width == 0 || src.height == 0 || !src.has_pixels()) return std::nullopt;
    Pixmap px{src.width, src.height, *src.rgba};
    // Premultiplies with rounding: a channel of 200 at alpha 128 gives (25600 + 127) / 255 = 100.
    // Opaque pixels are skipped unchanged.
    for (size_t i = 0; i < px.data.size(); i += 4) {
        const unsigned a = px.data[i + 3];
        if (a == 255) continue;
        for (int k = 0; k < 3; ++k) px.data[i + k] = uint8_t((px.data[i + k] * a + 127) / 255);
    }
    return px;
}

namespace {

// A path node with its full transform from the page, so its geometry can be prepared away from the
// tree walk.
struct PathJob {
    const core::PathNode* node;
    core::Affine transform;
};

void collect_cache(const std::vector<core::Node>& nodes, const core::Affine& t, RenderCache& cache,
                   std::vector<PathJob>& paths) {
    for (const auto& node : nodes) {
        if (const auto* g = std::get_if<core::Group>(&node)) {
            const core::Affine inner = compose(t, g->transform);
            if (auto clip = clip_geometry(*g, inner, cache.page_height))
                cache.clips[g] = std::move(*clip);
            collect_cache(g->children, inner, cache, paths);
        } else if (const auto* p = std::get_if<core::PathNode>(&node)) {
            paths.push_back({p, t});
        } else if (const auto* text = std::get_if<core::TextNode>(&node)) {
            auto refs = glyphs_on_page(*text, t, cache.page_width, cache.page_height);
            // A glyph list that does not fit the room is dropped; the band then checks each glyph
            // itself.
            if (cache.take(refs.size() * sizeof(GlyphRef))) cache.text[text] = std::move(refs);
        } else if (const auto* im = std::get_if<core::ImageNode>(&node)) {
            const auto [w, h] = image_target_size(*im, t);
            const std::tuple<const void*, uint32_t, uint32_t> key{im->image.rgba.get(), w, h};
            // Nodes sharing one pixel buffer at the same size share one entry. The cap is tested
            // before building, so the last image stored can carry the total past it.
            if (cache.images.contains(key) || cache.image_bytes >= IMAGE_CACHE_BYTES) continue;
            auto px = image_pixmap(im->image, w, h);
            if (!px) {
                // Failure is remembered as null, so bands skip the image without rebuilding it.
                cache.images[key] = nullptr;
            } else if (cache.take(px->data.size())) {
                cache.image_bytes += px->data.size();
                cache.images[key] = std::make_shared<const Pixmap>(std::move(*px));
            }
        } else if (const auto* m = std::get_if<core::MarkersNode>(&node)) {
            // Only sets of at least STAMP_MIN_POSITIONS copies get tiles, and only while stamp
            // bytes are under their cap. Tiles that do not fit the room are dropped, and bands
            // build them per band.
            if (m->positions.size() >= STAMP_MIN_POSITIONS)
                if (cache.stamp_bytes < STAMP_CACHE_BYTES)
                    if (auto tiles = build_stamp_tiles(*m, t)) {
                        const size_t bytes = stamp_bytes(*tiles);
                        if (!cache.take(bytes)) continue;
                        cache.stamp_bytes += bytes;
                        cache.stamps[m] = std::move(*tiles);
                    }
        }
    }
}

}  // namespace

void build_render_cache(const std::vector<core::Node>& nodes, const core::Affine& t,
                        RenderCache& cache) {
    // Tree order, so batches and the cache fill follow paint order.
    std::vector<PathJob> jobs;
    collect_cache(nodes, t, cache, jobs);
    // Path geometry (flattening, dashing, stroking) is the bulk of the work and independent
    // per node: prepared on the pool, stored in node order, in batches so that no more than one
    // batch is held beyond the cache's cap.
    constexpr size_t BATCH = 256;
    for (size_t b0 = 0; b0 < jobs.size(); b0 += BATCH) {
        const std::vector<PathJob> batch(jobs.begin() + b0,
                                         jobs.begin() + std::min(jobs.size(), b0 + BATCH));
        // Results come back in batch order, so index i still pairs with batch[i].
        std::vector<PreparedPath> prepared = parallel::ordered_map(batch, [&](const PathJob& j) {
            return prepare_path(*j.node, j.transform, cache.page_height);
        });
        for (size_t i = 0; i < batch.size(); ++i) {
            const size_t bytes = prepared[i].fill.bytes() + prepared[i].stroke.bytes();
            // The first path past the cap or the room stops the whole cache build. It and every
            // later path are prepared inside each band instead.
            if (cache.path_bytes + bytes > PATH_CACHE_BYTES || !cache.take(bytes)) return;
            cache.path_bytes += bytes;
            cache.paths[batch[i].node] = std::move(prepared[i]);
        }
    }
}

void render_node(Canvas& canvas, const core::Node& node, const core::Affine& t, const Mask* mask,
                 const RenderCache* cache) {
    std::visit(
        [&](const auto& n) {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, core::PathNode>) {
                std::optional<PreparedPath> own;
                const PreparedPath* p = nullptr;
                if (cache) {
                    // Without a cache entry the geometry is prepared here, once per band that
                    // reaches the node.
                    if (auto it = cache->paths.find(&n); it != cache->paths.end()) p = &it->second;
                }
                if (!p) p = &own.emplace(prepare_path(n, t, canvas.page_height));
                if (n.fill) fill_device(canvas, p->fill, n.fill_rule, *n.fill, mask);
                // A stroke outline is filled with the non-zero rule, whatever the node's own fill
                // rule.
                if (n.stroke)
                    fill_device(canvas, p->stroke, core::FillRule::NonZero, n.stroke->color, mask);
            } else if constexpr (std::is_same_v<T, core::TextNode>) {
                const std::vector<GlyphRef>* on_page = nullptr;
                if (cache)
                    if (auto it = cache->text.find(&n); it != cache->text.end())
                        on_page = &it->second;
                // A null list makes render_text test each glyph itself.
                render_text(canvas, n, t, mask, on_page);
            } else if constexpr (std::is_same_v<T, core::ImageNode>) {
                draw_image(canvas, n, t, mask, cache);
            } else if constexpr (std::is_same_v<T, core::MarkersNode>) {
                render_markers(canvas, n, t, mask, cache);
            } else {
                draw_group(canvas, n, t, mask, cache);
            }
        },
        static_cast<const core::Node::variant&>(node));
}

Result<Pixmap> render_pixmap(const core::Scene& scene, bool transparent, double scale) {
    return render_pixmap_banded(scene, transparent, scale, BandMode::Auto);
}

Result<Pixmap> render_pixmap_banded(const core::Scene& scene, bool transparent, double scale,
                                    BandMode mode, double budget_bytes) {
    const double s = (std::isfinite(scale) && scale > 0) ? scale : 1.0;
    // A 400 x 300 pt scene at scale 2 becomes 800 x 600 px, and never less than 1 x 1.
    const auto w = uint32_t(std::max(round_u32(scene.width * s), 1.0));
    const auto h = uint32_t(std::max(round_u32(scene.height * s), 1.0));
    const double bytes = double(w) * h * 4;
    // 4e9 bytes is about 1e9 pixels. The message reports size and gigabytes with one decimal.
    if (bytes > 4e9) {
        char gb[32];
        std::snprintf(gb, sizeof gb, "%.1f", bytes / 1e9);
        return std::unexpected(Error::value("raster would be " + size_text(w, h) + " px (" + gb +
                                            " GB, limit 4 GB); reduce the figure size or the dpi"));
    }
    // Even under 4 GB, a single row's byte length has to fit a signed 32-bit count.
    if (size_t(w) * 4 > 2147483647u)
        return std::unexpected(Error::value("cannot allocate a " + size_text(w, h) + " px raster"));

    // All bytes 255 is opaque white in premultiplied RGBA; all 0 is transparent.
    const uint8_t page = transparent ? 0 : 255;
    const core::Affine page_t{s, 0, 0, s, 0, 0};
    // Pages taller than the rasterizer's range are always banded: band-local coordinates stay
    // small whatever the page height.
    const bool single = h <= MAX_TARGET_EXTENT &&
                        (mode == BandMode::Single ||
                         (mode == BandMode::Auto && (double(w) * h < 250000 || h <= BAND_ROWS ||
                                                     scene_work(scene.nodes, page_t) < 400000)));
    // Every translucent group draws into a layer of the canvas (4 bytes a pixel) and every clip
    // into a mask (1 byte), level by level, on each band running at once: all of it is counted
    // against one budget with the page before anything is allocated.
    const uint32_t bands = single ? 1 : (h + BAND_ROWS - 1) / BAND_ROWS;
    // Rows are spread evenly over the bands: h = 100 gives 4 bands of 25 rows, not 32 + 32 + 32 +
    // 4.
    const uint32_t rows = (h + bands - 1) / bands;
    // Only bands running at once hold layers, at most one per worker.
    const double running = std::min<double>(bands, double(parallel::worker_count()));
    const double page_bytes = double(w) * h * 4;
    // Depth 5, width 800, 32 rows and 8 workers give 5 x 800 x 32 x 8 = 1,024,000 bytes.
    const double stack_bytes = double(nesting_bytes_per_px(scene.nodes)) * w * rows * running;
    if (page_bytes + stack_bytes > budget_bytes) {
        char msg[256];
        std::snprintf(msg, sizeof msg,
                      "rendering would need %.1f GB for the page and %.1f GB for the layers and "
                      "masks of nested translucent or clipped groups (limit %g GB); reduce the "
                      "figure size, the dpi or the nesting",
                      page_bytes / 1e9, stack_bytes / 1e9, budget_bytes / 1e9);
        return std::unexpected(Error::memory(msg));
    }
    if (single) {
        // Filled as it is allocated: one pass over the pixels, not two.
        Pixmap px{w, h, std::vector<uint8_t>(size_t(w) * h * 4, page)};
        // Without bands there is no work to share, so no cache is built.
        render_band(px.data.data(), w, h, 0, h, std::nullopt, scene, s, nullptr);
        return px;
    }
    // Bands fill their own rows just before drawing, while the rows are in cache.
    Pixmap px{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    RenderCache cache;
    cache.page_width = w;
    cache.page_height = h;
    // The cache may use only what the page and the layer stacks leave of the budget.
    cache.room = size_t(budget_bytes - page_bytes - stack_bytes);
    // Built before any band starts, so bands only read it.
    build_render_cache(scene.nodes, page_t, cache);
    parallel::for_each_index(bands, [&](size_t b) {
        const uint32_t r0 = uint32_t(b) * rows;
        // Guards a band that would start past the last row.
        if (r0 >= h) return;
        // The last band may be shorter: h = 600 gives rows = 32, and band 18 starts at 576 with 24
        // rows.
        const uint32_t n = std::min(rows, h - r0);
        render_band(px.data.data() + size_t(r0) * w * 4, w, n, r0, h, page, scene, s, &cache);
    });
    return px;
}

}  // namespace raster
