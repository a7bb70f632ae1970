#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "raster/neuquant_p.h"

using raster::neuquant_index;
using raster::neuquant_learn;
using raster::NeuQuantPalette;

namespace {

int l1(const NeuQuantPalette& pal, int idx, int r, int g, int b) {
    return std::abs(pal.rgb[idx][0] - r) + std::abs(pal.rgb[idx][1] - g) +
           std::abs(pal.rgb[idx][2] - b);
}

// r = x, g = y, b = 128 over 256 x 256: 65536 colours spread evenly over a plane.
std::vector<uint8_t> gradient() {
    std::vector<uint8_t> px;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) px.insert(px.end(), {uint8_t(x), uint8_t(y), 128, 255});
    return px;
}

}  // namespace

// The pruned walk in green order must find an entry as near as an exhaustive scan does.
TEST(neuquant, index_is_nearest_in_l1) {
    const auto px = gradient();
    const NeuQuantPalette pal = neuquant_learn(px, 4, 256, 10);
    std::mt19937 rng(7);
    for (int q = 0; q < 20000; ++q) {
        const int r = rng() & 255, g = rng() & 255, b = rng() & 255;
        int best = 1 << 30;
        for (int i = 0; i < pal.size; ++i) best = std::min(best, l1(pal, i, r, g, b));
        ASSERT_EQ(l1(pal, neuquant_index(pal, r, g, b), r, g, b), best)
            << r << "," << g << "," << b;
    }
}

// A regular 16 x 16 grid of 256 colours over the same plane misses by 8 on average (4 per
// axis); the learned palette must be in the same league.
TEST(neuquant, gradient_error_is_small) {
    const auto px = gradient();
    const NeuQuantPalette pal = neuquant_learn(px, 4, 256, 10);
    EXPECT_EQ(pal.size, 256);
    double total = 0;
    for (size_t i = 0; i < px.size(); i += 4)
        total +=
            l1(pal, neuquant_index(pal, px[i], px[i + 1], px[i + 2]), px[i], px[i + 1], px[i + 2]);
    EXPECT_LT(total / (px.size() / 4), 12.0);
}

// Well-separated colours each get an entry of their own, whatever the sampling factor.
TEST(neuquant, separated_colours_are_kept) {
    const uint8_t colours[8][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},     {255, 255, 0},
                                   {0, 255, 255}, {255, 0, 255}, {255, 255, 255}, {0, 0, 0}};
    std::vector<uint8_t> px;
    std::mt19937 rng(3);
    for (int i = 0; i < 40000; ++i) {
        const auto& c = colours[rng() % 8];
        px.insert(px.end(), {c[0], c[1], c[2], 255});
    }
    for (int factor : {1, 10, 30}) {
        const NeuQuantPalette pal = neuquant_learn(px, 4, 256, factor);
        for (const auto& c : colours)
            EXPECT_LE(l1(pal, neuquant_index(pal, c[0], c[1], c[2]), c[0], c[1], c[2]), 3)
                << "factor " << factor << " colour " << int(c[0]) << "," << int(c[1]) << ","
                << int(c[2]);
    }
}

// The reference implementation divides by zero below 100 samples and steps out of the buffer
// when the step is longer than the image; tiny inputs and small palettes must just work.
TEST(neuquant, tiny_inputs_and_palettes) {
    const struct {
        size_t pixels;
        int colors;
    } cases[] = {{0, 256}, {1, 256}, {257, 256}, {300, 255}, {5000, 1}, {5000, 7}};
    for (const auto& c : cases) {
        std::vector<uint8_t> px;
        for (size_t i = 0; i < c.pixels; ++i)
            px.insert(px.end(), {uint8_t(i * 7), uint8_t(i * 13), uint8_t(i * 29), 255});
        const NeuQuantPalette a = neuquant_learn(px, 4, c.colors, 10);
        const NeuQuantPalette b = neuquant_learn(px, 4, c.colors, 10);
        EXPECT_EQ(a.size, c.colors);
        EXPECT_EQ(a.rgb, b.rgb) << "learning must not depend on anything but the pixels";
        for (int q = 0; q < 256; q += 5) EXPECT_LT(neuquant_index(a, q, 255 - q, q / 2), c.colors);
    }
}
