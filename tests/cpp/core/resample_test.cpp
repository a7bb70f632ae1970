/*
 * Checks box-filter resampling: the per-axis tap tables AxisTaps::box_filter builds, the RGBA
 * results of ImageData::resampled_to on small hand-worked images, the requests it refuses, and
 * images that carry a value field with a colour table. For those, the values are averaged and
 * looked up afterwards instead of the colours being mixed. Every case compares exact bytes, so
 * each expected value follows the implementation's rounding. Sources are built with pixels(),
 * which shares the buffer without checking its length, and read back with bytes_of().
 */
#include "core/resample.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/scene.h"

namespace {

using core::AxisTaps;
using core::Bytes;
using core::ImageData;

// One box_filter case: n source pixels resized to m, with the expected (source index, weight) taps
// for each destination pixel in order; the weights in each inner list sum to 1.
struct TapCase {
    uint32_t n, m;
    std::vector<std::vector<std::pair<uint32_t, float>>> want;  // per destination index
};

// Weights worked by hand from the overlap of [i n/m, (i+1) n/m) with each source pixel.
const TapCase TAP_CASES[] = {
    {4, 2, {{{0, 0.5f}, {1, 0.5f}}, {{2, 0.5f}, {3, 0.5f}}}},
    {2, 4, {{{0, 1.0f}}, {{0, 1.0f}}, {{1, 1.0f}}, {{1, 1.0f}}}},
    {3, 2, {{{0, 2 / 3.0f}, {1, 1 / 3.0f}}, {{1, 1 / 3.0f}, {2, 2 / 3.0f}}}},
    {2, 3, {{{0, 1.0f}}, {{0, 0.5f}, {1, 0.5f}}, {{1, 1.0f}}}},
    {5, 1, {{{0, 0.2f}, {1, 0.2f}, {2, 0.2f}, {3, 0.2f}, {4, 0.2f}}}},
};

// Destination i covers [i * scale, (i + 1) * scale) in source pixels, and each tap weight is its
// overlap divided by scale; for 3 -> 2, scale 1.5, pixel 0 is covered fully (1 / 1.5 = 2/3) and
// pixel 1 half (0.5 / 1.5 = 1/3).
TEST(box_filter, weights_by_hand) {
    for (const auto& c : TAP_CASES) {
        SCOPED_TRACE(testing::Message() << c.n << " -> " << c.m);
        const AxisTaps t = AxisTaps::box_filter(c.n, c.m);
        ASSERT_EQ(t.offsets.size(), c.m + 1);
        EXPECT_EQ(t.offsets[0], 0u);
        EXPECT_DOUBLE_EQ(t.scale, double(c.n) / c.m);
        for (uint32_t i = 0; i < c.m; ++i) {
            const auto& want = c.want[i];
            // Taps are stored flat: destination i owns taps[offsets[i], offsets[i + 1]), so the
            // run length is checked before the loop below reads into it.
            ASSERT_EQ(t.offsets[i + 1] - t.offsets[i], want.size()) << "index " << i;
            for (size_t j = 0; j < want.size(); ++j) {
                EXPECT_EQ(t.taps[t.offsets[i] + j].index, want[j].first);
                EXPECT_NEAR(t.taps[t.offsets[i] + j].weight, want[j].second, 1e-6);
            }
        }
    }
}

// No size check happens here, which lets the refusal test pass a buffer one byte short.
ImageData pixels(uint32_t w, uint32_t h, Bytes rgba) {
    return {core::share(std::move(rgba)), w, h, {}};
}

// Dereferences rgba, so the image must hold a buffer.
Bytes bytes_of(const ImageData& im) {
    return *im.rgba;
}

// Worked example for the transparent neighbour: alpha (255 + 0) / 2 = 127.5 rounds to 128, while
// the colour, weighted by alpha, stays pure red because the green pixel has weight 0.
TEST(resampled_to, pixel_path_cases) {
    const struct {
        const char* what;
        ImageData src;
        uint32_t w, h;
        Bytes want;
    } cases[] = {
        {"4x1 -> 2x1 averages pairs",
         pixels(4, 1, {0, 0, 0, 255, 100, 100, 100, 255, 200, 0, 0, 255, 0, 0, 200, 255}),
         2,
         1,
         {50, 50, 50, 255, 100, 0, 100, 255}},
        {"2x1 -> 4x1 repeats",
         pixels(2, 1, {10, 20, 30, 255, 40, 50, 60, 255}),
         4,
         1,
         {10, 20, 30, 255, 10, 20, 30, 255, 40, 50, 60, 255, 40, 50, 60, 255}},
        // 2/3 * 30 + 1/3 * 90 = 50 and 1/3 * 90 + 2/3 * 0 = 30
        {"3x1 -> 2x1 thirds",
         pixels(3, 1, {30, 0, 0, 255, 90, 0, 0, 255, 0, 0, 0, 255}),
         2,
         1,
         {50, 0, 0, 255, 30, 0, 0, 255}},
        // A transparent neighbour adds no colour: red at half alpha, not a brown mix.
        {"transparent neighbour",
         pixels(2, 1, {255, 0, 0, 255, 0, 255, 0, 0}),
         1,
         1,
         {255, 0, 0, 128}},
        {"all transparent", pixels(2, 2, Bytes(16, 0)), 1, 1, {0, 0, 0, 0}},
        {"vertical 1x4 -> 1x2",
         pixels(1, 4, {0, 0, 0, 255, 100, 0, 0, 255, 7, 7, 7, 255, 9, 9, 9, 255}),
         1,
         2,
         {50, 0, 0, 255, 8, 8, 8, 255}},
        // w x H = 2 < h x W = 8: the vertical pass runs first. Columns average, then repeat.
        {"2x2 -> 4x1 vertical first",
         pixels(2, 2, {10, 0, 0, 255, 0, 40, 0, 255, 30, 0, 0, 255, 0, 60, 0, 255}),
         4,
         1,
         {20, 0, 0, 255, 20, 0, 0, 255, 0, 50, 0, 255, 0, 50, 0, 255}},
        {"2x2 -> 1x4 horizontal first",
         pixels(2, 2, {10, 0, 0, 255, 30, 0, 0, 255, 0, 40, 0, 255, 0, 60, 0, 255}),
         1,
         4,
         {20, 0, 0, 255, 20, 0, 0, 255, 0, 50, 0, 255, 0, 50, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto out = c.src.resampled_to(c.w, c.h);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->width, c.w);
        EXPECT_EQ(out->height, c.h);
        // None of these sources has a value field, so none may appear in the output.
        EXPECT_FALSE(out->field);
        EXPECT_EQ(bytes_of(*out), c.want);
    }
}

// Each request that cannot yield an image gives an empty optional: a zero target side, a buffer
// shorter than width * height * 4, a zero-width source, a null buffer, or a target of 100000 *
// 100000 * 4 = 4e10 bytes.
TEST(resampled_to, degenerate_requests_give_nothing) {
    const ImageData ok = pixels(2, 2, Bytes(16, 255));
    EXPECT_FALSE(ok.resampled_to(0, 10));
    EXPECT_FALSE(ok.resampled_to(10, 0));
    EXPECT_FALSE(pixels(2, 2, Bytes(15, 255)).resampled_to(1, 1));  // one byte short
    EXPECT_FALSE(pixels(0, 2, Bytes()).resampled_to(1, 1));
    EXPECT_FALSE((ImageData{nullptr, 2, 2, {}}.resampled_to(1, 1)));
    EXPECT_FALSE(ok.resampled_to(100000, 100000));  // past the 4 GB guard
}

// A 256-entry table whose entry k is (k, 255 - k, 7, 200).
core::SharedBytes ramp_lut() {
    // 256 entries of four bytes make 1024; each channel encodes the index, so an output colour
    // shows which entry a value selected.
    Bytes lut(1024);
    for (int k = 0; k < 256; ++k) {
        lut[4 * k] = uint8_t(k);
        lut[4 * k + 1] = uint8_t(255 - k);
        lut[4 * k + 2] = 7;
        lut[4 * k + 3] = 200;
    }
    return core::share(std::move(lut));
}

// The source rgba is all zero here, so any colour in the output can only come from the table.
TEST(resampled_to, value_field_averages_values_and_skips_nan) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 4x1: [0.2, NaN, NaN, NaN] -> 2x1. Left: mean 0.2 of the finite value, coverage 0.5.
    // Right: only NaN, transparent with NaN value. The rgba of the source is irrelevant.
    ImageData im = pixels(4, 1, Bytes(16, 0));
    im = im.with_field(
        std::make_shared<const std::vector<float>>(std::vector<float>{0.2f, nan, nan, nan}),
        ramp_lut());
    const auto out = im.resampled_to(2, 1);
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->field);
    EXPECT_EQ(out->field->lut->size(), 1024u);
    const Bytes& px = *out->rgba;
    // round(0.2 * 255) = 51; alpha 0.5 * 200 + 0.5 = 100.5 -> 100
    EXPECT_EQ(Bytes(px.begin(), px.begin() + 4), (Bytes{51, 204, 7, 100}));
    EXPECT_EQ(Bytes(px.begin() + 4, px.end()), (Bytes{0, 0, 0, 0}));
    // A destination keeps a finite value if any of its sources had one, and becomes NaN if none
    // did.
    EXPECT_NEAR((*out->field->values)[0], 0.2f, 1e-6);
    EXPECT_TRUE(std::isnan((*out->field->values)[1]));

