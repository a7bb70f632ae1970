// NeuQuant: Anthony Dekker's self-organising-map colour quantizer ("Kohonen neural networks for
// optimal colour quantization", Network: Computation in Neural Systems 5, 1994). It learns a
// palette from a sample of the pixels (one in `sample_factor`) and answers nearest-colour queries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace raster {

struct NeuQuantPalette {
    int size = 0;                                   // entries in use, 1..256
    std::array<std::array<uint8_t, 3>, 256> rgb{};  // palette order
    // Search structure: entries sorted by green, with their palette index, and for each green
    // value the position to start the search from.
    std::array<std::array<int, 4>, 256> sorted{};  // r, g, b, palette index
    std::array<int, 256> green_start{};
};

// Learns `colors` (1..256) entries from `rgb_stride` pixels: pixel i is at rgb[i * stride],
// channels r, g, b. sample_factor 1 looks at every pixel, 30 at one in thirty.
NeuQuantPalette neuquant_learn(std::span<const uint8_t> pixels, size_t stride, int colors,
                               int sample_factor);

// Palette index of the entry nearest to (r, g, b) in summed absolute difference; ties go to
// the entry found first in green order.
uint8_t neuquant_index(const NeuQuantPalette& pal, uint8_t r, uint8_t g, uint8_t b);

}  // namespace raster
