#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "core/scene.h"
#include "raster/stamps_p.h"

using raster::BlitTarget;
using raster::Tile;

namespace {

using Px = std::array<uint8_t, 4>;

// A tile of one pixel row made of the given premultiplied pixels.
Tile row_tile(const std::vector<Px>& px) {
    Tile t;
    for (const Px& p : px) t.data.insert(t.data.end(), p.begin(), p.end());
    raster::index_tile(t, uint32_t(px.size()), 1);
    return t;
}

Px blit_one(Px tile_px, Px dst, const core::Color* tint, const uint8_t* mask = nullptr) {
    Tile t = row_tile({tile_px});
    BlitTarget target{dst.data(), 1, 1, mask};
    raster::blit_tile(target, t, 1, 1, 0, 0, tint);
    return dst;
}

}  // namespace

TEST(blit_tile, integer_compositing_by_hand) {
    const core::Color half_red{255, 0, 0, 128}, faint{255, 255, 255, 100};
    const uint8_t m128 = 128, m0 = 0;
    const struct {
        Px tile, dst;
        const core::Color* tint;
        const uint8_t* mask;
        Px want;
    } cases[] = {
        // Opaque untinted: copied as is.
        {{10, 20, 30, 255}, {1, 2, 3, 4}, nullptr, nullptr, {10, 20, 30, 255}},
        // a = 128, inv = 127: blue 0 + (255*127 + 127)/255 = 127, alpha 128 + 127 = 255.
        {{64, 0, 0, 128}, {0, 0, 255, 255}, nullptr, nullptr, {64, 0, 127, 255}},
        // Tint alpha 128 over an opaque coverage pixel: a = (255*128 + 127)/255 = 128.
        {{255, 255, 255, 255}, {0, 0, 0, 0}, &half_red, nullptr, {128, 0, 0, 128}},
        // Ta * Ka = 1 * 100 < 128: skipped.
        {{1, 1, 1, 1}, {5, 6, 7, 8}, &faint, nullptr, {5, 6, 7, 8}},
        // Mask 128 on opaque white over opaque black: 128 + 0, alpha 128 + 127.
        {{255, 255, 255, 255}, {0, 0, 0, 255}, nullptr, &m128, {128, 128, 128, 255}},
        {{255, 255, 255, 255}, {9, 9, 9, 9}, nullptr, &m0, {9, 9, 9, 9}},
        {{0, 0, 0, 0}, {9, 9, 9, 9}, nullptr, nullptr, {9, 9, 9, 9}},
    };
    for (const auto& c : cases) {
        const Px got = blit_one(c.tile, c.dst, c.tint, c.mask);
        EXPECT_EQ(got, c.want) << int(c.tile[3]) << " over " << int(c.dst[3]);
    }
}

TEST(blit_tile, fast_runs_match_pixel_rule) {
    // A row with transparent ends, an opaque run and an edge pixel, tinted opaque and untinted:
    // the run shortcut must give what the per-pixel rule gives.
    const std::vector<Px> px{{0, 0, 0, 0}, {100, 100, 100, 100}, {255, 255, 255, 255},
                             {255, 255, 255, 255}, {200, 200, 200, 200}, {0, 0, 0, 0}};
    const Tile t = row_tile(px);
    EXPECT_EQ(t.rows[0].begin, 1);
    EXPECT_EQ(t.rows[0].end, 5);
    EXPECT_EQ(t.rows[0].solid_begin, 2);
    EXPECT_EQ(t.rows[0].solid_end, 4);
    const core::Color blue{0, 0, 255, 255};
    std::vector<uint8_t> dst(6 * 4, 50);
    raster::blit_tile({dst.data(), 6, 1, nullptr}, t, 6, 1, 0, 0, &blue);
    const std::vector<uint8_t> want{50, 50, 50, 50,  30, 30, 130, 130, 0, 0, 255, 255,
                                    0,  0,  255, 255, 11, 11, 211, 211, 50, 50, 50, 50};
    EXPECT_EQ(dst, want);
}

TEST(blit_tile, clips_to_the_target) {
    // A 3x3 opaque tile placed at (-1, -1) and at (1, 1) on a 2x2 target with guard bytes.
    Tile t;
    t.data.assign(3 * 3 * 4, 255);
    raster::index_tile(t, 3, 3);
    for (int64_t at : {-1, 1, -3, 2, -1000000}) {
        std::vector<uint8_t> buf(2 * 2 * 4 + 8, 7);
        raster::blit_tile({buf.data() + 4, 2, 2, nullptr}, t, 3, 3, at, at, nullptr);
        EXPECT_EQ(buf[0] + buf[1] + buf[2] + buf[3], 28) << at;
        EXPECT_EQ(buf[20] + buf[21] + buf[22] + buf[23], 28) << at;
        const int painted = (at == -1) ? 4 : (at == 1) ? 1 : 0;
        int count = 0;
        for (int i = 0; i < 4; ++i) count += buf[4 + i * 4] == 255;
        EXPECT_EQ(count, painted) << at;
    }
}

TEST(stamp_spot, phases_and_origins) {
    const struct {
        double x;
        uint32_t phase;
        int64_t origin;
    } cases[] = {
        {10.0, 0, 7},    {10.3, 2, 7},  // 2.4 -> 2; round(10.3 - 3 - 0.25) = 7
        {10.0625, 1, 7},                // 0.5 rounds away from zero
        {10.95, 0, 8},                  // 7.6 -> 8 wraps to phase 0 on the next pixel
        {-0.3, 6, -4},                  // frac 0.7 -> 5.6 -> 6; round(-4.05) = -4
    };
    for (const auto& c : cases) {
        const auto s = raster::stamp_spot(c.x, c.x, 3.0f, 3.0f);
        ASSERT_TRUE(s) << c.x;
        EXPECT_EQ(s->tile, c.phase + 8 * c.phase) << c.x;
        EXPECT_EQ(s->x, c.origin) << c.x;
        EXPECT_EQ(s->y, c.origin) << c.x;
    }
    for (double bad : {double(NAN), double(INFINITY), 1e30, -5e9})
        EXPECT_FALSE(raster::stamp_spot(bad, 0, 0, 0)) << bad;
}

TEST(tile_box, margins_and_the_96_pixel_limit) {
    auto square = [](double r) {
        return core::Path{core::PathSegment::move(-r, -r), core::PathSegment::line(r, -r),
                          core::PathSegment::line(r, r), core::PathSegment::line(-r, r),
                          core::PathSegment::close()};
    };
    const core::Affine twice{2, 0, 0, 2, 0, 0};
    const auto b = raster::tile_box(square(5), twice);  // -10 .. 10 px
    ASSERT_TRUE(b);
    EXPECT_EQ(b->x0, -12);  // floor(-11.5)
    EXPECT_EQ(b->width, 24u);
    // 93 px across fits exactly (96 with margins); a little more does not.
    EXPECT_EQ(raster::tile_box(square(46.5), core::Affine{})->width, 96u);
    EXPECT_FALSE(raster::tile_box(square(46.6), core::Affine{}));
    EXPECT_FALSE(raster::tile_box(square(1e12), core::Affine{}));
    EXPECT_FALSE(raster::tile_box(square(NAN), core::Affine{}));
    EXPECT_FALSE(raster::tile_box({}, core::Affine{}));
}