    // The same field as a column takes the vertical pass first (the smaller intermediate).
    ImageData col = pixels(1, 4, Bytes(16, 0)).with_field(im.field->values, ramp_lut());
    const auto down = col.resampled_to(1, 2);
    ASSERT_TRUE(down);
    // Both pass orders must give byte-identical pixels.
    EXPECT_EQ(*down->rgba, *out->rgba);
    EXPECT_NEAR((*down->field->values)[0], 0.2f, 1e-6);
    EXPECT_TRUE(std::isnan((*down->field->values)[1]));

    // Averaging values, not colours: 0 and 1 average to table entry 128 (round(127.5)).
    ImageData two = pixels(2, 1, Bytes(8, 0));
    two = two.with_field(std::make_shared<const std::vector<float>>(std::vector<float>{0.0f, 1.0f}),
                         ramp_lut());
    const auto mid = two.resampled_to(1, 1);
    ASSERT_TRUE(mid);
    // Mixing entries 0 (0, 255, 7, 200) and 255 (255, 0, 7, 200) would give (128, 128, 7, 200);
    // entry 128 of the averaged value 0.5 gives 127 in green, which tells the two apart.
    EXPECT_EQ(*mid->rgba, (Bytes{128, 127, 7, 200}));
}

// One value for a 2x1 image does not match the pixel count, so the field is dropped and the rgba
// is averaged: (10 + 30) / 2 = 20.
TEST(resampled_to, unusable_field_falls_back_to_pixels) {
    ImageData im = pixels(2, 1, {10, 0, 0, 255, 30, 0, 0, 255});
    im = im.with_field(std::make_shared<const std::vector<float>>(std::vector<float>{0.5f}),
                       ramp_lut());
    const auto out = im.resampled_to(1, 1);
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->field);
    EXPECT_EQ(*out->rgba, (Bytes{20, 0, 0, 255}));
}

}  // namespace
