// The renderer's inner interface: node drawing, work estimate, image sizing and the per-render
// cache shared by bands. Stamps for large marker sets plug into render_markers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "core/scene.h"
#include "raster/agg_bridge_p.h"
#include "raster/raster.h"
#include "raster/stamps_p.h"

namespace raster {

enum class BandMode { Auto, Single, Banded };

// render_pixmap with the band decision forced (tests compare both ways) and the memory budget
// of the whole render (page, group layers, clip masks, caches) as given.
Result<Pixmap> render_pixmap_banded(const core::Scene& scene, bool transparent, double scale,
                                    BandMode mode, double budget_bytes = ALLOC_LIMIT_BYTES);

// A path node's fill and stroke outline in page device coordinates (either may be empty).
struct PreparedPath {
    DevicePath fill, stroke;
};

PreparedPath prepare_path(const core::PathNode& node, const core::Affine& transform,
                          double page_height);

// A glyph of a text node: its run and its index in the run.
struct GlyphRef {
    uint32_t run, glyph;
};

// Built once before bands start, read-only while they run.
struct RenderCache {
    double page_height = 0;  // device px, for the geometry below
    // (pixel buffer identity, target width, target height) -> premultiplied pixmap, or null
    // when the image draws nothing at that size.
    std::map<std::tuple<const void*, uint32_t, uint32_t>, std::shared_ptr<const Pixmap>> images;
    // Path node identity -> its geometry, converted, dashed and stroked once for all bands.
    std::unordered_map<const core::PathNode*, PreparedPath> paths;
    // Group identity -> its clip path in device coordinates (absent: the clip does not convert).
    std::unordered_map<const core::Group*, DevicePath> clips;
    // Marker node identity -> its stamps, for sets large enough to be stamped, while their
    // bytes stay within STAMP_CACHE_BYTES; sets past it build their tiles in each band.
    std::unordered_map<const core::MarkersNode*, StampTiles> stamps;
    // Text node identity -> its glyphs that touch the page, so that bands skip the rest of a
    // long label without looking at each glyph again.
    std::unordered_map<const core::TextNode*, std::vector<GlyphRef>> text;
    double page_width = 0;
    size_t stamp_bytes = 0;
    // Resampled images and prepared paths are kept while their bytes stay within their caps
    // and the render's budget (`room`, what is left of it); past them they are built in each
    // band instead.
    size_t image_bytes = 0, path_bytes = 0;
    size_t room = SIZE_MAX;
    bool take(size_t bytes) {
        if (bytes > room) return false;
        room -= bytes;
        return true;
    }
};

inline constexpr size_t IMAGE_CACHE_BYTES = size_t{1} << 30;
inline constexpr size_t PATH_CACHE_BYTES = size_t{1} << 30;

void build_render_cache(const std::vector<core::Node>& nodes, const core::Affine& transform,
                        RenderCache& cache);

void render_node(Canvas& canvas, const core::Node& node, const core::Affine& transform,
                 const Mask* mask, const RenderCache* cache);

// The Markers case of render_node.
void render_markers(Canvas& canvas, const core::MarkersNode& node, const core::Affine& transform,
                    const Mask* mask, const RenderCache* cache);

// The glyphs of the node whose ink can touch a page `width` x `height` device px.
std::vector<GlyphRef> glyphs_on_page(const core::TextNode& node, const core::Affine& transform,
                                     double width, double height);

// The Text case of render_node: glyph outlines filled with the node's colour; only the glyphs
// listed in `on_page` when given.
void render_text(Canvas& canvas, const core::TextNode& node, const core::Affine& transform,
                 const Mask* mask, const std::vector<GlyphRef>* on_page = nullptr);

// Rasterization cost estimate that decides whether a page is banded.
uint64_t scene_work(const std::vector<core::Node>& nodes, const core::Affine& transform);

// Device pixel size an image is prepared at: its rectangle's device size, its own size past 8x
// magnification, at most 16 megapixels.
std::pair<uint32_t, uint32_t> image_target_size(const core::ImageNode& node,
                                                const core::Affine& transform);

// The image resampled to (w, h) (or at its own size when that fails) and premultiplied; nothing
// when it cannot be drawn.
std::optional<Pixmap> image_pixmap(const core::ImageData& image, uint32_t w, uint32_t h);

}  // namespace raster
