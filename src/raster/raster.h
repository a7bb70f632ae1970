// Raster output: scenes to premultiplied RGBA pixels, and pixels to PNG / APNG bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "codec/codec.h"
#include "core/scene.h"

namespace raster {

// The pixel grid and encoders live with the codecs, which the vector writers link too.
using codec::Pixmap;
using codec::check_frame_len;
using codec::encode_apng;
using codec::encode_png;
using codec::pixels_per_metre;
using codec::unpremultiply;

// Renders the scene at `scale` device pixels per point (non-finite or non-positive: 1.0) onto an
// opaque white page, or a transparent one. Fails with the "raster would be ..." message before
// allocating anything when the buffer would pass 4 GB.
Result<Pixmap> render_pixmap(const core::Scene& scene, bool transparent, double scale);

}  // namespace raster
