// The renderer's inner interface: node drawing, work estimate, image sizing and the per-render
// cache shared by bands. Stamps for large marker sets plug into render_markers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

#include "core/scene.h"
#include "raster/agg_bridge_p.h"
#include "raster/raster.h"
#include "raster/stamps_p.h"

namespace raster {

// Built once before bands start, read-only while they run.
struct RenderCache {
    // (pixel buffer identity, target width, target height) -> premultiplied pixmap, or null
    // when the image draws nothing at that size.
    std::map<std::tuple<const void*, uint32_t, uint32_t>, std::shared_ptr<const Pixmap>> images;
    // Marker node identity -> its stamps, for sets large enough to be stamped.
    std::map<const core::MarkersNode*, StampTiles> stamps;
};

void build_render_cache(const std::vector<core::Node>& nodes, const core::Affine& transform,
                        RenderCache& cache);

void render_node(Canvas& canvas, const core::Node& node, const core::Affine& transform,
                 const Mask* mask, const RenderCache* cache);

// The Markers case of render_node.
void render_markers(Canvas& canvas, const core::MarkersNode& node, const core::Affine& transform,
                    const Mask* mask, const RenderCache* cache);

// The Text case of render_node: glyph outlines filled with the node's colour.
void render_text(Canvas& canvas, const core::TextNode& node, const core::Affine& transform,
                 const Mask* mask);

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
