// Random scenes through the rasterizer and the PNG encoder.
#include <cstdlib>

#include "raster/raster.h"
#include "scene_from_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const bool transparent = in.ConsumeBool();
    const double scale = in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(1, 12) * 0.25
                                          : in.ConsumeFloatingPoint<double>();
    const core::Scene scene = fuzz::SceneBuilder(in).build();
    auto px = raster::render_pixmap(scene, transparent, scale);
    if (!px) return 0;
    if (px->data.size() != size_t{px->width} * px->height * 4) std::abort();
    raster::unpremultiply(px->data);
    auto png = raster::encode_png(px->data, px->width, px->height, raster::pixels_per_metre(72));
    // Only an empty raster may fail to encode.
    if (!png && px->width != 0 && px->height != 0) std::abort();
    return 0;
}
