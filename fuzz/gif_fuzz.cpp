// The GIF quantiser and stream writer on arbitrary pixels.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <vector>

#include "raster/anim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const uint32_t width = in.ConsumeIntegralInRange<uint32_t>(1, 64);
    const uint16_t delay = in.ConsumeIntegral<uint16_t>();
    const bool infinite = in.ConsumeBool();
    std::vector<uint8_t> rgba = in.ConsumeRemainingBytes<uint8_t>();
    // Whole rows only: e.g. width 3 and 50 bytes give 12 pixels, 4 rows, and the buffer is trimmed
    // to 48 bytes.
    const uint32_t height = static_cast<uint32_t>(rgba.size() / 4 / width);
    rgba.resize(size_t{width} * height * 4);
    // Fewer bytes than one row leaves nothing to encode.
    if (height == 0) return 0;
    const raster::GifFrame frame = raster::gif_frame_from_rgba(rgba);
    const size_t colours = frame.palette.size();
    // The palette must hold 1 to 256 colours and there must be one index per pixel.
    if (colours < 1 || colours > 256 || frame.indices.size() != size_t{width} * height) std::abort();
    for (uint8_t i : frame.indices) {
        if (i >= colours) std::abort();
    }
    if (frame.transparent && *frame.transparent >= colours) std::abort();
    auto gif = raster::write_gif({&frame, 1}, width, height, delay, infinite);
    // Any written stream must be at least as long as a GIF header plus logical screen descriptor.
    if (!gif || gif->size() < 13) std::abort();
    return 0;
}
